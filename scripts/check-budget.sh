#!/usr/bin/env bash
# Compares the setup stubs and uninstallers built beside ostrel-pack with
# their byte budget (scripts/byte-budget.txt): prints each one's size, its
# budget and what is left, and fails when one is over or missing. Run by
# ctest (byte_budget) in the native build, which makes both architectures'.
#   scripts/check-budget.sh FOLDER   (the folder that holds the programs)
set -u
here="$(cd "$(dirname "$0")" && pwd)"
folder="${1:?the folder of the built programs}"
status=0
while read -r name budget; do
  case "$name" in ''|'#'*) continue ;; esac
  if [ ! -f "$folder/$name" ]; then
    echo "$name: not built in $folder"
    status=1
    continue
  fi
  size=$(stat -c %s "$folder/$name")
  if [ "$size" -gt "$budget" ]; then
    echo "$name: $size bytes, $((size - budget)) over its budget of $budget"
    status=1
  else
    echo "$name: $size bytes, budget $budget, $((budget - size)) left"
  fi
done <"$here/byte-budget.txt"
exit $status
