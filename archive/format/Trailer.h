// A setup file's trailer: four bytes, a signed 32-bit little-endian
// integer, that say where the file's archive (or its solid payload) begins.
// They stand at the file's end; when the file is signed, right before the
// signature's certificate table, which the program's own PE header names
// (archive/pe/PeImage.h). TrailerOffset is the one reader of the trailer:
// the setup program takes the offset as it stands, LocateArchive
// (archive/read/Locate.h) checks it against the file.
#pragma once

#include <cstdint>

#include "platform/Classes.h"

namespace ostrel::format {

constexpr int32_t kTrailerSize = 4;

// The offset the trailer of the setup file read through file holds, taken
// as it stands; where the trailer stands goes to *at when at is given. The
// setup program seeks there and lets the archive's own reading say what is
// wrong. Raises EReadError when the file is shorter than a trailer.
int32_t TrailerOffset(TStream& file, int64_t* at = nullptr);

}  // namespace ostrel::format
