// Win32 half of the platform's files, folders and date-times, through the
// wide functions: names are the program's text (platform/WideText.h).
#include <windows.h>

#include "platform/Classes.h"
#include "platform/DosTime.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace ostrel {

// The last error belongs to the thread and is overwritten by later calls, so read it straight
// after the failure.
int LastOSError() {
    return static_cast<int>(GetLastError());
}

static std::string SystemText(DWORD code) {
    wchar_t buffer[256];
    // No arguments are passed for placeholders such as %1 in a message, so they must be left as
    // they are.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buffer, 256,
                             nullptr);
    std::string text = Narrow(buffer, static_cast<int>(n));
    // System messages end in a full stop and a line break; without them the text fits inside a
    // longer message: "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "system error " + UIntToStr(code) : text;
}

std::string LastOSErrorText() {
    return SystemText(GetLastError());
}

// Windows takes the stored "\" as it is, so nothing is converted.
std::string NativePath(const std::string& path) {
    return path;
}

// Looks at the entry itself: unlike stat() in the POSIX half, a link to a file counts even when
// its target is gone.
bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesW(Wide(path).c_str());
    return !path.empty() && a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    DWORD a = GetFileAttributesW(Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the folder bit among them, so without the
    // comparison a missing path would pass for a folder.
    return !path.empty() && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(const std::string& path) {
    return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0;
}

// Climbs to the nearest folder that exists and creates downwards from there: for "C:\a\b" it
// settles "C:\", then makes "C:\a", then "C:\a\b". An empty path throws; other failures give false
// with the reason as the last error.
bool ForceDirectories(const std::string& path) {
    if (path.empty()) throw EInOutError(3);
    std::string dir = path;
    // "C:\" keeps its backslash, because "C:" alone means the current folder of that drive, not
    // its root.
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') && !(dir.size() == 3 && dir[1] == ':'))
        dir.pop_back();
    if (DirectoryExists(dir)) return true;
    size_t cut = dir.find_last_of("\\/");
    if (cut != std::string::npos && cut > 0) {
        std::string parent = dir.substr(0, cut);
        // Cutting "C:\a" at its separator leaves "C:", which needs the backslash back to mean the
        // root.
        if (parent.size() == 2 && parent[1] == ':') parent += '\\';
        // For "C:\" itself the parent comes out as "C:\" again; without the comparison a drive
        // that is not there would recurse without end.
        if (parent != dir && !ForceDirectories(parent)) return false;
    }
    if (CreateDir(dir)) return true;
    const DWORD e = GetLastError();  // made by someone else meanwhile, or the reason
    if (DirectoryExists(dir)) return true;
    // DirectoryExists may have changed the last error, so the reason CreateDir failed is put back
    // for LastOSError.
    SetLastError(e);
    return false;
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(Wide(path).c_str()) != 0;
}

TFileKind FileKindOf(const std::string& path) {
    DWORD a = GetFileAttributesW(Wide(path).c_str());
    if (path.empty() || a == INVALID_FILE_ATTRIBUTES) return TFileKind::fkNone;
    // Tested before the folder bit, since a link to a folder carries both. Any reparse point
    // counts as a link.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return TFileKind::fkLink;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return TFileKind::fkFolder;
    return TFileKind::fkFile;
}

bool FileIsReadOnly(const std::string& path) {
    DWORD a = GetFileAttributesW(Wide(path).c_str());
    if (path.empty() || a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) ||
        !(a & FILE_ATTRIBUTE_READONLY))
        return false;
    // No call has failed here, so the error is set by hand; MoveFileOver returns false on the
    // strength of it and its caller can still ask for the reason.
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

bool MoveFileOver(const std::string& from, const std::string& to) {
    // Windows refuses to replace a read-only file itself; Wine run as root
    // would not, so the attribute is checked here as well.
    if (FileIsReadOnly(to)) return false;
    // A hidden or system file stays so: the new one takes those attributes.
    const DWORD before = GetFileAttributesW(Wide(to).c_str());
    // Only the hidden and system bits carry over, and only from a real file: with nothing at the
    // target, or a link, there is nothing to keep.
    const DWORD kept = before == INVALID_FILE_ATTRIBUTES || (before & FILE_ATTRIBUTE_REPARSE_POINT)
                           ? 0
                           : before & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Done before the move, because attributes travel with the file and the new one then never
    // shows up unhidden. The call sets the whole attribute set, hence the archive bit beside the
    // kept ones.
    if (kept) SetFileAttributesW(Wide(from).c_str(), kept | FILE_ATTRIBUTE_ARCHIVE);
    // Without MOVEFILE_COPY_ALLOWED a file is not moved to another volume; the call fails instead.
    if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
    return true;
}

// Goes by the last error, so ask right after the failed call. Windows answers "access denied" for
// a program that is running, which is why it counts, but also for missing rights: true means the
// file may be in use, not that it surely is.
bool LastFailureWasInUse() {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_USER_MAPPED_FILE;
}

// The move is only recorded, to be made when Windows next starts: true means scheduled, and until
// then both files stay as they are.
bool MoveFileAtRestart(const std::string& from, const std::string& to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING) !=
           0;
}

