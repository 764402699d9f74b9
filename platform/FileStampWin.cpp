// Win32 half of the file stamps: the size and last-write time of an open
// handle, in the 100-nanosecond steps of a FILETIME; identities from the
// volume's serial number and the file index.
#include <windows.h>
// io.h gives the handle behind a C library file.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/FileStamp.h"

namespace ostrel {

namespace {

// With ALLOCATE_BUFFER the system stores a pointer to memory of its own making, hence the address
// of text passed under a cast. That memory is released with LocalFree once it has been copied.
std::string ReasonOf(DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // The pointer stays null when the system has no message for the code, and the number itself is
    // shown instead.
    std::string reason = text ? text : "error " + std::to_string(error);
    LocalFree(text);
    // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// Borrows the handle; closing it stays with the caller.
bool StampOfHandle(HANDLE handle, TFileStamp& stamp, std::string* reason) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        if (reason) *reason = ReasonOf(GetLastError());
        return false;
    }
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296 bytes.
    stamp.Size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.WriteTime = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                           info.ftLastWriteTime.dwLowDateTime);
    return true;
}

}  // namespace

bool StampOfPath(const std::filesystem::path& path, TFileStamp& stamp, std::string* reason) {
    // Opened for its attributes only, following links as a reader does.
    HANDLE handle =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (reason) *reason = ReasonOf(GetLastError());
        return false;
    }
    // Any reason text is built inside this call, before CloseHandle can change the last error.
    const bool ok = StampOfHandle(handle, stamp, reason);
    CloseHandle(handle);
    return ok;
}

// The handle still belongs to the C library file and must not be closed here. Bytes waiting in
// that file's buffer are not yet part of the size.
bool StampOfFile(std::FILE* file, TFileStamp& stamp, std::string* reason) {
    return StampOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), stamp, reason);
}

bool IdentityOfPath(const std::filesystem::path& path, TFileIdentity& identity) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file.
    HANDLE handle =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!ok) return false;
    identity.Volume = info.dwVolumeSerialNumber;
    // A file index is unique only within its volume, so two identities match only when both Volume
    // and Index do.
    identity.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

std::FILE* CreateNewFile(const std::filesystem::path& path, std::string* reason) {
    // Through the C library, so that a failure reads as the other systems'
    // do ("No such file or directory").
    int fd = -1;
    // _O_EXCL refuses a name already in use, _O_BINARY keeps line ends as written, and _SH_DENYWR
    // lets others read but not write while the file is open.
    if (_wsopen_s(&fd, path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYWR, _S_IREAD | _S_IWRITE) !=
        0) {
        if (reason) *reason = std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    // The descriptor was not taken over, so it is closed here; the file must be closed before
    // Windows will delete it.
    if (!file) {
        if (reason) *reason = std::strerror(errno);
        _close(fd);
        _wremove(path.c_str());
    }
    return file;
}

bool FlushToDisk(std::FILE* file, std::string* reason) {
    // fflush reports through errno, not the Win32 last error, so ReasonOf would have no dependable
    // code to read.
    if (std::fflush(file) != 0) {
        if (reason) *reason = "cannot write";
        return false;
    }
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) {
        if (reason) *reason = ReasonOf(GetLastError());
        return false;
    }
    return true;
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string* reason) {
    // WRITE_THROUGH holds the return until the move has reached the disk. Without
    // MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of turning into a copy.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (reason) *reason = ReasonOf(GetLastError());
        return false;
    }
    return true;
}

}  // namespace ostrel
