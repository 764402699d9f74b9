# Sourced by the scripts that run Windows programs: one Wine prefix inside the
# build tree, quiet, without Mono/Gecko prompts or desktop menu entries, and a
# HOME of its own so that Wine's Desktop link never lands in the real home.
_ostrel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${OSTREL_WINEPREFIX:-$_ostrel_root/build/wine/prefix}"
export HOME="${OSTREL_WINEHOME:-$_ostrel_root/build/wine/home}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
export WINEARCH=win64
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
