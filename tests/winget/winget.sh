#!/usr/bin/env bash
# winget's manifests of a setup file, as a catalog and a machine take them.
#
#   winget.sh PACK WORK
#     PACK (the native ostrel-pack, with the stubs and uninstallers it
#     finds) builds a described product from a build
#     file, its program a 64-bit Windows program (so --arch auto takes the
#     x64 stub), and writes its manifests. They validate against winget's
#     schemas (schema/, version 1.10.0) with Debian's python3-jsonschema
#     and python3-yaml; the SHA-256 is the file's; ExpectedReturnCodes
#     names every status of runtime/Status.h that the setup program ends
#     with. Under Wine, setup.exe runs with the switches as winget composes
#     them (a folder and a log with blanks): it installs there and logs
#     there, and the uninstall entry's key and values are the manifest's
#     ProductCode and AppsAndFeaturesEntries; a described product without a
#     help file has no help shortcut; two of the statuses are reached as
#     the manifest names them; the entry's quiet uninstall command removes
#     it all. A product for the user (scope user) and one for either scope
#     get manifests that validate too: the user's one installer of Scope
#     user with no ElevationRequirement, either's two installer entries,
#     machine (elevatesSelf, /ALLUSERS) and user (/CURRENTUSER), each of
#     the setup file itself; both built from the same payload (only the
#     machine's product runs under Wine).
# Exits 77 (ctest: skipped) when the packer finds no x64 stub or the Python
# modules are missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
pack="$1" work="$2"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
skip() {
  echo "skipped: $*"
  exit 77
}
# Debian's python3 with its modules (an interpreter earlier on PATH may
# lack them).
python=""
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import jsonschema, yaml' 2>/dev/null; then
    python="$candidate"
    break
  fi
done
[ -n "$python" ] || skip "python3-jsonschema and python3-yaml are not installed (scripts/install-deps.sh installs them)"
stub64="$("$pack" --version | sed -n 's/^stub x64: \(\/.*\)$/\1/p')"
[ -n "$stub64" ] || skip "$pack finds no x64 stub"

rm -rf "$work"
mkdir -p "$work/payload/docs"
cd "$work"
# A 64-bit Windows program as the product's program: the packer's x64
# stub is one (with /S the setup program does not start it).
cp "$stub64" "payload/Quill Pad.exe"
printf 'read me\r\n' >payload/docs/readme.txt
cat >quill.toml <<'TOML'
title = "Quill Pad"
output = "quillpad-2.0.1-setup.exe"
payload = "payload"

[product]
name = "Quillpad 2.0"
publisher = "Quill Works"
version = "2.0.1"
url = "https://quill.example/"
license = "MIT"
description = "A notepad that keeps every page."
TOML
"$pack" build -q --config quill.toml 2>build.err || fail "ostrel-pack build: $(cat build.err)"
[ ! -s build.err ] || fail "build warned: $(cat build.err)"
setup="$work/quillpad-2.0.1-setup.exe"
"$pack" manifest "$setup" --winget --id QuillWorks.Quillpad \
  --installer-url https://quill.example/quillpad-2.0.1-setup.exe -o manifests >written.txt ||
  fail "ostrel-pack manifest"
[ "$(wc -l <written.txt)" -eq 3 ] || fail "manifest did not name three files: $(cat written.txt)"

# The manifests against the schemas, and what the test below needs of them,
# one "name=value" a line.
"$python" - "$here/schema" manifests "$here/../../runtime/Status.h" >values.txt <<'PY' || fail "the manifests"
import json, re, sys, yaml, jsonschema
schemas, folder, status_h = sys.argv[1:4]
docs = {}
for kind, name, schema in [
    ("version", "QuillWorks.Quillpad.yaml", "manifest.version.1.10.0.json"),
    ("installer", "QuillWorks.Quillpad.installer.yaml", "manifest.installer.1.10.0.json"),
    ("locale", "QuillWorks.Quillpad.locale.en-US.yaml", "manifest.defaultLocale.1.10.0.json"),
]:
    doc = yaml.safe_load(open(f"{folder}/{name}", encoding="utf-8"))
    validator = jsonschema.Draft7Validator(json.load(open(f"{schemas}/{schema}")))
    errors = sorted(validator.iter_errors(doc), key=str)
    if errors:
        sys.exit(f"{name}: " + "; ".join(f"{'/'.join(map(str, e.path))}: {e.message}" for e in errors))
    docs[kind] = doc
