// The pieces of a block stream (Blocks.h): its mark, each block's length,
// a payload read in place, and one compressed block inflated.
#include "archive/read/Blocks.h"

#include <zlib.h>

#include <cstring>

#include "archive/read/Fields.h"

namespace ostrel::format {

void ReadBlockMark(TStream& s) {
    uint8_t mark[kMagicSize];
    ReadExactly(s, mark, kMagicSize);
    if (std::memcmp(mark, kMagic, kMagicSize) != 0) RaiseDamaged("Invalid archive type");
}

int32_t ReadBlockLength(TStream& s) {
    const int32_t length = ReadInt32(s);
    if (length < -kBlockSize || length > kBlockSize) RaiseDamaged("damaged archive: block too long");
    return length;
}

const uint8_t* ReadPayload(TStream& s, int32_t count, uint8_t* scratch) {
    try {
        return s.ReadInPlace(count, scratch);
    } catch (const EReadError&) {
        RaiseDamaged(kEndsTooEarly);
    }
}

int32_t InflateBlock(const uint8_t* payload, int32_t size, uint8_t* out, bool& sound) {
    sound = false;
    z_stream z{};
    if (inflateInit(&z) < 0) return 0;
    z.next_in = const_cast<uint8_t*>(payload);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out;
    z.avail_out = kBlockSize;
    // A stream cut short, one that would inflate past a block and trailing
    // bytes are refused as inflate's own errors are.
    sound = inflate(&z, Z_NO_FLUSH) == Z_STREAM_END && z.avail_in == 0;
    const int32_t count = static_cast<int32_t>(z.total_out);
    inflateEnd(&z);
    return count;
}

}  // namespace ostrel::format
