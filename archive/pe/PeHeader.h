// The one reading of a Windows program's headers: shared by TrailerEnd,
// ImageEnd and ProgramMachine (PeImage.h) and by the resource editor
// (PeResources.cpp), which checks the rest of what it rewrites itself.
// Private to archive/pe/.
#pragma once

#include <cstdint>

#include "platform/Classes.h"

namespace ostrel::format {

// What is read of the headers: the machine, where the optional header and
// its count of data directories are (CountAt is 0 when the optional header
// is neither PE32 nor PE32+), and the number of sections.
struct TPeHeader {
    uint32_t Machine = 0;
    int64_t Optional = 0;
    uint32_t OptionalSize = 0;
    int64_t CountAt = 0;    // NumberOfRvaAndSizes, from the optional header's start
    uint32_t Sections = 0;  // the number of sections, whose table follows the optional header
};

// What the first bytes of a file hold.
enum TPeHeaders : uint8_t {
    phProgram,      // a Windows program's headers, read
    phNoDosHeader,  // no "MZ" header of 64 bytes
    phNoPeHeader,   // an "MZ" header whose PE header is missing or cut short
};

// Reads the DOS and PE headers of the size bytes of stream. Every field is
// checked against the size; the stream's position is left anywhere.
TPeHeaders ReadPeHeader(TStream& stream, int64_t size, TPeHeader& h);

}  // namespace ostrel::format
