#!/usr/bin/env bash
# Unattended installs and removals one after another under Wine, counting the
# runs that do not end within a bound. Not part of the test command: it takes
# from minutes to hours, and its figures are what it is for.
#
#   tests/stress/unattended-stress.sh [--arch x64|x86|both] [--cycles N]
#       [--prefix fresh,reused,warm,new|all] [--load N] [--bound SECONDS]
#       [--idle SECONDS] [--out DIR] [--pack PATH] [--program PATH]
#
# One cycle in one prefix is four installs and four removals, each an own
# Wine run:
#   setup.exe /S                  exit 0, then unist.exe /S         exit 0
#   setup.exe /S /D=C:\Other Dir  exit 0, then unist.exe /S         exit 0
#   setup.exe /S /BOGUS           exit 2 (nothing installed)
#   setup.exe /S                  exit 0, then unist.exe /S /BOGUS  exit 2
#                                             and unist.exe /S         exit 0
# (the runs with a bad argument count with their kind). Prefixes:
#   fresh   a new prefix for each cycle (a hard-linked copy of one made first)
#   reused  one prefix for all cycles
#   in both, after each run the script waits for the prefix's every process
#   (wineserver, services.exe, explorer.exe, the uninstaller's copy...) to
#   end, as a deployment script that waits for everything would
#   warm    one prefix whose server stays up: runs back to back
#   new     a prefix that does not exist yet, so that Wine makes it on the
#           first run of the cycle (slow: a few cycles only, --cycles / 8)
# Each run is given --bound seconds (default 120) to end: the program's own
# process, whose exit status is checked. Then (fresh, reused, new) the prefix
# is given --idle seconds (default 60) to have no process left. A run that
# overstays either is counted as hung, and what was running is recorded in
# OUT/hung-N/ before the prefix's processes are stopped: the processes of
# the prefix (ps), every thread's backtrace (winedbg "bt all"), the windows
# (winedbg "info wnd"), the open files of the program's process, and the X
# windows of the display. --load N runs N busy processes beside the runs
# (as long as they go on). One private Xvfb serves each arch's runs.
#
# The programs: the packer (default build/native/pack/ostrel-pack, with its
# stubs and uninstallers beside it) packs a payload whose program is the
# e2e tests' recorder (default build/win64/tests/e2e/recorder.exe).
#
# Waiting for "the process and everything it started" is what makes a
# deployment script look hung: Wine starts the prefix's server and its
# system processes (services.exe, explorer.exe, winedevice.exe, plugplay,
# svchost, rpcss) on the first run, detached from the program, and they
# stay until the server has had no program for a while. Wait for the
# program's own process (its exit status is the program's), then, if the
# prefix must be idle, for `wineserver -w`, each with a bound.
set -u

root="$(cd "$(dirname "$0")/../.." && pwd)"
arch=both cycles=25 prefix_mode=all load=0 bound=120 idle=60
out="$root/build/stress"
pack="$root/build/native/pack/ostrel-pack"
program="$root/build/win64/tests/e2e/recorder.exe"
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) arch=$2; shift 2 ;;
    --cycles) cycles=$2; shift 2 ;;
    --prefix) prefix_mode=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --bound) bound=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --pack) pack=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    *) echo "usage: see the head of $0" >&2; exit 2 ;;
  esac
done
case "$arch" in both) arches="x64 x86" ;; x64|x86) arches=$arch ;; *) echo "--arch x64, x86 or both" >&2; exit 2 ;; esac
[ "$prefix_mode" = all ] && prefix_mode=fresh,reused,warm,new
modes=${prefix_mode//,/ }
for m in $modes; do
  case "$m" in fresh | reused | warm | new) ;; *) echo "--prefix fresh, reused, warm, new (a comma list) or all" >&2; exit 2 ;; esac
done
for f in "$pack" "$program"; do [ -f "$f" ] || { echo "missing $f (build the native and win64 presets)" >&2; exit 2; }; done

