// TBackupFile: the archive component. It reads an archive's title and file
// list, restores its files into a folder under one of five overwrite rules
// with their stored date-times, follows volume switches with a disk prompt,
// reports progress through events and its failures as numbered error codes,
// shown once at the end of an operation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Classes.h"
#include "platform/Host.h"

namespace ostrel {

using TPercentage = uint8_t;

enum TBackupMode : uint8_t { bmAll = 0, bmIncremental = 1 };
enum TRestoreMode : uint8_t { rmAll = 0, rmNoOverwrite = 1, rmNewer = 2, rmExisting = 3, rmExistingNewer = 4 };
enum TCompressionLevel : uint8_t { clFastest = 0, clNone = 1, clDefault = 2, clMax = 3 };

using TProgressEvent = std::function<void(TObject* Sender, std::string Filename, TPercentage Percent, bool& Continue)>;
using TNeedDiskEvent = std::function<void(TObject* Sender, uint16_t DiskID, bool& Continue)>;
using TRestoreFileEvent = std::function<void(TObject* Sender, std::string& Filename, int32_t FA, bool& DoRestore)>;
// The handler may replace Stream; the component then sets the date of, and
// closes, the stream it leaves (none when it leaves nullptr). A handler that
// replaces the stream owns the one it took out.
using TFileRestoredEvent = std::function<void(TObject* Sender, std::string& Filename, TFileStream*& Stream)>;
using TBackupErrorEvent = std::function<void(TObject* Sender, const int32_t Error, std::string ErrString)>;

// The error codes and their messages.
enum : int32_t {
    beCannotReadFile = 1,
    beOverwriteFailed = 2,
    beCannotReadArchive = 3,
    beCannotWriteArchive = 4,
    beInvalidArchive = 5,
    beCompression = 6,
    beTempFile = 7,
};
// The message of an error code; the empty text for 0 or an unknown code.
std::string BackupErrorMessage(int32_t code);

// The first failure of the last restore, beside its error code, for a host
// that says more than the code's message: what kind of failure, the path it
// concerns (as the engine names it) and what happened there.
struct TRestoreFailure {
    enum TKind : uint8_t {
        rfNone,
        // A file or folder cannot be written or made: Path is it, Text says
        // what happened ("cannot write (Permission denied)").
        rfCannotWrite,
        // The archive is damaged: Text says how, Path names the file it cost
        // (empty when none was being written).
        rfDamaged,
        // A later volume could not be had: Volume is its number, Path the
        // file it cost (when the run stopped inside one).
        rfNoVolume,
    };
    TKind Kind = rfNone;
    std::string Path;
    std::string Text;
    int Volume = 0;
};

class TBackupFile : public TComponent {
public:
    using TComponent::TComponent;

    // --- properties ---
    std::string Version() const { return "5.00"; }
    void SetVersion(const std::string&) {}
    std::string BackupTitle;
    TBackupMode BackupMode() const { return FBackupMode; }
    void SetBackupMode(TBackupMode value);
    TCompressionLevel CompressionLevel = clFastest;
    TRestoreMode RestoreMode = rmAll;
    int32_t MaxSize = 0;
    bool SetArchiveFlag = false;
    bool RestoreFullPath = false;
    // The question for the next disk of a split archive (without
    // OnNeedDisk), "%1" standing for its number: the setup program's
    // language gives its own.
    const char* InsertDiskText = "Please insert disk %1 and click OK to continue.";
    bool SaveFileID = false;
    // A file that replaces one in use by a running program takes its place
    // at the next restart (AtRestart() counts them) rather than failing.
    bool ReplaceInUseAtRestart = false;
    TProgressEvent OnProgress;
    TNeedDiskEvent OnNeedDisk;
    TRestoreFileEvent OnRestoreFile;
    TFileRestoredEvent OnFileRestored;
    TBackupErrorEvent OnError;
    // Where messages are pumped and dialogs shown; DefaultHost() when none.
    THost* Host = nullptr;

