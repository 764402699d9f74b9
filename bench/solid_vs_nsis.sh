#!/usr/bin/env bash
# Compares Ostrel setup files with NSIS installers of the same payload: the
# setup file's size, the time to build it and the time of an unattended
# install under 64-bit Wine, each with its ratio to NSIS `SetCompressor
# /SOLID lzma`; and the time from starting each setup file to its first page
# (the wizard's window shown), for Ostrel and NSIS alike. 7-Zip (solid, -mx9)
# and xz (-9e of a tar) sizes are printed as references, with the x64 setup
# stub's size added for a "stub included" comparison.
#
# Three payloads, assembled from what the machine has: a large one (real PE
# files shipped by Wine, debug sections stripped as a released program's are,
# plus licence texts, message catalogues and package docs) up to a size cap,
# and a small one of the same kinds, both flat folders; and "many", about
# 3,000 small files (the package docs) in about a thousand folders. Each has
# APP.exe and APP.hlp for the title APP.
#
#   bench/solid_vs_nsis.sh
#
# Environment:
#   OSTREL_PACK            the packer (default: build/native/pack/ostrel-pack
#                          of this tree); the x64 stub is taken from beside it
#   BENCH_CAP_MB           size cap of the large payload, MB (default 85)
#   BENCH_SMALL_CAP_MB     size cap of the small payload, MB (default 2)
#   BENCH_TEXT_PERCENT     share of texts in a payload, % (default 20)
#   BENCH_INSTALL_RUNS     installs timed per setup file, after one untimed warm-up;
#                          the median is shown (default 3)
#   BENCH_WINE_TIMEOUT     seconds before one Wine run is abandoned (default 300)
#   BENCH_MANY_FILES       files of the "many" payload (default 3000)
#   BENCH_PAYLOADS         which payloads to run: "large small many" (default)
#
# Installs missing tools with apt-get (nsis, 7zip, xz-utils, xvfb, wine64,
# the MinGW binutils for strip). Never installs wine32 or the i386
# architecture. Timings are wall clock on a possibly shared machine: compare
# the ratios of one run, not absolute seconds across runs.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
pack="${OSTREL_PACK:-$here/../build/native/pack/ostrel-pack}"
stub="$(dirname "$pack")/ostrel-stub-x64.exe"
cap_mb="${BENCH_CAP_MB:-85}"
small_cap_mb="${BENCH_SMALL_CAP_MB:-2}"
text_percent="${BENCH_TEXT_PERCENT:-20}"
runs="${BENCH_INSTALL_RUNS:-3}"
wine_timeout="${BENCH_WINE_TIMEOUT:-300}"
many_files="${BENCH_MANY_FILES:-3000}"
payloads="${BENCH_PAYLOADS:-large small many}"
title=APP

# The setups compared, in table order: key, label. The ratios are to nsis-solid.
variants=(
  "ostrel-lzma2|ostrel lzma2 (solid, default)"
  "ostrel-zlib|ostrel --compression zlib"
  "nsis-zlib|NSIS zlib"
  "nsis-solid|NSIS /SOLID lzma"
  "nsis-solid64|NSIS /SOLID lzma, dict 64 MB"
)
base=nsis-solid