mkdir -p "$out"
out="$(cd "$out" && pwd)"
log="$out/stress.log"
: >"$log"
say() { echo "$*" | tee -a "$log"; }

title="Stress App"
payload="$out/payload"
rm -rf "$payload"
mkdir -p "$payload"
cp "$program" "$payload/$title.exe"
printf 'a small file\r\n' >"$payload/readme.txt"
head -c 300000 /dev/urandom >"$payload/big.bin"

# Busy processes beside the runs, ended (by their ids) when the script ends.
loaders=()
xvfb_pid=
cleanup() {
  for p in "${loaders[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM
for ((i = 0; i < load; i++)); do
  (exec nice -n 5 bash -c 'while :; do head -c 4000000 /dev/urandom | gzip -1 >/dev/null; done') &
  loaders+=($!)
done

# The processes whose environment names this prefix, as "pid name".
prefix_processes() {
  local p e
  for p in /proc/[0-9]*; do
    e=$(tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -Fx "WINEPREFIX=$1") || continue
    [ -n "$e" ] && echo "${p#/proc/} $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null | cut -c1-100)"
  done
}

hung_seq=0
# Records what a prefix is doing into OUT/hung-N/: $1 the run's name, $2 the
# program's unix pid (or empty).
record_hang() {
  hung_seq=$((hung_seq + 1))
  local d="$out/hung-$hung_seq"
  mkdir -p "$d"
  echo "$1" >"$d/run.txt"
  prefix_processes "$WINEPREFIX" >"$d/processes.txt"
  ps -eo pid,ppid,pgid,sid,stat,etime,wchan:20,cmd --forest >"$d/ps-forest.txt"
  if [ -n "${2:-}" ] && [ -d "/proc/$2" ]; then
    ls -l "/proc/$2/fd" >"$d/program-fds.txt" 2>&1
    cat "/proc/$2/status" >"$d/program-status.txt" 2>&1
    for t in /proc/$2/task/*; do echo "${t##*/} $(cat "$t/comm") $(cat "$t/wchan" 2>/dev/null)"; done >"$d/program-threads.txt"
  fi
  timeout 60 winedbg --command "info process" >"$d/winedbg-processes.txt" 2>&1
  timeout 60 winedbg --command "info wnd" >"$d/winedbg-windows.txt" 2>&1
  timeout 120 winedbg --command "bt all" >"$d/winedbg-bt-all.txt" 2>&1
  timeout 30 xwininfo -root -tree >"$d/x-windows.txt" 2>&1
  say "    recorded in $d"
}

stop_prefix() {
  timeout 30 wineserver -k >/dev/null 2>&1
  timeout 30 wineserver -w >/dev/null 2>&1
}

