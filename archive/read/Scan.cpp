// ScanArchive (Scan.h): every entry of every volume read for its sizes, its
// blocks inflated and checked when asked, the file list kept.
#include "archive/read/Scan.h"

#include <memory>

#include "archive/format/Format.h"
#include "archive/read/Blocks.h"
#include "archive/read/Errors.h"
#include "archive/read/Fields.h"

namespace ostrel::format {

namespace {

// Reads the block streams of one archive, keeping the counts.
class TScanner {
public:
    TScanner(TArchiveScan& scan, const TScanOptions& options) : FScan(scan), FOptions(options) {}

    // One block stream: its packed bytes go to entry (when it is a file),
    // its data to list (when it is the file list), and every block is
    // decoded when list or the options ask for it. A stream that continues
    // an entry in a later volume goes on counting its blocks.
    void Blocks(TStream& s, TScannedEntry* entry, TMemoryStream* list, const std::string& name, bool continues) {
        ReadBlockMark(s);
        if (!continues) FBlock = 0;
        const bool decode = list || FOptions.Decode;
        for (;;) {
            const int32_t length = ReadBlockLength(s);
            if (length == 0) return;
            ++FBlock;
            const int32_t n = PayloadSize(length);
            if (entry) entry->Packed += n;
            if (!decode) {
                if (n > s.Size() - s.Position()) throw EArchiveDamaged(kEndsTooEarly);
                s.Seek(n, TSeekOrigin::soCurrent);
                continue;
            }
            const uint8_t* data = ReadPayload(s, n, FIn);
            int32_t count = n;
            if (length > 0) {
                bool sound = false;
                count = InflateBlock(data, n, FOut, sound);
                // The data does not inflate as it was stored: damage in the
                // archive itself, since the disk gave back what it holds.
                if (!sound)
                    throw EArchiveDamaged((name.empty() ? std::string("the first volume") : name) +
                                          ": damaged data in block " + std::to_string(FBlock) +
                                          " (the archive is damaged; nothing is wrong with the disk)");
                data = FOut;
            }
            if (list) {
                list->WriteBuffer(data, count);
                continue;
            }
            if (!entry) continue;  // a file list that is not first: no file of the archive's
            entry->Size += count;
            FDone += count;
            if (FOptions.OnProgress) FOptions.OnProgress(FDone, FScan.Header.TotalSize, name);
        }
    }

private:
    TArchiveScan& FScan;
    const TScanOptions& FOptions;
    int64_t FDone = 0;
    int64_t FBlock = 0;  // the block in hand, counted from 1 in its entry
    uint8_t FIn[kBlockSize];
    uint8_t FOut[kBlockSize];
};

std::string Digits3(int volume) {
    return NextDiskName(volume).substr(kNextDiskPrefixLength);
}

}  // namespace

TArchiveScan ScanArchive(const std::string& path, const TLocation& where, const TScanOptions& options) {
    TArchiveScan scan;
    TFileStream firstVolume(path, fmOpenRead | fmShareDenyNone);
    TOpenedArchive opened = OpenLocated(firstVolume, where, options.CheckCrc);
    scan.IsSolid = opened.IsSolid;
    scan.Solid = opened.Header;
    opened.Stream->SetPosition(opened.Offset);
    TEntryReader reader(*opened.Stream);
    std::unique_ptr<TFileStream> later;  // the volume being read after the first
    scan.Header = reader.ReadHeader();
    auto scanner = std::make_unique<TScanner>(scan, options);

    TMemoryStream list;
    // What a volume's first block stream continues: a file, the file list,
    // or nothing a scan keeps (a file list that is not first, or nothing yet).
    enum { kNothing, kFile, kList } last = kNothing;
    bool first = true;
    for (;;) {
        const TEntry entry = reader.Next();
        if (entry.Kind == TEntry::ekEnd) break;
        if (entry.Kind == TEntry::ekVolumeSwitch) {
            const std::string digits = Digits3(entry.Volume);
            if (opened.IsSolid) RaiseDamaged("damaged archive: a solid payload names a later volume");
            if (where.Kind == TArchiveFile::afSetupFile)
                throw Exception("missing volume " + digits + " (a setup file holds one volume)");
            const std::string next = VolumeFileName(path, entry.Volume);
            if (!FileExists(next)) {
                if (!options.StopAtMissingVolume || last == kList) throw Exception("missing volume " + digits);
                scan.MissingVolume = entry.Volume;
                break;
            }
            later = std::make_unique<TFileStream>(next, fmOpenRead | fmShareDenyNone);
            reader.OpenVolume(*later);
            TScannedEntry* file = last == kFile ? &scan.Entries.back() : nullptr;
            scanner->Blocks(reader.Stream(), file, last == kList ? &list : nullptr,
                            file            ? file->Name
                            : last == kList ? kFileListName
                                            : "",
                            true);
            continue;
        }
        const bool isList = entry.Name == kFileListName;
        if (options.ListOnly && !(first && isList)) break;
        if (isList && first) {
            scan.HasList = true;
            last = kList;
            scanner->Blocks(reader.Stream(), nullptr, &list, entry.Name, false);
        } else if (isList) {
            // Never a file: readers pass over a file list that is not first.
            last = kNothing;
            scanner->Blocks(reader.Stream(), nullptr, nullptr, entry.Name, false);
        } else {
            scan.Entries.push_back({entry.Name, entry.DateTime, 0, 0});
            last = kFile;
            scanner->Blocks(reader.Stream(), &scan.Entries.back(), nullptr, entry.Name, false);
        }
        first = false;
    }
    // The whole stream is read: its end mark and sizes are checked.
    if (opened.Solid && !options.ListOnly) opened.Solid->CheckToEnd();
    if (scan.HasList) {
        TStringList lines;
        list.SetPosition(0);
        lines.LoadFromStream(list);
        scan.ListLines = lines.Items();
    }
    return scan;
}

}  // namespace ostrel::format
