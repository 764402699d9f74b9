// Windows program headers for the tests, byte by byte: the DOS header with
// "MZ" and the PE header's offset, "PE\0\0", a file header and an optional
// header (PE32 or PE32+) with its data directories. Enough for a reader of
// the certificate table, which a signing tool appends to the file and names
// in data directory 4.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ostrel::test {

struct TPeImage {
    static constexpr uint16_t kPe32 = 0x10B;
    static constexpr uint16_t kPe32Plus = 0x20B;

    uint16_t Magic = kPe32Plus;
    uint32_t PeOffset = 0x80;      // e_lfanew
    uint32_t DirectoryCount = 16;  // NumberOfRvaAndSizes
    int OptionalSize = -1;         // SizeOfOptionalHeader; -1: all 16 directories
    uint32_t TableOffset = 0, TableSize = 0;
    size_t Size = 0x200;  // the header is cut short when Size is below its end

    // Where NumberOfRvaAndSizes lies in the optional header.
    static uint32_t CountAt(uint16_t magic) { return magic == kPe32 ? 92 : 108; }
    // Where the certificate table's entry lies in the file.
    static uint32_t EntryAt(uint32_t peOffset, uint16_t magic) { return peOffset + 24 + CountAt(magic) + 4 + 4 * 8; }

    std::vector<uint8_t> Build() const {
        const uint32_t optional = CountAt(Magic) + 4 + 16 * 8;
        // Laid out whole, then cut to Size.
        std::vector<uint8_t> b(std::max<size_t>(Size, PeOffset < 0x10000 ? PeOffset + 24 + optional : 64));
        b[0] = 'M';
        b[1] = 'Z';
        Put32(b, 0x3C, PeOffset);
        Put32(b, PeOffset, 0x00004550);                           // "PE\0\0"
        Put16(b, PeOffset + 4, Magic == kPe32 ? 0x14C : 0x8664);  // machine
        Put16(b, PeOffset + 20, static_cast<uint16_t>(OptionalSize < 0 ? optional : OptionalSize));
        Put16(b, PeOffset + 24, Magic);
        Put32(b, PeOffset + 24 + CountAt(Magic), DirectoryCount);
        Put32(b, EntryAt(PeOffset, Magic), TableOffset);
        Put32(b, EntryAt(PeOffset, Magic) + 4, TableSize);
        b.resize(Size);
        return b;
    }

    static void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
        for (size_t i = 0; i < 2 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (size_t i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// Signs a file as a signing tool lays it out: a certificate table of
// tableSize bytes appended, and named in the file's own PE header.
inline void AppendCertificateTable(std::vector<uint8_t>& file, uint32_t tableSize, uint8_t fill = 0x30) {
    const uint32_t pe = file[0x3C] | file[0x3D] << 8 | file[0x3E] << 16 | static_cast<uint32_t>(file[0x3F]) << 24;
    const uint16_t magic = static_cast<uint16_t>(file[pe + 24] | file[pe + 25] << 8);
    const uint32_t offset = static_cast<uint32_t>(file.size());
    file.resize(file.size() + tableSize, fill);
    TPeImage::Put32(file, TPeImage::EntryAt(pe, magic), offset);
    TPeImage::Put32(file, TPeImage::EntryAt(pe, magic) + 4, tableSize);
}

}  // namespace ostrel::test
