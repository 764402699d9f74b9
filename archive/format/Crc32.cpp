// CRC-32 (Crc32.h): the table made when a TCrc32 is made, and the update
// over a run of bytes.
#include "archive/format/Crc32.h"

namespace ostrel::format {

TCrc32::TCrc32() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        FTable[i] = c;
    }
}

uint32_t TCrc32::Update(uint32_t crc, const void* data, size_t count) const {
    const auto* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    while (count--) crc = FTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Crc32(uint32_t crc, const void* data, size_t count) {
    return TCrc32().Update(crc, data, count);
}

}  // namespace ostrel::format
