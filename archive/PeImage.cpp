#include "archive/PeImage.h"

namespace ostrel::format {

namespace {

uint32_t Get16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

uint32_t Get32(const uint8_t* p) {
    return Get16(p) | Get16(p + 2) << 16;
}

// Reads count bytes at offset, all inside the file's size; false otherwise.
bool ReadAt(TStream& stream, int64_t size, int64_t offset, uint8_t* buffer, int32_t count) {
    if (offset < 0 || offset > size - count) return false;
    if (stream.Seek(offset, TSeekOrigin::soBeginning) != offset) return false;
    return stream.Read(buffer, count) == count;
}

}  // namespace

int64_t TrailerEnd(TStream& stream, int64_t size) {
    // The DOS header: "MZ" and, at 0x3C, the offset of the PE header.
    uint8_t dos[64];
    if (!ReadAt(stream, size, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return size;
    const int64_t pe = Get32(dos + 0x3C);
    // "PE\0\0", the file header (its optional header's size at 20), and
    // the optional header's magic: 0x10B for PE32, 0x20B for PE32+.
    uint8_t head[26];
    if (!ReadAt(stream, size, pe, head, sizeof head) || Get32(head) != 0x00004550) return size;
    const int64_t optional = pe + 24;
    const uint32_t optionalSize = Get16(head + 20);
    const uint32_t magic = Get16(head + 24);
    int64_t countAt;  // NumberOfRvaAndSizes; the data directories follow it
    if (magic == 0x10B)
        countAt = 92;
    else if (magic == 0x20B)
        countAt = 108;
    else
        return size;
    // Directory 4, the certificate table: its file offset and its size.
    const int64_t entryAt = countAt + 4 + 4 * 8;
    if (optionalSize < entryAt + 8) return size;
    uint8_t count[4];
    uint8_t entry[8];
    if (!ReadAt(stream, size, optional + countAt, count, 4) || Get32(count) <= 4) return size;
    if (!ReadAt(stream, size, optional + entryAt, entry, 8)) return size;
    const int64_t table = Get32(entry);
    const int64_t tableSize = Get32(entry + 4);
    // A table counts when it ends the file and lies past the headers.
    if (tableSize == 0 || table + tableSize != size || table < optional + entryAt + 8) return size;
    return table;
}

std::string ProgramMachine(TStream& stream) {
    const int64_t size = stream.Size();
    uint8_t dos[64];
    if (!ReadAt(stream, size, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::string();
    const int64_t pe = Get32(dos + 0x3C);
    uint8_t head[6];
    if (pe < 64 || pe > (1 << 20) || !ReadAt(stream, size, pe, head, sizeof head) || Get32(head) != 0x00004550)
        return std::string();
    const uint32_t machine = Get16(head + 4);
    if (machine == 0x014C) return "x86";
    if (machine == 0x8664) return "x64";
    return std::string();
}

}  // namespace ostrel::format
