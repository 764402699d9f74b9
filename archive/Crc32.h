// CRC-32 (the polynomial of zlib, PNG and Ethernet), from a table of 256
// entries made once: small enough for the setup program, fast enough to
// check a whole payload before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel::format {

// The CRC of data continued from crc (0 to begin).
uint32_t Crc32(uint32_t crc, const void* data, size_t count);

}  // namespace ostrel::format