    // --- operations ---
    bool RestoreFromStream(TStream* Stream, const std::string& TargetDir);
    bool Restore(std::string ArchiveName, std::string TargetDir);
    // Restores the archive that Source holds from its position on, with its
    // later volumes beside the file FirstVolume (empty: it has none), as
    // Restore does: for a host that has the archive in hand (a setup file's,
    // or a solid container's decoded stream). Source stays the caller's.
    bool RestoreArchive(TStream& Source, const std::string& FirstVolume, std::string TargetDir);
    void ReadContentsFromStream(TStream* Stream, TStringList* Files, std::string& Title);
    // Reads the setup's own entries (archive/format/Actions.h), which follow
    // the file list: from where ReadContentsFromStream left the stream, each
    // entry's name and data (at most kMaxSetupEntry bytes), until the first
    // entry that is none of them. False when the archive is damaged there
    // (ErrorCode() and Failure() say so); no dialog is shown.
    bool ReadSetupEntries(TStream& Source, std::vector<std::pair<std::string, std::string>>& Entries);
    static constexpr int64_t kMaxSetupEntry = 4 << 20;
    void ReadContents(const std::string& ArchiveName, TStringList* Files, std::string& Title);
    void Stop() { FContinue = false; }
    // Sets the continue flag, for a caller that drives DecompressBlocks
    // itself (the packer's test and list walk the entries on their own).
    void Resume() { FContinue = true; }
    void ShowError(int32_t Code);
    void DecompressBlocks(TStream& Source, TStream* Target, bool DoWrite);

    // --- state, read-only for hosts and tests ---
    bool Continue() const { return FContinue; }
    int32_t ErrorCode() const { return FErrorCode; }
    int32_t TotalSize() const { return FTotalSize; }
    int32_t FileCount() const { return FFileCount; }
    int64_t Processed() const { return FProcessed; }
    int32_t RestoredCount() const { return FRestoredCount; }
    // The files of the last restore that take their place at the next restart.
    int32_t AtRestart() const { return FAtRestart; }
    const std::string& FileName() const { return FFileName; }
    // The stored name of the entry being restored, for OnRestoreFile.
    const std::string& StoredName() const { return FStoredName; }
    // The first failure of the last restore; rfNone after a sound run.
    const TRestoreFailure& Failure() const { return FFailure; }
    // What stood at the target path of the file being restored before it
    // was written (its one look at the file system), for OnRestoreFile.
    const TFileFacts& TargetFacts() const { return FTargetFacts; }

private:
    // A file being written: when a file stands at the target, its data goes
    // to a temporary file beside it, which takes the target's name only once
    // the data is whole; a target where nothing stands is written directly
    // (Direct), and removed again should its data not become whole.
    struct TPendingFile {
        std::unique_ptr<TFileStream> File;
        std::string Target;
        int32_t DateTime = 0;
        bool Direct = false;
    };

    THost& CurrentHost() const { return Host ? *Host : DefaultHost(); }
    // Sets the state a restore starts from: no error, no file restored,
    // the continue flag set, no failure kept.
    void BeginRun();

    TPercentage Percentage() const;
    void RestoreContentEntry(TStream& source, const std::string& name, int32_t dateTime, const std::string& targetDir);
    bool MakeFileFolder(const std::string& targetDir);
    bool CommitPending();
    void DiscardPending();
    // A file or folder that cannot be written or made: error code 1, the run
    // ends, the failure is kept ("what (reason)"). Returns false.
    bool FailWrite(const std::string& path, const char* what, const std::string& reason = std::string());
    // Keeps the first failure of a run.
    void NoteFailure(TRestoreFailure::TKind kind, const std::string& path, const std::string& text, int volume = 0);

    TBackupMode FBackupMode = bmAll;
    bool FContinue = false;
    int32_t FErrorCode = 0;
    int32_t FTotalSize = 0;
    int32_t FFileCount = 0;
    int64_t FProcessed = 0;
    int32_t FRestoredCount = 0;
    int32_t FAtRestart = 0;
    std::string FFileName;
    std::string FStoredName;
    TStream* FSourceStream = nullptr;
    // The first volume when Restore opened it; let go at a volume switch.
    std::unique_ptr<TFileStream> FOwnVolume;
    TPendingFile FPending;
    TRestoreFailure FFailure;
    TFileFacts FTargetFacts;
    // The last folder MakeFileFolder checked or made below the target, with
    // the target it was for: the next file of the same folder needs no look.
    std::string FCheckedFolder;
};

// True when a path, taken relative to a target folder, would leave it: a ".."
// component, an empty, "." or ".." last component, a rooted or drive path.
bool LeavesTargetDir(const std::string& relativePath);

// Whether a file is written under an overwrite rule: whether it exists, its
// age and the stored date-time (MS-DOS date-times compare as signed integers).
bool RestoreModeAllows(TRestoreMode mode, bool exists, int32_t age, int32_t stored);

}  // namespace ostrel
