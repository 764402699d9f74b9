// POSIX half of TBinaryFile: open(2) for inputs, so that a FIFO in a file's
// place neither blocks nor passes for a file; 64-bit offsets through fseeko.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/BinaryFile.h"

namespace ostrel {

bool TBinaryFile::OpenRead(const std::filesystem::path& path) {
    Close();
    FPath = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(std::string("not a regular file"));
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FFile = fdopen(fd, "rb");
    if (FFile) return true;
    const int error = errno;
    ::close(fd);
    return Fail(error);
}

bool TBinaryFile::Reopen() {
    if (FFile && std::fflush(FFile) != 0) return Fail(errno);
    Close();
    FFile = std::fopen(FPath.c_str(), "r+b");
    return FFile || Fail(errno);
}

bool TBinaryFile::Seek(int64_t offset) {
    return fseeko(FFile, static_cast<off_t>(offset), SEEK_SET) == 0 || Fail(errno);
}

int ProcessId() {
    return static_cast<int>(getpid());
}

}  // namespace ostrel
