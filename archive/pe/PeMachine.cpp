// ProgramMachine (PeImage.h), apart from TrailerEnd, which the setup program
// links: a linked object brings all of its functions along.
#include "archive/pe/PeHeader.h"
#include "archive/pe/PeImage.h"

namespace ostrel::format {

const char* ProgramMachine(TStream& stream) {
    TPeHeader h;
    if (ReadPeHeader(stream, stream.Size(), h) != phProgram) return "";
    return h.Machine == 0x014C ? "x86" : h.Machine == 0x8664 ? "x64" : "";
}

}  // namespace ostrel::format
