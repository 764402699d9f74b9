// Packing of broken-down local times into the 32-bit MS-DOS date-time, shared
// by the two operating-system halves of SysUtils.
#pragma once

#include <cstdint>
#include <ctime>

namespace ostrel {

// Packs a local time; years outside 1980..2107 are clamped to the range's
// first or last second, and *clamped is set.
inline int32_t PackDosDateTime(const std::tm& t, bool* clamped) {
    int year = t.tm_year + 1900;
    if (year < 1980 || year > 2107) {
        if (clamped) *clamped = true;
        return year < 1980 ? static_cast<int32_t>((0u << 25) | (1u << 21) | (1u << 16))
                           : static_cast<int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                                  (59u << 5) | 29u);
    }
    if (clamped) *clamped = false;
    uint32_t v = (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(t.tm_mon + 1) << 21) |
                 (static_cast<uint32_t>(t.tm_mday) << 16) | (static_cast<uint32_t>(t.tm_hour) << 11) |
                 (static_cast<uint32_t>(t.tm_min) << 5) | (static_cast<uint32_t>(t.tm_sec / 2));
    return static_cast<int32_t>(v);
}

inline std::tm UnpackDosDateTime(int32_t dos) {
    uint32_t v = static_cast<uint32_t>(dos);
    std::tm t{};
    t.tm_year = static_cast<int>((v >> 25) & 0x7F) + 80;
    t.tm_mon = static_cast<int>((v >> 21) & 0x0F) - 1;
    t.tm_mday = static_cast<int>((v >> 16) & 0x1F);
    t.tm_hour = static_cast<int>((v >> 11) & 0x1F);
    t.tm_min = static_cast<int>((v >> 5) & 0x3F);
    t.tm_sec = static_cast<int>(v & 0x1F) * 2;
    t.tm_isdst = -1;
    return t;
}

}  // namespace ostrel
