#!/usr/bin/env bash
# Fuzzes the archive readers with libFuzzer (tests/fuzz, the fuzz preset).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   run each target SECONDS (60) long
#   scripts/fuzz.sh --corpus                 remake the committed seed corpus
#
# Targets: fuzz_contents (the title and file list), fuzz_restore (restoring
# under every mode), fuzz_test (ostrel-pack test), fuzz_solid (a solid
# payload's container and decoder); all four by default.
# Each run starts from build/fuzz/corpus/TARGET, seeded from the committed
# tests/fuzz/corpus/TARGET, and keeps what it finds there; a crash, leak or
# timeout leaves its input in build/fuzz/artifacts/. FUZZ_JOBS (1) runs that
# many fuzzing processes per target; FUZZ_MAX_LEN (65536) caps input size.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
bin=build/fuzz/tests/fuzz
seeds=tests/fuzz/corpus
all_targets=(fuzz_contents fuzz_restore fuzz_test fuzz_solid)

# The seed corpus: a few tiny archives and a setup file, made by the packer.
make_corpus() {
  local work
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  local pack=build/fuzz/pack/ostrel-pack
  export TZ=UTC SOURCE_DATE_EPOCH=1262304000 # 2010-01-01, stored date-times fixed
  local stamp=200905061504.30
  mkdir -p "$work/one" "$work/several/sub/deeper" "$work/empty" "$work/blocks" "$work/out"
  printf 'hello, world\r\n' >"$work/one/readme.txt"
  printf 'first\n' >"$work/several/a.txt"
  printf 'second line\nand a third\n' >"$work/several/sub/b.txt"
  # Bytes that do not compress: a stored block.
  python3 -c 'import random,sys; r=random.Random(1); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(300)))' \
    >"$work/several/sub/deeper/c.bin"
  : >"$work/empty/empty.txt"
  # Three compressed blocks, then two stored ones.
  python3 -c 'import sys; sys.stdout.write("".join("line %05d of the text\n" % i for i in range(1900)))' \
    >"$work/blocks/text.txt"
  python3 -c 'import random,sys; r=random.Random(2); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(16500)))' \
    >"$work/blocks/noise.bin"
  # The program and help file a setup file's payload must and should hold.
  mkdir -p "$work/setup-program"
  printf 'MZ' >"$work/setup-program/Setup.exe"
  printf 'help\r\n' >"$work/setup-program/Setup.hlp"
  find "$work" -exec touch -t "$stamp" {} +

  local a=$work/out
  "$pack" create -q -j 1 -t One -o "$a/one.arc" "$work/one"
  "$pack" create -q -j 1 -t Several -o "$a/several.arc" "$work/several"
  "$pack" create -q -j 1 -t Empty -o "$a/empty.arc" "$work/empty"
  "$pack" create -q -j 1 -t Blocks -o "$a/blocks.arc" "$work/blocks"
  # A first volume: the archive's end marker replaced by a switch to volume 2.
  python3 - "$a/one.arc" "$a/volume.arc" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[-4:] == b"\0\0\0\0"
open(sys.argv[2], "wb").write(data[:-4] + struct.pack("<i", 12) + b"NEXT:DISK002")
PY
  # Two volumes (fuzz_test only, where the input is split at the break that
  # tests/fuzz/TestFuzz.cpp names): text.txt's three blocks, the switch to
  # volume 2 after the first.
  "$pack" create -q -j 1 -t Split -o "$a/text.arc" "$work/blocks/text.txt"
  python3 - "$a/text.arc" "$a/split.arc" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
i32 = lambda p: struct.unpack_from("<i", data, p)[0]
p = 4 + i32(0) + 8                         # title, total size, file count
p += 4 + i32(p) + 4                        # the file list's name and date-time
p += 4
while i32(p): p += 4 + abs(i32(p))         # its blocks
p += 4                                     # end of blocks
p += 4 + i32(p) + 4                        # text.txt's name, date-time
assert data[p:p + 4] == b"EC2\0"
first = p + 4 + 4 + abs(i32(p + 4))        # after text.txt's first block
volume1 = data[:first] + struct.pack("<i", 0) + struct.pack("<i", 12) + b"NEXT:DISK002"
volume2 = b"EC2\0" + data[first:]
open(sys.argv[2], "wb").write(volume1 + b"\xffOSTREL-FUZZ-VOLUME\xff" + volume2)
PY
  # A setup file around a stand-in stub: "MZ" and a few bytes.
  printf 'MZ\x90\x00stand-in setup stub\x00' >"$work/stub.exe"
  # No uninstaller: a seed stays small and the same on every machine.
  "$pack" build -q -j 1 -t Setup --stub "$work/stub.exe" --no-uninstaller --compression zlib -o "$a/setup.exe" \
    "$work/several" "$work/setup-program"
  # The same as a solid payload, and solid archives (fuzz_solid and fuzz_test).
  "$pack" build -q -j 1 -t Setup --stub "$work/stub.exe" --no-uninstaller -o "$a/setup-solid.exe" \
    "$work/several" "$work/setup-program"
  "$pack" create -q -j 1 --solid -t Several -o "$a/several-solid.arc" "$work/several"
  "$pack" create -q -j 1 --solid -t Blocks -o "$a/blocks-solid.arc" "$work/blocks"

  rm -rf "$seeds"
  mkdir -p "$seeds/fuzz_contents" "$seeds/fuzz_restore" "$seeds/fuzz_test" "$seeds/fuzz_solid"
  for f in one several empty blocks volume; do
    for t in fuzz_contents fuzz_restore fuzz_test; do cp "$a/$f.arc" "$seeds/$t/$f.arc"; done
  done
  cp "$a/setup.exe" "$a/setup-solid.exe" "$a/split.arc" "$a/several-solid.arc" "$seeds/fuzz_test/"
  cp "$a/several-solid.arc" "$a/blocks-solid.arc" "$seeds/fuzz_solid/"
  du -sb "$seeds"/*
}

if [ "${1:-}" = "--corpus" ]; then
  make_corpus
  exit 0
fi

seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

# The targets' scratch folders, in memory where there is /dev/shm: a target
# stopped by a crash or a timeout cannot remove its own.
shm=/dev/shm
[ -d $shm ] && [ -w $shm ] || shm="$root/build/fuzz"
TMPDIR="$(mktemp -d "$shm/ostrel-fuzz-run.XXXXXX")"
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT

jobs=${FUZZ_JOBS:-1}
max_len=${FUZZ_MAX_LEN:-65536}
mkdir -p build/fuzz/artifacts build/fuzz/logs
status=0
for t in "${targets[@]}"; do
  [ -x "$bin/$t" ] || { echo "fuzz.sh: no target $t (${all_targets[*]})" >&2; exit 2; }
  mkdir -p "build/fuzz/corpus/$t"
  log=build/fuzz/logs/$t.log
  echo "== $t: ${seconds}s, log in $log"
  rc=0
  extra=()
  [ "$jobs" -le 1 ] || extra=(-jobs="$jobs" -workers="$jobs")
  "$bin/$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -dict=tests/fuzz/archive.dict -artifact_prefix=build/fuzz/artifacts/"$t"- -print_final_stats=1 \
    "${extra[@]}" "build/fuzz/corpus/$t" "$seeds/$t" >"$log" 2>&1 || rc=$?
  # The last status line (executions, coverage, features) and the totals.
  grep -E '^#[0-9]+' "$log" | tail -1 || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$log" || true
  if [ $rc -ne 0 ]; then
    echo "!! $t failed (exit $rc): see $log and build/fuzz/artifacts/" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" | head -5 >&2 || true
    status=1
  fi
done
exit $status
