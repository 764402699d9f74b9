// The portable half of SysUtils.h; the operating system's half is in
// SysUtilsPosix.cpp and SysUtilsWin.cpp.
#include "platform/SysUtils.h"

namespace ostrel {

std::string UIntToStr(uint32_t value) {
    char digits[10];
    char* p = digits + sizeof digits;
    do *--p = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    return std::string(p, digits + sizeof digits);
}

std::string IntToStr(int32_t value) {
    return value < 0 ? "-" + UIntToStr(0u - static_cast<uint32_t>(value)) : UIntToStr(static_cast<uint32_t>(value));
}

std::string InOutErrorText(int errorCode) {
    switch (errorCode) {
        case 2: return "File not found";
        case 3: return "Invalid filename";
        case 4: return "Too many open files";
        case 5: return "File access denied";
        case 100: return "Read beyond end of file";
        case 101: return "Disk full";
        case 106: return "Invalid numeric input";
        default: return "I/O error " + IntToStr(errorCode);
    }
}

EInOutError::EInOutError(int errorCode) : Exception(InOutErrorText(errorCode)), FErrorCode(errorCode) {}

// Only "\" and ":" count here, not "/": "a/b\c.txt" splits into "a/b\" and "c.txt", while "a/b"
// has no folder part.
static size_t LastDelimiter(const std::string& path) {
    return path.find_last_of("\\:");
}

std::string ExtractFilePath(const std::string& path) {
    size_t i = LastDelimiter(path);
    // Joined with ExtractFileName's result, this gives the original path again, with or without a
    // delimiter.
    return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

std::string ExtractFileName(const std::string& path) {
    size_t i = LastDelimiter(path);
    return i == std::string::npos ? path : path.substr(i + 1);
}

std::string ExtractFileDir(const std::string& path) {
    size_t i = LastDelimiter(path);
    if (i == std::string::npos) return std::string();
    // The "\" goes only when a plain name stands before it: "c:\dir\x.txt" gives "c:\dir", but
    // "\x.txt" keeps "\" and "c:x.txt" keeps "c:".
    if (i > 0 && path[i] == '\\' && path[i - 1] != ':' && path[i - 1] != '\\') return path.substr(0, i);
    return path.substr(0, i + 1);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    // "/" separates folders too (POSIX, and Windows accepts it): a dot in a
    // folder's name is no extension.
    size_t i = path.find_last_of(".\\:/");
    // Only the last dot counts: "a.tar.gz" with ".zip" gives "a.tar.zip", and "dir.d/file" gives
    // "dir.d/file.zip".
    if (i == std::string::npos || path[i] != '.') return path + ext;
    return path.substr(0, i) + ext;
}

std::string IncludeTrailingBackslash(const std::string& path) {
    // An empty path becomes "\", which names a root and not the current folder.
    if (!path.empty() && path.back() == '\\') return path;
    return path + "\\";
}

}  // namespace ostrel
