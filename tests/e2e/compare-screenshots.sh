#!/usr/bin/env bash
# Compares two folders of screenshots pixel for pixel (ImageMagick's
# `compare -metric AE`, the count of differing pixels):
#   tests/e2e/compare-screenshots.sh FOLDER OTHER-FOLDER
# Every picture of FOLDER must be in OTHER-FOLDER, of the same size and with
# no pixel different; a difference picture is saved as FOLDER/NAME-diff.png.
set -u
a="$1"
b="$2"
status=0
shopt -s nullglob
pictures=("$a"/*.png)
if [ ${#pictures[@]} -eq 0 ]; then
  echo "no pictures in $a" >&2
  exit 1
fi
for pa in "${pictures[@]}"; do
  name="$(basename "$pa")"
  case "$name" in *-diff.png) continue ;; esac
  pb="$b/$name"
  if [ ! -f "$pb" ]; then
    echo "$name: missing in $b" >&2
    status=1
    continue
  fi
  sa="$(identify -format '%wx%h' "$pa")"
  sb="$(identify -format '%wx%h' "$pb")"
  if [ "$sa" != "$sb" ]; then
    echo "$name: $sa here, $sb in $b" >&2
    status=1
    continue
  fi
  diff="$pa"
  diff="${diff%.png}-diff.png"
  rm -f "$diff"
  # compare exits 1 when the pictures differ; the count is on stderr.
  pixels="$(compare -metric AE "$pa" "$pb" "$diff" 2>&1 >/dev/null)"
  echo "$name: $pixels pixels differ"
  if [ "$pixels" != "0" ]; then
    status=1
  else
    rm -f "$diff"
  fi
done
exit $status
