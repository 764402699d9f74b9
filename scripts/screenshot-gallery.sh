#!/usr/bin/env bash
# Takes a screenshot of the folder-picker controls' gallery under a private
# Xvfb display: scripts/screenshot-gallery.sh [GALLERY.exe] [OUT.png]
# (defaults: build/win64/controls/gallery.exe, build/gallery.png).
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
exe="${1:-$root/build/win64/controls/gallery.exe}"
out="${2:-$root/build/gallery.png}"
export OSTREL_WINEPREFIX_NAME="${OSTREL_WINEPREFIX_NAME:-prefix-display}"
rm -f "$out"
xvfb-run -a -s "-screen 0 640x400x24 -nolisten tcp" bash -c '
  . "$0/scripts/wine-env.sh" "$1" || exit 1
  ostrel_wine_prefix
  wine "$1" &
  pid=$!
  status=0
  if timeout 60 xdotool search --sync --name "Folder controls gallery" >/dev/null; then
    sleep 2  # let the drop-down open and everything paint
    import -window root "$2" || status=$?
  else
    echo "the gallery window did not appear" >&2
    status=1
  fi
  kill "$pid" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  exit $status' "$root" "$exe" "$out"
test -s "$out"
echo "$out"
