// The solid container's header, as the writer makes it and the reader takes
// it: a small container after the setup program's image in place of the
// archive, whose one LZMA2 stream holds an ordinary archive (in stored
// blocks). Its layout, little-endian, each field at its named offset below:
//   0  magic "\xC7OSLZ2\r\n" (8 bytes; never the start of an archive, whose
//      first field, the title's length, would be over five million)
//   8  version (1)
//   9  flags: bit 0 names in UTF-8 (the archive's title and stored names
//      are UTF-8 text, not the system's code page, and the programs that
//      read them handle all names as UTF-8; the packer sets it on every
//      container it writes, while containers without it, of its earlier
//      versions, hold names in Windows-1252 or the code page it was given),
//      bit 1 folders kept (the files go into their
//      stored folders below the install folder, not all into it), bit 2 the
//      x86 filter, bit 3 the setup's own entries (its actions, licence and
//      information texts) after the file list; a reader refuses a container
//      with a flag it does not know
//  10  the LZMA2 dictionary property (0 to 40)
//  11  reserved, 0
//  12  the metadata's size (u32)
//  16  the archive's size, decoded (u64)
//  24  the LZMA2 stream's size (u64)
//  32  CRC-32 of the LZMA2 stream
//  36  CRC-32 of the header's first 36 bytes and the metadata
//  40  the metadata, then the LZMA2 stream
// The reader (archive/read/Solid.h) checks a header and decodes the stream.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel::format {

constexpr uint8_t kSolidMagic[8] = {0xC7, 'O', 'S', 'L', 'Z', '2', '\r', '\n'};
constexpr uint8_t kSolidVersion = 1;
constexpr int32_t kSolidHeaderSize = 40;
// Where each field stands in the header. The setup program reads the flags
// before anything else.
constexpr int32_t kSolidVersionOffset = 8;
constexpr int32_t kSolidFlagsOffset = 9;
constexpr int32_t kSolidDictionaryOffset = 10;
constexpr int32_t kSolidReservedOffset = 11;
constexpr int32_t kSolidMetadataSizeOffset = 12;
constexpr int32_t kSolidSizeOffset = 16;
constexpr int32_t kSolidPackedSizeOffset = 24;
constexpr int32_t kSolidPackedCrcOffset = 32;
// The header's own CRC covers the bytes before it and the metadata.
constexpr int32_t kSolidHeaderCrcOffset = 36;
enum : uint8_t {
    kSolidUtf8Names = 0x01,
    kSolidKeptFolders = 0x02,
    kSolidX86Filter = 0x04,
    // The setup's own entries follow the file list (archive/format/Actions.h).
    kSolidSetupEntries = 0x08,
};
// The flags this reader knows; any other set refuses the container.
constexpr uint8_t kSolidKnownFlags = kSolidUtf8Names | kSolidKeptFolders | kSolidSetupEntries;
// The largest metadata section a reader takes.
constexpr uint32_t kMaxSolidMetadata = 1 << 20;
// The largest archive a container may hold: the archive's sizes are 32-bit,
// and its names and block lengths come on top of its files.
constexpr uint64_t kMaxSolidSize = uint64_t{1} << 32;

struct TSolidHeader {
    uint8_t Version = kSolidVersion;
    uint8_t Flags = 0;
    uint8_t DictionaryProperty = 0;
    uint64_t Size = 0;        // the archive, decoded
    uint64_t PackedSize = 0;  // the LZMA2 stream
    uint32_t PackedCrc = 0;
    std::string Metadata;
    int64_t StreamOffset = 0;  // where the LZMA2 stream begins in the file
};

// The dictionary size an LZMA2 property stands for; property 40 is 4 GiB - 1.
constexpr uint32_t DictionarySize(uint8_t property) {
    return property >= 40 ? 0xFFFFFFFFu : (2u | (property & 1u)) << (property / 2 + 11);
}
// The smallest property whose dictionary holds size bytes (at least 4 KiB).
uint8_t DictionaryProperty(uint32_t size);

// The header's 40 bytes and the metadata, with the header's CRC filled in.
std::string SolidHeaderBytes(const TSolidHeader& header);

}  // namespace ostrel::format
