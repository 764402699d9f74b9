#!/usr/bin/env bash
# The main job: builds everything, shows the packer on a generated payload
# (one archive, and the same split into volumes; listed, tested, extracted
# and compared), then packs a small demo program into a setup file and runs
# it under Wine. With a display the wizard opens for the user to walk;
# without one a private Xvfb shows it and demo_walk presses Next, Next,
# Next, Finish, saving a picture of each page. Either way it tells where
# the files, the shortcuts and the uninstall entry went, then removes them
# all with the installed uninstaller (unist.exe /S) and shows that nothing
# is left.
# Nothing here waits for input that nobody can give.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
for preset in native win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

pack="$root/build/native/pack/ostrel-pack"
demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/payload/docs"
cd "$demo"

echo "== the packer: an archive, and the same in volumes"
seq 1 200000 > payload/numbers.txt
awk 'BEGIN { for (i = 0; i < 40000; i++) print "ostrel demo: a line of text to compress" }' > payload/docs/notes.txt
head -c 1500000 /dev/urandom > payload/random.bin
printf 'read me\r\n' > payload/docs/readme.txt

"$pack" create -t "Demo" -o demo.arc payload
"$pack" create -t "Demo" -o split.arc --volume-size 200000 -q payload
"$pack" list demo.arc
"$pack" test demo.arc
"$pack" test split.arc
"$pack" extract split.arc -d restored --full-path
diff -r payload restored
echo "volumes: $(ls split.* | tr '\n' ' ')"
echo "extracted into $demo/restored: identical to the payload"

echo
echo "== a setup file"
# The program setup starts afterwards is the title's .exe: the recorder, a
# stand-in that writes started.txt beside itself when it runs.
title="Ostrel Demo"
recorder="$root/build/win64/tests/e2e/recorder.exe"
mkdir -p setup-payload
cp "$recorder" "setup-payload/$title.exe"
printf 'Help for %s: press Next until Finish.\r\n' "$title" > "setup-payload/$title.hlp"
printf '%s was installed by the Ostrel Setup demo.\r\n' "$title" > setup-payload/readme.txt
setup="$demo/ostrel-demo-setup.exe"
# The product is described in a build file, as a vendor keeps it beside the
# payload; the command line adds only what is this machine's. The 64-bit
# stub: its uninstall entry is then in the registry's native view. The
# packer adds the uninstaller, unist.exe, of the same architecture.
cat > ostrel-demo.toml <<TOML
title = "$title"
output = "ostrel-demo-setup.exe"
payload = "setup-payload"
arch = "x64"

[product]
name = "$title"
publisher = "Ostrel Computers Ltd"
version = "1.0"
url = "https://ostrel.example/demo"
TOML
"$pack" build --config ostrel-demo.toml --stub "$root/build/win64/app/ostrel-stub.exe" -q
"$pack" list "$setup"

# A fresh prefix and home of the demo's own each run, so a re-run starts
# clean; Wine links the prefix's Desktop to the home's Desktop folder.
export OSTREL_WINEPREFIX="$root/build/wine/prefix-demo"
export OSTREL_WINEHOME="$root/build/wine/home-demo"
(. "$root/scripts/wine-env.sh" && wineserver -k >/dev/null 2>&1 || true)
rm -rf "$OSTREL_WINEPREFIX" "$OSTREL_WINEHOME"
mkdir -p "$OSTREL_WINEHOME/Desktop"
shots="$demo/screenshots"
mkdir -p "$shots"

# Run inside the prefix's environment: makes the prefix and sees that the
# shell folders the shortcuts go to are named, then runs the rest of the
# arguments under Wine.
in_prefix='
  . "$0/scripts/wine-env.sh"
  ostrel_wine_prefix
  key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"
  for name in "Start Menu" Desktop; do
    if ! wine reg query "$key" /v "$name" >/dev/null 2>&1; then
      mkdir -p "$WINEPREFIX/drive_c/ostrel-demo/$name"
      wine reg add "$key" /v "$name" /d "C:\\ostrel-demo\\$name" /f >/dev/null 2>&1
    fi
  done
  status=0
  wine "$@" </dev/null || status=$?
  timeout 60 wineserver -w || true
  wineserver -k >/dev/null 2>&1 || true
  exit $status'

