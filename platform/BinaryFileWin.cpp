// Win32 half of TBinaryFile: files opened by their UTF-16 names (_wfopen),
// 64-bit offsets through _fseeki64.
#include <process.h>

#include <cerrno>

#include "platform/BinaryFile.h"

namespace ostrel {

bool TBinaryFile::OpenRead(const std::filesystem::path& path) {
    Close();
    FPath = path;
    FFile = _wfopen(path.c_str(), L"rb");
    return FFile || Fail(errno);
}

bool TBinaryFile::Reopen() {
    if (FFile && std::fflush(FFile) != 0) return Fail(errno);
    Close();
    FFile = _wfopen(FPath.c_str(), L"r+b");
    return FFile || Fail(errno);
}

bool TBinaryFile::Seek(int64_t offset) {
    return _fseeki64(FFile, offset, SEEK_SET) == 0 || Fail(errno);
}

int ProcessId() {
    return _getpid();
}

}  // namespace ostrel
