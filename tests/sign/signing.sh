#!/usr/bin/env bash
# Signed setup files, signed as a vendor signs them: osslsigncode and a
# certificate made here with openssl.
#
#   signing.sh check PACK WORK
#     A setup file built by PACK (the native ostrel-pack, with the x64 stub
#     it finds beside itself) is signed; osslsigncode verifies it; list,
#     test and extract read it; a payload byte changed after signing fails
#     verification; a second, nested signature still reads.
#   signing.sh e2e RECORDER.exe OUT PACK.exe ARCH [STUB]
#     The signed setup file of the end-to-end install test: the payload the
#     test installs (OUT/payload) packed by PACK.exe under Wine (with the
#     stub of ARCH, x86 or x64, beside it, or STUB), signed and verified as
#     OUT/setup.exe. ARCH is the test's own word size, whose registry view
#     it reads the uninstall entry from.
#   signing.sh hook PACK WORK
#     PACK (the native ostrel-pack, with the stubs and uninstallers it
#     finds: beside it in the native build) builds with --sign-command running
#     osslsigncode: the setup file and the unist.exe in it verify, and the
#     uninstaller still reads its own list past its signature; a signing
#     command that fails writes nothing and leaves the earlier setup file
#     as it was. Under Wine the signed setup file installs with /S, the
#     installed unist.exe verifies, and it removes the product with /S.
# Exits 77 (ctest: skipped) when a tool or the stub is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mode="$1"
shift

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
skip() {
  echo "skipped: $*"
  exit 77
}
for tool in osslsigncode openssl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
done

# A self-signed code-signing certificate, valid for two days.
make_certificate() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Test -keyout key.pem -out cert.pem 2>/dev/null ||
    fail "openssl could not make a certificate"
}
sign() { # IN OUT [more osslsigncode options]
  local in="$1" out="$2"
  shift 2
  osslsigncode sign -certs cert.pem -key key.pem -n "Ostrel test" "$@" -in "$in" -out "$out" >/dev/null ||
    fail "osslsigncode could not sign $in"
}
verify() { # FILE: osslsigncode's report in $report, its status returned
  local status=0
  report="$(osslsigncode verify -CAfile cert.pem "$1" 2>&1)" || status=$?
  return $status
}
# The 32-bit little-endian number at OFFSET in FILE.
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

case "$mode" in
check)
  pack="$1" work="$2"
  rm -rf "$work"
  mkdir -p "$work/payload/sub"
  cd "$work"
  "$pack" --version | grep -q '^stub x64: /' ||
    skip "no x64 stub beside $pack (the native build makes one when the MinGW compilers are there)"
  printf 'read me\r\n' >payload/readme.txt
  seq 1 60000 >payload/sub/numbers.txt
  head -c 100000 /dev/urandom >payload/sub/noise.bin
  # The program a setup starts when it is done, and its help file.
  printf 'MZ' >payload/Signed.exe
  printf 'help\r\n' >payload/Signed.hlp
  "$pack" build -q --arch x64 --no-uninstaller -t Signed -o setup.exe payload || fail "ostrel-pack build"
  size=$(stat -c %s setup.exe)
  [ $((size % 8)) -eq 0 ] || fail "setup file of $size bytes: not a multiple of 8"

  make_certificate
  sign setup.exe signed.exe
  verify signed.exe || fail "osslsigncode verify refused the signed file: $report"
  # The certificate table begins where the unsigned file ended: the signing
  # tool added no padding, so the trailer lies right before the table.
  pe=$(le32 signed.exe 60)
  [ "$(le32 signed.exe $((pe + 24 + 144)))" = "$size" ] || fail "the certificate table does not begin at $size"
  cmp -n $((pe + 88)) setup.exe signed.exe >/dev/null || fail "signing changed the DOS header or the PE header's start"

  "$pack" list signed.exe | grep -q '^Title: Signed$' || fail "ostrel-pack list signed.exe"
  "$pack" test signed.exe || fail "ostrel-pack test signed.exe"
  "$pack" extract signed.exe -d out --full-path -q || fail "ostrel-pack extract signed.exe"
  diff -r payload out || fail "the files extracted from the signed file differ"

  # A payload byte changed after signing: the signature no longer holds.
  cp signed.exe tampered.exe
  archive=$(le32 signed.exe $((size - 4)))
  at=$(((archive + size) / 2))
  byte=$(od -An -tu1 -j "$at" -N1 signed.exe | tr -d ' ')
  printf "\\$(printf %03o $(((byte + 1) % 256)))" | dd of=tampered.exe bs=1 seek="$at" conv=notrunc status=none
  cmp -s signed.exe tampered.exe && fail "the byte at $at was not changed"
  if verify tampered.exe; then fail "osslsigncode verify accepted a changed payload: $report"; fi
  grep -qi "mismatch" <<<"$report" || fail "the changed payload failed verification for another reason: $report"

  # A second signature nested in the first (SHA-512 over SHA-256).
  sign signed.exe nested.exe -nest -h sha512
  verify nested.exe || fail "osslsigncode verify refused the file with two signatures: $report"
  grep -q "Number of verified signatures: 2" <<<"$report" || fail "nested.exe does not hold two signatures: $report"
  "$pack" test nested.exe || fail "ostrel-pack test nested.exe"
  "$pack" extract nested.exe -d out2 --full-path -q || fail "ostrel-pack extract nested.exe"
  diff -r payload out2 || fail "the files extracted from the file with two signatures differ"
  echo "signed, verified, read back; a changed payload fails verification; two signatures read"
  ;;