std::string GetCurrentDir() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buf);
    // When the buffer is too small the call returns the size it needs and no path, so a value of
    // MAX_PATH + 1 or more must not be used as a length. That case and a failure both give an
    // empty string.
    return n && n < MAX_PATH + 1 ? Narrow(buf, static_cast<int>(n)) : std::string();
}

void ChDir(const std::string& path) {
    if (!SetCurrentDirectoryW(Wide(path).c_str())) throw EInOutError(LastOSError());
}

static int32_t DosOfFileTime(const FILETIME& utc, bool* clamped) {
    FILETIME local;
    SYSTEMTIME st;
    // The conversion applies the offset from UTC in force now, not the one at the file's date;
    // LocalFileTimeToFileTime below does the same in reverse. A time that can't be converted gives
    // -1, the value FileAge has for no file.
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return -1;
    std::tm t{};
    // SYSTEMTIME holds the full year and months from 1, std::tm years since 1900 and months from
    // 0: March 2024 becomes 124 and 2.
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    return PackDosDateTime(t, clamped);
}

static FILETIME FileTimeOfUnix(int64_t unixSeconds) {
    ULARGE_INTEGER u;
    // A FILETIME counts steps of 100 nanoseconds from 1601, so the seconds between 1601 and 1970
    // are added before scaling: Unix time 0 becomes 116444736000000000.
    u.QuadPart = static_cast<ULONGLONG>((unixSeconds + 11644473600LL) * 10000000LL);
    FILETIME ft;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    return ft;
}

int32_t UnixToDosDateTime(int64_t unixSeconds, bool* clamped) {
    // Times before 1970 skip the FILETIME route. Year 0 is 1900, earlier than a DOS date can hold,
    // so the result is known to be clamped: the flag is set here and PackDosDateTime gets no
    // pointer for it.
    if (unixSeconds < 0) {
        if (clamped) *clamped = true;
        std::tm t{};
        t.tm_year = 0;
        return PackDosDateTime(t, nullptr);
    }
    return DosOfFileTime(FileTimeOfUnix(unixSeconds), clamped);
}

int64_t DosDateTimeToUnix(int32_t dosDateTime) {
    FILETIME local, utc;
    // The date is the high half and the time the low half. Dates from 2044 on set the top bit and
    // make the number negative, so it is split as unsigned.
    uint32_t v = static_cast<uint32_t>(dosDateTime);
    if (!DosDateTimeToFileTime(static_cast<WORD>(v >> 16), static_cast<WORD>(v & 0xFFFF), &local) ||
        !LocalFileTimeToFileTime(&local, &utc))
        return 0;
    ULARGE_INTEGER u;
    u.LowPart = utc.dwLowDateTime;
    u.HighPart = utc.dwHighDateTime;
    return static_cast<int64_t>(u.QuadPart / 10000000ULL) - 11644473600LL;
}

// One call brings all the facts, and they are those of the entry itself: for a link, Exists and
// Age are the link's own, where the POSIX half follows it.
TFileFacts FileFactsOf(const std::string& path) {
    TFileFacts facts;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return facts;
    const DWORD a = data.dwFileAttributes;
    facts.Kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? TFileKind::fkLink
                 : (a & FILE_ATTRIBUTE_DIRECTORY)   ? TFileKind::fkFolder
                                                    : TFileKind::fkFile;
    facts.Exists = !(a & FILE_ATTRIBUTE_DIRECTORY);
    if (facts.Exists) {
        // Read for files only: on a folder this attribute does not stop anyone writing into it.
        facts.ReadOnly = (a & FILE_ATTRIBUTE_READONLY) != 0;
        facts.Age = DosOfFileTime(data.ftLastWriteTime, nullptr);
    }
    return facts;
}

