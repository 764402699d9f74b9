#!/usr/bin/env bash
# The main job: builds everything, makes a sample archive and restores it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
for preset in native win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo"
./build/native/bench/restore_bench --make "$demo/sample.arc" 8
./build/native/bench/restore_bench --restore "$demo/sample.arc" "$demo/restored" >/dev/null
echo "sample archive: $demo/sample.arc ($(stat -c %s "$demo/sample.arc") bytes)"
echo "restored into:  $demo/restored"
ls -l "$demo/restored"
