// CRC-32 (the polynomial of zlib, PNG and Ethernet), from a table of 256
// entries made when a TCrc32 is made: small enough for the setup program,
// fast enough to check a whole payload before anything is written. The
// table lives with its user (a static table would take file bytes in the
// setup program).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel::format {

class TCrc32 {
public:
    TCrc32();
    // The CRC of data continued from crc (0 to begin).
    uint32_t Update(uint32_t crc, const void* data, size_t count) const;

private:
    uint32_t FTable[256];
};

// The same, with a table of its own for the one call.
uint32_t Crc32(uint32_t crc, const void* data, size_t count);

}  // namespace ostrel::format