int32_t FileAge(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return DosOfFileTime(data.ftLastWriteTime, nullptr);
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : FFileName(fileName), FHandle(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) {
    HANDLE h;
    if (mode == fmCreate) {
        // A read-only file is never replaced. Windows refuses it itself; Wine
        // run as root would not, so the attribute is checked here as well.
        DWORD attributes = GetFileAttributesW(Wide(fileName).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            throw EFOpenError(fileName, ERROR_ACCESS_DENIED, SystemText(ERROR_ACCESS_DENIED));
        // Share mode 0 keeps everyone else from opening the file while the stream has it.
        // CREATE_ALWAYS empties an existing file, but is refused with "access denied" when that
        // file is hidden or system, as those attributes are not asked for here.
        h = CreateFileW(Wide(fileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (mode == fmCreateNew) {
        h = CreateFileW(Wide(fileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        static const DWORD access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
        static const DWORD share[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
        // The low two bits of the mode pick the access and bits 4 to 6 the sharing: 0x42 gives
        // access[2], read and write, and share[4], others may do both. Sharing values 0 and 1 both
        // mean exclusive, and so do 5 to 7, which lie past the table.
        unsigned s = (mode >> 4) & 7;
        h = CreateFileW(Wide(fileName).c_str(), access[mode & 3], s < 5 ? share[s] : 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) {
        // Taken before the exception's texts are built, as the calls for those can change the last
        // error.
        const DWORD e = GetLastError();
        throw EFOpenError(fileName, static_cast<int>(e), SystemText(e));
    }
    FHandle = reinterpret_cast<intptr_t>(h);
}

void TFileStream::RawClose() {
    HANDLE h = reinterpret_cast<HANDLE>(FHandle);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // Marks the stream closed, so that a second call does not close a handle value Windows may
    // have given out again.
    FHandle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
}

// A failed read and the end of the file both come back as 0.
int32_t TFileStream::RawRead(void* buffer, int32_t count) {
    DWORD n = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(FHandle), buffer, static_cast<DWORD>(count), &n, nullptr)) return 0;
    return static_cast<int32_t>(n);
}

// The offset comes from the OVERLAPPED, not from the file position; yet on a handle opened like
// these ReadFile still moves the position past what it read, so seek before going back to RawRead.
int32_t TFileStream::ReadAt(int64_t offset, void* buffer, int32_t count) noexcept {
    OVERLAPPED at{};
    // The 64-bit offset goes in as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1. A
    // negative one is split too, but turned down below before ReadFile is reached.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD n = 0;
    if (offset < 0 || count < 0 || !ReadFile(reinterpret_cast<HANDLE>(FHandle), buffer, static_cast<DWORD>(count), &n, &at))
        return -1;
    return static_cast<int32_t>(n);
}

int32_t TFileStream::RawWrite(const void* buffer, int32_t count) {
    DWORD n = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(FHandle), buffer, static_cast<DWORD>(count), &n, nullptr)) {
        // Must come first, while the last error is still that of WriteFile.
        FWriteErrorText = LastOSErrorText();
        return 0;
    }
    return static_cast<int32_t>(n);
}

int64_t TFileStream::RawSeek(int64_t offset, TSeekOrigin origin) {
    // Indexed by the value of TSeekOrigin, so the entries must stay in the order of that enum.
    static const DWORD method[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    LARGE_INTEGER dist, pos;
    dist.QuadPart = offset;
    if (!SetFilePointerEx(reinterpret_cast<HANDLE>(FHandle), dist, &pos, method[static_cast<int>(origin)]))
        throw EReadError("Seek error in \"" + FFileName + "\"");
    return pos.QuadPart;
}

int64_t TFileStream::RawSize() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(FHandle), &size))
        throw EReadError("Cannot get the size of \"" + FFileName + "\"");
    return size.QuadPart;
}

void TFileStream::RawSetFileDate(int32_t dosDateTime) {
    FILETIME local, utc;
    uint32_t v = static_cast<uint32_t>(dosDateTime);
    // A number that is no valid date leaves the file's time as it is. The two null pointers keep
    // the creation and access times.
    if (DosDateTimeToFileTime(static_cast<WORD>(v >> 16), static_cast<WORD>(v & 0xFFFF), &local) &&
        LocalFileTimeToFileTime(&local, &utc))
        SetFileTime(reinterpret_cast<HANDLE>(FHandle), nullptr, nullptr, &utc);
}

}  // namespace ostrel
