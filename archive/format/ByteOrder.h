// Little-endian integers in bytes, the order of every field of the archive,
// the solid container, the setup options block, the trailer and a Windows
// program's headers: the one place that reads and writes them, for the
// reader, the writer and the PE code alike. Header-only, so that what uses
// it links nothing for it.
#pragma once

#include <cstdint>

namespace ostrel::format {

inline uint16_t GetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t GetU64(const uint8_t* p) {
    return GetU32(p) | uint64_t{GetU32(p + 4)} << 32;
}

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, static_cast<uint32_t>(v));
    PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The archive's integers are signed: lengths, sizes, totals, date-times.
inline int32_t GetInt32(const uint8_t* p) {
    return static_cast<int32_t>(GetU32(p));
}

inline void PutInt32(uint8_t* p, int32_t v) {
    PutU32(p, static_cast<uint32_t>(v));
}

}  // namespace ostrel::format
