// Reading the archive's fields from a stream: 32-bit little-endian integers
// and length-prefixed texts. Shared by the engine and the packer's walkers,
// so a damaged length is refused the same way everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "archive/Format.h"
#include "platform/Classes.h"

namespace ostrel::format {

inline int32_t ReadInt32(TStream& s) {
    uint8_t b[4];
    s.ReadBuffer(b, 4);
    return GetInt32(b);
}

// A title or name: its length must fit in what the stream still holds, so a
// damaged length never becomes a huge allocation.
inline std::string ReadText(TStream& s, int32_t length) {
    if (length < 0 || length > s.Size() - s.Position()) throw EReadError("Malformed archive: bad text length");
    std::string text(static_cast<size_t>(length), '\0');
    if (length > 0) s.ReadBuffer(text.data(), length);
    return text;
}

inline std::string ReadText(TStream& s) { return ReadText(s, ReadInt32(s)); }

}  // namespace ostrel::format
