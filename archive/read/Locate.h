// Where a file's archive begins, checked. A setup file is a Windows program ("MZ") whose image is followed
// by its archive and a four-byte trailer holding the archive's offset
// (read by archive/format/Trailer.h's TrailerOffset, which this header
// brings along for the setup program). An archive file holds its archive from the first byte;
// its later volumes begin inside a file's data, with a block stream.
#pragma once

#include <cstdint>
#include <string>

#include "archive/format/Trailer.h"
#include "platform/Classes.h"

namespace ostrel::format {

enum class TArchiveFile : uint8_t {
    afArchive,      // an archive, or its first volume
    afSetupFile,    // a setup file
    afLaterVolume,  // a later volume of a split archive
};

struct TLocation {
    TArchiveFile Kind = TArchiveFile::afArchive;
    int64_t Offset = 0;  // where the archive's header, or its solid payload, begins
    int64_t End = 0;     // where what it may take ends: the trailer, or the file's end
};

// The file of volume `volume` (2 and up) of the archive whose first volume
// is firstVolume: its extension replaced by "." and the volume's number in
// three digits (backup.arc, backup.002, backup.003 ...).
std::string VolumeFile(const std::string& firstVolume, int volume);

// What the file is and where its archive begins, checked: a setup file
// whose trailer points outside it raises EArchiveDamaged ("not a setup file
// (its trailer points outside it)"), as does one too short for a trailer.
TLocation LocateArchive(TStream& file);

// The archive LocateArchive found, opened for reading (archive/read/Solid.h): the
// file itself at where.Offset, or the decoder of the solid payload there,
// with its CRC-32 checked first when checkCrc is set.
struct TOpenedArchive;
TOpenedArchive OpenLocated(TStream& file, const TLocation& where, bool checkCrc);

}  // namespace ostrel::format