# --- Internal: the Wine phase ------------------------------------------------
# Runs inside a private X display (the outer script starts it with xvfb-run,
# as scripts/wine-display-run.sh does). It is not that script called once per
# install because each call would start Xvfb and the Wine server anew inside
# the timed span; here one server stays up for all the timed installs.
#   solid_vs_nsis.sh --wine-phase WORK
wine_phase() {
  local work="$1"
  export OSTREL_WINE_RUNTIME=wine
  export OSTREL_WINEPREFIX="$work/prefix" OSTREL_WINEHOME="$work/home"
  # shellcheck source=../scripts/wine-env.sh
  . "$root/scripts/wine-env.sh"
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  ostrel_wine_prefix
  wineserver -p # persistent until killed: no server start-up in the timings
  wine cmd /c exit >/dev/null 2>&1 || true # warm up the loader once

  # Rounds: round 0 warms up (page cache, first-run work of the prefix) and is
  # checked but not timed; rounds 1..runs are timed. Each round installs every
  # setup file of the payload in turn, so that a slow spell of the shared
  # machine falls on all of them alike. A failed install ends that setup
  # file's rounds and is reported as a failure, never as a time.
  local payload key round t0 t1 rc reason
  local -A failed=() times=()
  for payload in $payloads; do
    for ((round = 0; round <= runs; round++)); do
      for v in "${variants[@]}"; do
        key="${v%%|*}"
        [ -z "${failed[$key]:-}" ] || continue
        if [ ! -f "$work/out/$payload/$key.exe" ]; then
          failed[$key]="not built"
          [ "$(cat "$work/results/$payload.$key.build" 2>/dev/null)" != n/a ] || failed[$key]=n/a
          continue
        fi
        rm -rf "$WINEPREFIX/drive_c/bench/$key"
        rc=0
        t0=$(date +%s.%N)
        timeout -k 5 "$wine_timeout" wine "$work/out/$payload/$key.exe" /S "/D=C:\\bench\\$key" >/dev/null 2>&1 || rc=$?
        t1=$(date +%s.%N)
        if [ "$rc" -ne 0 ]; then
          failed[$key]="round $round: exit status $rc$([ "$rc" -ne 124 ] || echo " (timeout)")"
        elif ! reason=$(verify_install "$work/payload/$payload" "$WINEPREFIX/drive_c/bench/$key"); then
          failed[$key]="round $round: $reason"
        elif [ "$round" -gt 0 ]; then
          times[$key]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }') "
        fi
        rm -rf "$WINEPREFIX/drive_c/bench/$key"
      done
    done
    for v in "${variants[@]}"; do
      key="${v%%|*}"
      if [ "${failed[$key]:-}" = n/a ]; then
        echo "n/a"
      elif [ -n "${failed[$key]:-}" ]; then
        echo "FAIL: ${failed[$key]}"
      else # the median
        printf '%s\n' ${times[$key]} | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
      fi >"$work/results/$payload.$key.install"
      echo "  install $payload $key: $(cat "$work/results/$payload.$key.install") (runs: ${times[$key]:-none})" >&2
    done
    failed=() times=()
    # From start to the first page: the wizard of the default Ostrel setup
    # file and of the NSIS /SOLID lzma one, each closed once it shows.
    for key in ostrel-lzma2 nsis-solid; do
      local caption="Ostrel Computers Ltd Setup system"
      [ "$key" = ostrel-lzma2 ] || caption="$title Setup: Installation Folder"  # NSIS's directory page
      timeout -k 5 "$wine_timeout" wine "$work/first_page.exe" "$work/out/$payload/$key.exe" "$caption" "$runs" \
        2>/dev/null | tr -d '\r' | tail -n 1 >"$work/results/$payload.$key.first" || echo "FAIL" >"$work/results/$payload.$key.first"
      echo "  first page $payload $key: $(cat "$work/results/$payload.$key.first") ms" >&2
    done
    rm -rf "$WINEPREFIX/drive_c/program files/ostrel" 2>/dev/null || true
  done
}

# Checks that every payload file landed, byte for byte, in the install folder
# (which may hold more: the uninstaller). Prints the reason when not.
verify_install() {
  local src="$1" dest="$2" missing
  if [ ! -d "$dest" ]; then
    echo "no install folder"
    return 1
  fi
  missing=$(diff -rq "$src" "$dest" 2>&1 | grep -v "^Only in $dest" | head -3 || true)
  if [ -n "$missing" ]; then
    echo "files differ: $(echo "$missing" | tr '\n' ';')"
    return 1
  fi
  echo "$(find "$dest" -type f | wc -l) files"
}

if [ "${1:-}" = "--wine-phase" ]; then
  wine_phase "$2"
  exit 0
fi

# --- Tools --------------------------------------------------------------------
# command:package pairs; only missing ones are installed.
need=()
for pair in makensis:nsis xz:xz-utils xvfb-run:xvfb wine:wine wine64:wine64 \
  x86_64-w64-mingw32-strip:binutils-mingw-w64-x86-64 i686-w64-mingw32-strip:binutils-mingw-w64-i686; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || [ -x "/usr/lib/wine/${pair%%:*}" ] || need+=("${pair#*:}")
