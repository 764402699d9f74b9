# Sourced by the tests that install a setup file under Wine the way a
# deployment tool does (signing.sh hook, winget.sh, cpack.sh): one 64-bit
# prefix for them (build/wine/prefix-ship, made once; ctest runs them one at
# a time), unattended runs with no display, and the values an install left
# in the registry and on drive C:.
#
#   ship_prefix                 enters the prefix (made when missing), with
#                               the shell folders the shortcuts go to
#   ship_run PROGRAM ARGS...    runs a Windows program (a Z: or C: path, or
#                               a Unix one) and waits until the prefix is
#                               idle again: the uninstaller's copy has ended
#   ship_run_line LINE          runs a command line as it stands (quotes and
#                               all, as a deployment tool or winget passes
#                               it), through a batch file, and waits the same
#   ship_entry TITLE NAME       a value of TITLE's uninstall entry (64-bit
#                               view), empty when there is none
#   ship_has_entry TITLE        whether TITLE's uninstall entry is there
#   ship_unix WINPATH           the Unix path of a Windows path in the prefix
#                               (matched ignoring case), empty when missing
# Callers have set -u and define fail().
_ship_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

ship_prefix() {
  command -v wine >/dev/null || {
    echo "skipped: wine is not installed (scripts/install-deps.sh installs it)"
    exit 77
  }
  export OSTREL_WINEPREFIX_NAME=prefix-ship
  export OSTREL_WINE_RUNTIME=wine
  unset DISPLAY
  . "$_ship_root/scripts/wine-env.sh"
  ostrel_wine_prefix
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' name
  for name in "Start Menu" Desktop; do
    if ! wine reg query "$key" /v "$name" >/dev/null 2>&1; then
      mkdir -p "$WINEPREFIX/drive_c/ostrel-ship/$name"
      wine reg add "$key" /v "$name" /d "C:\\ostrel-ship\\$name" /f >/dev/null 2>&1
    fi
  done
}

ship_run() {
  local status=0
  wine "$@" </dev/null >/dev/null 2>&1 || status=$?
  timeout 60 wineserver -w || fail "the prefix did not become idle within 60 s after $1"
  return $status
}

ship_run_line() {
  printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$1" >"$WINEPREFIX/drive_c/ostrel-ship-run.cmd"
  ship_run cmd /c 'C:\ostrel-ship-run.cmd'
}

ship_entry() {
  wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1 Uninstall" /v "$2" 2>/dev/null |
    tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

ship_has_entry() {
  wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1 Uninstall" >/dev/null 2>&1
}

ship_unix() {
  local rest dir="$WINEPREFIX/drive_c" part
  rest="$(printf '%s' "$1" | sed 's/^[Cc]:\\//; s/\\/\//g')"
  IFS='/' read -r -a parts <<<"$rest"
  for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    dir="$(find -L "$dir" -mindepth 1 -maxdepth 1 -iname "$part" 2>/dev/null | head -n 1)"
    [ -n "$dir" ] || return 0
  done
  printf '%s\n' "$dir"
}
