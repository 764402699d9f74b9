#!/usr/bin/env python3
"""Writes the module-definition file of a planted DLL: a DLL of the same name
as a system DLL whose every export is forwarded, by its full path, to the
system's own copy. A program that loads it goes on working as before, while
the planted DLL's own code (Planted.c beside this script) leaves a mark.

usage: planted_dll.py OBJDUMP SYSTEM-DLL NAME SYSTEM-FOLDER OUT.def
  SYSTEM-FOLDER is the Windows path the forwards name (C:\\windows\\system32).
"""
import re
import subprocess
import sys


def main():
    objdump, real, name, folder, out = sys.argv[1:6]
    dump = subprocess.run([objdump, "-p", real], capture_output=True, text=True, check=True).stdout
    match = re.search(r"Ordinal Base (\d+)", dump)
    base = int(match.group(1)) if match else 1
    ordinals, names, table = [], {}, None
    for line in dump.splitlines():
        if "Export Address Table --" in line:
            table = "addresses"
            continue
        if "[Ordinal/Name Pointer] Table" in line:
            table = "names"
            continue
        if table and not line.strip():
            table = None
            continue
        entry = re.match(r"\s*\[\s*(\d+)\]\s*(\S*)", line)
        if not entry or not table:
            continue
        if table == "addresses":
            ordinals.append(int(entry.group(1)) + base)
        elif entry.group(2):
            names[int(entry.group(1)) + base] = entry.group(2)
    target = folder.rstrip("\\") + "\\" + name
    with open(out, "w") as f:
        f.write(f"LIBRARY {name}.dll\nEXPORTS\n")
        for ordinal in ordinals:
            if ordinal in names:
                f.write(f'  {names[ordinal]} = "{target}.{names[ordinal]}" @{ordinal}\n')
            else:
                f.write(f'  ordinal{ordinal} = "{target}.#{ordinal}" @{ordinal} NONAME\n')


if __name__ == "__main__":
    main()
