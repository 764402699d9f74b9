#!/usr/bin/env bash
# A DLL planted beside a downloaded setup file, beside the installed
# uninstaller or in the temporary folder is never loaded by either program.
# For every DLL that the setup program and the uninstaller load, directly or
# through other DLLs (learnt from Wine's own trace of a first install and
# removal), a DLL of that name is built whose exports forward to the system's
# copy and which leaves a mark when it is loaded (plant/). Those are planted
# in the three folders; then an unattended install, a walk through the
# wizard to Finish (the installed program started), and two unattended
# removals (each with its copy in the temporary folder) must leave no mark,
# and Wine must report no DLL loaded from a planted folder.
#   planted-dlls.sh CC OBJDUMP OSTREL-PACK.EXE STUB RECORDER.EXE DEMO_WALK.EXE WORK
# CC is the C compiler of the stub's architecture.
set -euo pipefail
cc=$1 objdump=$2 pack=$3 stub=$4 recorder=$5 walk=$6 work=$7
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

# Everything below runs in one private display and one Wine prefix of its own.
if [ -z "${OSTREL_PLANTED_DISPLAY:-}" ]; then
  rm -rf "$work"
  mkdir -p "$work/setup" "$work/payload" "$work/plants" "$work/traces" "$work/shots"
  OSTREL_PLANTED_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" "$@"
fi
export OSTREL_WINEPREFIX="$work/prefix" OSTREL_WINEHOME="$work/home"
. "$root/scripts/wine-env.sh" "$stub"
ostrel_wine_prefix
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
fail() {
  echo "planted-dlls: $*" >&2
  exit 1
}
winpath() { winepath -w "$1" 2>/dev/null; }
unixpath() { winepath -u "$1" 2>/dev/null | sed 's:/*$::'; }
wineecho() { wine cmd /c echo "$1" 2>/dev/null | tr -d '\r'; }

title=Plant
cp "$recorder" "$work/payload/$title.exe"
printf 'help\r\n' >"$work/payload/$title.hlp"
wine "$pack" build -q -t "$title" -o "$(winpath "$work/setup/setup.exe")" --stub "$(winpath "$stub")" \
  "$(winpath "$work/payload")" || fail "ostrel-pack build failed"
setup="$work/setup/setup.exe"
program="$(unixpath "c:\\program files\\ostrel\\$title")"
temp="$(unixpath "$(wineecho %TEMP%)")"
[ -n "$program" ] && [ -n "$temp" ] || fail "cannot find the program and temporary folders"
mkdir -p "$temp"

# run NAME STATUS PROGRAM ARGS...: runs a program, bounded, with Wine tracing
# the DLLs it loads into traces/NAME, and checks its exit status.
run() {
  local name=$1 want=$2 status=0
  shift 2
  WINEDEBUG=+loaddll timeout 120 wine "$@" >/dev/null 2>"$work/traces/$name" || status=$?
  timeout 60 wineserver -w || true
  [ "$status" = "$want" ] || fail "$name: exit status $status, not $want"
}
uninstall() { run "$1" 0 "$program/unist.exe" /S; }

# The learning run: what the programs load when nothing is planted.
run learn-install 0 "$setup" /S
uninstall learn-uninstall
run learn-wizard 0 "$walk" "$(winpath "$setup")" "$(winpath "$work/shots")"
uninstall learn-uninstall-after-wizard
[ ! -e "$program/$title.exe" ] || fail "the learning runs left $program"
# The started program's note is none of setup's: it stays after the removal,
# and setup /S would not install beside it.
rm -f "$program/started.txt"

# Every DLL traced, but the two that the loader maps before any code of the
# program runs: ntdll and kernel32 (a planted kernel32 could not even import
# its own CreateFileA).
names=$(grep -ho 'Loaded L"[^"]*"' "$work"/traces/learn-* | sed 's/.*\\//; s/"$//' | tr '[:upper:]' '[:lower:]' |
  sed -n 's/\.dll$//p' | sort -u | grep -vx -e ntdll -e kernel32 || true)
[ -n "$names" ] || fail "Wine traced no DLL loads"
# A 32-bit program's system folder is syswow64 in the 64-bit prefix.
system="$WINEPREFIX/drive_c/windows/system32"
if [ "$OSTREL_WINE_RUNTIME" = wine32 ] && [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  system="$WINEPREFIX/drive_c/windows/syswow64"
fi
case "$("$cc" -dumpmachine)" in
  i686*) entry=_PlantedMain@12 ;;
  *) entry=PlantedMain ;;
esac
for name in $names; do
  real=$(find "$system" -maxdepth 1 -iname "$name.dll" | head -n 1)
  [ -n "$real" ] || fail "no system copy of $name.dll in $system"
  python3 "$here/plant/planted_dll.py" "$objdump" "$real" "$name" 'C:\windows\system32' "$work/plants/$name.def"
  "$cc" -shared -nostdlib -o "$work/plants/$name.dll" "$here/plant/Planted.c" "$work/plants/$name.def" \
    -Wl,-e,$entry -lkernel32 || fail "cannot build the planted $name.dll"
done
echo "planted-dlls: planted" $names

plant() { cp "$work"/plants/*.dll "$1/"; }
plant "$work/setup"
plant "$temp"

run install 0 "$setup" /S
plant "$program"
uninstall uninstall
run wizard 0 "$walk" "$(winpath "$setup")" "$(winpath "$work/shots")"
[ -e "$program/$title.exe" ] || fail "the wizard installed nothing"
uninstall uninstall-after-wizard

marks=$(find "$work/setup" "$temp" "$program" -iname '*.dll.loaded' 2>/dev/null || true)
[ -z "$marks" ] || fail "planted DLLs were loaded:" $marks
loaded=$(grep -h 'Loaded L"' "$work/traces/install" "$work/traces/wizard" "$work"/traces/uninstall* |
  grep ': native' | grep -ho 'L"[^"]*"' | sed 's/^L"//; s/"$//; s/\\\\/\\/g' | grep -i '\.dll$' || true)
for folder in "$work/setup" "$temp" "$program"; do
  windows=$(winpath "$folder")
  if printf '%s\n' "$loaded" | grep -qiF "$windows\\"; then
    fail "Wine loaded a DLL from $folder:" $(printf '%s\n' "$loaded" | grep -iF "$windows\\")
  fi
done
echo "planted-dlls: none of them was loaded"
