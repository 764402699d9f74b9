#!/usr/bin/env bash
# Runs every test on a fresh machine: installs what the project needs,
# builds the native, sanitizer, win64, win32 and fuzz configurations, runs the
# native tests (plain and sanitized), the Windows tests under Wine and each
# fuzz target for a fixed number of runs over its seed corpus. The win32
# build is linked, not run: this machine cannot execute 32-bit code.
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

status=0
for preset in native asan win64 fuzz; do
  echo "== test $preset"
  ctest --preset "$preset" || status=1
done
exit $status
