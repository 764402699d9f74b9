#!/usr/bin/env bash
# Where the bytes of the setup stub and the uninstaller go, both
# architectures: builds them in the nested stub builds (build/stub-x64,
# build/stub-x86, as cmake/BuildStub.cmake does for every configuration),
# then prints, from each program and the link map beside it, the sections of
# the file, the contributors (the project's folders, the std:: templates, the
# parts of libstdc++, libgcc and its unwinder, the C runtime, the LZMA
# decoder, zlib, resources, imports) by output section, the read-only data by
# kind, the std:: templates by class and as compiled, the unwind data of
# dropped functions and the base relocations (bench/where_bytes.py); then
# what the uninstaller costs compressed in a setup file's payload and how much
# of its code the setup stub carries too. Prints, never fails.
#
#   bench/where_bytes.sh [--no-build] [--per-object] [--objects] [--summary] [STUB-BUILD-DIR...]
#
# --no-build reads what is built; --per-object reads (and builds) the
# programs of build/stub-ARCH-objects, configured as the nested stub builds
# but compiled object by object (OSTREL_STUB_LTO off), whose link maps name
# where each function comes from, which the whole-program link's do not;
# --objects adds the project's objects one by one; --summary prints one line
# per program. Build folders other than the
# two default ones (say, one configured with other flags to compare) are
# built with `cmake --build` when --no-build is not given.
root="$(cd "$(dirname "$0")/.." && pwd)"
build=1
per_object=0
options=()
dirs=()
for a in "$@"; do
  case "$a" in
    --no-build) build=0 ;;
    --per-object) per_object=1 ;;
    --objects | --summary) options+=("$a") ;;
    *) dirs+=("$(cd "$a" 2>/dev/null && pwd || echo "$a")") ;;
  esac
done
if [ ${#dirs[@]} -eq 0 ] && [ "$per_object" = 1 ]; then
  for arch in x64 x86; do
    dir="$root/build/stub-$arch-objects"
    toolchain="$root/cmake/toolchain-win$([ "$arch" = x86 ] && echo 32 || echo 64)-stub.cmake"
    if [ "$build" = 1 ] && [ ! -f "$dir/build.ninja" ]; then
      cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DOSTREL_STUB_BUILD=ON \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DOSTREL_STUB_OUTPUT_DIR="$dir" -DOSTREL_STUB_LTO=OFF >/dev/null ||
        echo "configuring $dir failed"
    fi
    dirs+=("$dir")
  done
fi
[ ${#dirs[@]} -gt 0 ] || dirs=("$root/build/stub-x64" "$root/build/stub-x86")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for dir in "${dirs[@]}"; do
  [ "$build" = 1 ] || continue
  case "$dir" in
    "$root/build/stub-x64" | "$root/build/stub-x86")
      arch="${dir##*-}"
      for target in ostrel-stub ostrel-unist; do
        cmake -DARCH="$arch" -DSOURCE="$root" -DOUT="$work/$target-$arch.exe" -DTARGET="$target" \
          -P "$root/cmake/BuildStub.cmake" >"$work/build.log" 2>&1 ||
          { echo "building $target ($arch) failed:"; tail -20 "$work/build.log"; }
      done
      ;;
    *)
      if [ -f "$dir/build.ninja" ]; then
        cmake --build "$dir" --target ostrel-stub ostrel-unist >"$work/build.log" 2>&1 ||
          { echo "building in $dir failed:"; tail -20 "$work/build.log"; }
      fi
      ;;
  esac
done

programs=()
for dir in "${dirs[@]}"; do
  for target in ostrel-stub ostrel-unist; do
    [ -f "$dir/$target.exe" ] && programs+=("$dir/$target.exe")
  done
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "no programs found in ${dirs[*]}"
  exit 0
fi
python3 "$root/bench/where_bytes.py" "${options[@]}" "${programs[@]}"
case " ${options[*]} " in *" --summary "*) exit 0 ;; esac

# The uninstaller travels compressed inside the payload's one LZMA2 stream:
# its cost there is about what raw LZMA2 at the packer's level makes of it
# alone (in a setup file it shares the stream's dictionary with the payload,
# which a program's code seldom helps).
echo "the uninstaller in the payload (raw LZMA2, preset 9, alone)"
for dir in "${dirs[@]}"; do
  [ -f "$dir/ostrel-unist.exe" ] || continue
  python3 - "$dir/ostrel-unist.exe" <<'EOF'
import lzma, os, sys
data = open(sys.argv[1], "rb").read()
plain = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA2, "preset": 9}])
x86 = lzma.compress(data, format=lzma.FORMAT_RAW,
                    filters=[{"id": lzma.FILTER_X86}, {"id": lzma.FILTER_LZMA2, "preset": 9}])
name = os.path.basename(os.path.dirname(sys.argv[1])) + "/" + os.path.basename(sys.argv[1])
print(f"  {name:<32}{len(data):>9,} bytes -> {len(plain):>7,} compressed ({len(x86):,} with the x86 branch filter)")
EOF
done

# What the two programs share: the functions and named data (with their
# unwind data) that both link, an object's unnamed sections (its texts, on
# x86 its unwind tables) when both link the object; their bytes in the
# uninstaller.
echo
echo "what the uninstaller shares with the setup stub (functions and data by name, objects' unnamed sections by object)"
for dir in "${dirs[@]}"; do
  [ -f "$dir/ostrel-unist.map" ] && [ -f "$dir/ostrel-stub.map" ] || continue
  python3 -B - "$dir/ostrel-stub.map" "$dir/ostrel-unist.map" "$root/bench" <<'EOF'
import os, sys
from collections import defaultdict
sys.path.insert(0, sys.argv[3])
from where_bytes import read_map, kind_of, contributor
def sections(path):
    pieces, _ = read_map(path)
    out = {}
    for o, section, size, file in pieces:
        if kind_of(o) in ("code", "rdata", "data", "unwind"):
            # A function or named datum is the same wherever the linker took
            # it from (a template's copies); an object's unnamed sections are
            # the same when the object is.
            key = (o, section) if "$" in section else (o, section, file)
            out[key] = (size, contributor(file, section)[0])
    return out, sum(size for o, _, size, _ in pieces if kind_of(o))
stub, _ = sections(sys.argv[1])
unist, unist_total = sections(sys.argv[2])
shared = defaultdict(int)
own = defaultdict(int)
for key, (size, group) in unist.items():
    (shared if key in stub else own)[group] += size
name = os.path.basename(os.path.dirname(sys.argv[2]))
s, o = sum(shared.values()), sum(own.values())
print(f"  {name}: of the uninstaller's {unist_total:,} bytes of sections, {s:,} ({100 * s / unist_total:.0f} %) the stub"
      f" links too, {o:,} ({100 * o / unist_total:.0f} %) its own; imports and resources ({unist_total - s - o:,}) apart")
for group in sorted(set(shared) | set(own), key=lambda g: -(shared[g] + own[g])):
    print(f"    {group:<24} shared {shared[group]:>8,}   own {own[group]:>8,}")
EOF
done
exit 0
