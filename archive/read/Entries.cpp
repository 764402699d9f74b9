// TEntryReader (Entries.h): an archive's header and entries read in order,
// volume switches checked to go forward only.
#include "archive/read/Entries.h"

#include "archive/read/Fields.h"

namespace ostrel::format {

TArchiveHeader TEntryReader::ReadHeader() {
    TArchiveHeader header;
    header.Title = ReadText(*FStream);
    header.TotalSize = ReadInt32(*FStream);
    header.FileCount = ReadInt32(*FStream);
    return header;
}

TEntry TEntryReader::Next() {
    TEntry entry;
    const int32_t length = ReadInt32(*FStream);
    if (length < 0) RaiseDamaged("damaged archive: bad name length");
    // Zero is the end marker: no name follows it, and the entry goes back with its default Kind,
    // ekEnd.
    if (length == 0) return entry;
    entry.Name = ReadText(*FStream, length);
    if (!IsNextDiskName(entry.Name)) {
        entry.Kind = TEntry::ekContent;
        // Only a content entry has a date-time after its name; a switch ends with its name.
        entry.DateTime = ReadInt32(*FStream);
        return entry;
    }
    entry.Kind = TEntry::ekVolumeSwitch;
    entry.Volume = VolumeNumber(entry.Name);
    if (entry.Volume < 0) throw EArchiveDamaged("damaged archive: bad volume switch " + entry.Name);
    // While volume 2 is read, a switch to 2 or 1 is refused and one to 4 passes.
    if (entry.Volume <= FVolume)
        throw EArchiveDamaged("damaged archive: volume switch " + entry.Name + " does not name a later volume");
    // FVolume stays as it is until OpenVolume, so Volume() still tells which volume is being read.
    FNamed = entry.Volume;
    return entry;
}

// Keeps only a pointer, so volume must outlive the reads that follow.
void TEntryReader::OpenVolume(TStream& volume) {
    FStream = &volume;
    FVolume = FNamed;
}

}  // namespace ostrel::format
