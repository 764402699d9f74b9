#!/usr/bin/env bash
# Fetches Debian's zlib source and prints the folder that holds zlib.h and
# inflate.c: the source package of the installed MinGW zlib (libz-mingw-w64)
# where the archive has it, else the system zlib's of the installed version
# (the same upstream release), else the archive's current zlib. The nested
# stub build compiles the decoder from it with the stub's size settings in
# place of the prebuilt libz.a. Unpacked once into the user's cache
# (scripts/debian-source.sh).
#
# Exits non-zero, with a message on stderr, when the source cannot be had.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/debian-source.sh"

# The versions the cache was made for; other installed versions make it again.
mingw="$(dpkg-query -W -f='${Version}' libz-mingw-w64 2>/dev/null || true)"
native="$(dpkg-query -W -f='${Version}' zlib1g 2>/dev/null || true)"
ostrel_debian_source zlib-src "recipe 1; libz-mingw-w64 ${mingw:-none}; zlib1g ${native:-none}" \
  "inflate.c zlib.h" ${mingw:+"libz-mingw-w64=$mingw"} ${native:+"zlib=$native"} zlib
