// The reading of a Windows program's headers (PeHeader.h) and what the
// setup program and the packer's reader take from them: where a signed
// setup file's trailer ends, where the program's image ends.
#include "archive/pe/PeImage.h"

#include "archive/format/ByteOrder.h"
#include "archive/pe/PeHeader.h"

namespace ostrel::format {

namespace {

// Reads count bytes at offset, all inside the file's size; false otherwise.
bool ReadAt(TStream& stream, int64_t size, int64_t offset, uint8_t* buffer, int32_t count) {
    if (offset < 0 || offset > size - count) return false;
    if (stream.Seek(offset, TSeekOrigin::soBeginning) != offset) return false;
    return stream.Read(buffer, count) == count;
}

}  // namespace

TPeHeaders ReadPeHeader(TStream& stream, int64_t size, TPeHeader& h) {
    // The DOS header: "MZ" and, at 0x3C, the offset of the PE header.
    uint8_t dos[64];
    if (!ReadAt(stream, size, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return phNoDosHeader;
    const int64_t pe = GetU32(dos + 0x3C);
    // "PE\0\0", the file header (the machine at 4, its optional header's
    // size at 20), and the optional header's magic: 0x10B for PE32, 0x20B
    // for PE32+.
    uint8_t head[26];
    if (!ReadAt(stream, size, pe, head, sizeof head) || GetU32(head) != 0x00004550) return phNoPeHeader;
    h.Machine = GetU16(head + 4);
    h.Sections = GetU16(head + 6);
    h.Optional = pe + 24;
    h.OptionalSize = GetU16(head + 20);
    const uint32_t magic = GetU16(head + 24);
    h.CountAt = magic == 0x10B ? 92 : magic == 0x20B ? 108 : 0;  // NumberOfRvaAndSizes
    return phProgram;
}

int64_t TrailerEnd(TStream& stream, int64_t size) {
    TPeHeader h;
    if (ReadPeHeader(stream, size, h) != phProgram || h.CountAt == 0) return size;
    // Directory 4, the certificate table: its file offset and its size.
    const int64_t entryAt = h.CountAt + 4 + 4 * 8;
    if (h.OptionalSize < entryAt + 8) return size;
    uint8_t count[4];
    uint8_t entry[8];
    if (!ReadAt(stream, size, h.Optional + h.CountAt, count, 4) || GetU32(count) <= 4) return size;
    if (!ReadAt(stream, size, h.Optional + entryAt, entry, 8)) return size;
    const int64_t table = GetU32(entry);
    const int64_t tableSize = GetU32(entry + 4);
    // A table counts when it ends the file and lies past the headers.
    if (tableSize == 0 || table + tableSize != size || table < h.Optional + entryAt + 8) return size;
    return table;
}

int64_t ImageEnd(TStream& stream, int64_t size) {
    TPeHeader h;
    if (ReadPeHeader(stream, size, h) != phProgram) return 0;
    int64_t end = 0;
    for (uint32_t i = 0; i < h.Sections; ++i) {
        // A section's header: its raw size at 16, its file offset at 20.
        uint8_t section[24];
        if (!ReadAt(stream, size, h.Optional + h.OptionalSize + 40 * int64_t{i}, section, sizeof section)) return 0;
        const int64_t raw = GetU32(section + 16), at = GetU32(section + 20);
        if (raw && at + raw > end) end = at + raw;
    }
    return end;
}

}  // namespace ostrel::format
