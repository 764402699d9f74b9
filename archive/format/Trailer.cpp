// The one reader of a setup file's trailer (Trailer.h). An object of its
// own: the setup program links it without LocateArchive's checks.
#include "archive/format/Trailer.h"

#include "archive/format/ByteOrder.h"
#include "archive/pe/PeImage.h"

namespace ostrel::format {

int32_t TrailerOffset(TStream& file, int64_t* at) {
    const int64_t where = TrailerEnd(file, file.Size()) - kTrailerSize;
    if (at) *at = where;
    file.Seek(where, TSeekOrigin::soBeginning);
    uint8_t trailer[kTrailerSize];
    file.ReadBuffer(trailer, kTrailerSize);
    return GetInt32(trailer);
}

}  // namespace ostrel::format
