#!/usr/bin/env bash
# Builds bench/file_steps.cpp for 64-bit Windows and runs it under Wine in a
# private prefix: what each thing an install does per file costs there.
#   bench/file_steps.sh [FILES] [SIZE]   (default 3000 files of 4096 bytes)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
x86_64-w64-mingw32-g++ -O2 -std=c++20 -static "$here/file_steps.cpp" -o "$work/file_steps.exe"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d" HOME="$work"
wineboot -i >/dev/null 2>&1 || true
wine "$work/file_steps.exe" 'C:\file-steps' "${1:-3000}" "${2:-4096}"
