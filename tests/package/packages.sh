#!/usr/bin/env bash
# The packages as a user installs them.
#
#   packages.sh deb BUILD WORK
#     cpack makes the Debian package of the native build BUILD; it is
#     unpacked (dpkg-deb -x) into WORK/root, where its ostrel-pack finds the
#     stubs in ../share/ostrel and builds setup files with no --stub that
#     pass `ostrel-pack test`; its man page names every option the help
#     prints; lintian reports no error on it, and no warning of the man page;
#     a CMake project finds the package's Ostrel package (find_package with
#     CMAKE_PREFIX_PATH=WORK/root/usr) and builds a setup file with
#     ostrel_add_setup.
#   packages.sh zip BUILD WORK
#     cpack makes the zip of the Windows build BUILD; unzipped into
#     WORK/root, its ostrel-pack.exe does the same under Wine with the stubs
#     beside it, and a CMake project finds its Ostrel package
#     (CMAKE_PREFIX_PATH=WORK/root), which names that ostrel-pack.exe.
#     WORK/root/ostrel-pack.exe stays for the tests that follow.
# Exits 77 (ctest: skipped) when the build has no stubs to package.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mode="$1" build="$2" work="$3"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
skip() {
  echo "skipped: $*"
  exit 77
}
grep -q '^OSTREL_STUBS:BOOL=ON' "$build/CMakeCache.txt" ||
  skip "$build builds no stubs (OSTREL_STUBS is off: no MinGW compilers, or the sanitizer build)"

rm -rf "$work"
mkdir -p "$work/payload/sub"
cd "$work"
printf 'read me\r\n' >payload/readme.txt
seq 1 20000 >payload/sub/numbers.txt
# The program a setup starts when it is done, and its help file: build wants both.
printf 'MZ' >payload/Packaged.exe
printf 'help\r\n' >payload/Packaged.hlp
cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >cpack.log 2>&1 || {
  cat cpack.log
  fail "cpack"
}

# Whether SETUP begins with the code and data of STUB: the bytes past the
# headers up to the resource section, which build rewrites (its version
# information and icon).
same_code() { # STUB SETUP
  python3 - "$1" "$2" <<'PY'
import struct, sys
stub, setup = (open(f, "rb").read() for f in sys.argv[1:3])
pe = struct.unpack_from("<I", stub, 0x3C)[0]
count, optional = struct.unpack_from("<HxxxxxxxxxxxxH", stub, pe + 6)
headers = struct.unpack_from("<I", stub, pe + 24 + 60)[0]
table = pe + 24 + optional
rsrc = [struct.unpack_from("<I", stub, table + 40 * i + 20)[0] for i in range(count)
        if stub[table + 40 * i:table + 40 * i + 5] == b".rsrc"][0]
sys.exit(0 if stub[headers:rsrc] == setup[headers:rsrc] else 1)
PY
}

# Runs the unpacked ostrel-pack ($run ... ARGS) and checks that it finds
# both stubs in STUBDIR, and that a setup file built with each arch, with no
# --stub, begins with that stub and passes `test`.
check_packer() { # STUBDIR
  local stubs="$1" version arch
  version="$($run --version)" || fail "ostrel-pack --version"
  echo "$version"
  for arch in x86 x64; do
    [ -f "$stubs/ostrel-stub-$arch.exe" ] || fail "the package holds no ostrel-stub-$arch.exe"
    grep -q "^stub $arch: .*ostrel-stub-$arch.exe" <<<"$version" || fail "--version names no $arch stub"
    grep "^stub $arch: " <<<"$version" | grep -q -e "$stubs_shown" || fail "the $arch stub is not the package's"
    $run build -q --arch $arch -t Packaged -o setup-$arch.exe payload || fail "ostrel-pack build --arch $arch"
    same_code "$stubs/ostrel-stub-$arch.exe" setup-$arch.exe ||
      fail "setup-$arch.exe does not begin with the packaged $arch stub"
    $run test setup-$arch.exe || fail "ostrel-pack test setup-$arch.exe"
    # The packaged uninstaller of the same arch, added as unist.exe.
    [ -f "$stubs/ostrel-unist-$arch.exe" ] || fail "the package holds no ostrel-unist-$arch.exe"
    rm -rf "out-$arch"
    $run extract setup-$arch.exe -d "out-$arch" -q || fail "ostrel-pack extract setup-$arch.exe"
    cmp -s -n "$(stat -c %s "$stubs/ostrel-unist-$arch.exe")" "$stubs/ostrel-unist-$arch.exe" "out-$arch/unist.exe" ||
      fail "setup-$arch.exe holds no unist.exe made of the packaged $arch uninstaller"
  done
  $run build -q -t Packaged -o setup.exe payload || fail "ostrel-pack build with the default stub"
  $run test setup.exe || fail "ostrel-pack test setup.exe"
}

