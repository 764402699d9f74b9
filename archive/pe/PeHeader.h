// The one reading of a Windows program's headers that archive/ does, shared
// by TrailerEnd and ProgramMachine (PeImage.h). Private to archive/.
#pragma once

#include <cstdint>

#include "platform/Classes.h"

namespace ostrel::format {

// What is read of the headers: the machine, and where the optional header
// and its count of data directories are (CountAt is 0 when the optional
// header is neither PE32 nor PE32+).
struct TPeHeader {
    uint32_t Machine = 0;
    int64_t Optional = 0;
    uint32_t OptionalSize = 0;
    int64_t CountAt = 0;
    uint32_t Sections = 0;  // the number of sections, whose table follows the optional header
};

// Reads the DOS and PE headers of the size bytes of stream; false when it
// holds no Windows program. Every field is checked against the size.
bool ReadPeHeader(TStream& stream, int64_t size, TPeHeader& h);

}  // namespace ostrel::format
