// What TBinaryFile does the same on every system; opening, reopening and
// seeking are in BinaryFilePosix.cpp and BinaryFileWin.cpp.
#include "platform/BinaryFile.h"

#include <cerrno>
#include <cstring>

namespace ostrel {

TBinaryFile::~TBinaryFile() {
    if (FFile) std::fclose(FFile);
}

bool TBinaryFile::Fail(int error) {
    return Fail(std::strerror(error));
}

// Returning false lets a caller write "test || Fail(errno)" and so keep the reason and give its
// result in one expression.
bool TBinaryFile::Fail(std::string reason) {
    FReason = std::move(reason);
    return false;
}

bool TBinaryFile::CreateNew(const std::filesystem::path& path) {
    Close();
    FPath = path;
    FFile = CreateNewFile(path, &FReason);
    if (!FFile) return false;
    // setvbuf must come before the first read or write on the stream; with a null buffer the C
    // library allocates the 1,048,576 bytes itself.
    std::setvbuf(FFile, nullptr, _IOFBF, 1 << 20);
    return true;
}

size_t TBinaryFile::Read(void* buffer, size_t count) {
    const size_t n = std::fread(buffer, 1, count, FFile);
    if (n < count && std::ferror(FFile)) Fail(errno);
    return n;
}

bool TBinaryFile::Failed() {
    return std::ferror(FFile) != 0;
}

// Tests by reading: when the answer is false, the position has moved one byte on.
bool TBinaryFile::AtEnd() {
    return std::fgetc(FFile) == EOF;
}

// A count of zero succeeds without touching data or FFile.
bool TBinaryFile::Write(const void* data, size_t count) {
    return !count || std::fwrite(data, 1, count, FFile) == count || Fail(errno);
}

bool TBinaryFile::SeekEnd() {
    return std::fseek(FFile, 0, SEEK_END) == 0 || Fail(errno);
}

bool TBinaryFile::Stamp(TFileStamp& stamp) {
    return StampOfFile(FFile, stamp, &FReason);
}

bool TBinaryFile::FlushToDisk() {
    // Qualified, because the member's name hides the free function.
    return ostrel::FlushToDisk(FFile, &FReason);
}

bool TBinaryFile::Close() {
    if (!FFile) return true;
    std::FILE* file = FFile;
    // Cleared first: fclose ends the stream even when it fails, and the destructor must not close
    // it again.
    FFile = nullptr;
    return std::fclose(file) == 0 || Fail(errno);
}

}  // namespace ostrel
