// The setup program's part of Locate.h: the trailer, taken as it stands.
#include "archive/format/Format.h"
#include "archive/pe/PeImage.h"
#include "archive/read/Locate.h"

namespace ostrel::format {

int32_t TrailerOffset(TStream& file) {
    file.Seek(TrailerEnd(file, file.Size()) - kTrailerSize, TSeekOrigin::soBeginning);
    uint8_t trailer[kTrailerSize];
    file.ReadBuffer(trailer, kTrailerSize);
    return GetInt32(trailer);
}

}  // namespace ostrel::format
