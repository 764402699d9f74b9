#!/usr/bin/env bash
# The Ostrel CMake package as a project uses it.
#
#   cpack.sh BUILD WORK
#     The example project (tests/cmake/example) is configured for Windows
#     with the MinGW compiler and CMAKE_PREFIX_PATH=BUILD (the native build
#     folder, whose cmake/ holds the package): find_package(Ostrel) finds
#     the packer there; the build makes its program (a 64-bit one, so the
#     stub is the x64 one) and, by ostrel_add_setup, the setup file of its
#     build file; cpack makes the setup file of the install tree, named and
#     versioned from the CPACK_ variables. Under Wine that setup file
#     installs with /S and its quiet uninstall command removes it.
# Exits 77 (ctest: skipped) when the build has no stubs or there is no MinGW
# compiler for the example.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1" work="$2"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
skip() {
  echo "skipped: $*"
  exit 77
}
grep -q '^OSTREL_STUBS:BOOL=ON' "$build/CMakeCache.txt" || skip "$build builds no stubs"
compiler="$(command -v x86_64-w64-mingw32-gcc || true)"
[ -n "$compiler" ] || skip "no x86_64-w64-mingw32-gcc for the example's program"
pack="$build/pack/ostrel-pack"

rm -rf "$work"
mkdir -p "$work"
cd "$work"
cmake -S "$here/example" -B example -G Ninja -DCMAKE_PREFIX_PATH="$build" -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_C_COMPILER="$compiler" >configure.log 2>&1 || fail "the example does not configure: $(cat configure.log)"
grep -q "^Ostrel_DIR:PATH=$build/cmake\$" example/CMakeCache.txt ||
  fail "find_package(Ostrel) did not take $build/cmake: $(grep Ostrel_DIR example/CMakeCache.txt)"
cmake --build example >build.log 2>&1 || fail "the example does not build: $(cat build.log)"

# A field of a product as `list --json` gives it.
product() { # FILE KEY
  "$pack" list --json "$1" | python3 -c 'import json, sys; print(json.load(sys.stdin)["product"].get(sys.argv[1], ""))' "$2"
}
# The machine of a Windows program's PE header: 8664 (x64) or 14c (x86).
machine() { python3 -c 'import struct, sys; b = open(sys.argv[1], "rb").read(); print("%x" % struct.unpack_from("<H", b, struct.unpack_from("<I", b, 60)[0] + 4)[0])' "$1"; }

# ostrel_add_setup: the build file's product, the target's program.
lite=example/quillpad-setup.exe
[ -f "$lite" ] || fail "ostrel_add_setup made no $lite"
[ "$(product "$lite" name)" = "Quillpad Lite" ] || fail "$lite is not the build file's product"
"$pack" list "$lite" | grep -q ' c:\\quillpad.exe$' || fail "$lite does not hold the program the example built"
[ "$(machine "$lite")" = 8664 ] || fail "$lite has no x64 stub for the 64-bit program"
"$pack" test -q "$lite" || fail "ostrel-pack test $lite"

(cd example && cpack >../cpack.log 2>&1) || fail "cpack: $(cat cpack.log)"
setup=example/Quillpad-2.1.0-setup.exe
[ -f "$setup" ] || fail "cpack made no $setup: $(ls example)"
for pair in "name=Quillpad" "version=2.1.0" "publisher=Quill Works" 'program=bin\quillpad.exe' "license=MIT" \
  "description=A notepad that keeps every page." "url=https://quill.example/"; do
  [ "$(product "$setup" "${pair%%=*}")" = "${pair#*=}" ] ||
    fail "$setup's ${pair%%=*} is '$(product "$setup" "${pair%%=*}")', not '${pair#*=}'"
done
[ "$(machine "$setup")" = 8664 ] || fail "$setup has no x64 stub for the 64-bit program"

. "$here/../support/wine-ship.sh"
ship_prefix
folder='C:\program files\ostrel\Quillpad'
ship_run "Z:$work/$setup" /S || fail "$setup /S ended with status $?"
for file in 'bin\quillpad.exe' readme.txt unist.exe; do
  [ -n "$(ship_unix "$folder\\$file")" ] || fail "$setup installed no $folder\\$file"
done
[ "$(ship_entry Quillpad DisplayVersion)" = 2.1.0 ] || fail "the uninstall entry's DisplayVersion is not 2.1.0"
[ "$(ship_entry Quillpad Publisher)" = "Quill Works" ] || fail "the uninstall entry's Publisher is not Quill Works"
quiet="$(ship_entry Quillpad QuietUninstallString)"
ship_run_line "$quiet" || fail "$quiet ended with status $?"
! ship_has_entry Quillpad || fail "the uninstall entry is still there after $quiet"
[ -z "$(ship_unix "$folder")" ] || fail "$folder is still there after $quiet"
echo "find_package(Ostrel), ostrel_add_setup and cpack made setup files; cpack's installed and went under Wine"
