#include "archive/Crc32.h"

namespace ostrel::format {

namespace {

struct TCrcTable {
    uint32_t Entry[256];
    TCrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
            Entry[i] = c;
        }
    }
};

}  // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t count) {
    static const TCrcTable table;
    const auto* p = static_cast<const uint8_t*>(data);
    crc = ~crc;
    while (count--) crc = table.Entry[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace ostrel::format
