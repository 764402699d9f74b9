// POSIX half of the file stamps: stat and fstat, with the nanoseconds of
// the last-write time.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/FileStamp.h"

namespace ostrel {

namespace {

bool StampOf(int result, const struct stat& st, TFileStamp& stamp, std::string* reason) {
    if (result != 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    stamp.Size = static_cast<int64_t>(st.st_size);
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

}  // namespace ostrel
