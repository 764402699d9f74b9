// Reading the archive's fields from a stream: 32-bit little-endian integers
// and length-prefixed texts. Shared by everything in archive/read/, so bytes
// that end too early and a damaged length are refused the same way
// everywhere (EArchiveDamaged). Private to archive/read/.
#pragma once

#include <cstdint>
#include <string>

#include "archive/format/Format.h"
#include "archive/read/Errors.h"
#include "platform/Classes.h"

namespace ostrel::format {

// The text of bytes that end before a field is whole.
inline const char* const kEndsTooEarly = "damaged archive: it ends too early";

inline void ReadExactly(TStream& s, void* buffer, int32_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const int32_t n = s.Read(p, count);
        if (n <= 0) RaiseDamaged(kEndsTooEarly);
        p += n;
        count -= n;
    }
}

inline int32_t ReadInt32(TStream& s) {
    uint8_t b[4];
    ReadExactly(s, b, 4);
    return GetInt32(b);
}

// A title or name: its length must fit in what the stream still holds, so a
// damaged length never becomes a huge allocation.
inline std::string ReadText(TStream& s, int32_t length) {
    if (length < 0 || length > s.Size() - s.Position()) RaiseDamaged("damaged archive: bad text length");
    std::string text(static_cast<size_t>(length), '\0');
    ReadExactly(s, text.data(), length);
    return text;
}

inline std::string ReadText(TStream& s) {
    return ReadText(s, ReadInt32(s));
}

}  // namespace ostrel::format
