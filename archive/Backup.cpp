#include "Backup.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "Fields.h"
#include "Format.h"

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
        f(path.substr(start, end == std::string::npos ? std::string::npos : end - start),
          end == std::string::npos);
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

// Windows drops trailing dots and blanks from a component, so "..." and
// ".. " name the parent just as ".." does.
bool IsParentComponent(const std::string& c) {
    // Both tests are needed: "a..b" holds ".." but is an ordinary name, while a single "." has no
    // ".." and names the same folder.
    if (c.find("..") == std::string::npos) return false;
    return c.find_first_not_of(". ") == std::string::npos;
}

}  // namespace

// Judges a path relative to the target folder by its text alone. A leading separator or a drive
// such as "C:x" is refused, and so is a parent component anywhere, even in "a\..\b", which would
// end up inside. The last component must be a real file name, so "dir\" and "dir\." are refused
// too.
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

// The code is the index into the table, so the order of the texts must follow the be... constants.
// Code 0 and codes beyond 7 give an empty text.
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

// Choosing bmIncremental also turns SetArchiveFlag on. Leaving that mode does not turn it off
// again, and setting the mode already in force changes nothing.
void TBackupFile::SetBackupMode(TBackupMode value) {
    if (value == FBackupMode) return;
    if (value == bmIncremental) SetArchiveFlag = true;
    FBackupMode = value;
}

// An OnError handler takes the place of the dialog, which keeps a run without windows silent.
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
    // Only the pointer is kept. ReadContents and Restore pick it up when they are given
    // kStreamName as the archive name, so it has to be set before either call.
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
        if (nameLength < 0) throw EReadError("Malformed archive: bad name length");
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

// --- restore -----------------------------------------------------------------

bool TBackupFile::RestoreFromStream(TStream* Stream, const std::string& TargetDir) {
    if (!Stream) return false;
    FSourceStream = Stream;
    try {
        // Exceptions become a plain false here. The cause is still in FFailure, which is noted
        // before the exception is thrown on.
        return Restore(format::kStreamName, TargetDir);
    } catch (...) {
        return false;
    }
}

bool TBackupFile::Restore(std::string ArchiveName, std::string TargetDir) {
    if (!TargetDir.empty() && TargetDir.back() != '\\') TargetDir += '\\';
    const bool streamMode = ArchiveName == format::kStreamName;
    FErrorCode = 0;
    FRestoredCount = 0;
    FContinue = true;

    std::unique_ptr<TFileStream> own;  // the source when this operation opened it
    TStream* source = nullptr;
    try {
        if (streamMode) {
            source = FSourceStream;
            if (!source) throw EReadError();
        } else {
            if (!FileExists(ArchiveName)) return false;
            own = std::make_unique<TFileStream>(ArchiveName, fmOpenRead | fmShareDenyNone);
            source = own.get();
        }
        ReadText(*source);  // the title is passed over
        FTotalSize = ReadInt32(*source);
        FFileCount = ReadInt32(*source);
        FProcessed = 0;
    } catch (...) {
        throw Exception(BackupErrorMessage(beCannotReadArchive));
    }

    bool decision = true;
    bool haveEntry = false;  // a content entry was met in this run
    int32_t dateTime = 0;
    int32_t nameLength;
    do {
        nameLength = ReadInt32(*source);
        if (nameLength < 0) throw EReadError("Malformed archive: bad name length");
        if (nameLength == 0) break;
        std::string name = ReadText(*source, nameLength);
        if (!format::IsNextDiskName(name)) {
            RestoreContentEntry(*source, name, TargetDir, decision, dateTime);
            haveEntry = true;
            continue;
        }

        // Volume switch: the continuation of the last content entry follows
        // at the start of the next volume.
        own.reset();
        const std::string digits = name.substr(format::kNextDiskPrefixLength, 3);
        std::string diskText = digits;
        while (!diskText.empty() && diskText[0] == '0') diskText.erase(0, 1);
        bool found;
        do {
            if (OnNeedDisk) {
                // The handler needs a number: a volume-switch entry without
                // one is a malformed archive.
                uint16_t diskId = 0;
                for (char c : diskText) {
                    if (c < '0' || c > '9') throw EReadError("Malformed archive: bad volume number");
                    diskId = static_cast<uint16_t>(diskId * 10 + (c - '0'));
                }
                if (diskText.empty()) throw EReadError("Malformed archive: bad volume number");
                OnNeedDisk(this, diskId, FContinue);
            } else {
                FContinue = CurrentHost().ConfirmDialog("Please insert disk " + diskText + " and click OK to continue.");
            }
            ArchiveName = ChangeFileExt(ArchiveName, "." + digits);
            // A handed-over stream has no file beside it to continue with.
            found = !streamMode && FileExists(ArchiveName);
        } while (!found && FContinue);
        if (!FContinue) break;

        own = std::make_unique<TFileStream>(ArchiveName, fmOpenRead | fmShareDenyNone);
        source = own.get();
        if (decision && haveEntry) {
            auto* file = new TFileStream(FFileName, fmOpenWrite | fmShareExclusive);
            try {
                file->Seek(0, TSeekOrigin::soEnd);
                DecompressBlocks(*source, file, true);
                file->Flush();
            } catch (...) {
                FinishFile(file, dateTime);
                throw;
            }
            FinishFile(file, dateTime);
        } else {
            DecompressBlocks(*source, nullptr, false);
        }
    } while (FContinue);

    own.reset();
    const bool result = FErrorCode == 0 && FContinue;
    if (OnProgress) OnProgress(this, std::string(), 100, FContinue);
    if (FErrorCode != 0) ShowError(FErrorCode);
    return result;
}