# A project that finds the Ostrel package under PREFIX, whose packer must be
# PACK; with "build", it also builds a setup file with ostrel_add_setup.
check_cmake_package() { # PREFIX PACK [build]
  rm -rf findpackage
  mkdir -p findpackage
  printf 'title = "Packaged"\n' >findpackage/setup.toml
  cat >findpackage/CMakeLists.txt <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(Packaged NONE)
find_package(Ostrel 0.1 REQUIRED)
message(STATUS "ostrel-pack: \${OSTREL_PACK_EXECUTABLE}")
if(DEFINED SETUP)
  ostrel_add_setup(packaged-setup ALL CONFIG setup.toml PAYLOAD "$work/payload")
endif()
CMAKE
  local define=()
  [ "${3:-}" = build ] && define=(-DSETUP=1)
  cmake -S findpackage -B findpackage/build -DCMAKE_PREFIX_PATH="$1" "${define[@]}" >findpackage.log 2>&1 ||
    fail "find_package(Ostrel) under $1: $(cat findpackage.log)"
  grep -q -- "-- ostrel-pack: $2\$" findpackage.log || fail "the Ostrel package does not name $2: $(cat findpackage.log)"
  if [ "${3:-}" = build ]; then
    cmake --build findpackage/build >>findpackage.log 2>&1 || fail "ostrel_add_setup: $(cat findpackage.log)"
    $run test -q findpackage/build/packaged-setup.exe || fail "ostrel_add_setup's setup file does not test"
  fi
}

case "$mode" in
deb)
  deb=(pkg/ostrel-pack_*_amd64.deb)
  [ -f "${deb[0]}" ] || fail "no ostrel-pack_VERSION_amd64.deb in $work/pkg"
  echo "package: ${deb[0]}"
  dpkg-deb -c "${deb[0]}" >contents.txt
  for f in ./usr/bin/ostrel-pack ./usr/share/ostrel/ostrel-stub-x86.exe ./usr/share/ostrel/ostrel-stub-x64.exe \
    ./usr/share/ostrel/ostrel-unist-x86.exe ./usr/share/ostrel/ostrel-unist-x64.exe \
    ./usr/share/man/man1/ostrel-pack.1.gz ./usr/share/doc/ostrel-pack/README.md \
    ./usr/share/doc/ostrel-pack/copyright ./usr/lib/cmake/Ostrel/OstrelConfig.cmake \
    ./usr/lib/cmake/Ostrel/OstrelConfigVersion.cmake ./usr/lib/cmake/Ostrel/Ostrel.cmake \
    ./usr/lib/cmake/Ostrel/OstrelCPack.cmake ./usr/lib/cmake/Ostrel/OstrelCPackScript.cmake \
    ./usr/share/doc/ostrel-pack/guide/README.md ./usr/share/doc/ostrel-pack/guide/build-file.md; do
    grep -q " $f\$" contents.txt || fail "the package lacks $f"
  done
  dpkg-deb -x "${deb[0]}" root
  run="$work/root/usr/bin/ostrel-pack"
  stubs_shown="$work/root/usr/share/ostrel/"
  check_packer "$work/root/usr/share/ostrel"
  check_cmake_package "$work/root/usr" "$work/root/usr/bin/ostrel-pack" build
  zcat root/usr/share/man/man1/ostrel-pack.1.gz | groff -man -Tutf8 -ww -z 2>man.log
  [ ! -s man.log ] || fail "the man page has groff warnings: $(cat man.log)"
  # Every option the help prints (the whole help and each command's) is in
  # the man page's OPTIONS. Rendered without hyphenation on long lines, so
  # that no option is cut.
  zcat root/usr/share/man/man1/ostrel-pack.1.gz | groff -man -Tascii -rHY=0 -rLL=1000n -P-cbou 2>/dev/null |
    awk '/^OPTIONS$/ {on = 1; next} /^[A-Z][A-Z ]+$/ {on = 0} on' >man.txt
  helps="$($run --help)"
  for command in build create list test extract manifest; do helps+=$'\n'"$($run help $command)"; done
  options="$(grep -oE -- '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' <<<"$helps" |
    grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*' | sort -u)"
  [ -n "$options" ] || fail "no option found in the help"
  missing=""
  for option in $options; do
    grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|\$)" man.txt || missing+=" $option"
  done
  [ -z "$missing" ] || fail "options in the help that the man page's OPTIONS leave out:$missing"
  if command -v lintian >/dev/null; then
    lintian --allow-root "${deb[0]}" >lintian.log 2>&1 || true
    cat lintian.log
    ! grep -q '^E:' lintian.log || fail "lintian reports errors"
    ! grep -qE '^W: .*(manpage|man page|groff)' lintian.log || fail "lintian warns of the man page"
  else
    fail "lintian is not installed (scripts/install-deps.sh installs it)"
  fi
  ;;
zip)
  zip=(pkg/ostrel-pack-*-win*.zip)
  [ -f "${zip[0]}" ] || fail "no ostrel-pack-VERSION-winNN.zip in $work/pkg"
  echo "package: ${zip[0]}"
  unzip -q "${zip[0]}" -d unpacked
  top=(unpacked/*)
  mv "${top[0]}" root
  [ -f root/README.md ] || fail "the zip holds no README.md"
  [ -f root/guide/README.md ] && [ -f root/guide/build-file.md ] || fail "the zip holds no guide"
  run="$here/../../scripts/wine-run.sh $work/root/ostrel-pack.exe"
  stubs_shown='[A-Za-z]:.*root[\\/]ostrel-stub-'
  check_packer "$work/root"
  [ -f root/cmake/OstrelConfig.cmake ] || fail "the zip holds no cmake/OstrelConfig.cmake"
  check_cmake_package "$work/root" "$work/root/ostrel-pack.exe"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "package $mode: OK"
