// What tells that a file changed under a reader: its size and its last-write
// time, as fine as the system keeps it (nanoseconds on Linux, 100-nanosecond
// steps on Windows). The packer takes a file's stamp when it lists the file,
// when it opens it and when it has read it, and refuses a file whose stamps
// differ. Beside it, what tells one file from another whatever path names
// it, and the steps that put a finished output in its place in one move.
#pragma once

#include <compare>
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

// A file as the system knows it: the device (the volume's serial number on
// Windows) and the file's number on it. Two paths with one identity name one
// file: a hard link, a link, another spelling.
struct TFileIdentity {
    uint64_t Volume = 0;
    uint64_t Index = 0;
    auto operator<=>(const TFileIdentity&) const = default;
};
// The identity of the file a path names, following links; false when there
// is none (no such file) or the system cannot tell.
bool IdentityOfPath(const std::filesystem::path& path, TFileIdentity& identity);

// Creates a file that must not exist yet, for writing ("wb"); nullptr with
// the system's reason when it exists or cannot be made.
std::FILE* CreateNewFile(const std::filesystem::path& path, std::string* reason = nullptr);
// Writes what the C library holds of the file and has the system put it on
// the disk; false with the reason when either fails.
bool FlushToDisk(std::FILE* file, std::string* reason = nullptr);
// Puts the file from in the place of to in one step, replacing what stood
// there: a reader sees the old file or the new one, never a part.
bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to, std::string* reason = nullptr);

}  // namespace ostrel
