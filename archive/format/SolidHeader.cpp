// The solid container's header as the writer lays it out, and the smallest
// dictionary for a payload.
#include "archive/format/SolidHeader.h"

#include <cstring>

#include "archive/format/ByteOrder.h"
#include "archive/format/Crc32.h"

namespace ostrel::format {

// Walks up the properties until one is large enough: 5 MiB gives 21, whose 6 MiB is the first size
// after 4 MiB. It stops at 40, the largest.
uint8_t DictionaryProperty(uint32_t size) {
    uint8_t property = 0;
    while (property < 40 && DictionarySize(property) < size) ++property;
    return property;
}

std::string SolidHeaderBytes(const TSolidHeader& header) {
    // The zero fill also sets the reserved byte, which no line below writes.
    std::string bytes(kSolidHeaderSize, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    std::memcpy(p, kSolidMagic, sizeof kSolidMagic);
    p[kSolidVersionOffset] = header.Version;
    p[kSolidFlagsOffset] = header.Flags;
    p[kSolidDictionaryOffset] = header.DictionaryProperty;
    PutU32(p + kSolidMetadataSizeOffset, static_cast<uint32_t>(header.Metadata.size()));
    PutU64(p + kSolidSizeOffset, header.Size);
    PutU64(p + kSolidPackedSizeOffset, header.PackedSize);
    PutU32(p + kSolidPackedCrcOffset, header.PackedCrc);
    // Runs after the other fields are in place, because it covers their bytes. The second call
    // continues the first one's sum over the metadata.
    const uint32_t crc = Crc32(Crc32(0, p, kSolidHeaderCrcOffset), header.Metadata.data(), header.Metadata.size());
    PutU32(p + kSolidHeaderCrcOffset, crc);
    return bytes + header.Metadata;
}

}  // namespace ostrel::format