status=0
if [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1; then
  echo "display $DISPLAY: the wizard opens now; walk it to Finish (or Cancel)"
  bash -c "$in_prefix" "$root" "$setup" || status=$?
else
  echo "no display: a private Xvfb shows the wizard, demo_walk presses Next, Next, Next, Finish"
  walk="$root/build/win64/tests/e2e/demo_walk.exe"
  timeout 600 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    bash -c "$in_prefix" "$root" "$walk" "Z:$setup" "Z:$shots" "$title Setup" || status=$?
  for bmp in "$shots"/*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png"
    rm -f "$bmp"
  done
fi

# The report, read from the prefix after setup ended (no display needed).
. "$root/scripts/wine-env.sh"
unset DISPLAY
win_to_unix() {
  local u
  u="$(winepath -u "$1" 2>/dev/null | sed 's:/*$::')"
  [ -n "$u" ] && readlink -f "$u"
}
shell_folder() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' /v "$1" 2>/dev/null |
    sed -n "s/^ *$1 *REG_SZ *//p" | tr -d '\r'
}
# Windows names ignore case; find the folder whatever case it was made in.
lookup() {
  local dir="$1" rest="$2" part
  IFS='/' read -r -a parts <<<"$rest"
  for part in "${parts[@]}"; do
    [ -n "$part" ] || continue
    dir="$(find -L "$dir" -mindepth 1 -maxdepth 1 -iname "$part" 2>/dev/null | head -n 1)"
    [ -n "$dir" ] || return 1
  done
  printf '%s\n' "$dir"
}

echo
echo "== where setup put things (prefix $WINEPREFIX)"
ok=1
install="$(lookup "$WINEPREFIX/drive_c" "program files/ostrel/$title" || true)"
if [ -n "$install" ]; then
  echo "files, c:\\program files\\ostrel\\$title ($install):"
  ls -l "$install" | sed 's/^/  /'
else
  echo "files: no c:\\program files\\ostrel\\$title"
  ok=0
fi
startmenu="$(shell_folder 'Start Menu')"
desktop="$(shell_folder Desktop)"
group="$(lookup "$(win_to_unix "$startmenu")" "programs/$title" || true)"
if [ -n "$group" ]; then
  echo "program group, $startmenu\\programs\\$title ($group):"
  ls -l "$group" | sed 's/^/  /'
else
  echo "program group: none under $startmenu\\programs"
  ok=0
fi
desk="$(lookup "$(win_to_unix "$desktop")" "$title.lnk" || true)"
if [ -n "$desk" ]; then
  echo "desktop shortcut, $desktop\\$title.lnk ($desk)"
else
  echo "desktop shortcut: none in $desktop"
  ok=0
fi
echo "uninstall entry:"
if ! wine reg query "HKLM\\Software\\Microsoft\\Windows\\currentversion\\uninstall\\$title Uninstall" 2>/dev/null |
  tr -d '\r' | sed '/^$/d; s/^/  /'; then
  echo "  none"
  ok=0
fi
if [ -n "$install" ] && [ -f "$install/started.txt" ]; then
  echo "the program started: $install/started.txt says"
  tr -d '\r' <"$install/started.txt" | sed 's/^/  /'
else
  echo "the program did not start (no started.txt)"
  ok=0
fi
wineserver -k >/dev/null 2>&1 || true

echo
echo "== the uninstaller: unist.exe /S"
if [ -n "$install" ] && [ -f "$install/unist.exe" ]; then
  # The demo program's note of its start is a file setup did not install:
  # the uninstaller would leave it, and its folder with it, as it leaves
  # any file of the user's.
  rm -f "$install/started.txt"
  unist_status=0
  bash -c "$in_prefix" "$root" "C:\\program files\\ostrel\\$title\\unist.exe" /S || unist_status=$?
  echo "unist.exe /S ended with status $unist_status"
  [ "$unist_status" -eq 0 ] || ok=0
  left=0
  if [ -e "$install" ]; then
    echo "left: $install"
    ls -l "$install" | sed 's/^/  /'
    left=1
  fi
  if [ -n "$group" ] && [ -e "$group" ]; then echo "left: the program group $group"; left=1; fi
  if [ -n "$desk" ] && [ -e "$desk" ]; then echo "left: the desktop shortcut $desk"; left=1; fi
  if lookup "$WINEPREFIX/drive_c" "program files/ostrel" >/dev/null; then
    echo "left: c:\\program files\\ostrel"
    left=1
  fi
  if wine reg query "HKLM\\Software\\Microsoft\\Windows\\currentversion\\uninstall\\$title Uninstall" >/dev/null 2>&1; then
    echo "left: the uninstall entry"
    left=1
  fi
  wineserver -k >/dev/null 2>&1 || true
  if [ "$left" -eq 0 ]; then
    echo "nothing is left: the files, the folders, the shortcuts and the uninstall entry are gone"
  else
    ok=0
  fi
else
  echo "no installed unist.exe"
  ok=0
fi

if ls "$shots"/*.png >/dev/null 2>&1; then
  echo "screenshots:"
  ls "$shots"/*.png | sed 's/^/  /'
fi

if [ "$status" -ne 0 ]; then
  echo "demo: setup ended with status $status" >&2
  exit 1
fi
if [ "$ok" -ne 1 ]; then
  echo "demo: setup did not install everything, or the uninstaller left something (see above)" >&2
  exit 1
fi
echo "demo: done"