# The figures, per arch, mode and kind.
declare -A n_runs n_hung n_idle n_group n_status t_sum t_max g_sum g_max
# Runs one Windows program in the current prefix: $1 kind (install or
# removal), $2 expected status, $3 the name shown, then the command. Waits
# (bounded) for the program's process; then, unless warm, for the prefix to
# be idle. Sets run_ok.
run_one() {
  local kind=$1 want=$2 name=$3
  shift 3
  local key="$cur_arch $cur_mode $kind"
  n_runs[$key]=$((${n_runs[$key]:-0} + 1))
  local t0 t1 pid status
  t0=$(date +%s%N)
  setsid wine "$@" >>"$out/wine-output.txt" 2>&1 </dev/null &
  pid=$!
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ] && \
        [ $waited -lt $((bound * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  run_ok=1
  if [ $waited -ge $((bound * 10)) ]; then
    n_hung[$key]=$((${n_hung[$key]:-0} + 1))
    say "  HUNG ($bound s): $name [$key] in $WINEPREFIX"
    record_hang "$name [$key] program still running after $bound s" "$pid"
    stop_prefix
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    run_ok=0
    return
  fi
  wait "$pid"
  status=$?
  t1=$(date +%s%N)
  local ms=$(((t1 - t0) / 1000000))
  t_sum[$key]=$((${t_sum[$key]:-0} + ms))
  [ "$ms" -gt "${t_max[$key]:-0}" ] && t_max[$key]=$ms
  if [ "$status" != "$want" ]; then
    n_status[$key]=$((${n_status[$key]:-0} + 1))
    say "  status $status (want $want): $name [$key]"
    run_ok=0
  fi
  # What else the run left in its session (setsid made it one of its own):
  # the desktop process, the uninstaller's copy. A script that waits for the
  # whole session waits for these too.
  local left=0 members
  while members=$(ps -eo sid=,pid=,stat=,comm= | awk -v s="$pid" '$1 == s && $3 !~ /^Z/ {print $2 "/" $4}') && \
        [ -n "$members" ] && [ $left -lt $((idle * 10)) ]; do
    sleep 0.1
    left=$((left + 1))
  done
  if [ -n "$members" ]; then
    n_group[$key]=$((${n_group[$key]:-0} + 1))
    say "  SESSION NOT EMPTY ($idle s after the program ended): $name [$key]: $(echo $members)"
    record_hang "$name [$key] session still has $(echo $members) $idle s after the program ended" ""
  fi
  g_sum[$key]=$((${g_sum[$key]:-0} + left * 100))
  [ $((left * 100)) -gt "${g_max[$key]:-0}" ] && g_max[$key]=$((left * 100))
  if [ "$cur_mode" != warm ]; then
    if ! timeout "$idle" wineserver -w >/dev/null 2>&1; then
      n_idle[$key]=$((${n_idle[$key]:-0} + 1))
      say "  PREFIX NOT IDLE ($idle s after the program ended): $name [$key]"
      record_hang "$name [$key] prefix still busy $idle s after the program ended" ""
      stop_prefix
    fi
  fi
}

# Removal leaves the folder (after the uninstaller's copy has ended): poll a while.
gone_within() {
  local i
  for ((i = 0; i < 100; i++)); do [ -e "$1" ] || return 0; sleep 0.1; done
  return 1
}

cycle() {
  local setup=$1 n=$2
  local def="$WINEPREFIX/drive_c/Program Files/ostrel/$title"
  local other="$WINEPREFIX/drive_c/Other Dir $n"
  run_one install 0 "cycle $n: setup /S" "$setup" /S
  [ -f "$def/unist.exe" ] || say "  not installed: $def"
  run_one removal 0 "cycle $n: unist /S" "$def/unist.exe" /S
  gone_within "$def" || say "  not removed: $def"
  # Apart, so that Wine joins them with blanks and without quotes, as /D= wants.
  run_one install 0 "cycle $n: setup /S /D=" "$setup" /S "/D=C:\\Other" Dir "$n"
  [ -f "$other/unist.exe" ] || say "  not installed: $other"
  run_one removal 0 "cycle $n: unist /S (other folder)" "$other/unist.exe" /S
  gone_within "$other" || say "  not removed: $other"
  run_one install 2 "cycle $n: setup /S /BOGUS" "$setup" /S /BOGUS
  run_one install 0 "cycle $n: setup /S again" "$setup" /S
  run_one removal 2 "cycle $n: unist /S /BOGUS" "$def/unist.exe" /S /BOGUS
  run_one removal 0 "cycle $n: unist /S again" "$def/unist.exe" /S
  gone_within "$def" || say "  not removed: $def"
}

say "unattended stress: arches [$arches], modes [$modes], $cycles cycles each (new: $(((cycles + 7) / 8))), load $load, bound $bound s, idle $idle s"
for cur_arch in $arches; do
  setup="$out/setup-$cur_arch.exe"
  "$pack" build -q -t "$title" -o "$setup" --arch "$cur_arch" "$payload" 2>/dev/null || { say "packing $cur_arch failed"; exit 1; }
  runtime=wine
  [ "$cur_arch" = x86 ] && runtime=wine32
  # The environment of the project's Wine scripts, prefixes of the stress run's own.
  (
    export OSTREL_WINE_RUNTIME=$runtime OSTREL_WINEHOME="$out/home-$cur_arch"
    . "$root/scripts/wine-env.sh" || exit 1
    base="$out/prefixes-$cur_arch"
    rm -rf "$base"
    mkdir -p "$base"
    for d in $(seq 90 140); do [ -e "/tmp/.X$d-lock" ] || break; done
    Xvfb ":$d" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$d"
    sleep 1
    export WINEPREFIX="$base/template"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    for cur_mode in $modes; do
      count=$cycles
      [ "$cur_mode" = new ] && count=$(((cycles + 7) / 8))
      say "== $cur_arch $cur_mode: $count cycles"
      for ((c = 1; c <= count; c++)); do
        case "$cur_mode" in
          fresh)
            export WINEPREFIX="$base/fresh-$c"
            # Hard links for the prefix's files, own copies of what Wine rewrites in place.
            cp -al "$base/template" "$WINEPREFIX"
            for f in "$WINEPREFIX"/*.reg "$WINEPREFIX"/.update-timestamp; do [ -f "$f" ] && cp --remove-destination "$base/template/${f##*/}" "$f"; done
            ;;
          reused | warm)
            export WINEPREFIX="$base/$cur_mode"
            [ -d "$WINEPREFIX" ] || cp -a "$base/template" "$WINEPREFIX"
            [ "$cur_mode" = warm ] && [ "$c" = 1 ] && wineserver -p
            ;;
          new) export WINEPREFIX="$base/new-$c" ;;
        esac
        cycle "$setup" "$c"
        echo "$(date +%T) $cur_arch $cur_mode cycle $c of $count done" >>"$out/progress.txt"
        if [ "$cur_mode" = fresh ] || [ "$cur_mode" = new ]; then
          stop_prefix
          rm -rf "$WINEPREFIX"
        fi
      done
      [ "$cur_mode" = warm ] && stop_prefix
      # This arch's and mode's figures.
      for kind in install removal; do
        key="$cur_arch $cur_mode $kind"
        r=${n_runs[$key]:-0}
        [ "$r" -gt 0 ] || continue
        say "$(printf '%-3s %-6s %-7s runs %4d  hung %d  session-not-empty %d  prefix-not-idle %d  wrong-status %d  program mean %5d ms max %6d ms  session after it mean %5d ms max %6d ms' \
          $cur_arch $cur_mode $kind "$r" "${n_hung[$key]:-0}" "${n_group[$key]:-0}" "${n_idle[$key]:-0}" "${n_status[$key]:-0}" \
          $((${t_sum[$key]:-0} / r)) "${t_max[$key]:-0}" $((${g_sum[$key]:-0} / r)) "${g_max[$key]:-0}")"
        echo "$key ${r} ${n_hung[$key]:-0} ${n_group[$key]:-0} ${n_idle[$key]:-0} ${n_status[$key]:-0}" >>"$out/figures.txt"
      done
    done
    export WINEPREFIX="$base/template"
    stop_prefix
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -rf "$base"
  )
done
# The totals over the arches and modes.
if [ -f "$out/figures.txt" ]; then
  awk '{k=$3; r[k]+=$4; h[k]+=$5; g[k]+=$6; i[k]+=$7; s[k]+=$8}
       END {for (k in r) printf "total %-7s runs %4d  hung %d  session-not-empty %d  prefix-not-idle %d  wrong-status %d\n", k, r[k], h[k], g[k], i[k], s[k]}' \
    "$out/figures.txt" | sort | tee -a "$log"
  rm -f "$out/figures.txt"
fi
