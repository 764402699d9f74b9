// Exceptions, file and folder helpers and date-time conversions shared by
// every piece. Paths are single-byte text with "\" separators as Windows
// writes them; the POSIX implementation reads a "\" as "/" on disk, so the
// archive's stored names work unchanged on Linux.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace ostrel {

// Base of every failure the system raises; carries one message text.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// A failed file or folder operation, with the system's error code.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// A whole number as decimal text ("-12"): one function for every program
// here, where each form of std::to_string would be code of its own. 32 bits:
// the 32-bit programs then need no 64-bit division from the C runtime.
std::string IntToStr(int32_t value);
std::string UIntToStr(uint32_t value);

// The text shown for an input-output error code: "File not found" (2),
// "Invalid filename" (3), ..., "I/O error %d" for codes without a text.
std::string InOutErrorText(int errorCode);

// The last error code of the operating system (GetLastError or errno).
int LastOSError();
// The system's own text for its last error, read at once after the failing
// call ("Permission denied", "Access denied"), without a final full stop.
std::string LastOSErrorText();

// --- paths -------------------------------------------------------------

// Turns a stored path into one the operating system takes (identity on
// Windows; "\" becomes "/" on POSIX).
std::string NativePath(const std::string& path);

// Everything up to and including the last "\" or ":".
std::string ExtractFilePath(const std::string& path);
// Everything after the last "\" or ":".
std::string ExtractFileName(const std::string& path);
// The folder part without its final "\", unless that "\" follows ":" or
// another "\" (so "c:\x.txt" gives "c:\").
std::string ExtractFileDir(const std::string& path);
// Replaces the extension (from the last "." after the last separator) by ext,
// which includes its dot; appends it when there is no extension.
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingBackslash(const std::string& path);

// --- files and folders ---------------------------------------------------

// True when a file (not a folder) of that path exists.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates one folder; false when it could not be made.
bool CreateDir(const std::string& path);
// Creates the folder and every missing parent; true when it exists after.
// An empty path is refused with an EInOutError. On failure the system's
// last error is the one of the folder that could not be made.
bool ForceDirectories(const std::string& path);
bool RemoveFile(const std::string& path);
// What stands at a path, looked at without following a link there: nothing,
// a file, a folder, a symbolic link (on Windows any reparse point: a link or
// a junction), or something else (a device, a FIFO, a socket).
enum class TFileKind { fkNone, fkFile, fkFolder, fkLink, fkOther };
TFileKind FileKindOf(const std::string& path);
// What stands at a path, in one look at the file system (where each look
// costs, as a name that is not there does under Wine in a large folder):
// FileKindOf's kind, FileExists's answer, FileIsReadOnly's, and for a file
// FileAge's date-time (-1 otherwise).
struct TFileFacts {
    TFileKind Kind = TFileKind::fkNone;
    bool Exists = false;
    bool ReadOnly = false;
    int32_t Age = -1;
};
TFileFacts FileFactsOf(const std::string& path);
// True when a file stands at the path that may not be replaced: no write
// permission (POSIX, also for root) or the read-only attribute (Windows).
// The system's last error is then "access denied", for LastOSErrorText.
bool FileIsReadOnly(const std::string& path);
// Gives the file `from` the name `to`, replacing a file of that name in one
// step (rename; MoveFileEx with MOVEFILE_REPLACE_EXISTING); a link at `to`
// is replaced, never followed, a read-only file never replaced, and on
// Windows a hidden or system file's new copy keeps those attributes. False
// on failure, see LastOSErrorText.
bool MoveFileOver(const std::string& from, const std::string& to);
// Whether the last failure (of MoveFileOver, say) was a file in use by a
// running program; never on a system that has no such refusal.
bool LastFailureWasInUse();
// Has `from` take the name `to` at the next restart, replacing what stands
// there then (Windows only, with administrator rights); false when it
// cannot be arranged.
bool MoveFileAtRestart(const std::string& from, const std::string& to);
// The process's current folder, and changing it (EInOutError on failure).
std::string GetCurrentDir();
void ChDir(const std::string& path);

// The last-write time of a file as an MS-DOS date-time in local time, or -1
// when there is no such file.
int32_t FileAge(const std::string& path);

// --- date-times ----------------------------------------------------------

// Unix seconds (UTC) to an MS-DOS date-time in local time, and back. Times
// before 1980 or after 2107 are clamped to the range's ends; *clamped tells.
int32_t UnixToDosDateTime(int64_t unixSeconds, bool* clamped = nullptr);
int64_t DosDateTimeToUnix(int32_t dosDateTime);

}  // namespace ostrel
