#!/usr/bin/env bash
# The tree's shape: which room (folder) may include which. Reads every
# #include "x/y.h" of the tree's C and C++ files and fails, naming each
# file:line and the rule it breaks, when an include
#   - crosses from one room into another that the table below does not let
#     it use (the arrows of the layout: they point one way);
#   - names a header marked "Private to FOLDER/" from outside that folder;
#   - names a folder of the table's but no room in it (a header left at
#     an old place);
# and when a file outside platform/ and the Windows-only rooms includes
# <windows.h>. Run by ctest (shape_check); prints what it found, exits 1 on
# any breach.
#   scripts/check-shape.sh [TREE]   (default: this script's tree)
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
cd "$root" || exit 2
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -co --exclude-standard)
else
  files=$(find . -path ./build -prune -o -type f -print | sed 's|^\./||')
fi
check=$(cat <<'EOF'
import re, sys

# A room and the rooms it may use besides itself. A room is a folder; a
# file belongs to the longest room its path begins with. A folder that is
# no room itself ("archive") stands for all the rooms in it; a path ending
# in ".h" (or ".inc") lets in that file alone. "platform" is the portable part of
# platform/, "platform/win" the window layer. "*": anything; "-": nothing.
ARROWS = """
app             about controls desktop archive platform platform/win runtime run
uninstall       desktop archive platform platform/win runtime run
run             desktop archive platform platform/win runtime
about           platform platform/win runtime/SetupTexts.h runtime/Texts.h
controls        platform platform/win
desktop         platform platform/win archive/format/Metadata.h
runtime         platform platform/win
archive/format  platform archive/pe/PeImage.h
archive/pe      platform archive/format/ByteOrder.h
archive/read    platform archive/format archive/pe/PeImage.h
archive/write   platform archive/format archive/read archive/pe
pack            archive platform runtime/Status.h runtime/Texts.h runtime/TextTable.inc desktop/UninstallEntry.h
platform        -
platform/win    platform
tests           *
bench           *
"""
# Where <windows.h> may be included: platform/, the Windows-only rooms, and
# the Windows halves of controls/, desktop/ and run/ (every file there but
# the portable ones listed). Single files by their path.
WINDOWS_ROOMS = "platform app about uninstall runtime run controls desktop tests/win tests/e2e".split()
PORTABLE_FILES = """
controls/PathFunctions.h controls/PathFunctions.cpp controls/PathFunctionsPosix.cpp
desktop/Shortcuts.h desktop/Shortcuts.cpp desktop/InstallRoot.h desktop/InstallRoot.cpp
desktop/Product.h desktop/Product.cpp
run/InstallLog.h run/InstallLog.cpp run/Steps.h run/Steps.cpp runtime/CommandLine.h runtime/CommandLine.cpp
runtime/Status.h
""".split()
# Files of portable rooms that call Windows: under #ifdef _WIN32, the test
# support's shortcut reader, the stub's size reference, and the packer's
# console, code pages and entry (until they move into platform/); and the
# benchmarks' Windows programs, built by the benchmark scripts.
WINDOWS_FILES = """
tests/support/ShellLinks.cpp tests/support/UnixSide.cpp tests/support/TempDir.cpp bench/minimal_program.cpp bench/first_page.cpp bench/file_steps.cpp
pack/CodePage.cpp pack/Main.cpp pack/Terminal.cpp
""".split()

arrows = {}
for line in ARROWS.strip().splitlines():
    room, *uses = line.split()
    arrows[room] = [] if uses == ["-"] else uses
rooms = sorted(arrows, key=len, reverse=True)
tops = {room.split("/")[0] for room in rooms}

def room_of(path):
    for room in rooms:
        if path == room or path.startswith(room + "/"):
            return room
    return None

def allowed(room, target):
    uses = arrows[room]
    if "*" in uses:
        return True
    target_room = room_of(target)
    for use in uses:
        if use.endswith(".h") or use.endswith(".inc"):
            if target == use:
                return True
        elif target_room == use or (use not in arrows and target_room.startswith(use + "/")):
            return True
    return target_room == room

sources = [f for f in sys.stdin.read().split() if re.search(r"\.(c|cc|cpp|h|hpp)$", f) and not f.startswith("build/")]
texts = {}
for f in sources:
    try:
        texts[f] = open(f, encoding="utf-8", errors="replace").read().splitlines()
    except OSError:
        pass

# Headers private to their folder: "Private to FOLDER/" in their comments.
private = {}
for f, lines in texts.items():
    for line in lines:
        m = re.match(r"\s*//.*\bPrivate to ([\w./-]+)/", line)
        if m:
            private[f] = m.group(1).rstrip("/")

include = re.compile(r'\s*#\s*include\s*"([^"]+/[^"]+)"')
windows = re.compile(r"\s*#\s*include\s*<windows\.h>", re.IGNORECASE)
breaches = []
for f, lines in sorted(texts.items()):
    room = room_of(f)
    for n, line in enumerate(lines, 1):
        if windows.match(line):
            in_windows_room = any(f.startswith(r + "/") for r in WINDOWS_ROOMS) and f not in PORTABLE_FILES
            if not in_windows_room and f not in WINDOWS_FILES:
                breaches.append(f"{f}:{n}: includes <windows.h>: only platform/ and the Windows-only rooms "
                                f"({', '.join(WINDOWS_ROOMS)}, but not their portable files) may")
            continue
        m = include.match(line)
        if not m:
            continue
        target = m.group(1)
        target_room = room_of(target)
        if target_room is None:
            if target.split("/")[0] in tops:
                breaches.append(f"{f}:{n}: includes \"{target}\", which lies in no room of the table")
            continue  # a library's header, not a room of this tree
        if room is None:
            breaches.append(f"{f}:{n}: includes \"{target}\" from a folder that is in no room of the table")
            continue
        if target in private and not f.startswith(private[target] + "/"):
            breaches.append(f"{f}:{n}: includes \"{target}\", which is private to {private[target]}/")
        elif not allowed(room, target):
            uses = " ".join(arrows[room]) or "nothing else"
            breaches.append(f"{f}:{n}: includes \"{target}\": {room} may use {uses}, not {target_room}")

for b in breaches:
    print(b)
print(f"shape: {len(texts)} files, {len(breaches)} breaches")
sys.exit(1 if breaches else 0)
EOF
)
printf '%s\n' "$files" | python3 -c "$check"
