// LocateArchive and VolumeFile, for the packer and the uninstaller; the
// setup program's TrailerOffset is in Trailer.cpp, so that the stub links
// none of this: a linked object brings all of its functions along with
// their unwind data.
#include "archive/read/Locate.h"

#include <cstring>

#include "archive/format/Format.h"
#include "archive/pe/PeImage.h"
#include "archive/read/Errors.h"
#include "archive/read/Solid.h"

namespace ostrel::format {

std::string VolumeFile(const std::string& firstVolume, int volume) {
    return VolumeFileName(firstVolume, volume);
}

TLocation LocateArchive(TStream& file) {
    TLocation where;
    const int64_t size = file.Size();
    uint8_t head[4] = {0, 0, 0, 0};
    file.SetPosition(0);
    if (size >= 4)
        file.ReadBuffer(head, 4);
    else if (size >= 2)
        file.ReadBuffer(head, 2);
    if (head[0] == 'M' && head[1] == 'Z') {
        const int64_t end = TrailerEnd(file, size);
        if (end < 2 + kTrailerSize) throw EArchiveDamaged("not a setup file (no trailer)");
        file.SetPosition(end - kTrailerSize);
        uint8_t trailer[kTrailerSize];
        file.ReadBuffer(trailer, kTrailerSize);
        const int32_t offset = GetInt32(trailer);
        // Room for the smallest archive, sixteen bytes, before the trailer.
        if (offset < 2 || offset > end - kTrailerSize - 16)
            throw EArchiveDamaged("not a setup file (its trailer points outside it)");
        where.Kind = TArchiveFile::afSetupFile;
        where.Offset = offset;
        where.End = end - kTrailerSize;
    } else if (size >= 4 && std::memcmp(head, kMagic, 4) == 0) {
        where.Kind = TArchiveFile::afLaterVolume;
        where.End = size;
    } else {
        where.End = size;
    }
    return where;
}

TOpenedArchive OpenLocated(TStream& file, const TLocation& where, bool checkCrc) {
    return OpenArchiveAt(file, where.Offset, where.End, checkCrc);
}

}  // namespace ostrel::format
