// TArchiveWriter: writes archives the way the reader expects them. The file
// list comes first, then every file cut into 16384-byte chunks, each chunk
// one block, compressed at zlib's highest level when that fits in a block and
// stored otherwise. Chunks are compressed on several threads and written in
// their order, so the output does not depend on the number of jobs. An
// archive can be split into volumes under a size limit, or written after a
// setup stub with the trailer that points at it. Volumes are filled: the
// block that would cross a volume's end is cut in two, so that every volume
// but the last ends within a few bytes of the limit; this is the only block
// that holds less than 16384 bytes of a file that goes on. Every file goes to a
// temporary name first and replaces its target only when all went well.
// An input that changes while it is read, and a stop asked for by a signal,
// end the write with nothing of it left on disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/FilePaths.h"
#include "platform/FileStamp.h"
#include "platform/SysUtils.h"

namespace ostrel {

// A file to store: where to read it, and what the archive records of it.
struct TArchiveItem {
    std::filesystem::path Source;
    std::string Name;      // the stored name, in the archive's code page
    int32_t DateTime = 0;  // MS-DOS date-time, local time
    int64_t Size = 0;      // the size it must still have when it is read
    // Its stamp when it was listed; the file must still have it when it is
    // opened and when it has been read. A Size of -1: not taken, so only the
    // stamps at opening and after reading are compared.
    TFileStamp Stamp;
    // The data itself, when it is made in memory (the setup's own entries):
    // Source is not read and no stamp is taken; Size is the data's size.
    std::shared_ptr<const std::string> Data = nullptr;
};

// A failure of the writer: limits of the format, an input that changed,
// an output that cannot be written.
class EArchiveWriteError : public Exception {
public:
    using Exception::Exception;
};

// The write stopped because Stop was set: nothing of it is left on disk.
class EArchiveWriteStopped : public Exception {
public:
    explicit EArchiveWriteStopped(int signal) : Exception("stopped"), FSignal(signal) {}
    int Signal() const noexcept { return FSignal; }

private:
    int FSignal;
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
    // Read between chunks; once it holds a value other than 0 (a signal
    // handler stores the signal's number) the write stops before it commits,
    // removes its temporary files, and raises EArchiveWriteStopped.
    const std::atomic<int>* Stop = nullptr;
    // Called on the calling thread after each chunk of an item was read, with
    // the item's index and the bytes of it read so far: lets tests change a
    // file while it is being read.
    std::function<void(size_t item, int64_t done)> OnChunkRead;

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
    // Bytes a setup file holds between the stub and the archive: the setup
    // program's options block (archive/format/SetupOptions.h), or none.
    std::string AfterStub;

    // Writes a setup file: the stub, AfterStub, the archive in one volume,
    // the trailer.
    void WriteSetupFile(const std::filesystem::path& target, const std::filesystem::path& stub);
    // The same with the stub's bytes given (its resources changed, say).
    void WriteSetupFile(const std::filesystem::path& target, const std::vector<uint8_t>& stubImage);
    // The bytes of a stub file, read whole.
    static std::vector<uint8_t> ReadStub(const std::filesystem::path& stub);

    // The smallest volume size accepted: room for the header, a long name
    // and a whole block besides the fields around them.
    static constexpr int32_t kMinVolumeSize = 64 * 1024;
    // The most a file, all files together, or a volume can hold: every
    // length, size and total is a signed 32-bit integer.
    static constexpr int64_t kMaxSize = 0x7FFFFFFF;

    // A setup file whose archive holds only a file list, of the given text
    // and date-time, in stored blocks, and no file: the program, that
    // archive and the trailer, made in memory. The entries given (a name
    // and its data: the setup's own, archive/format/Actions.h) follow the
    // list, stored too, with the same date-time; the header's total is the
    // list's size and theirs, its count the number of them.
    static std::string FileListSetupFile(const std::string& program, const std::string& title, const std::string& list,
                                         int32_t listDate,
                                         const std::vector<std::pair<std::string, std::string>>& entries = {});

    // Solid: the archive, in stored blocks, goes into one LZMA2 stream in a
    // container (archive/format/SolidHeader.h), a single file; Dictionary is the LZMA2
    // dictionary's size at most (it is never larger than the archive).
    bool Solid = false;
    uint32_t Dictionary = kDefaultDictionary;
    // The container's metadata section and flags (archive/format/SolidHeader.h).
    std::string SolidMetadata;
    uint8_t SolidFlags = 0;
    static constexpr uint32_t kMinDictionary = 64 * 1024;
    static constexpr uint32_t kMaxDictionary = 1536u << 20;
    // The encoder needs about ten times the dictionary: a 32-bit packer
    // takes a quarter of the 64-bit one's.
    static constexpr uint32_t kDefaultDictionary = sizeof(void*) >= 8 ? 64u << 20 : 16u << 20;
    // The size of the archive in stored blocks, as a solid payload holds it.
    int64_t StoredArchiveSize() const;

private:
    class TSink;
    class TVolumeCutter;
    using TProgressEvent = std::function<void(int64_t done, int64_t total, const std::string& name)>;
    void WriteTo(TSink& sink, bool stored, const TProgressEvent& progress);
    void WriteSolid(TSink& sink);
    void CheckStop() const;
};

}  // namespace ostrel
