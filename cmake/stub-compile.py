#!/usr/bin/env python3
"""Compiles one file of the nested stub build, then moves the object's
zero-initialised variables out of the program file.

With -fdata-sections, MinGW's compiler puts every variable into a .data$
section of its own, the zero-initialised ones too (it has no .bss$ prefix),
so each of them takes bytes in the program file, padded to 16 or 32: a
2 KB .data section where a few hundred bytes of initialised data would do.
After the compile, each .data$ section of the object that holds only zero
bytes and no relocation is renamed to .bss$ and made uninitialised
(objcopy), which the linker places in .bss: room in memory, none in the
file. Nothing else of the object changes; a compile that fails fails as it
would.

usage: stub-compile.py OBJCOPY COMPILER ARGUMENTS...   (as a compiler launcher)
"""
import struct
import subprocess
import sys


def zero_data_sections(path):
    """The names of the object's .data$ sections that hold only zeros."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 20:
        return []
    machine, count, _, symbols_at, symbol_count, optional_size, _ = struct.unpack_from("<HHIIIHH", data, 0)
    if machine == 0 and count == 0xFFFF:
        return []  # the big-object form: left as it is
    strings_at = symbols_at + 18 * symbol_count
    names = []
    for i in range(count):
        header = 20 + optional_size + 40 * i
        raw_name = data[header:header + 8]
        raw_size, raw_at, _, _, relocations = struct.unpack_from("<IIIIH", data, header + 16)
        if raw_name.startswith(b"/"):
            offset = int(raw_name[1:].rstrip(b"\0"))
            end = data.index(b"\0", strings_at + offset)
            name = data[strings_at + offset:end].decode("latin-1")
        else:
            name = raw_name.rstrip(b"\0").decode("latin-1")
        if not name.startswith(".data$") or relocations:
            continue
        if raw_at and data[raw_at:raw_at + raw_size].count(0) != raw_size:
            continue
        names.append(name)
    return names


def main():
    objcopy, command = sys.argv[1], sys.argv[2:]
    status = subprocess.run(command).returncode
    if status or "-c" not in command or "-o" not in command:
        sys.exit(status)
    output = command[command.index("-o") + 1]
    names = zero_data_sections(output)
    if names:
        renames = []
        for name in names:
            renames += ["--rename-section", f"{name}=.bss${name[len('.data$'):]},alloc"]
        sys.exit(subprocess.run([objcopy] + renames + [output]).returncode)


if __name__ == "__main__":
    main()