done
command -v 7zz >/dev/null 2>&1 || command -v 7z >/dev/null 2>&1 || need+=(7zip)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null; }
fi
sevenzip=$(command -v 7zz || command -v 7z)
[ -x "$pack" ] || { echo "no packer at $pack (build it first, or set OSTREL_PACK)" >&2; exit 1; }
[ -f "$stub" ] || { echo "no x64 stub beside the packer: $stub" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/solid-vs-nsis.XXXXXX")"
cleanup() {
  # A Wine server left by an interrupted Wine phase goes with the prefix.
  if [ -d "$work/prefix" ]; then WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/results" "$work/out" "$work/payload" "$work/stripped"
started=$(date +%s)

# --- Payloads -----------------------------------------------------------------
# Candidates, each list sorted by path (C locale) so a machine gives the same
# payload every time. PE files: Wine's 64-bit (and 32-bit, when present)
# programs and DLLs. Texts: the licence texts, then message catalogues and
# package docs taken alternately.
winelib=/usr/lib/x86_64-linux-gnu/wine
export LC_ALL=C
{
  ls -1 "$winelib"/x86_64-windows/*.dll "$winelib"/x86_64-windows/*.exe 2>/dev/null || true
  ls -1 "$winelib"/i386-windows/*.dll "$winelib"/i386-windows/*.exe 2>/dev/null || true
} | sort >"$work/pe.list"
find /usr/share/common-licenses -type f | sort >"$work/licences.list"
ls -1 /usr/share/locale/*/LC_MESSAGES/*.mo 2>/dev/null | sort >"$work/mo.list" || true
# Docs: the uncompressed text files (grep -I takes binary files for non-matching).
find /usr/share/doc -type f ! -name '*.gz' ! -name '*.bz2' ! -name '*.xz' ! -name '*.zip' -print0 |
  xargs -0 -r grep -Il . 2>/dev/null | sort >"$work/docs.list" || true
{
  cat "$work/licences.list"
  paste -d '\n' "$work/mo.list" "$work/docs.list" | grep -v '^$' || true
} >"$work/text.list"
[ -s "$work/pe.list" ] || { echo "no Wine PE files under $winelib" >&2; exit 1; }

# The name a source file gets in the flat payload folder.
flat_name() {
  case "$1" in
    /usr/share/locale/*) # /usr/share/locale/de/LC_MESSAGES/tar.mo -> tar-de.mo
      local rest="${1#/usr/share/locale/}" base
      base="$(basename "$1")"
      echo "${base%.mo}-${rest%%/*}.mo" ;;
    /usr/share/doc/*) local rest="${1#/usr/share/doc/}"; echo "${rest//\//-}" ;;
    "$winelib"/i386-windows/*) echo "x86-$(basename "$1")" ;;
    *) basename "$1" ;;
  esac
}

# A PE file with its debug sections stripped, cached for both payloads.
stripped_pe() {
  local src="$1" out tool=x86_64-w64-mingw32-strip
  out="$work/stripped/$(flat_name "$src")"
  case "$src" in */i386-windows/*) tool=i686-w64-mingw32-strip ;; esac
  if [ ! -f "$out" ]; then
    # strip stamps the PE header with the time unless SOURCE_DATE_EPOCH is set.
    SOURCE_DATE_EPOCH="$(stat -c %Y "$src")" "$tool" --strip-debug -o "$out" "$src" 2>/dev/null || cp "$src" "$out"
  fi
  echo "$out"
}

# fill DIR LIST BUDGET KIND: adds files of LIST to DIR while the folder's size
# stays within BUDGET bytes (a file too big is skipped and the next one tried,
# up to 100 in a row). Names Windows would refuse or that repeat ignoring case
# are skipped.
declare -A seen=()
total=0
fill() {
  local dir="$1" list="$2" budget="$3" kind="$4" src name lower file size misses=0
  while IFS= read -r src; do
    [ $((budget - total)) -ge 512 ] && [ "$misses" -lt 100 ] || break
    name="$(flat_name "$src")"
    [[ "$name" =~ ^[A-Za-z0-9][A-Za-z0-9._+@-]{0,150}$ ]] || continue
    [[ "$name" =~ \.$ ]] && continue
    [[ "${name%%.*}" =~ ^([Cc][Oo][Nn]|[Pp][Rr][Nn]|[Aa][Uu][Xx]|[Nn][Uu][Ll]|[Cc][Oo][Mm][1-9]|[Ll][Pp][Tt][1-9])$ ]] && continue
    lower="${name,,}"
    [ -z "${seen[$lower]:-}" ] || continue
    file="$src"
    [ "$kind" != pe ] || file="$(stripped_pe "$src")"
    size=$(stat -c %s "$file")
    if [ "$size" -gt $((budget - total)) ]; then
      misses=$((misses + 1))
      continue
    fi
    misses=0
    cp "$file" "$dir/$name"
    touch -r "$src" "$dir/$name" # the source's date: the same bytes every run
    seen[$lower]=1
    total=$((total + size))
  done <"$list"
}

# make_payload NAME CAP_MB: the flat folder $work/payload/NAME.
make_payload() {
  local dir="$work/payload/$1" cap=$(($2 * 1000 * 1000)) app
  mkdir -p "$dir"
  seen=() total=0
  # TITLE.exe: a real Wine program under the title's name; TITLE.hlp: a text.
  app="$(grep -m1 '/notepad\.exe$' "$work/pe.list" || grep -m1 '\.exe$' "$work/pe.list")"
  cp "$(stripped_pe "$app")" "$dir/$title.exe"
  {
    echo "$title help"
    echo
    echo "This file stands in for the help file of $title in a setup benchmark."
    head -c 4000 "$(head -n1 "$work/licences.list")"
  } >"$dir/$title.hlp"
  touch -r "$app" "$dir/$title.exe" "$dir/$title.hlp"
  seen[${title,,}.exe]=1 seen[${title,,}.hlp]=1 seen[unist.exe]=1 seen[uninst.exe]=1
  total=$(du -cb "$dir"/* | tail -1 | cut -f1)
  fill "$dir" "$work/pe.list" $((cap * (100 - text_percent) / 100)) pe
  fill "$dir" "$work/text.list" "$cap" text
  fill "$dir" "$work/pe.list" "$cap" pe # when texts ran out
  local pe_bytes
  pe_bytes=$(find "$dir" -type f \( -name '*.dll' -o -name '*.exe' \) -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
  printf '%s files, %s bytes (PE %s, text %s)\n' "$(find "$dir" -type f | wc -l)" "$total" "$pe_bytes" \
    $((total - pe_bytes)) >"$work/results/$1.payload"
}

# make_many_payload NAME FILES: the folder $work/payload/NAME with APP.exe and
# APP.hlp at its root and, below doc\, the first FILES package docs of up to
# 64 KB whose every name Windows takes, in their packages' folders.
make_many_payload() {
  local dir="$work/payload/$1" want="$2" app rel n=0 ok part
  mkdir -p "$dir"
  seen=()
  app="$(grep -m1 '/notepad\.exe$' "$work/pe.list" || grep -m1 '\.exe$' "$work/pe.list")"
  cp "$(stripped_pe "$app")" "$dir/$title.exe"
  head -c 4000 "$(head -n1 "$work/licences.list")" >"$dir/$title.hlp"
  touch -r "$app" "$dir/$title.exe" "$dir/$title.hlp"
  while IFS= read -r src && [ "$n" -lt "$want" ]; do
    rel="${src#/usr/share/doc/}"
    ok=1
    IFS=/ read -r -a parts <<<"$rel"
    for part in "${parts[@]}"; do
      [[ "$part" =~ ^[A-Za-z0-9][A-Za-z0-9._+@-]{0,80}$ ]] && ! [[ "$part" =~ \.$ ]] || ok=0
      [[ "${part%%.*}" =~ ^([Cc][Oo][Nn]|[Pp][Rr][Nn]|[Aa][Uu][Xx]|[Nn][Uu][Ll]|[Cc][Oo][Mm][1-9]|[Ll][Pp][Tt][1-9])$ ]] && ok=0
    done
    # Names that differ only in case would meet in one folder on Windows.
    [ "$ok" = 1 ] && [ -z "${seen[${rel,,}]:-}" ] || continue
    seen[${rel,,}]=1
    mkdir -p "$dir/doc/$(dirname "$rel")"
    cp "$src" "$dir/doc/$rel"
    touch -r "$src" "$dir/doc/$rel"
    n=$((n + 1))
  done < <(find /usr/share/doc -type f -size -65k | sort)
  printf '%s files in %s folders, %s bytes\n' "$(find "$dir" -type f | wc -l)" "$(find "$dir" -mindepth 1 -type d | wc -l)" \
    "$(du -cb "$dir" | tail -1 | cut -f1)" >"$work/results/$1.payload"
}

# --- Builds -------------------------------------------------------------------
# An NSIS script for the payload: files into $INSTDIR, and what the Ostrel
# setup also does (an uninstaller, Start-menu and desktop shortcuts and an
# uninstall entry), so that both installs do comparable work.
write_nsi() {
  local nsi="$1" compressor="$2" payload_dir="$3" out="$4"
  cat >"$nsi" <<EOF
$compressor
Target amd64-unicode
Name "$title"
OutFile "$out"
InstallDir "\$PROGRAMFILES64\\$title"
RequestExecutionLevel user
Page directory
Page instfiles

Section
  SetOutPath "\$INSTDIR"
  File /r "$payload_dir/*"
  WriteUninstaller "\$INSTDIR\\uninst.exe"
  CreateDirectory "\$SMPROGRAMS\\$title"
  CreateShortCut "\$SMPROGRAMS\\$title\\$title.lnk" "\$INSTDIR\\$title.exe"
  CreateShortCut "\$SMPROGRAMS\\$title\\$title Help.lnk" "\$INSTDIR\\$title.hlp"
  CreateShortCut "\$SMPROGRAMS\\$title\\Uninstall $title.lnk" "\$INSTDIR\\uninst.exe"
  CreateShortCut "\$DESKTOP\\$title.lnk" "\$INSTDIR\\$title.exe"
  WriteRegStr HKCU "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$title" "DisplayName" "$title"
  WriteRegStr HKCU "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$title" "UninstallString" "\$INSTDIR\\uninst.exe"
SectionEnd

Section Uninstall
  RMDir /r "\$SMPROGRAMS\\$title"
  Delete "\$DESKTOP\\$title.lnk"
  DeleteRegKey HKCU "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$title"
  RMDir /r "\$INSTDIR"
SectionEnd
EOF
}

# timed PAYLOAD KEY COMMAND...: runs COMMAND, writes its wall time (or FAIL)
# to the results.
timed() {
  local payload="$1" key="$2" t0 t1 rc=0
  shift 2
  t0=$(date +%s.%N)
  timeout -k 10 3600 "$@" >"$work/out/$payload/$key.log" 2>&1 || rc=$?
  t1=$(date +%s.%N)
  if [ "$rc" -eq 0 ]; then
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f\n", b - a }' >"$work/results/$payload.$key.build"
  else
    echo "FAIL: exit status $rc: $(tail -n 2 "$work/out/$payload/$key.log" | tr '\n' ' ')" >"$work/results/$payload.$key.build"
  fi
  echo "  build $payload $key: $(cat "$work/results/$payload.$key.build")" >&2
}

build_all() {
  local payload="$1" dir="$work/payload/$1" out="$work/out/$1"
  mkdir -p "$out"
  timed "$payload" ostrel-lzma2 "$pack" build -q -t "$title" --arch x64 -o "$out/ostrel-lzma2.exe" "$dir"
  # The older format keeps no folders: the "many" payload is not for it.
  if [ "$payload" = many ]; then
    echo "n/a" >"$work/results/$payload.ostrel-zlib.build"
  else
    timed "$payload" ostrel-zlib "$pack" build -q -t "$title" --arch x64 --compression zlib -o "$out/ostrel-zlib.exe" "$dir"
  fi
  write_nsi "$out/zlib.nsi" "SetCompressor zlib" "$dir" "$out/nsis-zlib.exe"
  write_nsi "$out/solid.nsi" "SetCompressor /SOLID lzma" "$dir" "$out/nsis-solid.exe"
  write_nsi "$out/solid64.nsi" "SetCompressor /SOLID lzma
SetCompressorDictSize 64" "$dir" "$out/nsis-solid64.exe"
  timed "$payload" nsis-zlib makensis -V2 "$out/zlib.nsi"
  timed "$payload" nsis-solid makensis -V2 "$out/solid.nsi"
  timed "$payload" nsis-solid64 makensis -V2 "$out/solid64.nsi"
  # References: plain archives of the same files, no installer.
  timed "$payload" 7z bash -c 'cd "$1" && "$2" a -bd -mx9 -ms=on "$3" -- *' _ "$dir" "$sevenzip" "$out/ref.7z"
  timed "$payload" xz bash -c 'tar -C "$1" --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner -cf - . |
    xz -9e -T1 >"$2"' _ "$dir" "$out/ref.tar.xz"
}

for payload in $payloads; do
  case "$payload" in
    large) echo "assembling the large payload (cap $cap_mb MB)..." >&2; make_payload large "$cap_mb" ;;
    small) echo "assembling the small payload (cap $small_cap_mb MB)..." >&2; make_payload small "$small_cap_mb" ;;
    many) echo "assembling the many-files payload ($many_files files)..." >&2; make_many_payload many "$many_files" ;;
    *) echo "unknown payload '$payload' (large, small, many)" >&2; exit 2 ;;
  esac
  echo "  $payload: $(cat "$work/results/$payload.payload")" >&2
  build_all "$payload"
done

# --- Installs -----------------------------------------------------------------
# The first-page timer, a small Windows program of this tree's.
x86_64-w64-mingw32-g++ -O2 -std=c++20 -static -mconsole "$here/first_page.cpp" -o "$work/first_page.exe"
echo "installing under Wine (64-bit, private prefix and display, $runs run(s) each)..." >&2
timeout -k 10 $((wine_timeout * 40 + 600)) \
  xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" --wine-phase "$work" ||
  echo "the Wine phase failed or timed out (status $?)" >&2

# --- Report -------------------------------------------------------------------
result() { cat "$work/results/$1" 2>/dev/null || echo "FAIL: no result"; }
size_of() { if [ -f "$1" ]; then stat -c %s "$1"; else echo "-"; fi; }
# ratio A B: A/B with 3 decimals, "-" when either is not a number.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/ && b > 0) printf "%.3f", a / b; else printf "-" }'
}
stub_bytes=$(stat -c %s "$stub")

echo
echo "Ostrel Setup vs NSIS: $("$pack" --version 2>/dev/null | head -n1), makensis $(makensis -VERSION), $(basename "$sevenzip") $("$sevenzip" 2>/dev/null | awk 'NF { print $3; exit }'), $(xz --version | head -n1)"
nsis_stub=$(size_of /usr/share/nsis/Stubs/lzma_solid-amd64-unicode)
echo "stubs: ostrel x64 $stub_bytes bytes, NSIS lzma_solid-amd64-unicode $nsis_stub bytes; installs: Wine $(wine --version 2>/dev/null), median of $runs; ratios to NSIS /SOLID lzma"
failures=()
for payload in $payloads; do
  out="$work/out/$payload"
  echo
  echo "== $payload payload: $(cat "$work/results/$payload.payload")"
  printf '%-32s %12s %7s %9s %7s %10s %7s\n' "setup file" "bytes" "ratio" "build s" "ratio" "install s" "ratio"
  base_bytes=$(size_of "$out/$base.exe")
  base_build=$(result "$payload.$base.build")
  base_install=$(result "$payload.$base.install")
  for v in "${variants[@]}"; do
    key="${v%%|*}" label="${v#*|}"
    bytes=$(size_of "$out/$key.exe")
    build=$(result "$payload.$key.build")
    install=$(result "$payload.$key.install")
    for r in "$build" "$install"; do
      case "$r" in FAIL*) failures+=("$payload $key: $r") ;; esac
    done
    case "$build" in FAIL*) build=FAIL ;; esac
    case "$install" in FAIL*) install=FAIL ;; esac
    printf '%-32s %12s %7s %9s %7s %10s %7s\n' "$label" "$bytes" "$(ratio "$bytes" "$base_bytes")" \
      "$build" "$(ratio "$build" "$base_build")" "$install" "$(ratio "$install" "$base_install")"
  done
  first=$(result "$payload.ostrel-lzma2.first") nsis_first=$(result "$payload.nsis-solid.first")
  printf '%-32s %12s ms, NSIS /SOLID lzma %s ms, ratio %s\n' "first page (ostrel lzma2)" "$first" "$nsis_first" \
    "$(ratio "$first" "$nsis_first")"
  printf '%-32s %12s %12s %7s %9s %7s\n' "reference (no installer)" "bytes" "+stub" "ratio" "build s" "ratio"
  for ref in "7z;7z a -mx9 -ms=on;ref.7z" "xz;tar | xz -9e;ref.tar.xz"; do
    IFS=';' read -r key label file <<<"$ref"
    bytes=$(size_of "$out/$file")
    with_stub="-"
    [ "$bytes" = "-" ] || with_stub=$((bytes + stub_bytes))
    build=$(result "$payload.$key.build")
    case "$build" in FAIL*) failures+=("$payload $key: $build"); build=FAIL ;; esac
    printf '%-32s %12s %12s %7s %9s %7s\n' "$label" "$bytes" "$with_stub" "$(ratio "$with_stub" "$base_bytes")" \
      "$build" "$(ratio "$build" "$base_build")"
  done
done
echo
if [ ${#failures[@]} -gt 0 ]; then
  echo "failures:"
  printf '  %s\n' "${failures[@]}"
fi
echo "total time: $(($(date +%s) - started)) s"
