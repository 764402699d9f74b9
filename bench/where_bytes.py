#!/usr/bin/env python3
"""Where the bytes of a program of the nested stub build go: reads the
program file and the link map beside it and prints

- the file's sections (bytes on disk and in memory), the headers and the
  padding between sections;
- the contributors: the project's own code by folder, the std:: templates
  instantiated in the project's objects, libstdc++ by part, libgcc and its
  unwinder, the C runtime, the LZMA decoder, zlib, the resources and the
  imports, each split by output section (code, read-only data, data, unwind
  data, imports, resources);
- the read-only data by kind (texts and tables, vtables, type names, pointers
  of the x64 code model);
- the std:: templates by class template, as linked (once) and as compiled
  (the sum over the objects that instantiate them, before the linker merges
  the copies);
- the unwind data that names no code of the program (functions the linker
  dropped) and the base relocations by the section they patch;
- with --objects, the project's objects one by one.

usage: where_bytes.py [--objects] [--top N] PROGRAM.exe...   (PROGRAM.map beside each)
       where_bytes.py --summary PROGRAM.exe...               (one line per program)

It reads and prints only; bench/where_bytes.sh builds the programs first.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
from collections import defaultdict

# ---------------------------------------------------------------- the PE file


class PE:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = data = f.read()
        self.size = len(data)
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.machine, count = struct.unpack_from("<HH", data, pe + 4)
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.is64 = magic == 0x20B
        self.image_base = struct.unpack_from("<Q" if self.is64 else "<I", data, optional + (24 if self.is64 else 28))[0]
        self.headers = struct.unpack_from("<I", data, optional + 60)[0]
        directories = optional + (112 if self.is64 else 96)
        self.directory = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(count):
            header = optional + optional_size + 40 * i
            name = data[header:header + 8].rstrip(b"\0").decode("latin-1")
            vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", data, header + 8)
            self.sections.append((name, vsize, vaddr, raw_size, raw_ptr))

    def section_of(self, rva):
        for name, vsize, vaddr, raw_size, _ in self.sections:
            if vaddr <= rva < vaddr + max(vsize, raw_size):
                return name
        return "?"

    def bytes_at(self, rva, size):
        for _, vsize, vaddr, raw_size, raw_ptr in self.sections:
            if vaddr <= rva < vaddr + raw_size:
                start = raw_ptr + rva - vaddr
                return self.data[start:start + size]
        return b""

    def relocations_by_target(self):
        """Base relocations counted by the section of the address they patch."""
        rva, size = self.directory[5]
        block = self.bytes_at(rva, size)
        counts = defaultdict(int)
        at = 0
        while at + 8 <= len(block):
            page, length = struct.unpack_from("<II", block, at)
            if length < 8:
                break
            for i in range((length - 8) // 2):
                entry = struct.unpack_from("<H", block, at + 8 + 2 * i)[0]
                if entry >> 12:
                    counts[self.section_of(page + (entry & 0xFFF))] += 1
            at += length
        return counts

    def dead_pdata(self):
        """x64: the exception table's entries before the exception directory
        (the dropped functions' entries, which cmake/stub-link.py steps over)."""
        for name, vsize, vaddr, raw_size, raw_ptr in self.sections:
            if name == ".pdata":
                rva, size = self.directory[3]
                return rva - vaddr, vsize
        return 0, 0


# ---------------------------------------------------------------- the link map

LINE = re.compile(r"^ (\S+)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def read_map(path):
    """The input sections of the map's memory map: (output section, input
    section, size, file) and the padding per output section."""
    pieces, fill = [], defaultdict(int)
    out = None
    pending = None
    started = False
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if not started:
            started = line.startswith("Linker script and memory map")
            continue
        if line.startswith(".") or line.startswith("/DISCARD/"):
            out = line.split()[0]
            pending = None
            continue
        if out is None:
            continue
        if line.startswith(" *fill*"):
            parts = line.split()
            if len(parts) >= 3:
                fill[out] += int(parts[2], 16)
            continue
        if line.startswith(" ") and not line.startswith("  ") and len(line.split()) == 1:
            pending = line.split()[0]  # a long input section name: the rest follows
            continue
        m = LINE.match(line)
        if not m:
            pending = None
            continue
        section = m.group(1) or pending
        pending = None
        path = m.group(4).strip()
        if section is None or section.startswith(("*", "SORT")) or path.split()[0] in ("LONG", "BYTE", "SHORT", "QUAD"):
            continue
        size = int(m.group(3), 16)
        if size:
            pieces.append((out, section, size, path))
    return pieces, fill


# ---------------------------------------------------------------- contributors

STD_PREFIXES = ("_ZNSt", "_ZNKSt", "_ZSt", "_ZN9__gnu_cxx", "_ZNK9__gnu_cxx", "_ZTVSt", "_ZTISt", "_ZTSSt",
                "_ZTVN9__gnu_cxx", "_ZGVZNSt", "_ZZNSt")

LIBSTDCXX_PARTS = (
    (r"^(eh_|unwind|class_type_info|si_class_type_info|vmi_class_type_info|tinfo|bad_alloc|bad_array|bad_cast|"
     r"bad_typeid|guard|pure|del_opvs?|atexit_thread|vterminate|cp-demangle)", "exceptions and type info"),
    (r"^(new_|del_)", "operator new/delete"),
    (r"^(functexcept|functional|system_error|stdexcept|cow-stdexcept|snprintf_lite)", "throw helpers"),
    (r"(string|cow-)", "std::string"),
    (r"(locale|ios|stream|codecvt|ctype|facets|messages|monetary|numeric|time_members|c\+\+locale|globals_io)",
     "iostreams and locale"),
    (r"(list|tree|hashtable|shared_ptr|random|chrono|thread|mutex|condition)", "containers and utilities"),
    (r"(charconv|floating|to_chars|from_chars)", "number formatting"),
)

IMPORT_LIBRARY = re.compile(r"/lib(?:lib)?([a-z0-9_]+)\.a\(")


def member(path):
    m = re.search(r"\(([^()]+)\)$", path)
    return m.group(1) if m else os.path.basename(path)


def project_folder(path):
    """The folder of the tree that a project's object comes from, and the object."""
    name = path.replace("\\", "/")
    obj = member(name)
    if "(" in name:  # a library of the build tree: run/librun.a(SetupRun.cpp.obj)
        folder = os.path.dirname(name[:name.index("(")])
    else:  # an object: app/CMakeFiles/ostrel-stub.dir/Main.cpp.obj
        folder = name.split("/CMakeFiles/")[0] if "/CMakeFiles/" in name else os.path.dirname(name)
        if "/" in obj:
            obj = obj.rsplit("/", 1)[-1]
    return folder or ".", obj


def contributor(path, section):
    """(group, part) for one input section."""
    name = path.replace("\\", "/")
    obj = member(name)
    if name.endswith(".res"):
        return "resources", os.path.basename(name)
    if re.search(r"(^|/)crt(begin|end)\.o$", name):
        return "C runtime", "crtbegin/crtend"
    for lib, group in (("libstdc++.a", "libstdc++"), ("libsupc++.a", "libstdc++"), ("libgcc_eh.a", "libgcc_eh (unwinder)"),
                       ("libgcc.a", "libgcc"), ("liblzma_dec.a", "LZMA decoder"), ("libzlib.a", "zlib"),
                       ("libz.a", "zlib")):
        if "/" + lib + "(" in "/" + name:
            if group == "libstdc++":
                stem = obj.rsplit(".", 1)[0]
                for pattern, part in LIBSTDCXX_PARTS:
                    if re.search(pattern, stem):
                        return group, part
                return group, stem
            return group, obj.rsplit(".", 1)[0]
    if re.search(r"/lib(mingw32|mingwex|moldname|mingwthrd)\.a\(", name):
        return "C runtime", re.search(r"/lib(mingw32|mingwex|moldname|mingwthrd)\.a\(", name).group(1)
    if re.search(r"/lib(msvcrt|ucrt|ucrtbase|api-ms-win-crt)[a-z0-9_-]*\.a\(", name):
        return "C runtime", "msvcrt imports"
    m = IMPORT_LIBRARY.search(name)
    if m and (name.startswith("/") or "mingw32/lib" in name):
        return "imports", m.group(1) + ".dll"
    if re.search(r"\.ltrans\d*\.ltrans\.o$", name):
        # Compiled as a whole at link time: the project's code, the std::
        # templates, the LZMA decoder and zlib come as one object, with no
        # name of where each function came from (bench/where_bytes.sh
        # --per-object builds the programs without it to tell them apart).
        return "whole program (LTO)", "project, std::, LZMA, zlib"
    folder, _ = project_folder(name)
    symbol = section.split("$", 1)[1] if "$" in section else ""
    if symbol.startswith(STD_PREFIXES):
        return "std:: templates", symbol
    return "project", folder


def kind_of(out):
    """The column an output section counts in."""
    if out.startswith(".text"):
        return "code"
    if out.startswith(".rdata"):
        return "rdata"
    if out.startswith((".data", ".CRT", ".tls")):
        return "data"
    if out.startswith((".pdata", ".xdata", ".eh_frame")):
        return "unwind"
    if out.startswith(".idata"):
        return "imports"
    if out.startswith(".rsrc"):
        return "rsrc"
    return None  # .bss and the like take no room in the file


COLUMNS = ("code", "rdata", "data", "unwind", "imports", "rsrc")


def rdata_kind(section, path):
    symbol = section.split("$", 1)[1] if "$" in section else ""
    if symbol.startswith(".refptr."):
        return "pointers to data (.refptr)"
    if symbol.startswith(("_ZTV", "_ZTVN")):
        return "vtables"
    if symbol.startswith(("_ZTI", "_ZTS")):
        return "type info and type names"
    if symbol == "zzz" or symbol.startswith(".rdata_runtime_pseudo_reloc"):
        return "runtime's lists"
    if symbol.startswith("__"):
        return "runtime's data"
    if path.endswith(".res"):
        return "resources"
    if not symbol or symbol.startswith(".LC") or symbol.startswith(".lC"):
        return "texts, literals, jump tables (per object)"
    return "named constants and tables"


# ---------------------------------------------------------------- demangling


def demangle(names):
    tool = shutil.which("c++filt") or shutil.which("x86_64-w64-mingw32-c++filt")
    if not tool or not names:
        return {n: n for n in names}
    out = subprocess.run([tool], input="\n".join(names), capture_output=True, text=True).stdout.split("\n")
    return {n: (out[i] if i < len(out) and out[i] else n) for i, n in enumerate(names)}


def template_class(demangled, with_argument=False):
    """std::vector<ostrel::TItem>::push_back(...) -> "std::vector", and for
    strings the character type: std::basic_string<char>."""
    text = demangled
    for prefix in ("vtable for ", "typeinfo for ", "typeinfo name for ", "guard variable for "):
        if text.startswith(prefix):
            text = text[len(prefix):]
    # A function template's name comes after its return type.
    depth, cut = 0, 0
    for i, c in enumerate(text):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            break
        elif c == " " and depth == 0:
            cut = i + 1
    text = text[cut:]
    head, depth, i = "", 0, 0
    first_arg = ""
    while i < len(text):
        c = text[i]
        if c == "<":
            if depth == 0:
                j, d = i + 1, 1
                while j < len(text) and d:
                    d += {"<": 1, ">": -1}.get(text[j], 0)
                    j += 1
                args, d = text[i + 1:j - 1], 0
                for k, ch in enumerate(args):
                    d += {"<": 1, "(": 1, ">": -1, ")": -1}.get(ch, 0)
                    if ch == "," and d == 0:
                        args = args[:k]
                        break
                first_arg = args.replace("std::__cxx11::", "std::").replace(
                    "std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string")
                break
        if c == "(":
            break
        head += c
        i += 1
    head = head.replace("std::__cxx11::", "std::").replace("std::__detail::", "std::")
    parts = head.split("::")
    # std::vector::push_back -> std::vector; std::__introsort_loop -> itself.
    name = "::".join(parts[:2]) if len(parts) >= 2 else head
    if with_argument and first_arg:
        return name + "<" + first_arg + ">"
    if name.startswith("std::basic_string") and first_arg:
        name += "<" + first_arg.replace("wchar_t", "wchar_t") + ">"
    if name in ("std::_Vector_base",):
        name = "std::vector"
    if name in ("std::_Rb_tree", "std::_Rb_tree_iterator", "std::map", "std::set", "std::multimap"):
        name = "std::map/set (_Rb_tree)"
    if name in ("std::_Hashtable", "std::_Hash_node", "std::unordered_map", "std::_Map_base", "std::_Hashtable_alloc"):
        name = "std::unordered_map/set"
    if name.startswith(("std::_Function", "std::function")):
        name = "std::function"
    if name.startswith(("std::__introsort", "std::__insertion_sort", "std::__final_insertion", "std::__adjust_heap",
                        "std::__heap", "std::__unguarded", "std::__move_median", "std::__sort", "std::__stable",
                        "std::__merge", "std::__inplace")):
        name = "std::sort family"
    if name.startswith("std::operator"):
        name = "std::operator+ / == (strings)"
    return name


# ---------------------------------------------------------------- objects as compiled


def objdump_for(pe):
    return ("x86_64" if pe.is64 else "i686") + "-w64-mingw32-objdump"


def compiled_template_bytes(objects, archives, objdump):
    """Sum over the linked objects (files, and archive members by name) of the
    bytes of their std:: template sections (code only), by mangled name: what
    the compiler made before the linker kept one copy of each."""
    totals = defaultdict(int)
    copies = defaultdict(int)
    jobs = [(o, None) for o in objects] + [(a, m) for a, m in archives.items()]
    for path, members in jobs:
        out = subprocess.run([objdump, "-h", "-w", path], capture_output=True, text=True).stdout
        current = None
        for line in out.splitlines():
            head = re.match(r"^(\S+):\s+file format", line)
            if head:
                current = head.group(1)
                continue
            if members is not None and current not in members:
                continue
            parts = line.split()
            if len(parts) >= 3 and parts[0].isdigit() and parts[1].startswith(".text$"):
                symbol = parts[1][len(".text$"):]
                if symbol.startswith(STD_PREFIXES):
                    totals[symbol] += int(parts[2], 16)
                    copies[symbol] += 1
    return totals, copies


# ---------------------------------------------------------------- x86 .eh_frame


def uleb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, at


def dead_eh_frame(pe):
    """x86: the frame entries (FDEs) whose function the linker dropped: their
    start address lies in no code of the program. Returns (bytes, count, all)."""
    for name, vsize, vaddr, raw_size, raw_ptr in pe.sections:
        if name.startswith(".eh_fram"):
            data = pe.data[raw_ptr:raw_ptr + vsize]
            base = vaddr
            break
    else:
        return 0, 0, 0
    text = [(v, v + max(s, r)) for n, s, v, r, _ in pe.sections if n == ".text"]
    encodings = {}  # CIE offset -> pointer encoding of its FDEs

    def cie_encoding(at):
        if at in encodings:
            return encodings[at]
        p = at + 8
        version = data[p]
        p += 1
        end = data.index(b"\0", p)
        augmentation = data[p:end].decode("latin-1")
        p = end + 1
        _, p = uleb(data, p)  # code alignment
        _, p = uleb(data, p)  # data alignment (the same form, sign aside)
        if version == 1:
            p += 1
        else:
            _, p = uleb(data, p)
        encoding = 0  # absolute
        if augmentation.startswith("z"):
            _, p = uleb(data, p)
            for c in augmentation[1:]:
                if c == "R":
                    encoding = data[p]
                    p += 1
                elif c == "L":
                    p += 1
                elif c == "P":
                    personality = data[p]
                    p += 1 + {0x00: 4, 0x03: 4, 0x0B: 4, 0x02: 2, 0x0A: 2, 0x04: 8, 0x0C: 8}.get(personality & 0x0F, 4)
        encodings[at] = encoding
        return encoding

    at = dead = dead_count = total_count = 0
    while at + 8 <= len(data):
        length = struct.unpack_from("<I", data, at)[0]
        if length == 0 or length == 0xFFFFFFFF:
            break
        cie_pointer = struct.unpack_from("<I", data, at + 4)[0]
        if cie_pointer:  # an FDE
            total_count += 1
            encoding = cie_encoding(at + 4 - cie_pointer)
            value = struct.unpack_from("<i" if encoding & 0x08 else "<I", data, at + 8)[0]
            if encoding & 0x70 == 0x10:  # relative to the field's own address
                rva = (base + at + 8 + value) & 0xFFFFFFFF
            else:
                rva = (value - pe.image_base) & 0xFFFFFFFF
            if not any(lo <= rva < hi for lo, hi in text):
                dead += length + 4
                dead_count += 1
        at += length + 4
    return dead, dead_count, total_count


# ---------------------------------------------------------------- texts and resources


def texts_in(pe, section=".rdata"):
    """The NUL-ended texts in a section: (ASCII bytes, count, UTF-16 bytes,
    count, bytes of repeated copies): runs of 4 or more printable characters,
    their terminator counted."""
    for name, vsize, vaddr, raw_size, raw_ptr in pe.sections:
        if name == section:
            data = pe.data[raw_ptr:raw_ptr + min(vsize, raw_size)]
            break
    else:
        return None
    seen = defaultdict(int)
    ascii_bytes = ascii_count = wide_bytes = wide_count = 0
    for m in re.finditer(rb"(?:[\x20-\x7e\t\r\n\x80-\xff]\x00){4,}\x00\x00", data):
        if m.start() % 2 == 0:
            wide_bytes += len(m.group(0))
            wide_count += 1
            seen[m.group(0)] += 1
    wide_free = re.sub(rb"(?:[\x20-\x7e\t\r\n\x80-\xff]\x00){4,}\x00\x00", b"", data)
    for m in re.finditer(rb"[\x20-\x7e\t\r\n]{4,}\x00", wide_free):
        ascii_bytes += len(m.group(0))
        ascii_count += 1
        seen[m.group(0)] += 1
    repeated = sum(len(t) * (n - 1) for t, n in seen.items() if n > 1)
    return ascii_bytes, ascii_count, wide_bytes, wide_count, repeated


RESOURCE_TYPES = {1: "cursor", 2: "bitmap", 3: "icon", 4: "menu", 5: "dialog", 6: "string table", 9: "accelerators",
                  10: "raw data", 12: "cursor group", 14: "icon group", 16: "version", 24: "manifest"}


def resources_in(pe):
    """The program's resources from its resource directory: (type, name, bytes)."""
    rva, size = pe.directory[2]
    if not size:
        return []
    for name, vsize, vaddr, raw_size, raw_ptr in pe.sections:
        if vaddr <= rva < vaddr + raw_size:
            base = raw_ptr + rva - vaddr
            break
    else:
        return []
    data = pe.data

    def label(entry_name):
        if entry_name & 0x80000000:
            at = base + (entry_name & 0x7FFFFFFF)
            length = struct.unpack_from("<H", data, at)[0]
            return data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return entry_name

    def entries(offset):
        at = base + offset
        named, numbered = struct.unpack_from("<HH", data, at + 12)
        for i in range(named + numbered):
            entry_name, target = struct.unpack_from("<II", data, at + 16 + 8 * i)
            yield label(entry_name), target

    out = []
    for kind, type_dir in entries(0):
        for name, name_dir in entries(type_dir & 0x7FFFFFFF):
            total = 0
            for _, leaf in entries(name_dir & 0x7FFFFFFF):
                total += struct.unpack_from("<I", data, base + (leaf & 0x7FFFFFFF) + 4)[0]
            out.append((RESOURCE_TYPES.get(kind, kind), name, total))
    return out


# ---------------------------------------------------------------- the report


def fmt(n):
    return f"{n:,}" if n else "-"


def table(rows, title, first="", columns=COLUMNS, total_label="sum"):
    widths = max([len(first)] + [len(r[0]) for r in rows] + [len(total_label)]) + 2
    print(title)
    head = f"  {first:<{widths}}" + "".join(f"{c:>9}" for c in columns) + f"{'total':>10}"
    print(head)
    sums = defaultdict(int)
    for label, values in rows:
        line = f"  {label:<{widths}}" + "".join(f"{fmt(values.get(c, 0)):>9}" for c in columns)
        line += f"{fmt(sum(values.get(c, 0) for c in columns)):>10}"
        print(line)
        for c in columns:
            sums[c] += values.get(c, 0)
    print(f"  {total_label:<{widths}}" + "".join(f"{fmt(sums[c]):>9}" for c in columns)
          + f"{fmt(sum(sums.values())):>10}")


def report(exe, objects_too, top):
    pe = PE(exe)
    map_file = os.path.splitext(exe)[0] + ".map"
    title = os.path.basename(exe) + (" (x64)" if pe.is64 else " (x86)")
    print("=" * 78)
    print(f"{title}: {pe.size:,} bytes")
    print("=" * 78)

    print("sections in the file          on disk  in memory")
    print(f"  {'headers':<26}{pe.headers:>9,}")
    on_disk = pe.headers
    for name, vsize, _, raw_size, _ in pe.sections:
        print(f"  {name:<26}{raw_size:>9,}{vsize:>11,}")
        on_disk += raw_size
    if pe.size > on_disk:
        print(f"  {'after the sections':<26}{pe.size - on_disk:>9,}")
    padding = pe.headers + sum(max(0, r - v) for _, v, _, r, _ in pe.sections)
    print(f"  (file alignment and headers: {padding:,} bytes of the file hold no section's content)")

    if not os.path.exists(map_file):
        print(f"no link map at {map_file}")
        return
    pieces, fill = read_map(map_file)
    build_dir = os.path.dirname(os.path.abspath(exe))

    groups = defaultdict(lambda: defaultdict(int))
    parts = defaultdict(lambda: defaultdict(lambda: defaultdict(int)))
    std_symbols = defaultdict(lambda: defaultdict(int))
    objects = defaultdict(lambda: defaultdict(int))
    rdata = defaultdict(int)
    project_objects = set()
    for out, section, size, path in pieces:
        column = kind_of(out)
        if column is None:
            continue
        group, part = contributor(path, section)
        if group == "std:: templates":
            std_symbols[part][column] += size
            part = "(by class below)"
        groups[group][column] += size
        parts[group][part][column] += size
        if group in ("project", "std:: templates"):
            folder, obj = project_folder(path)
            objects[folder + "/" + obj][column] += size
            if "(" not in path:
                project_objects.add(os.path.join(build_dir, path))
            else:
                project_objects.add((os.path.join(build_dir, path[:path.index("(")]), member(path)))
        if column == "rdata":
            rdata[rdata_kind(section, path)] += size
    for out, size in fill.items():
        column = kind_of(out)
        if column:
            groups["alignment fill"][column] += size

    order = ["whole program (LTO)", "project", "std:: templates", "libstdc++", "libgcc_eh (unwinder)", "libgcc", "C runtime",
             "LZMA decoder", "zlib", "resources", "imports", "alignment fill"]
    rows = [(g, groups[g]) for g in order if g in groups] + [(g, v) for g, v in groups.items() if g not in order]
    table(rows, "\nby contributor (bytes of input sections; unwind = .pdata+.xdata on x64, .eh_frame on x86)",
          "contributor")

    for group in ("project", "libstdc++", "libgcc_eh (unwinder)", "libgcc", "C runtime", "LZMA decoder", "zlib",
                  "resources", "imports"):
        if group not in parts or group == "std:: templates":
            continue
        sub = sorted(parts[group].items(), key=lambda kv: -sum(kv[1].values()))
        if group == "project":
            title_text = "\nthe project's own code by folder (std:: templates apart)"
        else:
            title_text = f"\n{group} by part"
        table(sub[:top] if len(sub) > top + 1 else sub, title_text, "part")

    # std:: templates by class template.
    names = sorted(std_symbols)
    readable = demangle(names)
    by_class = defaultdict(lambda: defaultdict(int))
    count = defaultdict(int)
    for symbol in names:
        cls = template_class(readable[symbol])
        for c, v in std_symbols[symbol].items():
            by_class[cls][c] += v
        count[cls] += 1
    rows = sorted(by_class.items(), key=lambda kv: -sum(kv[1].values()))
    rows = [(f"{cls} ({count[cls]})", v) for cls, v in rows]
    by_instance = defaultdict(lambda: defaultdict(int))
    for symbol in names:
        instance = template_class(readable[symbol], True)
        for c, v in std_symbols[symbol].items():
            by_instance[instance][c] += v
    instances = sorted(by_instance.items(), key=lambda kv: -sum(kv[1].values()))
    table(rows[:top] + ([("(the rest)", {c: sum(v.get(c, 0) for _, v in rows[top:]) for c in COLUMNS})]
                        if len(rows) > top else []),
          "\nstd:: templates instantiated in the project's objects, as linked (functions in brackets)",
          "class template", ("code", "rdata", "unwind"))
    table([(k[:60], v) for k, v in instances[:top]], "\nthe largest of them by template argument", "instance",
          ("code", "rdata", "unwind"), "sum of these")

    # As compiled: the copies before the linker merged them.
    objdump = objdump_for(pe)
    if shutil.which(objdump):
        files = sorted({p for p in project_objects if isinstance(p, str)})
        libs = defaultdict(set)
        for p in project_objects:
            if isinstance(p, tuple):
                libs[p[0]].add(p[1])
        compiled, copies = compiled_template_bytes(files, libs, objdump)
        linked = {s: v.get("code", 0) for s, v in std_symbols.items()}
        total_compiled = sum(compiled[s] for s in linked if s in compiled)
        print(f"\n  std:: template code as compiled in the linked objects and libraries: {total_compiled:,} bytes "
              f"in {sum(copies[s] for s in linked if s in copies):,} copies;"
              f" linked once: {sum(linked.values()):,} bytes in {len(linked):,} functions")

    print("\nread-only data (.rdata) by kind")
    for k, v in sorted(rdata.items(), key=lambda kv: -kv[1]):
        print(f"  {k:<44}{v:>9,}")
    texts = texts_in(pe)
    if texts:
        ascii_bytes, ascii_count, wide_bytes, wide_count, repeated = texts
        print(f"  texts among them: {ascii_bytes:,} bytes in {ascii_count:,} narrow texts, {wide_bytes:,} in"
              f" {wide_count:,} UTF-16 ones; {repeated:,} bytes are further copies of a text already there"
              f" (objects do not share their literals on PE)")

    resources = resources_in(pe)
    if resources:
        print("\nresources (data bytes; the directory and padding take the rest of .rsrc)")
        for kind, name, size in resources:
            print(f"  {str(kind):<14}{str(name):<30}{size:>8,}")

    # Unwind data that names no code of the program.
    print("\nunwind data of functions the linker dropped")
    if pe.is64:
        dead, total = pe.dead_pdata()
        kept_code = {s.split("$", 1)[1] for o, s, _, _ in pieces if o == ".text" and "$" in s}
        dead_xdata = sum(z for o, s, z, _ in pieces
                         if o == ".xdata" and "$" in s and s.split("$", 1)[1] not in kept_code)
        print(f"  .pdata entries before the exception directory: {dead // 12:,} of {total // 12:,}"
              f" ({dead:,} bytes); .xdata of functions not in the program: {dead_xdata:,} bytes")
    else:
        dead, dead_count, total_count = dead_eh_frame(pe)
        print(f"  .eh_frame entries for no code: {dead_count:,} of {total_count:,} ({dead:,} bytes)")

    relocs = pe.relocations_by_target()
    if relocs:
        print("\nbase relocations (.reloc) by the section they patch")
        for k, v in sorted(relocs.items(), key=lambda kv: -kv[1]):
            print(f"  {k:<12}{v:>7,} entries")

    if objects_too:
        rows = sorted(objects.items(), key=lambda kv: -sum(kv[1].values()))
        table(rows, "\nthe project's objects (std:: templates counted with the object the linker took them from)",
              "object")


def summary(exes):
    print(f"{'program':<28}{'file':>9}{'.text':>9}{'.rdata':>9}{'.data':>7}{'unwind':>9}{'.idata':>8}"
          f"{'.rsrc':>8}{'.reloc':>8}")
    for exe in exes:
        pe = PE(exe)
        raw = defaultdict(int)
        for name, _, _, raw_size, _ in pe.sections:
            key = {".pdata": "unwind", ".xdata": "unwind", ".eh_fram": "unwind"}.get(name, name)
            raw[key] += raw_size
        label = os.path.relpath(exe)
        if len(label) > 27:
            label = "…" + label[-26:]
        print(f"{label:<28}{pe.size:>9,}{raw['.text']:>9,}{raw['.rdata']:>9,}{raw['.data']:>7,}{raw['unwind']:>9,}"
              f"{raw['.idata']:>8,}{raw['.rsrc']:>8,}{raw['.reloc']:>8,}")


def main():
    args = sys.argv[1:]
    objects_too = "--objects" in args
    top = 14
    if "--top" in args:
        top = int(args[args.index("--top") + 1])
        del args[args.index("--top"):args.index("--top") + 2]
    exes = [a for a in args if not a.startswith("--")]
    if not exes:
        sys.exit(__doc__)
    if "--summary" in args:
        summary(exes)
        return
    for exe in exes:
        report(exe, objects_too, top)
        print()


if __name__ == "__main__":
    main()
