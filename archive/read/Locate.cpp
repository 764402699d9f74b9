// LocateArchive and VolumeFile, for the packer and the uninstaller: what a
// file is and where its archive begins, the trailer read by TrailerOffset
// (archive/format/Trailer.cpp, which the setup program links alone).
#include "archive/read/Locate.h"

#include <cstring>

#include "archive/format/Format.h"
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
        // Too short for "MZ" and a trailer.
        if (size < 2 + kTrailerSize) throw EArchiveDamaged("not a setup file (no trailer)");
        int64_t trailer = 0;
        const int32_t offset = TrailerOffset(file, &trailer);
        // Room for the smallest archive, sixteen bytes, before the trailer.
        if (offset < 2 || offset > trailer - 16)
            throw EArchiveDamaged("not a setup file (its trailer points outside it)");
        where.Kind = TArchiveFile::afSetupFile;
        where.Offset = offset;
        where.End = trailer;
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
