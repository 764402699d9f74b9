#!/usr/bin/env bash
# Pictures of the wizard's pages and of the About box at 96 and 144 dpi, for
# a person to look at: tests/e2e/screenshots.sh WIZARD_SHOTS.exe OUT-FOLDER
# saves OUT-FOLDER/96/page0.png ... OUT-FOLDER/144/about-hello.png. Each dpi
# is Wine's LogPixels setting in a prefix of the screenshots' own, under a
# private Xvfb.
set -eu
root="$(cd "$(dirname "$0")/../.." && pwd)"
shots="$1"
out="$2"
export OSTREL_WINEPREFIX_NAME="${OSTREL_WINEPREFIX_NAME:-prefix-shots}"
for dpi in 96 144; do
  rm -rf "$out/$dpi"
  mkdir -p "$out/$dpi"
  xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" bash -c '
    . "$0/scripts/wine-env.sh" "$1" || exit 1
    ostrel_wine_prefix
    for key in "HKCU\\Control Panel\\Desktop" "HKCC\\Software\\Fonts"; do
      wine reg add "$key" /v LogPixels /t REG_DWORD /d "$3" /f >/dev/null 2>&1
    done
    wineserver -w
    status=0
    timeout 120 wine "$1" "Z:$2" || status=$?
    wineserver -k >/dev/null 2>&1 || true
    exit $status' "$root" "$shots" "$out/$dpi" "$dpi"
  for bmp in "$out/$dpi"/*.bmp; do
    convert "$bmp" "${bmp%.bmp}.png"
    rm -f "$bmp"
  done
done
ls "$out"/96/*.png "$out"/144/*.png
