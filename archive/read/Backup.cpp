// TBackupFile (Backup.h): an archive's contents read, its files restored
// into a folder under an overwrite rule through a temporary file each, its
// volumes followed, its failures kept and reported; and the checks of a
// stored name against the target folder.
#include "archive/read/Backup.h"

#include <algorithm>
#include <memory>

#include "archive/format/Actions.h"
#include "archive/format/Format.h"
#include "archive/format/StoredName.h"
#include "archive/read/Blocks.h"
#include "archive/read/Entries.h"
#include "archive/read/Errors.h"
#include "archive/read/Fields.h"

namespace ostrel {

namespace {

using format::ReadInt32;
using format::ReadText;

// Every "\"- or "/"-separated component of a path.
template <typename F>
void ForEachComponent(const std::string& path, F f) {
    size_t start = 0;
    for (;;) {
        size_t end = path.find_first_of("\\/", start);
        f(path.substr(start, end == std::string::npos ? std::string::npos : end - start), end == std::string::npos);
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

// Windows drops trailing dots and blanks from a component, so "..." and
// ".. " name the parent just as ".." does.
bool IsParentComponent(const std::string& c) {
    if (c.find("..") == std::string::npos) return false;
    return c.find_first_not_of(". ") == std::string::npos;
}

// The system's reason for a failed write to a file.
std::string WriteFailure(const TFileStream& file) {
    return file.WriteErrorText().empty() ? "write error" : file.WriteErrorText();
}

// A new, empty file beside `target`, under a short name of its own (a long
// target name plus a suffix might not fit), never one that is there already.
std::unique_ptr<TFileStream> CreateTempBeside(const std::string& target) {
    static uint32_t counter = 0;
    const std::string folder = ExtractFilePath(target);
    constexpr int kTries = 4096;
    for (int attempt = 1;; ++attempt) {
        std::string name = "~ostrel000000.tmp";
        uint32_t n = counter++;
        for (size_t i = 12; i >= 7; --i, n >>= 4) name[i] = "0123456789abcdef"[n & 15];
        const std::string path = folder + name;
        try {
            return std::make_unique<TFileStream>(path, fmCreateNew);
        } catch (const EFOpenError&) {
            if (attempt < kTries && FileKindOf(path) != TFileKind::fkNone) continue;
            throw;
        }
    }
}

}  // namespace

bool LeavesTargetDir(const std::string& rel) {
    if (rel.empty() || rel[0] == '\\' || rel[0] == '/') return true;
    if (rel.size() >= 2 && rel[1] == ':') return true;
    bool leaves = false;
    ForEachComponent(rel, [&](const std::string& c, bool last) {
        if (IsParentComponent(c)) leaves = true;
        if (last && (c.empty() || c == "." || c.find_first_not_of(". ") == std::string::npos)) leaves = true;
    });
    return leaves;
}

bool RestoreModeAllows(TRestoreMode mode, bool exists, int32_t age, int32_t stored) {
    switch (mode) {
        case rmNoOverwrite:
            return !exists;
        case rmNewer:
            return !exists || age < stored;
        case rmExisting:
            return exists;
        case rmExistingNewer:
            return exists && age < stored;
        default:
            return true;
    }
}

// The question for a disk: the text with "%1" standing for its number.
static std::string InsertDiskPrompt(const char* text, const std::string& disk) {
    std::string prompt = text;
    const size_t at = prompt.find("%1");
    return at == std::string::npos ? prompt : prompt.replace(at, 2, disk);
}

std::string BackupErrorMessage(int32_t code) {
    static const char* const kMessages[] = {
        "",
        "Cannot read file",
        "Overwriting file failed",
        "Cannot read archive",
        "Cannot write to archive",
        "Invalid archive type",
        "Compression error",
        "Cannot create temporary file to save the file IDs",
    };
    return code >= 1 && code <= 7 ? kMessages[code] : "";
}

void TBackupFile::SetBackupMode(TBackupMode value) {
    if (value == FBackupMode) return;
    if (value == bmIncremental) SetArchiveFlag = true;
    FBackupMode = value;
}

void TBackupFile::ShowError(int32_t Code) {
    std::string message = BackupErrorMessage(Code);
    if (OnError) {
        OnError(this, Code, message);
        return;
    }
    CurrentHost().ShowErrorDialog(message);
}

// --- contents --------------------------------------------------------------

void TBackupFile::ReadContentsFromStream(TStream* Stream, TStringList* Files, std::string& Title) {
    if (!Stream) return;
    FSourceStream = Stream;
    try {
        ReadContents(format::kStreamName, Files, Title);
    } catch (...) {
        Title.clear();
    }
}

void TBackupFile::ReadContents(const std::string& ArchiveName, TStringList* Files, std::string& Title) {
    const bool streamMode = ArchiveName == format::kStreamName;
    Title.clear();
    FTotalSize = 0;
    FFileCount = 0;
    FRestoredCount = 0;

    std::unique_ptr<TFileStream> own;
    TStream* source = nullptr;
    if (streamMode) {
        source = FSourceStream;
    } else {
        if (!FileExists(ArchiveName)) return;
        try {
            own = std::make_unique<TFileStream>(ArchiveName, fmOpenRead | fmShareDenyNone);
        } catch (...) {
            FErrorCode = beCannotReadArchive;
            ShowError(beCannotReadArchive);
            return;
        }
        source = own.get();
    }

    try {
        if (!source) throw EReadError();
        Title = ReadText(*source);
        FTotalSize = ReadInt32(*source);
        FFileCount = ReadInt32(*source);
        int32_t nameLength = ReadInt32(*source);
        if (nameLength < 0) RaiseDamaged("damaged archive: bad name length");
        if (nameLength > 0 && Files) {
            if (ReadText(*source, nameLength) == format::kFileListName) {
                TMemoryStream list;
                ReadInt32(*source);  // the list's date-time is not used
                FContinue = true;
                DecompressBlocks(*source, &list, true);
                list.SetPosition(0);
                Files->LoadFromStream(list);
            }
        }
    } catch (...) {
        FErrorCode = beInvalidArchive;
        ShowError(beInvalidArchive);
    }
}

namespace {

// Data gathered in memory, up to a bound: a crafted entry cannot make the
// reader take all the memory there is.
class TBoundedText : public TStream {
public:
    explicit TBoundedText(int64_t bound) : FBound(bound) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        if (count < 0 || static_cast<int64_t>(Text.size()) + count > FBound) throw EWriteError();
        Text.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(Text.size()); }
    std::string Text;

private:
    int64_t FBound;
};

}  // namespace

bool TBackupFile::ReadSetupEntries(TStream& Source, std::vector<std::pair<std::string, std::string>>& Entries) {
    FErrorCode = 0;
    FFailure = TRestoreFailure();
    try {
        for (;;) {
            const int64_t at = Source.Position();
            const int32_t length = ReadInt32(Source);
            if (length < 0) RaiseDamaged("damaged archive: bad name length");
            const std::string name = length > 0 ? ReadText(Source, length) : std::string();
            if (!format::IsSetupEntry(name)) {
                Source.SetPosition(at);
                return true;
            }
            ReadInt32(Source);  // its date-time is not used
            TBoundedText data(kMaxSetupEntry);
            FContinue = true;
            DecompressBlocks(Source, &data, true);
            if (FErrorCode != 0) RaiseDamaged("damaged archive: the data of a setup entry does not decode");
            Entries.emplace_back(name, std::move(data.Text));
        }
    } catch (const EWriteError&) {
        NoteFailure(TRestoreFailure::rfDamaged, std::string(), "damaged archive: a setup entry is too large");
    } catch (const std::exception& e) {
        NoteFailure(TRestoreFailure::rfDamaged, std::string(), e.what());
    }
    if (FErrorCode == 0) FErrorCode = beInvalidArchive;
    return false;
}

// --- restore -----------------------------------------------------------------

bool TBackupFile::RestoreFromStream(TStream* Stream, const std::string& TargetDir) {
    if (!Stream) return false;
    FSourceStream = Stream;
    try {
        return Restore(format::kStreamName, TargetDir);
    } catch (...) {
        return false;
    }
}

void TBackupFile::BeginRun() {
    FErrorCode = 0;
    FRestoredCount = 0;
    FAtRestart = 0;
    FContinue = true;
    FFailure = TRestoreFailure();
    FCheckedFolder.clear();
    DiscardPending();
}

bool TBackupFile::Restore(std::string ArchiveName, std::string TargetDir) {
    BeginRun();
    const bool streamMode = ArchiveName == format::kStreamName;
    TStream* source = nullptr;
    try {
        if (streamMode) {
            source = FSourceStream;
            if (!source) throw EReadError();
        } else {
            if (!FileExists(ArchiveName)) return false;
            FOwnVolume = std::make_unique<TFileStream>(ArchiveName, fmOpenRead | fmShareDenyNone);
            source = FOwnVolume.get();
        }
    } catch (...) {
        NoteFailure(TRestoreFailure::rfDamaged, std::string(), BackupErrorMessage(beCannotReadArchive));
        throw Exception(BackupErrorMessage(beCannotReadArchive));
    }
    return RestoreArchive(*source, streamMode ? std::string() : ArchiveName, TargetDir);
}

bool TBackupFile::RestoreArchive(TStream& Source, const std::string& FirstVolume, std::string TargetDir) {
    if (!TargetDir.empty() && TargetDir.back() != '\\') TargetDir += '\\';
    BeginRun();
    format::TEntryReader reader(Source);
    try {
        const format::TArchiveHeader header = reader.ReadHeader();  // the title is passed over
        FTotalSize = header.TotalSize;
        FFileCount = header.FileCount;
        FProcessed = 0;
    } catch (...) {
        FOwnVolume.reset();
        NoteFailure(TRestoreFailure::rfDamaged, std::string(), BackupErrorMessage(beCannotReadArchive));
        throw Exception(BackupErrorMessage(beCannotReadArchive));
    }

    std::unique_ptr<TFileStream> later;  // the volume being read after the first
    bool atEnd = false;
    try {
        do {
            const format::TEntry entry = reader.Next();
            if (entry.Kind == format::TEntry::ekEnd) {
                atEnd = true;
                break;
            }
            if (entry.Kind == format::TEntry::ekContent) {
                // Another entry: the file before it is whole and takes its name.
                if (!CommitPending()) break;
                RestoreContentEntry(reader.Stream(), entry.Name, entry.DateTime, TargetDir);
                continue;
            }

            // Volume switch: the continuation of the last content entry
            // follows at the start of the next volume.
            // The volume in hand is let go of, so that a disk can be changed.
            later.reset();
            FOwnVolume.reset();
            const std::string diskText = IntToStr(entry.Volume);
            std::string volume;
            bool found;
            do {
                if (OnNeedDisk)
                    OnNeedDisk(this, static_cast<uint16_t>(entry.Volume), FContinue);
                else
                    FContinue = CurrentHost().ConfirmDialog(InsertDiskPrompt(InsertDiskText, diskText));
                volume = FirstVolume.empty() ? std::string() : format::VolumeFileName(FirstVolume, entry.Volume);
                // A handed-over stream has no file beside it to continue with.
                found = !volume.empty() && FileExists(volume);
            } while (!found && FContinue);
            if (!FContinue) {
                NoteFailure(TRestoreFailure::rfNoVolume, FPending.File ? FPending.Target : std::string(),
                            "volume " + diskText + " is missing", entry.Volume);
                break;
            }
            later = std::make_unique<TFileStream>(volume, fmOpenRead | fmShareDenyNone);
            reader.OpenVolume(*later);
            if (FPending.File) {
                try {
                    DecompressBlocks(reader.Stream(), FPending.File.get(), true);
                } catch (const EWriteError&) {
                    FailWrite(FPending.Target, "cannot write", WriteFailure(*FPending.File));
                }
                if (FErrorCode == beCompression)
                    NoteFailure(TRestoreFailure::rfDamaged, FPending.Target, BackupErrorMessage(beCompression));
            } else {
                DecompressBlocks(reader.Stream(), nullptr, false);
            }
        } while (FContinue);
        // The end marker: the last file is whole.
        if (atEnd && FContinue) CommitPending();
    } catch (const std::exception& e) {
        NoteFailure(TRestoreFailure::rfDamaged, FPending.File ? FPending.Target : std::string(), e.what());
        DiscardPending();
        FOwnVolume.reset();
        throw;
    } catch (...) {
        DiscardPending();  // whatever a handler threw
        FOwnVolume.reset();
        throw;
    }
    // A file that was stopped or failed part-way never takes its name.
    if (FPending.File)
        NoteFailure(TRestoreFailure::rfDamaged, FPending.Target, "the run ended before all its data was read");
    DiscardPending();

    later.reset();
    FOwnVolume.reset();
    const bool result = FErrorCode == 0 && FContinue;
    if (OnProgress) OnProgress(this, std::string(), 100, FContinue);
    if (FErrorCode != 0) ShowError(FErrorCode);
    return result;
}

void TBackupFile::RestoreContentEntry(TStream& source, const std::string& name, int32_t dateTime,
                                      const std::string& targetDir) {
    FStoredName = name;
    if (targetDir.empty())
        FFileName = name;
    else if (!RestoreFullPath)
        FFileName = targetDir + ExtractFileName(name);
    else
        FFileName = targetDir + format::NameBelowDrive(name);
    // Only the stored name is checked: a path that a handler sets is trusted.
    bool leaves = !targetDir.empty() && LeavesTargetDir(FFileName.substr(targetDir.size()));

    // One look at what stands at the target serves every question below.
    FTargetFacts = FileFactsOf(FFileName);
    bool decision = RestoreModeAllows(RestoreMode, FTargetFacts.Exists, FTargetFacts.Exists ? FTargetFacts.Age : 0,
                                      dateTime);

    if (name == format::kFileListName || format::IsSetupEntry(name)) {
        decision = false;
    } else if (OnRestoreFile) {
        const std::string formed = FFileName;
        OnRestoreFile(this, FFileName, dateTime, decision);
        if (FFileName != formed) {
            leaves = false;
            FTargetFacts = FileFactsOf(FFileName);
        }
    }

    // Written like a file that cannot be created: nothing outside the
    // target folder is touched, and the run ends here.
    if (decision && leaves) {
        FailWrite(FFileName, "would be written outside the target folder");
        return;
    }
    if (decision && !MakeFileFolder(targetDir)) return;
    if (!decision) {
        DecompressBlocks(source, nullptr, false);
        return;
    }

    // What stands at the target now stays as it is until the new data is
    // whole: a link is never written through, a device never replaced.
    switch (FTargetFacts.Kind) {
        case TFileKind::fkLink:
            FailWrite(FFileName, "is a symbolic link; nothing is written through it");
            return;
        case TFileKind::fkFolder:
            FailWrite(FFileName, "cannot write", "a folder of that name is in the way");
            return;
        case TFileKind::fkOther:
            FailWrite(FFileName, "cannot write", "not a regular file");
            return;
        default:
            break;
    }
    if (FTargetFacts.ReadOnly && FileIsReadOnly(FFileName)) {
        FailWrite(FFileName, "cannot write", LastOSErrorText());
        return;
    }
    // Where nothing stands, the file is made at its name (one look less for
    // the name that is not there, and no rename); a file made there meanwhile
    // is replaced as any other.
    FPending.Direct = false;
    if (FTargetFacts.Kind == TFileKind::fkNone) {
        try {
            FPending.File = std::make_unique<TFileStream>(FFileName, fmCreateNew);
            FPending.Direct = true;
        } catch (const EFOpenError&) {
        }
    }
    try {
        if (!FPending.File) FPending.File = CreateTempBeside(FFileName);
    } catch (const EFOpenError& e) {
        FailWrite(FFileName, "cannot write", e.Reason());
        return;
    }
    FPending.Target = FFileName;
    FPending.DateTime = dateTime;
    try {
        DecompressBlocks(source, FPending.File.get(), true);
    } catch (const EWriteError&) {
        FailWrite(FFileName, "cannot write", WriteFailure(*FPending.File));
    } catch (const std::exception& e) {
        // Damage inside the file's data costs that file and ends the run.
        FErrorCode = beCannotReadFile;
        FContinue = false;
        NoteFailure(TRestoreFailure::rfDamaged, FFileName, e.what());
    }
    if (FErrorCode == beCompression)
        NoteFailure(TRestoreFailure::rfDamaged, FFileName, BackupErrorMessage(beCompression));
}

// Makes the folder of FFileName. Below the target folder every part of the
// path is looked at without following links: a link there, which could lead
// the file outside, ends the run, as does a part that cannot be made.
bool TBackupFile::MakeFileFolder(const std::string& targetDir) {
    const std::string folder = ExtractFileDir(FFileName);
    if (targetDir.empty() || FFileName.compare(0, targetDir.size(), targetDir) != 0) {
        // A stored full path, or one that a handler chose, made as it stands.
        return ForceDirectories(folder) || FailWrite(folder, "cannot create the folder", LastOSErrorText());
    }
    // The files of a folder follow each other: a folder looked at for the
    // file before is not looked at again.
    const std::string checked = targetDir + '\0' + folder;
    if (checked == FCheckedFolder) return true;
    if (!ForceDirectories(targetDir))
        return FailWrite(ExtractFileDir(targetDir), "cannot create the folder", LastOSErrorText());
    std::string path = targetDir;
    bool ok = true;
    const std::string rel = folder.size() > targetDir.size() ? folder.substr(targetDir.size()) : std::string();
    ForEachComponent(rel, [&](const std::string& part, bool) {
        if (!ok || part.empty()) return;
        path += part;
        switch (FileKindOf(path)) {
            case TFileKind::fkLink:
                ok = FailWrite(path, "is a symbolic link; nothing is written through it");
                break;
            case TFileKind::fkFolder:
                break;
            case TFileKind::fkNone:
                if (!CreateDir(path)) {
                    const std::string reason = LastOSErrorText();
                    if (FileKindOf(path) != TFileKind::fkFolder)
                        ok = FailWrite(path, "cannot create the folder", reason);
                }
                break;
            default:
                ok = FailWrite(path, "cannot create the folder", "a file of that name is in the way");
                break;
        }
        path += '\\';
    });
    if (ok) FCheckedFolder = checked;
    return ok;
}

bool TBackupFile::CommitPending() {
    if (!FPending.File) return true;
    TPendingFile pending = std::move(FPending);
    FPending = TPendingFile();
    const std::string tempName = pending.File->FileName();
    TFileStream* stream = pending.File.release();
    std::string failure;
    try {
        if (OnFileRestored) OnFileRestored(this, FFileName, stream);
        if (stream) {
            stream->Flush();  // a full disk shows here at the latest
            stream->SetFileDate(pending.DateTime);
        }
    } catch (const EWriteError&) {
        failure = WriteFailure(*stream);
    } catch (...) {
        delete stream;
        RemoveFile(tempName);
        throw;
    }
    delete stream;
    if (failure.empty() && !pending.Direct) {
        const bool readOnly = FileIsReadOnly(pending.Target);
        if (readOnly || !MoveFileOver(tempName, pending.Target)) {
            const bool inUse = !readOnly && LastFailureWasInUse();
            failure = LastOSErrorText();
            // A file in use goes at the next restart, when the host allows it.
            if (inUse && ReplaceInUseAtRestart && MoveFileAtRestart(tempName, pending.Target)) {
                ++FAtRestart;
                ++FRestoredCount;
                return true;
            }
        }
    }
    if (!failure.empty()) {
        RemoveFile(tempName);
        return FailWrite(pending.Target, "cannot write", failure);
    }
    ++FRestoredCount;
    return true;
}

void TBackupFile::DiscardPending() {
    if (!FPending.File) return;
    const std::string tempName = FPending.File->FileName();
    FPending = TPendingFile();  // closes it
    RemoveFile(tempName);
}

bool TBackupFile::FailWrite(const std::string& path, const char* what, const std::string& reason) {
    FErrorCode = beCannotReadFile;
    FContinue = false;
    std::string text = what;
    if (!reason.empty()) {
        text += " (";
        text += reason;
        text += ')';
    }
    NoteFailure(TRestoreFailure::rfCannotWrite, path, text);
    return false;
}

void TBackupFile::NoteFailure(TRestoreFailure::TKind kind, const std::string& path, const std::string& text,
                              int volume) {
    if (FFailure.Kind != TRestoreFailure::rfNone) return;
    FFailure.Kind = kind;
    FFailure.Path = path;
    FFailure.Text = text;
    FFailure.Volume = volume;
}

// --- blocks ------------------------------------------------------------------

TPercentage TBackupFile::Percentage() const {
    if (FTotalSize <= 0) return 0;
    int64_t percent = FProcessed * 100 / FTotalSize;
    return static_cast<TPercentage>(percent > 100 ? 100 : percent < 0 ? 0 : percent);
}

void TBackupFile::DecompressBlocks(TStream& Source, TStream* Target, bool DoWrite) {
    format::ReadBlockMark(Source);

    // One block in hand at a time: the payload and its inflated data.
    std::unique_ptr<uint8_t[]> in(new uint8_t[2 * format::kBlockSize]);
    uint8_t* out = in.get() + format::kBlockSize;
    THost& host = CurrentHost();
    const bool isFile = Target && Target->IsFile();

    int32_t length = -1;
    while (length != 0 && FContinue) {
        length = format::ReadBlockLength(Source);
        int32_t count = 0;
        if (length != 0) {
            const int32_t n = format::PayloadSize(length);
            if (DoWrite) {
                const uint8_t* data = format::ReadPayload(Source, n, in.get());
                // Inflate straight into the target's buffer where it has one.
                uint8_t* space = Target && length > 0 ? Target->WriteSpace(format::kBlockSize) : nullptr;
                if (length > 0) {
                    uint8_t* inflated = space ? space : out;
                    bool sound = false;
                    count = format::InflateBlock(data, n, inflated, sound);
                    if (!sound) {
                        FErrorCode = beCompression;
                        FContinue = false;
                    }
                    data = inflated;
                } else {
                    count = n;
                }
                if (space)
                    Target->CommitWrite(count);
                else if (Target && count > 0)
                    Target->WriteBuffer(data, count);
            } else {
                Source.Seek(n, TSeekOrigin::soCurrent);
            }
        }
        host.ProcessMessages();
        if (isFile) {
            FProcessed += count;
            if (OnProgress) OnProgress(this, FFileName, Percentage(), FContinue);
        }
    }
}

}  // namespace ostrel
