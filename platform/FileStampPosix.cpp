// POSIX half of the file stamps: stat and fstat, with the nanoseconds of
// the last-write time; identities from st_dev and st_ino.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileStamp.h"

namespace ostrel {

namespace {

// Shared end of both stamp functions. It must run straight after the stat or fstat whose result it
// gets, because errno is read here; on failure the stamp keeps its old values.
bool StampOf(int result, const struct stat& st, TFileStamp& stamp, std::string* reason) {
    if (result != 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    stamp.Size = static_cast<int64_t>(st.st_size);
    // Seconds are widened to 64 bits before scaling: 5 s and 7 ns give 5000000007.
    stamp.WriteTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace

bool StampOfPath(const std::filesystem::path& path, TFileStamp& stamp, std::string* reason) {
    struct stat st;
    const int result = stat(path.c_str(), &st);
    return StampOf(result, st, stamp, reason);
}

bool StampOfFile(std::FILE* file, TFileStamp& stamp, std::string* reason) {
    struct stat st;
    const int result = fstat(fileno(file), &st);
    return StampOf(result, st, stamp, reason);
}

bool IdentityOfPath(const std::filesystem::path& path, TFileIdentity& identity) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    identity.Volume = static_cast<uint64_t>(st.st_dev);
    identity.Index = static_cast<uint64_t>(st.st_ino);
    return true;
}

std::FILE* CreateNewFile(const std::filesystem::path& path, std::string* reason) {
    // O_EXCL makes this fail when anything holds the name, even a dangling link, so an existing
    // file is never emptied.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (reason) *reason = std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    // Without a stream the descriptor still belongs to this function. O_EXCL proved the file new,
    // so unlink removes no older file; the reason is taken before close and unlink can change
    // errno.
    if (!file) {
        if (reason) *reason = std::strerror(errno);
        ::close(fd);
        ::unlink(path.c_str());
    }
    return file;
}

bool FlushToDisk(std::FILE* file, std::string* reason) {
    // fflush hands the C library's buffer to the kernel, then fsync sends the kernel's data to
    // disk; the other way round, buffered bytes would miss the sync.
    if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string* reason) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace ostrel
