// TArchiveWriter: writes archives the way the reader expects them. The file
// list comes first, then every file cut into 16384-byte chunks, each chunk
// one block, compressed at zlib's highest level when that fits in a block and
// stored otherwise. Chunks are compressed on several threads and written in
// their order, so the output does not depend on the number of jobs. An
// archive can be split into volumes under a size limit, or written after a
// setup stub with the trailer that points at it. Every file goes to a
// temporary name first and replaces its target only when all went well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SysUtils.h"

namespace ostrel {

// A file to store: where to read it, and what the archive records of it.
struct TArchiveItem {
    std::filesystem::path Source;
    std::string Name;      // the stored name, in the archive's code page
    int32_t DateTime = 0;  // MS-DOS date-time, local time
    int64_t Size = 0;      // the size it must still have when it is read
};

// A failure of the writer: limits of the format, an input that changed,
// an output that cannot be written.
class EArchiveWriteError : public Exception {
public:
    using Exception::Exception;
};

class TArchiveWriter {
public:
    std::string Title;  // in the archive's code page
    std::vector<TArchiveItem> Items;
    // Largest size of one volume in bytes; 0 writes a single file.
    int32_t MaxSize = 0;
    // Threads that compress; 1 compresses on the calling thread.
    int Jobs = 1;
    // Called on the calling thread as data is written: input bytes done, of
    // all, and the stored name of the file in hand.
    std::function<void(int64_t done, int64_t total, const std::string& name)> OnProgress;

    // The file list's text, and the header's total: the files' sizes and the
    // list's own.
    std::string FileListText() const;
    int64_t TotalSize() const;
    // Raises EArchiveWriteError when the items break a limit of the format
    // (a file or all data of 2 GiB or more, a volume size that cannot hold
    // the smallest volume). Both writers call it before writing anything.
    void CheckLimits() const;

    // Writes the archive; with MaxSize, its later volumes beside it with the
    // extension ".002", ".003" and so on. Returns the files written.
    std::vector<std::filesystem::path> WriteArchive(const std::filesystem::path& firstVolume);
    // Writes a setup file: the stub, the archive in one volume, the trailer.
    void WriteSetupFile(const std::filesystem::path& target, const std::filesystem::path& stub);

    // The smallest volume size accepted: room for the header, a long name
    // and a whole block besides the fields around them.
    static constexpr int32_t kMinVolumeSize = 64 * 1024;

private:
    class TSink;
    void WriteTo(TSink& sink);
};

// Paths as UTF-8 text and back, the same on every system.
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(const std::string& text);

}  // namespace ostrel
