# Sourced by the scripts that run Windows programs: one Wine prefix inside the
# build tree, quiet, without Mono/Gecko prompts or desktop menu entries, and a
# HOME of its own so that Wine's Desktop link never lands in the real home.
#
# Two runtimes, both with 64-bit prefixes: the system's Wine for 64-bit
# programs (prefixes under build/wine/), and for 32-bit ones the runtime of
# scripts/wine32.sh (prefixes under build/wine32/). OSTREL_WINE_RUNTIME names
# it (wine or wine32); when unset, a program given as the argument of the
# `.` picks it: wine32 for an i386 executable. A script that wants a prefix
# of its own names it in OSTREL_WINEPREFIX_NAME (prefix-display, ...).
_ostrel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# True when $1 is a 32-bit (i386) Windows executable.
ostrel_pe_is_i386() {
  local pe
  [ -f "$1" ] || return 1
  pe=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 1
  [ -n "$pe" ] && [ "$(od -An -tx1 -j$((pe + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')" = "4c01" ]
}

if [ -z "${OSTREL_WINE_RUNTIME:-}" ]; then
  OSTREL_WINE_RUNTIME=wine
  if [ $# -gt 0 ] && ostrel_pe_is_i386 "$1"; then OSTREL_WINE_RUNTIME=wine32; fi
fi
# The caller's own home, before it is moved: the 32-bit runtime's cache is there.
export OSTREL_REAL_HOME="${OSTREL_REAL_HOME:-$HOME}"
case "$OSTREL_WINE_RUNTIME" in
  wine) _ostrel_winedir="$_ostrel_root/build/wine" ;;
  wine32)
    _ostrel_winedir="$_ostrel_root/build/wine32"
    . "$_ostrel_root/scripts/wine32.sh"
    ostrel_wine32 || return 1
    if [ -n "$OSTREL_WINE32_BIN" ]; then
      case ":$PATH:" in *":$OSTREL_WINE32_BIN:"*) ;; *) export PATH="$OSTREL_WINE32_BIN:$PATH" ;; esac
    fi
    ;;
  *)
    echo "wine-env.sh: unknown OSTREL_WINE_RUNTIME '$OSTREL_WINE_RUNTIME' (wine or wine32)" >&2
    return 1
    ;;
esac

export WINEPREFIX="${OSTREL_WINEPREFIX:-$_ostrel_winedir/${OSTREL_WINEPREFIX_NAME:-prefix}}"
export HOME="${OSTREL_WINEHOME:-$_ostrel_winedir/home}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
export WINEARCH=win64
# The fonts the programs find, the same on every machine the tests run on.
export FONTCONFIG_FILE="$_ostrel_root/scripts/wine-fonts.conf"
mkdir -p "$HOME"

# Creates the prefix once; later calls find it ready.
ostrel_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
      flock 9
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
      fi
    ) 9>"$(dirname "$WINEPREFIX")/.lock"
  fi
}
