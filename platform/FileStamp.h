// What tells that a file changed under a reader: its size and its last-write
// time, as fine as the system keeps it (nanoseconds on Linux, 100-nanosecond
// steps on Windows). The packer takes a file's stamp when it lists the file,
// when it opens it and when it has read it, and refuses a file whose stamps
// differ.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace ostrel {

struct TFileStamp {
    int64_t Size = -1;
    // In the system's own unit and epoch: compared, never shown.
    int64_t WriteTime = 0;
    bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file a path names, following links; false when the
// system cannot tell, with its reason in *reason.
bool StampOfPath(const std::filesystem::path& path, TFileStamp& stamp, std::string* reason = nullptr);
// The stamp of a file open for reading through the C library.
bool StampOfFile(std::FILE* file, TFileStamp& stamp, std::string* reason = nullptr);

}  // namespace ostrel
