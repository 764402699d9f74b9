#!/usr/bin/env bash
# Runs one Windows program under Wine with a private X display (Xvfb). Wine
# binds its server to the display that its first program found, so windowed
# programs get a prefix of their own (build/wine/prefix-display, or
# build/wine32/ for a 32-bit program), and its
# server is stopped afterwards so that the display can go.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
export OSTREL_WINEPREFIX_NAME="${OSTREL_WINEPREFIX_NAME:-prefix-display}"
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  . "$0/scripts/wine-env.sh" "$1" || exit 1
  ostrel_wine_prefix
  status=0
  wine "$@" || status=$?
  wineserver -k >/dev/null 2>&1 || true
  exit $status' "$root" "$@"