e2e)
  recorder="$1" out="$2" pack="$3" arch="$4" stub=(${5:+--stub "$5"})
  rm -rf "$out"
  mkdir -p "$out/payload"
  cd "$out"
  # The payload of tests/e2e/InstallTest.cpp, for the title "Install Test".
  cp "$recorder" "payload/Install Test.exe"
  cp "$recorder" payload/unist.exe
  printf 'help for the demo\r\n' >"payload/Install Test.hlp"
  printf 'read me\r\n' >payload/readme.txt
  head -c $((3 << 20)) /dev/urandom >payload/big.bin
  "$here/../../scripts/wine-run.sh" "$pack" build -q --arch "$arch" -t "Install Test" -o unsigned.exe "${stub[@]}" payload ||
    fail "ostrel-pack.exe build"
  make_certificate
  sign unsigned.exe setup.exe
  verify setup.exe || fail "osslsigncode verify refused the signed file: $report"
  echo "signed setup file: $out/setup.exe"
  ;;
hook)
  pack="$1" work="$2"
  rm -rf "$work"
  mkdir -p "$work/payload"
  cd "$work"
  "$pack" --version | grep -q '^stub x64: /' || skip "no x64 stub beside $pack"
  printf 'MZ' >"payload/Hook Test.exe"
  printf 'read me\r\n' >payload/readme.txt
  make_certificate
  signer='osslsigncode sign -certs cert.pem -key key.pem -n "Ostrel test" -in {in} -out {out}'
  "$pack" build -q --arch x64 -t "Hook Test" --product-version 1.2 -o setup.exe --sign-command "$signer" payload ||
    fail "ostrel-pack build --sign-command"
  verify setup.exe || fail "the setup file does not verify: $report"
  "$pack" extract setup.exe -d out -q || fail "ostrel-pack extract setup.exe"
  verify out/unist.exe || fail "the unist.exe in the payload does not verify: $report"
  # The list the packer appends to the uninstaller is signed with it, and
  # still found past the certificate table.
  carried="$(python3 - out/unist.exe <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", b, 0x3C)[0]
directories = pe + 24 + (112 if struct.unpack_from("<H", b, pe + 24)[0] == 0x20B else 96)
table, size = struct.unpack_from("<II", b, directories + 4 * 8)
end = table if size and table + size == len(b) else len(b)
archive = struct.unpack_from("<i", b, end - 4)[0]
length = struct.unpack_from("<i", b, archive)[0]
print(b[archive + 4:archive + 4 + length].decode("utf-8", "replace").lstrip("\ufeff"))
PY
)"
  [ "$carried" = "Hook Test" ] || fail "the signed unist.exe's own list is not found past its signature: '$carried'"
  [ -z "$(ls "$work" | grep -v -x -e setup.exe -e payload -e out -e cert.pem -e key.pem)" ] ||
    fail "the build left files beside the setup file: $(ls "$work")"

  # A signing command that fails: status 1, nothing written.
  cp setup.exe earlier.exe
  status=0
  "$pack" build -q --arch x64 -t "Hook Test" -o setup.exe \
    --sign-command 'osslsigncode sign -certs cert.pem -key missing-key.pem -in {in} -out {out}' payload 2>err.txt ||
    status=$?
  [ "$status" -eq 1 ] || fail "a failing signing command ended the build with status $status: $(cat err.txt)"
  grep -q 'the signing command failed on unist.exe' err.txt || fail "the failure is not said: $(cat err.txt)"
  cmp -s setup.exe earlier.exe || fail "a failing signing command changed the earlier setup file"
  [ -z "$(ls "$work" | grep -v -x -e setup.exe -e earlier.exe -e err.txt -e payload -e out -e cert.pem -e key.pem)" ] ||
    fail "the failed build left files: $(ls "$work")"

  # Installed and removed under Wine as a deployment tool runs it.
  . "$here/../support/wine-ship.sh"
  ship_prefix
  folder='C:\program files\ostrel\Hook Test'
  ship_run "Z:$work/setup.exe" /S || fail "setup.exe /S ended with status $?"
  installed="$(ship_unix "$folder\unist.exe")"
  [ -n "$installed" ] || fail "setup.exe /S installed no $folder\unist.exe"
  verify "$installed" || fail "the installed unist.exe does not verify: $report"
  [ "$(ship_entry "Hook Test" DisplayVersion)" = 1.2 ] || fail "no uninstall entry with DisplayVersion 1.2"
  ship_run "$folder\unist.exe" /S || fail "the signed unist.exe /S ended with status $?"
  ! ship_has_entry "Hook Test" || fail "the uninstall entry is still there after unist.exe /S"
  [ -z "$(ship_unix "$folder")" ] || fail "$folder is still there after unist.exe /S: $(ls "$(ship_unix "$folder")")"
  echo "signed by the build: the setup file and its unist.exe verify; installed and removed under Wine"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
