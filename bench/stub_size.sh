#!/usr/bin/env bash
# Prints the setup stub's size for win64 and win32 beside a minimal MinGW
# program built with the stub's runtime settings (win32 thread model, -Os,
# unused sections dropped, static, stripped). Prints, never fails.
#   bench/stub_size.sh [BUILD-ROOT]   (default: build)
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
flags="-Os -ffunction-sections -fdata-sections -Wl,--gc-sections -s -static -static-libgcc -static-libstdc++ -mwindows"
size_of() { if [ -f "$1" ]; then stat -c %s "$1"; else echo "-"; fi; }
printf '%-8s %12s %12s %14s\n' "target" "stub bytes" "minimal" "minimal+trims"
for t in win64:x86_64 win32:i686; do
  preset="${t%%:*}" arch="${t#*:}"
  minimal="$work/minimal-$preset.exe"
  trimmed="$work/trimmed-$preset.exe"
  "$arch-w64-mingw32-g++-win32" -std=c++20 $flags "$root/bench/minimal_program.cpp" -o "$minimal" 2>/dev/null || true
  # The same with the stub's runtime trims (app/Runtime.cpp).
  "$arch-w64-mingw32-g++-win32" -std=c++20 $flags "$root/bench/minimal_program.cpp" "$root/app/Runtime.cpp" \
    -o "$trimmed" 2>/dev/null || true
  printf '%-8s %12s %12s %14s\n' "$preset" "$(size_of "$build/$preset/app/ostrel-stub.exe")" "$(size_of "$minimal")" \
    "$(size_of "$trimmed")"
done
echo "aim: the x86_64 stub at or under 131072 bytes (128 KB)"
exit 0
