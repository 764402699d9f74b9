#!/usr/bin/env bash
# Prints the setup stub's and the uninstaller's sizes for win64 and win32
# beside a minimal MinGW program built with the stub's runtime settings
# (win32 thread model, -Os, unused sections dropped, static, stripped), then,
# for each architecture,
# where the stub's bytes come from: the input sections of the nested stub
# build's link map (build/stub-ARCH/ostrel-stub.map) summed by contributor,
# code and data apart from unwind data. Prints, never fails.
#   bench/stub_size.sh [BUILD-ROOT]   (default: build)
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
flags="-Os -ffunction-sections -fdata-sections -Wl,--gc-sections -s -static -static-libgcc -static-libstdc++ -mwindows"
size_of() { if [ -f "$1" ]; then stat -c %s "$1"; else echo "-"; fi; }
printf '%-8s %12s %12s %12s %14s\n' "target" "stub bytes" "unist bytes" "minimal" "minimal+trims"
for t in win64:x86_64 win32:i686; do
  preset="${t%%:*}" arch="${t#*:}"
  minimal="$work/minimal-$preset.exe"
  trimmed="$work/trimmed-$preset.exe"
  "$arch-w64-mingw32-g++-win32" -std=c++20 $flags "$root/bench/minimal_program.cpp" -o "$minimal" 2>/dev/null || true
  # The same with the stub's runtime trims (runtime/Runtime.cpp).
  "$arch-w64-mingw32-g++-win32" -std=c++20 $flags "$root/bench/minimal_program.cpp" "$root/runtime/Runtime.cpp" \
    -o "$trimmed" 2>/dev/null || true
  # The nested stub build's own output, else the preset's copy.
  stub="$build/stub-$([ "$arch" = i686 ] && echo x86 || echo x64)/ostrel-stub.exe"
  [ -f "$stub" ] || stub="$build/$preset/app/ostrel-stub.exe"
  unist="$(dirname "$stub")/ostrel-unist.exe"
  [ -f "$unist" ] || unist="$build/$preset/uninstall/ostrel-unist.exe"
  printf '%-8s %12s %12s %12s %14s\n' "$preset" "$(size_of "$stub")" "$(size_of "$unist")" "$(size_of "$minimal")" \
    "$(size_of "$trimmed")"
done
echo "aim: the stub at or under 150000 bytes (x64) and 180000 (x86), the uninstaller at or under 80000"

# The contributor table. An input section's file names its contributor:
# one of the project's libraries or objects, zlib, the compiler's runtime,
# MinGW's start-up and C runtime, or an import library.
for arch in x64 x86; do
  map="$build/stub-$arch/ostrel-stub.map"
  exe="$build/stub-$arch/ostrel-stub.exe"
  echo
  if [ ! -f "$map" ]; then
    echo "$arch: no link map at $map (build the stub first)"
    continue
  fi
  echo "$arch stub by contributor (bytes of input sections; unwind: .pdata, .xdata, .eh_frame)"
  python3 - "$map" <<'EOF'
import re, sys
from collections import defaultdict

def contributor(path, section):
    if section.startswith(".rsrc"):
        return "resources"
    if section.startswith(".idata") or "dll stuff" in path:
        return "imports"
    name = path.replace("\\", "/")
    for lib, who in (("libplatform_win.a", "platform/win"), ("libplatform.a", "platform (portable)"),
                     ("libcontrols", "controls"), ("libdesktop", "desktop"), ("libabout.a", "about"),
                     ("librun.a", "run"), ("librun_texts.a", "run"), ("libruntime.a", "runtime"),
                     ("libruntime_texts.a", "runtime"),
                     ("libarchive", "archive"), ("libstdc++", "libstdc++"), ("libgcc", "libgcc"),
                     ("libz.a", "zlib"), ("libzlib", "zlib"), ("zlib.dir", "zlib")):
        if lib in name:
            return who
    if "ostrel-stub.dir" in name or name.startswith("app/") or "/app/" in name:
        return "app"
    if "stub_runtime.dir" in name or name.startswith("runtime/") or "/runtime/" in name:
        return "runtime"
    if re.search(r"(crt2|crtbegin|crtend|dllcrt2)\.o|libmingw|libmoldname|libmsvcrt", name):
        return "MinGW start-up and C runtime"
    if name.endswith(".a)") or ".a(" in name:
        return "other libraries"
    return "other: " + name.rsplit("/", 1)[-1]

unwind_sections = (".pdata", ".xdata", ".eh_frame")
# Output sections that take room in the file (.bss and the like do not).
kept = (".text", ".data", ".rdata", ".pdata", ".xdata", ".eh_frame", ".rsrc", ".idata", ".CRT", ".tls", ".reloc")
code = defaultdict(int)
unwind = defaultdict(int)
out = None
pending = None
line_re = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
for line in open(sys.argv[1], errors="replace"):
    if line.startswith("."):
        out = line.split()[0]
        continue
    if out is None or not out.startswith(kept):
        continue
    if line.startswith(" ") and not line.startswith("  ") and len(line.split()) == 1:
        pending = line.split()[0]  # a long input section name: the rest follows
        continue
    m = line_re.match(line)
    if not m:
        pending = None
        continue
    section = m.group(1) or pending
    pending = None
    if section is None or section.startswith("*"):
        continue
    size = int(m.group(3), 16)
    if size == 0:
        continue
    who = contributor(m.group(4).strip(), out)
    (unwind if out.startswith(unwind_sections) else code)[who] += size
rows = sorted(set(code) | set(unwind), key=lambda w: -(code[w] + unwind[w]))
print(f"{'contributor':32} {'code+data':>10} {'unwind':>8} {'total':>8}")
for w in rows:
    print(f"{w:32} {code[w]:10} {unwind[w]:8} {code[w] + unwind[w]:8}")
print(f"{'sum':32} {sum(code.values()):10} {sum(unwind.values()):8} {sum(code.values()) + sum(unwind.values()):8}")
EOF
  if [ -f "$exe" ]; then
    objdump="x86_64-w64-mingw32-objdump"
    [ "$arch" = x86 ] && objdump="i686-w64-mingw32-objdump"
    echo "sections in the file (bytes on disk):"
    while read -r _ name size _; do printf '  %-10s %8d\n' "$name" "$((16#$size))"; done < <("$objdump" -h "$exe" 2>/dev/null | grep -E '^ *[0-9]+ \.')
  fi
done
exit 0