v, i, l = docs["version"], docs["installer"], docs["locale"]
for doc in (i, l):
    if (doc["PackageIdentifier"], doc["PackageVersion"]) != (v["PackageIdentifier"], v["PackageVersion"]):
        sys.exit("the manifests name different packages or versions")
if v["DefaultLocale"] != l["PackageLocale"]:
    sys.exit("the version manifest's DefaultLocale is not the locale manifest's")
expected = {"PackageVersion": "2.0.1", "Publisher": "Quill Works", "PackageName": "Quillpad 2.0", "License": "MIT",
            "ShortDescription": "A notepad that keeps every page.", "PackageUrl": "https://quill.example/"}
for key, value in expected.items():
    got = v.get(key, l.get(key))
    if got != value:
        sys.exit(f"{key} is {got!r}, not {value!r}")
# Every status the setup program ends with, by runtime/Status.h's table:
# all but 0 and the uninstaller's own (no record of the product).
statuses = {name: int(n) for name, n in re.findall(r"\b(es\w+)\s*=\s*(\d+)", open(status_h).read())}
wanted = {n for name, n in statuses.items() if name not in ("esDone", "esNoRecord")}
codes = {c["InstallerReturnCode"]: c["ReturnResponse"] for c in i["ExpectedReturnCodes"]}
if set(codes) != wanted:
    sys.exit(f"ExpectedReturnCodes has {sorted(codes)}, the setup program's statuses are {sorted(wanted)}")
if i["Scope"] != "machine" or i["ElevationRequirement"] != "elevationRequired" or i["InstallerType"] != "exe":
    sys.exit("the installer is not a machine-wide exe that needs administrator rights")
(installer,) = i["Installers"]
(entry,) = i["AppsAndFeaturesEntries"]
switches = i["InstallerSwitches"]
out = {"arch": installer["Architecture"], "sha": installer["InstallerSha256"].lower(),
       "product_code": i["ProductCode"], "entry_code": entry["ProductCode"], "display_name": entry["DisplayName"],
       "publisher": entry["Publisher"], "display_version": entry["DisplayVersion"],
       "silent": switches["Silent"], "location": switches["InstallLocation"], "log": switches["Log"]}
for code, response in codes.items():
    out[f"code_{code}"] = response
for key, value in out.items():
    if "\n" in str(value):
        sys.exit(f"{key} holds a line break")
    print(f"{key}={value}")
PY
value() { sed -n "s/^$1=//p" values.txt; }

# The same product for the user who installs it, and for either scope:
# their manifests against the schemas, and whom each installer entry is for.
for scope in user either; do
  sed "s/^\[product\]$/[product]\nscope = \"$scope\"/; s/^output = .*/output = \"quillpad-$scope-setup.exe\"/" \
    quill.toml >"quill-$scope.toml"
  "$pack" build -q --config "quill-$scope.toml" 2>build.err || fail "ostrel-pack build ($scope): $(cat build.err)"
  [ ! -s build.err ] || fail "build ($scope) warned: $(cat build.err)"
  "$pack" manifest "quillpad-$scope-setup.exe" --winget --id QuillWorks.Quillpad -q \
    --installer-url "https://quill.example/quillpad-$scope-setup.exe" -o "manifests-$scope" ||
    fail "ostrel-pack manifest ($scope)"
  "$python" - "$here/schema" "manifests-$scope" "$scope" "$(sha256sum "quillpad-$scope-setup.exe" | cut -d' ' -f1)" \
    <<'PY' || fail "the manifests of the $scope product"
import json, sys, yaml, jsonschema
schemas, folder, scope, sha = sys.argv[1:5]
for name, schema in [
    ("QuillWorks.Quillpad.yaml", "manifest.version.1.10.0.json"),
    ("QuillWorks.Quillpad.installer.yaml", "manifest.installer.1.10.0.json"),
    ("QuillWorks.Quillpad.locale.en-US.yaml", "manifest.defaultLocale.1.10.0.json"),
]:
    doc = yaml.safe_load(open(f"{folder}/{name}", encoding="utf-8"))
    errors = sorted(jsonschema.Draft7Validator(json.load(open(f"{schemas}/{schema}"))).iter_errors(doc), key=str)
    if errors:
        sys.exit(f"{name}: " + "; ".join(f"{'/'.join(map(str, e.path))}: {e.message}" for e in errors))
    if name.endswith(".installer.yaml"):
        i = doc
# What winget makes of each installer entry: the root's values, then its own.
entries = [{**{k: v for k, v in i.items() if k != "Installers"}, **e,
            "InstallerSwitches": {**i.get("InstallerSwitches", {}), **e.get("InstallerSwitches", {})}}
           for e in i["Installers"]]
