#!/usr/bin/env bash
# Ctrl-C sent to the Windows packer under Wine while it writes (Wine hands
# SIGINT to the program's console control handler): the temporary file goes,
# the earlier output stays, and the exit status is 130. The run is made long
# by a sparse file of 1.5 GB of zeros; every wait is bounded.
#   pack_signal.sh EMULATOR PROGRAM.exe WORK
set -u
emulator=$1 program=$2 work=$3
rm -rf "$work"
mkdir -p "$work/src"
cd "$work"
echo alpha >src/a.txt
truncate -s 1536M src/zeros
printf earlier >o.arc

fail() {
  echo "pack_signal: $*"
  kill -9 "$pid" 2>/dev/null
  exit 1
}

# The run's temporary file: o.arc.tmp-PID-NUMBER.
writing() {
  compgen -G 'o.arc.tmp-*' >/dev/null
}

"$emulator" "$program" create -t T -o o.arc -q -j 2 src 2>stderr.txt &
pid=$!
for ((i = 0; i < 1200; i++)); do
  writing && break
  kill -0 "$pid" 2>/dev/null || fail "the run ended before it was signalled"
  sleep 0.05
done
writing || fail "no temporary file within a minute"
kill -INT "$pid"
for ((i = 0; i < 1200; i++)); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "still running a minute after Ctrl-C"
wait "$pid"
status=$?
[ "$status" -eq 130 ] || fail "exit status $status, expected 130: $(cat stderr.txt)"
[ "$(cat o.arc)" = earlier ] || fail "the earlier output changed"
left=$(ls | grep -v -x -e o.arc -e src -e stderr.txt)
[ -z "$left" ] || fail "left behind: $left"
grep -q "stopped; o.arc was not written" stderr.txt || fail "message: $(cat stderr.txt)"
rm -rf "$work"
echo "pack_signal: stopped with 130, nothing left"
