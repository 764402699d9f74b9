// Win32 half of the file stamps: the size and last-write time of an open
// handle, in the 100-nanosecond steps of a FILETIME.
#include <windows.h>
// io.h gives the handle behind a C library file.
#include <io.h>

#include "platform/FileStamp.h"

namespace ostrel {

namespace {

std::string ReasonOf(DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = text ? text : "error " + std::to_string(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

bool StampOfHandle(HANDLE handle, TFileStamp& stamp, std::string* reason) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        if (reason) *reason = ReasonOf(GetLastError());
        return false;
    }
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
    const bool ok = StampOfHandle(handle, stamp, reason);
    CloseHandle(handle);
    return ok;
}

bool StampOfFile(std::FILE* file, TFileStamp& stamp, std::string* reason) {
    return StampOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), stamp, reason);
}

}  // namespace ostrel
