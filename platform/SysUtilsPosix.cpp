// POSIX half of the platform's files, folders and date-times. A stored "\"
// is a "/" on disk; sharing modes have no POSIX counterpart and are ignored.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/Classes.h"
#include "platform/DosTime.h"
#include "platform/SysUtils.h"

namespace ostrel {

// Errors are reported with the codes Windows uses for the same failures,
// so the messages read the same everywhere.
static int MapErrno(int e) {
    switch (e) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ENAMETOOLONG:
        case EINVAL:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case EBUSY:
        case ETXTBSY:
            return 5;
        case ENOSPC:
        case EDQUOT:
            return 101;
        // Other errno values pass through unmapped, so a code outside the cases above is a POSIX
        // number, not a Windows one.
        default:
            return e;
    }
}

// Reads errno as it stands, so call it right after the failed call, before another system call can
// change it.
int LastOSError() {
    return MapErrno(errno);
}

std::string LastOSErrorText() {
    return std::strerror(errno);
}

// Swaps each backslash, so "data\a.txt" opens "data/a.txt"; a name on disk that itself holds a
// backslash can't be reached through here.
std::string NativePath(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// stat() follows links: a link counts by what it leads to, and one leading nowhere is not there.
// Anything but a folder passes, devices and pipes included.
bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one level only, with the rights 0777 less the umask; an existing folder is a failure too
// (EEXIST), which ForceDirectories sorts out.
bool CreateDir(const std::string& path) {
    return mkdir(NativePath(path).c_str(), 0777) == 0;
}

// Recurses up to the nearest folder that exists, then creates downwards on the way back. For
// "a\b\c" with only "a" there, it calls itself for "a\b", which finds "a" and makes "a\b"; then
// "a\b\c" is made. An empty path throws; other failures give false with the reason in errno.
bool ForceDirectories(const std::string& path) {
    if (path.empty()) throw EInOutError(3);
    std::string dir = path;
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    if (DirectoryExists(dir)) return true;
    size_t cut = dir.find_last_of("\\/");
    // No separator means a name in the current folder, and a cut at 0 means the parent is the
    // root: neither has a parent to make.
    if (cut != std::string::npos && cut > 0) {
        if (!ForceDirectories(dir.substr(0, cut))) return false;
    }
    if (CreateDir(dir)) return true;
    const int e = errno;  // made by someone else meanwhile, or the reason
    if (DirectoryExists(dir)) return true;
    // DirectoryExists has called stat() since, which sets its own errno; the caller must see why
    // mkdir() failed.
    errno = e;
    return false;
}

bool RemoveFile(const std::string& path) {
    return unlink(NativePath(path).c_str()) == 0;
}

// lstat() looks at the entry itself, so a link is fkLink even when it leads nowhere, where
// FileExists would say false.
TFileKind FileKindOf(const std::string& path) {
    struct stat st;
    if (path.empty() || lstat(NativePath(path).c_str(), &st) != 0) return TFileKind::fkNone;
    if (S_ISLNK(st.st_mode)) return TFileKind::fkLink;
    if (S_ISDIR(st.st_mode)) return TFileKind::fkFolder;
    if (S_ISREG(st.st_mode)) return TFileKind::fkFile;
    return TFileKind::fkOther;
}

// True when no write bit is set at all, or when this user may not write: mode 0444 is read-only
// even for root, 0644 only for those access() turns down. Links, folders and missing files give
// false.
bool FileIsReadOnly(const std::string& path) {
    struct stat st;
    const std::string native = NativePath(path);
    if (path.empty() || lstat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Root may write anything: the missing write bits say read-only all the same.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(native.c_str(), W_OK) == 0) return false;
    // Leaves a reason for the caller's error message, as if a write had been refused: LastOSError
    // then gives 5.
    errno = EACCES;
    return true;
}

// rename() replaces an existing file in one step, but works within one file system only; across
// two it fails and nothing is copied.
bool MoveFileOver(const std::string& from, const std::string& to) {
    return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

// An open file can be renamed over or unlinked here, so no failure is put down to a file being in
// use.
bool LastFailureWasInUse() {
    return false;
}

// There is no list of moves for the next start here; false tells the caller that nothing was
// scheduled.
bool MoveFileAtRestart(const std::string&, const std::string&) {
    return false;
}

std::string GetCurrentDir() {
    char buf[PATH_MAX];
    // Empty when getcwd() fails, as when the current folder has been deleted or its path outgrows
    // the buffer.
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void ChDir(const std::string& path) {
    if (chdir(NativePath(path).c_str()) != 0) throw EInOutError(LastOSError());
}

int32_t UnixToDosDateTime(int64_t unixSeconds, bool* clamped) {
    time_t t = static_cast<time_t>(unixSeconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) {
        local = std::tm{};
        // localtime_r() fails when the year does not fit. tm_year counts from 1900, so these stand
        // for 1900 and 2200, on either side of the years 1980 to 2107 a DOS date can hold;
        // PackDosDateTime gets them like any other date.
        local.tm_year = unixSeconds < 0 ? 0 : 300;
    }
    return PackDosDateTime(local, clamped);
}

int64_t DosDateTimeToUnix(int32_t dosDateTime) {
    std::tm t = UnpackDosDateTime(dosDateTime);
    // mktime() takes the fields as local time, the counterpart of localtime_r() above.
    return static_cast<int64_t>(mktime(&t));
}

// Gathers in one go what FileKindOf, FileIsReadOnly, FileExists and FileAge tell separately. Kind
// and ReadOnly describe the entry itself, so they must be set before st is filled again for a
// link's target. Unlike FileIsReadOnly, it sets no errno for a read-only file.
TFileFacts FileFactsOf(const std::string& path) {
    TFileFacts facts;
    struct stat st;
    const std::string native = NativePath(path);
    if (path.empty() || lstat(native.c_str(), &st) != 0) return facts;
    facts.Kind = S_ISLNK(st.st_mode)   ? TFileKind::fkLink
                 : S_ISDIR(st.st_mode) ? TFileKind::fkFolder
                 : S_ISREG(st.st_mode) ? TFileKind::fkFile
                                       : TFileKind::fkOther;
    // Root may write anything: the missing write bits say read-only all the same.
    facts.ReadOnly = S_ISREG(st.st_mode) &&
                     ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(native.c_str(), W_OK) != 0);
    // Whether a file is there, and its age, are those of what a link leads to.
    if (S_ISLNK(st.st_mode) && stat(native.c_str(), &st) != 0) return facts;
    facts.Exists = !S_ISDIR(st.st_mode);
    if (facts.Exists) facts.Age = UnixToDosDateTime(st.st_mtime);
    return facts;
}

// Gives -1 for a missing file or a folder. An empty path needs no test of its own, since stat()
// fails on it.
int32_t FileAge(const std::string& path) {
    struct stat st;
    if (stat(NativePath(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return UnixToDosDateTime(st.st_mtime);
}

// --- TFileStream -----------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName), FHandle(-1) {
    int flags;
    // The two create modes are compared whole, before the mask below cuts the mode down to its
    // access bits.
    if (mode == fmCreate) {
        flags = O_RDWR | O_CREAT | O_TRUNC;
    } else if (mode == fmCreateNew) {
        // O_EXCL makes open() fail if the name is taken in any way, even by a link that leads
        // nowhere, so the file is sure to be new.
        flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    } else {
        switch (mode & 3) {
            case fmOpenWrite:
                flags = O_WRONLY;
                break;
            case fmOpenReadWrite:
                flags = O_RDWR;
                break;
            default:
                flags = O_RDONLY;
                break;
        }
    }
    // O_CLOEXEC keeps the file from staying open in programs started later.
    int fd = open(NativePath(fileName).c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int e = errno;
        throw EFOpenError(fileName, MapErrno(e), std::strerror(e));
    }
    struct stat st;
    // open() takes a folder for reading without complaint, and the first read would fail instead.
    // The check reports it at once, with the code 5 that MapErrno gives EISDIR.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // The destructor does not run when a constructor throws, so the descriptor is closed by
        // hand.
        close(fd);
        throw EFOpenError(fileName, 5, std::strerror(EISDIR));
    }
    FHandle = fd;
}

void TFileStream::RawClose() {
    if (FHandle >= 0) close(static_cast<int>(FHandle));
    // With -1 back in place, a second call does nothing and can't close a descriptor number that
    // has since been reused.
    FHandle = -1;
}

// An error and the end of the file both give 0, and a count below the one asked for is possible. A
// signal that interrupts the call only repeats it.
int32_t TFileStream::RawRead(void* buffer, int32_t count) {
    ssize_t n;
    do n = read(static_cast<int>(FHandle), buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

// pread() leaves the file position alone, so this can be mixed with RawRead and RawSeek. Here an
// error is -1 and the end of the file 0.
int32_t TFileStream::ReadAt(int64_t offset, void* buffer, int32_t count) noexcept {
    if (offset < 0 || count < 0) return -1;
    ssize_t n;
    do n = pread(static_cast<int>(FHandle), buffer, static_cast<size_t>(count), static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int32_t>(n);
}

int32_t TFileStream::RawWrite(const void* buffer, int32_t count) {
    ssize_t n;
    do n = write(static_cast<int>(FHandle), buffer, static_cast<size_t>(count));
    while (n < 0 && errno == EINTR);
    // Keeps the reason while errno still holds it, since the 0 returned does not tell it.
    if (n < 0) FWriteErrorText = LastOSErrorText();
    return n < 0 ? 0 : static_cast<int32_t>(n);
}

int64_t TFileStream::RawSeek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = lseek(static_cast<int>(FHandle), static_cast<off_t>(offset), whence);
    if (r < 0) throw EReadError("Seek error in \"" + FFileName + "\"");
    return static_cast<int64_t>(r);
}

int64_t TFileStream::RawSize() {
    struct stat st;
    if (fstat(static_cast<int>(FHandle), &st) != 0) throw EReadError("Cannot get the size of \"" + FFileName + "\"");
    return static_cast<int64_t>(st.st_size);
}

void TFileStream::RawSetFileDate(int32_t dosDateTime) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Entry 0 is the access time, which stays as it is; entry 1 is the modification time being
    // set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(DosDateTimeToUnix(dosDateTime));
    times[1].tv_nsec = 0;
    futimens(static_cast<int>(FHandle), times);
}

}  // namespace ostrel