void TBackupFile::RestoreContentEntry(TStream& source, const std::string& name, const std::string& targetDir,
                                      bool& decision, int32_t& dateTime) {
    dateTime = ReadInt32(source);
    if (targetDir.empty())
        FFileName = name;
    else if (!RestoreFullPath)
        FFileName = targetDir + ExtractFileName(name);
    else
        FFileName = targetDir + name.substr(std::min<size_t>(3, name.size()));
    // Only the stored name is checked: a path that a handler sets is trusted.
    bool leaves = !targetDir.empty() && LeavesTargetDir(FFileName.substr(targetDir.size()));

    const bool exists = FileExists(FFileName);
    const int32_t age = exists ? FileAge(FFileName) : 0;
    switch (RestoreMode) {
        case rmAll: decision = true; break;
        case rmNoOverwrite: decision = !exists; break;
        case rmNewer: decision = !exists || age < dateTime; break;
        case rmExisting: decision = exists; break;
        case rmExistingNewer: decision = exists && age < dateTime; break;
        default: decision = true; break;
    }

    if (name == format::kFileListName) {
        decision = false;
    } else if (OnRestoreFile) {
        const std::string formed = FFileName;
        OnRestoreFile(this, FFileName, dateTime, decision);
        if (FFileName != formed) leaves = false;
    }

    if (decision && leaves) {
        // Written like a file that cannot be created: nothing outside the
        // target folder is touched, and the run ends here.
        FErrorCode = beCannotReadFile;
        FContinue = false;
        return;
    }
    if (decision) decision = ForceDirectories(ExtractFileDir(FFileName));
    if (!decision) {
        DecompressBlocks(source, nullptr, false);
        return;
    }

    TFileStream* file = nullptr;
    try {
        file = new TFileStream(FFileName, fmCreate);
        DecompressBlocks(source, file, true);
        file->Flush();  // a full disk shows here at the latest
        ++FRestoredCount;
    } catch (...) {
        FErrorCode = beCannotReadFile;
        FContinue = false;
    }
    if (file) FinishFile(file, dateTime);
}

void TBackupFile::FinishFile(TFileStream* file, int32_t dateTime) {
    std::unique_ptr<TFileStream> guard(file);
    if (OnFileRestored) {
        TFileStream* stream = guard.release();
        try {
            OnFileRestored(this, FFileName, stream);
        } catch (...) {
            delete stream;
            throw;
        }
        guard.reset(stream);
    }
    if (guard) guard->SetFileDate(dateTime);
}

// --- blocks ------------------------------------------------------------------

TPercentage TBackupFile::Percentage() const {
    // Avoids a division by zero on an empty or unread total. With a total of 1200, 300 bytes give
    // 25, and 1260 give 105, which is cut to 100.
    if (FTotalSize <= 0) return 0;
    int64_t percent = FProcessed * 100 / FTotalSize;
    return static_cast<TPercentage>(percent > 100 ? 100 : percent < 0 ? 0 : percent);
}

void TBackupFile::DecompressBlocks(TStream& Source, TStream* Target, bool DoWrite) {
    uint8_t magic[4];
    Source.ReadBuffer(magic, 4);
    size_t textLength = 0;
    while (textLength < 4 && magic[textLength] != 0) ++textLength;
    if (textLength != 3 || std::memcmp(magic, format::kMagic, 3) != 0)
        throw Exception(BackupErrorMessage(beInvalidArchive));

    // One block in hand at a time: the payload and its inflated data.
    std::unique_ptr<uint8_t[]> in(new uint8_t[2 * format::kBlockSize]);
    uint8_t* out = in.get() + format::kBlockSize;
    THost& host = CurrentHost();
    const bool isFile = dynamic_cast<TFileStream*>(Target) != nullptr;

    int32_t length = -1;
    while (length != 0 && FContinue) {
        length = ReadInt32(Source);
        int32_t count = 0;
        if (length != 0) {
            const int64_t n = length > 0 ? int64_t{length} : -int64_t{length};
            if (n > format::kBlockSize) throw EReadError("Malformed archive: block too long");
            if (DoWrite) {
                const uint8_t* payload = Source.ReadInPlace(static_cast<int32_t>(n), in.get());
                const uint8_t* data = payload;
                // Inflate straight into the target's buffer where it has one.
                uint8_t* space = Target && length > 0 ? Target->WriteSpace(format::kBlockSize) : nullptr;
                if (length > 0) {
                    data = space ? space : out;
                    z_stream z{};
                    if (inflateInit(&z) < 0) {
                        FErrorCode = beCompression;
                        FContinue = false;
                    } else {
                        z.next_in = const_cast<uint8_t*>(payload);
                        z.avail_in = static_cast<uInt>(n);
                        z.next_out = const_cast<uint8_t*>(data);
                        z.avail_out = format::kBlockSize;
                        const int status = inflate(&z, Z_NO_FLUSH);
                        if (status < 0 || (StrictBlocks && (status != Z_STREAM_END || z.avail_in != 0))) {
                            FErrorCode = beCompression;
                            FContinue = false;
                        }
                        count = static_cast<int32_t>(z.total_out);
                        inflateEnd(&z);
                    }
                } else {
                    count = static_cast<int32_t>(n);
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