wanted = {"user": [("user", None, None)],
          "either": [("machine", "elevatesSelf", "/ALLUSERS"), ("user", None, "/CURRENTUSER")]}[scope]
got = [(e.get("Scope"), e.get("ElevationRequirement"), e["InstallerSwitches"].get("Custom")) for e in entries]
if got != wanted:
    sys.exit(f"the installers are {got}, not {wanted}")
for e in entries:
    if e["InstallerSha256"].lower() != sha or e["InstallerSwitches"].get("Silent") != "/S":
        sys.exit(f"an installer entry is not the setup file's, or not silent with /S: {e}")
    if e.get("UpgradeBehavior") != "install" or e.get("ProductCode") != "Quill Pad Uninstall":
        sys.exit(f"an installer entry does not upgrade in place the entry it writes: {e}")
PY
done
[ "$(value arch)" = x64 ] || fail "Architecture $(value arch): --arch auto did not take the x64 stub for a 64-bit program"
[ "$(value sha)" = "$(sha256sum "$setup" | cut -d' ' -f1)" ] || fail "InstallerSha256 is not the setup file's"
[ "$(value product_code)" = "$(value entry_code)" ] || fail "ProductCode differs from the entry's"

. "$here/../support/wine-ship.sh"
ship_prefix
title="Quill Pad"
folder='C:\Quill Apps\Quill Pad'
log='C:\ship logs\quill install.log'
mkdir -p "$WINEPREFIX/drive_c/ship logs"
rm -f "$WINEPREFIX/drive_c/ship logs/quill install.log"
# The switches as winget joins them, its tokens replaced, unquoted.
location="$(value location)" logswitch="$(value log)"
line="Z:${setup//\//\\} $(value silent) ${location/<INSTALLPATH>/$folder} ${logswitch/<LOGPATH>/$log}"
ship_run_line "$line" || fail "$line ended with status $?"
[ -n "$(ship_unix "$folder\\Quill Pad.exe")" ] || fail "nothing was installed into $folder"
installed_log="$(ship_unix "$log")"
[ -n "$installed_log" ] || fail "no log was written to $log"
grep -q "exit status 0" "$installed_log" || fail "the log does not end with exit status 0: $(cat "$installed_log")"

# The uninstall entry is the one the manifest names.
ship_has_entry "$title" || fail "no uninstall entry $title Uninstall"
[ "$(value product_code)" = "$title Uninstall" ] || fail "ProductCode $(value product_code) is not the entry's key"
for pair in "DisplayName:display_name" "Publisher:publisher" "DisplayVersion:display_version"; do
  got="$(ship_entry "$title" "${pair%%:*}")"
  [ "$got" = "$(value "${pair#*:}")" ] || fail "the entry's ${pair%%:*} is '$got', the manifest says '$(value "${pair#*:}")'"
done
# No help file named and none in the payload: no help shortcut.
startmenu="$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v 'Start Menu' |
  tr -d '\r' | sed -n 's/^ *Start Menu *REG_SZ *//p')"
group="$(ship_unix "$startmenu\\Programs\\Quillpad 2.0")"
[ -n "$group" ] && [ -n "$(ship_unix "$startmenu\\Programs\\Quillpad 2.0\\Quillpad 2.0.lnk")" ] ||
  fail "no program group with the program's shortcut"
! ls "$group" | grep -qi help || fail "a help shortcut was made: $(ls "$group")"

# Statuses the manifest names, as the setup program gives them.
for case in "2:/S /NOSUCHSWITCH" '4:/S /D=C:\windows\system32\quill'; do
  status=0
  ship_run_line "Z:${setup//\//\\} ${case#*:}" || status=$?
  [ "$status" = "${case%%:*}" ] || fail "${case#*:} ended with status $status, not ${case%%:*}"
  [ -n "$(value "code_$status")" ] || fail "ExpectedReturnCodes does not name status $status"
done
[ "$(value code_2)" = invalidParameter ] || fail "status 2 is $(value code_2)"

# Removed by the entry's own quiet command, as a deployment tool does.
quiet="$(ship_entry "$title" QuietUninstallString)"
[ -n "$quiet" ] || fail "the entry has no QuietUninstallString"
ship_run_line "$quiet" || fail "$quiet ended with status $?"
! ship_has_entry "$title" || fail "the entry is still there after $quiet"
[ -z "$(ship_unix "$folder")" ] || fail "$folder is still there after $quiet"
echo "winget manifests: valid, and what the setup file does under Wine"
