// The pieces of a block stream, shared by the engine's decoder, the
// packer's scan and the benchmarks: the stream's mark, each block's length,
// and one compressed block's data. A block holds at most kBlockSize bytes.
#pragma once

#include <cstdint>

#include "archive/format/Format.h"
#include "platform/Classes.h"

namespace ostrel::format {

// Reads a block stream's mark, "EC2" and a zero byte; raises EArchiveDamaged
// ("Invalid archive type") for any other four bytes.
void ReadBlockMark(TStream& s);
// Reads the next block's length L: 0 ends the block stream, L > 0 is a
// compressed payload of L bytes, L < 0 a stored one of -L bytes. Raises
// EArchiveDamaged when the payload would be longer than a block.
int32_t ReadBlockLength(TStream& s);
// The next count bytes of a block's payload (see TStream::ReadInPlace);
// raises EArchiveDamaged when the stream ends before them.
const uint8_t* ReadPayload(TStream& s, int32_t count, uint8_t* scratch);
// The payload's size of a block length.
inline int32_t PayloadSize(int32_t length) {
    return length < 0 ? -length : length;
}
// Inflates one compressed payload into out (room for kBlockSize bytes) and
// returns how many bytes it gave. sound tells whether the payload is one
// whole zlib stream, its checksum right, that ends within those bytes and
// leaves no byte over; when it is not, what it gave before the fault is
// still in out.
int32_t InflateBlock(const uint8_t* payload, int32_t size, uint8_t* out, bool& sound);

}  // namespace ostrel::format
