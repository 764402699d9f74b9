#!/usr/bin/env bash
# Fetches the LZMA SDK's C sources (public domain) from Debian's 7zip source
# package and prints the folder that holds them (Lzma2Enc.c, Lzma2Dec.c, ...).
# The packer's encoder and the setup program's decoder are compiled from
# them. Unpacked once into the user's cache (scripts/debian-source.sh).
#
# Exits non-zero, with a message on stderr, when the source cannot be had.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/debian-source.sh"

src="$(ostrel_debian_source lzma-src "recipe 1; 7zip" \
  "C/Lzma2Enc.c C/LzmaEnc.c C/LzFindMt.c C/MtCoder.c C/Lzma2Dec.c C/LzmaDec.c C/7zTypes.h" 7zip)"
echo "$src/C"
