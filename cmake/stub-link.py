#!/usr/bin/env python3
"""Links a program of the nested stub build so that --gc-sections can drop the
functions nothing calls.

MinGW's default linker script keeps every function's unwind data: .pdata and
.xdata on x64, .eh_frame on x86. That data names its function, so a linked
object keeps all of its functions, called or not. This wraps the compiler's
link command:

- x64: a first link with the default script minus that keep learns which
  functions nothing calls (the linker then still keeps their .pdata and
  .xdata, but not the functions). The second link discards those functions'
  .pdata and .xdata by name (each function has its own, named after it).
  Entries that are not named after their function (those of the runtime
  libraries' objects) can still stay for a dropped function, their addresses
  resolved to 0, at the start of the sorted table; the program's exception
  directory is moved past them.
- x86: a first link without the keep on .eh_frame learns which functions
  nothing calls; the second keeps .eh_frame and discards those functions by
  name. Their frame entries stay (an object has one .eh_frame for all its
  functions), naming no code of the program.

The C++ personality routine is named only by unwind data, so it is kept by
name. Links that fail fail as they would; nothing is left of a first pass.

usage: stub-link.py COMPILER ARGUMENTS...   (the link command, unchanged)
"""
import os
import re
import struct
import subprocess
import sys

RULE = "=" * 50


def default_script(compiler):
    linker = subprocess.run([compiler, "-print-prog-name=ld"], capture_output=True, text=True, check=True).stdout
    verbose = subprocess.run([linker.strip(), "--verbose"], capture_output=True, text=True, check=True).stdout
    first, last = verbose.find(RULE), verbose.rfind(RULE)
    if first < 0 or first == last:
        sys.exit("stub-link: cannot read the linker's default script")
    return verbose[first + len(RULE):last]


def without_keep(script, section):
    kept = f"KEEP(*({section}*))"
    if kept not in script:
        # Binutils also writes it with a blank before the parenthesis.
        kept = f"KEEP (*({section}*))"
    if kept not in script:
        sys.exit(f"stub-link: the default linker script keeps {section} otherwise than expected")
    return script.replace(kept, f"*({section}*)")


def option_value(arguments, prefix):
    for a in arguments:
        if a.startswith(prefix):
            return a[len(prefix):]
    return None


def with_output(arguments, output, map_file):
    """The arguments with another output file and link map."""
    out = []
    skip = False
    for i, a in enumerate(arguments):
        if skip:
            skip = False
            continue
        if a == "-o":
            out += ["-o", output]
            skip = True
        elif a.startswith("-Wl,-Map="):
            continue
        elif a.startswith("-Wl,--out-implib,"):
            continue
        else:
            out.append(a)
    return out + ["-Wl,-Map=" + map_file]


def run(command):
    status = subprocess.run(command).returncode
    if status:
        sys.exit(status)


def text_sections(map_file):
    """The .text$ input sections the map lists as discarded and as kept."""
    text = open(map_file, encoding="utf-8", errors="replace").read()
    split = text.find("Memory Configuration")
    kept_part = text[text.find("Linker script and memory map"):]
    discarded = set(re.findall(r"^ (\.text\$\S+)", text[:split], re.M))
    kept = set(re.findall(r"^ (\.text\$\S+)", kept_part, re.M))
    return discarded, kept


def trim_exception_directory(path):
    """Points an x64 program's exception directory past the zeroed entries."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        sections = struct.unpack_from("<H", data, pe + 6)[0]
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        directory = optional + 112 + 3 * 8  # data directory 3: exceptions
        rva, size = struct.unpack_from("<II", data, directory)
        if size == 0:
            return
        table = None
        for i in range(sections):
            header = optional + optional_size + 40 * i
            vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", data, header + 8)
            if vaddr <= rva < vaddr + max(vsize, raw_size):
                table = raw_ptr + rva - vaddr
        if table is None:
            sys.exit(f"stub-link: {path}: the exception directory lies in no section")
        entries = [struct.unpack_from("<II", data, table + 12 * i) for i in range(size // 12)]
        dropped = 0
        while dropped < len(entries) and entries[dropped] == (0, 0):
            dropped += 1
        if any(begin == 0 for begin, _ in entries[dropped:]):
            sys.exit(f"stub-link: {path}: an entry of a dropped function among the others")
        if dropped:
            struct.pack_into("<II", data, directory, rva + 12 * dropped, size - 12 * dropped)
            f.seek(0)
            f.write(data)


def first_pass(command, script, base, personality):
    """Links once with script (the output, its map and the script then
    removed) and returns the names of the functions nothing calls: the .text$
    sections the map lists as discarded and nowhere as kept."""
    first_script = base + ".pass1.ld"
    first_output = base + ".pass1.exe"
    first_map = base + ".pass1.map"
    with open(first_script, "w") as f:
        f.write(script)
    try:
        run(with_output(command, first_output, first_map) + ["-Wl,-T," + first_script, "-Wl,-u," + personality])
        discarded, kept = text_sections(first_map)
    finally:
        for name in (first_script, first_output, first_map):
            if os.path.exists(name):
                os.remove(name)
    return sorted(discarded - kept)


def with_discarded(script, sections):
    """script with a /DISCARD/ rule for the named input sections, ahead of the rest."""
    at = script.index("SECTIONS\n{") + len("SECTIONS\n{")
    discard = "\n  /DISCARD/ : {\n" + "".join(f"    *({name})\n" for name in sections) + "  }\n"
    return script[:at] + discard + script[at:]


def main():
    command = sys.argv[1:]
    compiler = command[0]
    machine = subprocess.run([compiler, "-dumpmachine"], capture_output=True, text=True, check=True).stdout
    output = command[command.index("-o") + 1]
    base = os.path.splitext(output)[0]
    script = default_script(compiler)
    linker_script = base + ".ld"

    if machine.startswith("x86_64"):
        # The first pass learns what nothing calls; the second drops those
        # functions' .pdata and .xdata entries too (each function has its
        # own, named after it), which would otherwise stay as zeroed entries.
        personality = "__gxx_personality_seh0"
        no_keep = without_keep(without_keep(script, ".pdata"), ".xdata")
        dead = first_pass(command, no_keep, base, personality)
        unwind = [f"{kind}${name[len('.text$'):]}" for name in dead for kind in (".pdata", ".xdata")]
        with open(linker_script, "w") as f:
            f.write(with_discarded(no_keep, unwind))
        run(command + ["-Wl,-T," + linker_script, "-Wl,-u," + personality])
        trim_exception_directory(output)
        return

    # x86: the first pass learns what nothing calls.
    personality = "___gxx_personality_v0"
    dead = first_pass(command, without_keep(script, ".eh_frame"), base, personality)
    with open(linker_script, "w") as f:
        f.write(with_discarded(script, dead))
    run(command + ["-Wl,-T," + linker_script, "-Wl,-u," + personality])


if __name__ == "__main__":
    main()
