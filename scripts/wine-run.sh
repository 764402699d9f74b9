#!/usr/bin/env bash
# Runs one Windows program under Wine in the project's prefix (ctest's emulator).
set -eu
. "$(dirname "$0")/wine-env.sh"
ostrel_wine_prefix
exec wine "$@"
