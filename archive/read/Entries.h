// An archive's entries, read in order across its volumes: the header, then
// each entry's name and date-time, the caller reading or passing over the
// entry's block stream through Stream() before it asks for the next one.
// The engine's restore and the packer's list and test all walk an archive
// through it, so what lies between the block streams is read and checked
// in one place. Raises EArchiveDamaged for what cannot be an archive.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Classes.h"

namespace ostrel::format {

struct TArchiveHeader {
    std::string Title;
    int32_t TotalSize = 0;  // the uncompressed data of all entries, the file list's included
    int32_t FileCount = 0;  // the file entries
};

struct TEntry {
    enum TKind : uint8_t {
        ekContent,       // a file or the file list: its block stream follows
        ekVolumeSwitch,  // the rest is in a later volume, Volume
        ekEnd,           // the end marker
    };
    TKind Kind = ekEnd;
    std::string Name;      // a content entry's stored name
    int32_t DateTime = 0;  // its date-time
    int Volume = 0;        // the volume a switch names
};

class TEntryReader {
public:
    // Reads from stream, which stands at the archive's header.
    explicit TEntryReader(TStream& stream) : FStream(&stream) {}

    TArchiveHeader ReadHeader();
    // The next entry. A switch always names a later volume: volumes only go
    // forward, so a damaged switch can never bring a walk back where it was.
    // After a switch the caller either ends the walk or hands the named
    // volume to OpenVolume (the volumes stay the caller's), whose block
    // stream continues the entry before the switch.
    TEntry Next();
    void OpenVolume(TStream& volume);

    // Where the current entry's block stream is read.
    TStream& Stream() { return *FStream; }
    // The volume being read: 1 for the first.
    int Volume() const { return FVolume; }

private:
    TStream* FStream;
    int FVolume = 1;
    int FNamed = 1;  // the volume the last switch named
};

}  // namespace ostrel::format
