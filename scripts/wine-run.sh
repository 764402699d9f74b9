#!/usr/bin/env bash
# Runs one Windows program under Wine in the project's prefix (ctest's emulator);
# a 32-bit one under the 32-bit runtime, in its prefix (see wine-env.sh).
set -eu
. "$(dirname "$0")/wine-env.sh" "$1"
ostrel_wine_prefix
exec wine "$@"
