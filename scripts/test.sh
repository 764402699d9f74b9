#!/usr/bin/env bash
# Runs every test on a fresh machine: installs what the project needs,
# builds the native, sanitizer, win64, win32 and fuzz configurations, runs the
# native tests (plain and sanitized), each fuzz target for a fixed number of
# runs over its seed corpus, and the Windows tests under Wine: the
# 64-bit ones with the system's Wine, the 32-bit ones with the runtime of
# scripts/wine32.sh (made once in a cache folder where this machine cannot
# run 32-bit code itself). The win32 tests compare with the win64 build's
# stub and screenshots, so they run last.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

for preset in native asan win64 win32 fuzz; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

. scripts/wine-env.sh
ostrel_wine_prefix
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

echo "== 32-bit Wine runtime"
bash scripts/wine32.sh

status=0
for preset in native asan fuzz win64 win32; do
  echo "== test $preset"
  start=$SECONDS
  ctest --preset "$preset" || status=1
  echo "== test $preset took $((SECONDS - start)) s"
done
exit $status
