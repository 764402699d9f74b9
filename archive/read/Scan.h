// A whole archive read for what it holds rather than restored: the header,
// the file list, and every file entry with its size and its packed size,
// over every volume. The packer's list, test and extract look at archives
// through it; every block is checked as the engine checks it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/read/Entries.h"
#include "archive/read/Locate.h"
#include "archive/read/Solid.h"

namespace ostrel::format {

struct TScannedEntry {
    std::string Name;      // the stored name
    int32_t DateTime = 0;  // the stored date-time
    int64_t Size = 0;      // its data's size, when the blocks were decoded
    int64_t Packed = 0;    // its blocks' payloads (the lengths before them not counted)
};

struct TArchiveScan {
    TArchiveHeader Header;
    // A solid payload: the container's header. Its entries' packed sizes
    // are those of the stored blocks inside the one stream.
    bool IsSolid = false;
    TSolidHeader Solid;
    bool HasList = false;                // the first entry is the file list
    std::vector<std::string> ListLines;  // then its lines
    std::vector<TScannedEntry> Entries;  // the file entries, in order
    int MissingVolume = 0;               // see TScanOptions::StopAtMissingVolume
};

struct TScanOptions {
    // Inflate every block (the sizes, and every block checked); else the
    // blocks are passed over and only the packed sizes are known. The file
    // list is decoded either way.
    bool Decode = true;
    // Read the file list only: stop at the first entry that is not it.
    bool ListOnly = false;
    // A later volume that is not there ends the scan once the file list is
    // whole (MissingVolume names it; the entries then fall short) instead of
    // raising "missing volume NNN".
    bool StopAtMissingVolume = false;
    // A solid payload's CRC-32 is checked before anything is decoded.
    bool CheckCrc = false;
    // Called as data is decoded: bytes so far, the header's total, and the
    // stored name of the entry in hand.
    std::function<void(int64_t done, int64_t total, const std::string& name)> OnProgress;
};

// Scans the archive of the file at path (as the engine names files) that
// LocateArchive found at where; later volumes are looked for beside it.
// Raises EArchiveDamaged for damage, and Exception for a missing volume.
TArchiveScan ScanArchive(const std::string& path, const TLocation& where, const TScanOptions& options);

}  // namespace ostrel::format
