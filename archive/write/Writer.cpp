// The writer (Writer.h) in three stages: the entries' data cut into chunks
// (TChunkReader), the chunks compressed on several threads and handed on in
// order (TOrderedCompressors, TDeflater), and the archive laid out over one
// file or its volumes (TSink, TVolumeCutter), each written beside its
// target and put in its place once whole (TOutFile). A solid payload goes
// through the LZMA2 encoder (SolidEncoder.h) in place of the last stage's
// file. Files are read and written through the platform's TBinaryFile.
#include "archive/write/Writer.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "archive/format/FileList.h"
#include "archive/format/Format.h"
#include "archive/format/SolidHeader.h"
#include "archive/format/Trailer.h"
#include "archive/pe/PeResources.h"
#include "archive/write/SolidEncoder.h"
#include "platform/BinaryFile.h"

namespace fs = std::filesystem;

namespace ostrel {

namespace {

// 2147483647 as 2,147,483,647.
std::string Grouped(int64_t n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > (digits[0] == '-' ? 1 : 0); at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

// The system's reason, as "NAME: cannot read (reason)" shows it, without
// the full stop and line end Windows' texts end with.
std::string Failure(const fs::path& path, const char* what, std::string reason) {
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    return PathToUtf8(path) + ": " + what + " (" + reason + ")";
}

// An input file, read in order: only a regular file, opened without
// waiting (TBinaryFile::OpenRead). Every failure raises.
class TInFile {
public:
    explicit TInFile(const fs::path& path) : FPath(path) {
        if (!FFile.OpenRead(path)) Fail();
    }
    // Reads count bytes, or fewer at the end.
    size_t Read(void* buffer, size_t count) {
        const size_t n = FFile.Read(buffer, count);
        if (n < count && FFile.Failed()) Fail();
        return n;
    }
    bool AtEnd() { return FFile.AtEnd(); }
    TFileStamp Stamp() {
        TFileStamp stamp;
        if (!FFile.Stamp(stamp)) Fail();
        return stamp;
    }

private:
    [[noreturn]] void Fail() const { throw EArchiveWriteError(Failure(FPath, "cannot read", FFile.Reason())); }
    fs::path FPath;
    TBinaryFile FFile;
};

// An output file written under a temporary name of its own beside its
// target (TARGET.tmp-PID-NUMBER, made only when no such file exists, so two
// runs never share one); Commit puts it on the disk and then in the target's
// place in one move, and a file never committed is removed, so a failed run
// leaves what was on disk before and a reader never sees half a file.
class TOutFile {
public:
    explicit TOutFile(fs::path target) : FTarget(std::move(target)) {
        static std::atomic<unsigned> serial{0};
        std::random_device random;
        bool made = false;
        for (int attempt = 0; attempt < 16 && !made; ++attempt) {
            FTemp = FTarget;
            FTemp += ".tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(random() ^ ++serial);
            made = FFile.CreateNew(FTemp);
            if (!made && !fs::exists(FTemp)) break;  // not a clash of names: the folder refuses
        }
        if (!made) throw EArchiveWriteError(Failure(FTarget, "cannot create", FFile.Reason()));
    }
    ~TOutFile() {
        FFile.Close();
        if (!FCommitted) {
            std::error_code ec;
            fs::remove(FTemp, ec);
        }
    }
    TOutFile(const TOutFile&) = delete;
    TOutFile& operator=(const TOutFile&) = delete;

    void Write(const void* data, size_t count) {
        if (!FFile.Write(data, count)) Fail();
    }
    void WriteAt(int64_t at, const void* data, size_t count) {
        if (!FFile.Seek(at)) Fail();
        Write(data, count);
        if (!FFile.SeekEnd()) Fail();
    }
    // The PE checksum of the file as written (its field at fieldAt counted
    // as zero), written into that field. The checksum is the sum of the
    // file's 16-bit words with their carries folded in, plus its length.
    void WriteChecksum(int64_t fieldAt) {
        if (!FFile.Reopen()) Fail();
        std::vector<uint8_t> buffer(1 << 20);
        uint64_t sum = 0, length = 0;
        for (size_t n; (n = FFile.Read(buffer.data(), buffer.size())) > 0; length += n) {
            // The buffer's size is even: every read but the last begins a word.
            if (n % 2) buffer[n] = 0;
            for (size_t i = 0; i < n; i += 2) {
                const uint64_t at = length + i;
                if (at == static_cast<uint64_t>(fieldAt) || at == static_cast<uint64_t>(fieldAt) + 2) continue;
                sum += buffer[i] | buffer[i + 1] << 8;
            }
        }
        if (FFile.Failed()) Fail();
        while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
        uint8_t field[4];
        format::PutU32(field, static_cast<uint32_t>(sum + length));
        WriteAt(fieldAt, field, 4);
    }
    // Every byte on the disk, then the file closed; a failure of either is
    // a failure of the write.
    void Close() {
        if (!FFile.IsOpen()) return;
        const bool flushed = FFile.FlushToDisk();
        const std::string reason = FFile.Reason();
        if (!FFile.Close() && flushed) Fail();
        if (!flushed) throw EArchiveWriteError(Failure(FTarget, "cannot write", reason));
    }
    void Commit() {
        Close();
        std::string reason;
        if (!MoveOver(FTemp, FTarget, &reason)) throw EArchiveWriteError(Failure(FTarget, "cannot write", reason));
        FCommitted = true;
    }
    const fs::path& Target() const { return FTarget; }

private:
    [[noreturn]] void Fail() { throw EArchiveWriteError(Failure(FTarget, "cannot write", FFile.Reason())); }
    fs::path FTarget;
    fs::path FTemp;
    TBinaryFile FFile;
    bool FCommitted = false;
};

// One chunk of an entry on its way through the compressors.
struct TChunk {
    size_t Entry = 0;  // 0 is the file list, then the items in order
    bool First = false;
    bool Last = false;
    int32_t InLength = 0;
    int32_t OutLength = 0;  // > 0 compressed, < 0 stored
    std::unique_ptr<uint8_t[]> In{new uint8_t[format::kBlockSize]};
    std::unique_ptr<uint8_t[]> Out{new uint8_t[format::kBlockSize]};
};

// A deflate stream kept for many chunks: reset costs less than a new one,
// and gives the same bytes as zlib's compress2 at level 9 (header 78 DA).
class TDeflater {
public:
    TDeflater() {
        if (deflateInit(&FZ, Z_BEST_COMPRESSION) != Z_OK) throw EArchiveWriteError("Compression error");
    }
    ~TDeflater() { deflateEnd(&FZ); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // The compressed size of the first length bytes of data when it is at
    // most limit, else -1; out holds the stream then.
    int32_t CompressPrefix(const uint8_t* data, int32_t length, uint8_t* out, int32_t limit) {
        deflateReset(&FZ);
        FZ.next_in = const_cast<uint8_t*>(data);
        FZ.avail_in = static_cast<uInt>(length);
        FZ.next_out = out;
        FZ.avail_out = static_cast<uInt>(limit);
        if (deflate(&FZ, Z_FINISH) == Z_STREAM_END) return static_cast<int32_t>(FZ.total_out);
        return -1;
    }

    // Compressed when the whole zlib stream fits in a block, else stored.
    void Compress(TChunk& c) {
        if (c.InLength == 0) return;
        deflateReset(&FZ);
        FZ.next_in = c.In.get();
        FZ.avail_in = static_cast<uInt>(c.InLength);
        FZ.next_out = c.Out.get();
        FZ.avail_out = format::kBlockSize;
        if (deflate(&FZ, Z_FINISH) == Z_STREAM_END)
            c.OutLength = static_cast<int32_t>(FZ.total_out);
        else
            c.OutLength = -c.InLength;
    }

private:
    z_stream FZ{};
};

}  // namespace

// Lays the archive out over one file or several volumes. Before each field
// it makes sure the volume keeps room for what may have to close it: inside
// a block stream the end of blocks and a volume-switch entry, between
// entries the switch alone. So no volume grows past the limit.
class TArchiveWriter::TSink {
public:
    TSink(fs::path first, int32_t maxSize) : FFirst(std::move(first)), FMaxSize(maxSize) {
        FFiles.push_back(std::make_unique<TOutFile>(FFirst));
    }
    // An archive of one volume, handed to consume as it is written.
    explicit TSink(format::TByteSink consume) : FMaxSize(0), FConsume(std::move(consume)) {}

    void Raw(const void* data, size_t count) {
        if (FConsume)
            FConsume(data, count);
        else
            FFiles.back()->Write(data, count);
        FPosition += static_cast<int64_t>(count);
    }
    // The setup file's PE checksum, over all of it, written into its header.
    void WriteChecksum(int64_t fieldAt) { FFiles.back()->WriteChecksum(fieldAt); }
    // Writes over bytes already written to the file (a header filled in at the end).
    void Patch(int64_t at, const std::string& bytes) { FFiles.back()->WriteAt(at, bytes.data(), bytes.size()); }
    void Int(int32_t v) {
        uint8_t b[4];
        format::PutInt32(b, v);
        Raw(b, 4);
    }
    void Text(const std::string& s) {
        Int(static_cast<int32_t>(s.size()));
        Raw(s.data(), s.size());
    }

    void Header(const std::string& title, int32_t total, int32_t count) {
        Text(title);
        Int(total);
        Int(count);
    }
    void BeginEntry(const std::string& name, int32_t dateTime) {
        const int64_t need = 4 + static_cast<int64_t>(name.size()) + 4 + format::kMagicSize;
        if (!Fits(need + format::kEndOfBlocksSize + format::kNextDiskEntrySize)) {
            if (FEntries == 0) TooSmall();
            NextVolume();
            // The entry before the switch continues with nothing.
            Raw(format::kMagic, format::kMagicSize);
            Int(0);
            if (!Fits(need + format::kEndOfBlocksSize + format::kNextDiskEntrySize)) TooSmall();
        }
        Text(name);
        Int(dateTime);
        Raw(format::kMagic, format::kMagicSize);
        ++FEntries;
    }
    void Block(int32_t length, const uint8_t* payload) {
        const int64_t size = length < 0 ? -int64_t{length} : length;
        if (!Fits(4 + size + format::kEndOfBlocksSize + format::kNextDiskEntrySize)) {
            Int(0);
            NextVolume();
            Raw(format::kMagic, format::kMagicSize);
            if (!Fits(4 + size + format::kEndOfBlocksSize + format::kNextDiskEntrySize)) TooSmall();
        }
        Int(length);
        Raw(payload, static_cast<size_t>(size));
    }
    void EndEntry() { Int(0); }
    // The most payload one block can still take in this volume, with the
    // room kept to close it; the block after it starts the next volume.
    // Unbounded (-1) for a single file.
    int64_t BlockRoom() const {
        if (FMaxSize <= 0) return -1;
        return FMaxSize - FPosition - 4 - format::kEndOfBlocksSize - format::kNextDiskEntrySize;
    }
    int64_t Position() const { return FPosition; }
    void End() { Int(0); }
    // A setup file's end: zero bytes up to a length that is a multiple of 8
    // with the trailer, so that a signing tool adds no padding of its own
    // before its certificate table and the trailer stays right before that
    // table; then the trailer, where the archive begins.
    void Trailer(int32_t archiveOffset) {
        static const uint8_t kZeros[8] = {};
        Raw(kZeros, static_cast<size_t>((8 - (FPosition + format::kTrailerSize) % 8) % 8));
        Int(archiveOffset);
    }

    std::vector<fs::path> Commit() {
        std::vector<fs::path> written;
        for (auto& f : FFiles) f->Close();
        for (auto& f : FFiles) {
            f->Commit();
            written.push_back(f->Target());
        }
        return written;
    }

private:
    bool Fits(int64_t count) const { return FMaxSize <= 0 || FPosition + count <= FMaxSize; }
    [[noreturn]] void TooSmall() const {
        throw EArchiveWriteError("the volume size " + std::to_string(FMaxSize) + " is too small for this archive");
    }
    void NextVolume() {
        const int volume = static_cast<int>(FFiles.size()) + 1;
        if (volume > format::kMaxVolumes)
            throw EArchiveWriteError("more than " + std::to_string(format::kMaxVolumes) + " volumes needed");
        Text(format::NextDiskName(volume));
        FFiles.back()->Close();
        FFiles.push_back(std::make_unique<TOutFile>(Utf8ToPath(format::VolumeFileName(PathToUtf8(FFirst), volume))));
        FPosition = 0;
        FEntries = 0;
    }

    fs::path FFirst;
    int32_t FMaxSize;
    format::TByteSink FConsume;
    std::vector<std::unique_ptr<TOutFile>> FFiles;
    int64_t FPosition = 0;  // bytes in the current volume
    int FEntries = 0;       // entries begun in the current volume
};

std::string TArchiveWriter::FileListText() const {
    std::string text;
    for (const auto& item : Items) text += format::FileListLine(item.Name, item.DateTime, item.Size);
    return text;
}

int64_t TArchiveWriter::TotalSize() const {
    int64_t total = static_cast<int64_t>(FileListText().size());
    for (const auto& item : Items) total += item.Size;
    return total;
}

void TArchiveWriter::CheckLimits() const {
    for (const auto& item : Items)
        if (item.Size > format::kMaxDataSize)
            throw EArchiveWriteError("file too large for the archive format (2 GiB or more): " +
                                     PathToUtf8(item.Source));
    if (const int64_t total = TotalSize(); total > format::kMaxDataSize) {
        // The header's total counts the file list with the files: say so,
        // and by how much, or files a little under the limit look refused
        // for nothing.
        const int64_t list = static_cast<int64_t>(FileListText().size());
        throw EArchiveWriteError(
            "the archive would hold " + Grouped(total) + " bytes, " + Grouped(total - format::kMaxDataSize) +
            " over its limit of " + Grouped(format::kMaxDataSize) + " (2 GiB less one byte): the files (" +
            Grouped(total - list) + " bytes) and their file list (" + Grouped(list) + " bytes) count");
    }
    if (Title.size() > static_cast<size_t>(format::kMaxDataSize)) throw EArchiveWriteError("title too long");
    if (MaxSize != 0 && MaxSize < kMinVolumeSize)
        throw EArchiveWriteError("the volume size must be at least " + std::to_string(kMinVolumeSize) + " bytes");
    if (Solid && MaxSize != 0) throw EArchiveWriteError("a solid archive cannot be split into volumes");
    if (Solid && (Dictionary < kMinDictionary || Dictionary > kMaxDictionary))
        throw EArchiveWriteError("the dictionary must be from " + std::to_string(kMinDictionary >> 10) + " KiB to " +
                                 std::to_string(kMaxDictionary >> 20) + " MiB");
}

int64_t TArchiveWriter::StoredArchiveSize() const {
    auto entry = [](size_t name, int64_t size) {
        const int64_t blocks = (size + format::kBlockSize - 1) / format::kBlockSize;
        return 4 + static_cast<int64_t>(name) + 4 + format::kMagicSize + blocks * 4 + size + format::kEndOfBlocksSize;
    };
    int64_t size = 4 + static_cast<int64_t>(Title.size()) + 4 + 4;
    size += entry(std::strlen(format::kFileListName), static_cast<int64_t>(FileListText().size()));
    for (const auto& item : Items) size += entry(item.Name.size(), item.Size);
    return size + 4;
}

void TArchiveWriter::WriteSolid(TSink& sink) {
    const int64_t headerAt = sink.Position();
    format::TSolidHeader header;
    header.Flags = SolidFlags;
    header.Metadata = SolidMetadata;
    const std::string headerBytes = format::SolidHeaderBytes(header);
    sink.Raw(headerBytes.data(), headerBytes.size());

    const uint64_t size = static_cast<uint64_t>(StoredArchiveSize());
    // A dictionary larger than the data gains nothing and costs the
    // installer memory.
    const uint32_t dictionary = static_cast<uint32_t>(std::min<uint64_t>(Dictionary, std::max<uint64_t>(size, 4096)));
    const int64_t total = TotalSize();
    // The producer runs ahead of the encoder by as much as the pipe and the
    // encoder's own buffers hold, which is most of a small payload: the name
    // in hand is the one whose bytes the encoder has reached, found from
    // where the producer began each entry in the stored archive.
    struct TMark {
        uint64_t At;
        std::string Name;
    };
    std::mutex marksMutex;
    std::deque<TMark> marks;
    const format::TLzma2Encoding encoding = format::EncodeLzma2(
        size, dictionary,
        [&](const format::TByteSink& to) {
            TSink inner(to);
            uint64_t chunkStart = 0;
            WriteTo(inner, true, [&](int64_t, int64_t, const std::string& now) {
                {
                    std::lock_guard lock(marksMutex);
                    if (marks.empty() || marks.back().Name != now) marks.push_back({chunkStart, now});
                }
                chunkStart = static_cast<uint64_t>(inner.Position());
            });
        },
        [&](const void* data, size_t count) { sink.Raw(data, count); },
        [&](uint64_t done) {
            if (Stop && Stop->load()) return false;
            if (OnProgress) {
                std::string now;
                {
                    std::lock_guard lock(marksMutex);
                    while (marks.size() > 1 && marks[1].At <= done) marks.pop_front();
                    if (!marks.empty() && marks.front().At <= done) now = marks.front().Name;
                }
                OnProgress(static_cast<int64_t>(done * static_cast<uint64_t>(total) / size), total, now);
            }
            return true;
        },
        [this] { CheckStop(); });
    header.DictionaryProperty = encoding.DictionaryProperty;
    header.Size = encoding.Size;
    header.PackedSize = encoding.PackedSize;
    header.PackedCrc = encoding.PackedCrc;
    sink.Patch(headerAt, format::SolidHeaderBytes(header));
    if (OnProgress) OnProgress(total, total, std::string());
}

std::vector<fs::path> TArchiveWriter::WriteArchive(const fs::path& firstVolume) {
    CheckLimits();
    TSink sink(firstVolume, MaxSize);
    if (Solid)
        WriteSolid(sink);
    else
        WriteTo(sink, false, OnProgress);
    CheckStop();
    return sink.Commit();
}

std::vector<uint8_t> TArchiveWriter::ReadStub(const fs::path& stub) {
    std::error_code ec;
    const auto stubSize = fs::file_size(stub, ec);
    if (ec) throw EArchiveWriteError(Failure(stub, "cannot read", ec.message()));
    if (stubSize > static_cast<uintmax_t>(format::kMaxDataSize))
        throw EArchiveWriteError("the stub is too large: " + PathToUtf8(stub));
    std::vector<uint8_t> bytes;
    TInFile in(stub);
    std::vector<uint8_t> buffer(1 << 16);
    for (size_t n; (n = in.Read(buffer.data(), buffer.size())) > 0;) {
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
        if (bytes.size() > stubSize) break;
    }
    if (bytes.size() != stubSize) throw EArchiveWriteError("file changed while packing: " + PathToUtf8(stub));
    return bytes;
}

void TArchiveWriter::WriteSetupFile(const fs::path& target, const fs::path& stub) {
    CheckLimits();
    WriteSetupFile(target, ReadStub(stub));
}

void TArchiveWriter::WriteSetupFile(const fs::path& target, const std::vector<uint8_t>& stubImage) {
    CheckLimits();
    if (stubImage.size() > static_cast<size_t>(format::kMaxDataSize)) throw EArchiveWriteError("the stub is too large");
    TSink sink(target, 0);  // a setup file holds one volume
    sink.Raw(stubImage.data(), stubImage.size());
    sink.Raw(AfterStub.data(), AfterStub.size());
    if (Solid)
        WriteSolid(sink);
    else
        WriteTo(sink, false, OnProgress);
    // The archive begins where the stub, as written, ends.
    sink.Trailer(static_cast<int32_t>(stubImage.size() + AfterStub.size()));
    CheckStop();
    // The stub's checksum stood for the stub alone: it is made the whole
    // file's, as Windows' own tools compute it.
    if (const int64_t field = format::PeChecksumAt(stubImage); field >= 0) sink.WriteChecksum(field);
    sink.Commit();
}

void TArchiveWriter::CheckStop() const {
    if (Stop)
        if (const int signal = Stop->load()) throw EArchiveWriteStopped(signal);
}

std::string TArchiveWriter::FileListSetupFile(const std::string& program, const std::string& title,
                                              const std::string& list, int32_t listDate,
                                              const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    TSink sink([&out](const void* data, size_t count) { out.append(static_cast<const char*>(data), count); });
    sink.Raw(program.data(), program.size());
    int64_t total = static_cast<int64_t>(list.size());
    for (const auto& entry : entries) total += static_cast<int64_t>(entry.second.size());
    if (total > format::kMaxDataSize) throw EArchiveWriteError("the uninstaller's list is too large");
    sink.Header(title, static_cast<int32_t>(total), static_cast<int32_t>(entries.size()));
    // Stored blocks (a negative length): the list stays readable in the file.
    auto stored = [&](const std::string& name, const std::string& data) {
        sink.BeginEntry(name, listDate);
        for (size_t at = 0; at < data.size(); at += format::kBlockSize) {
            const size_t n = std::min(data.size() - at, static_cast<size_t>(format::kBlockSize));
            sink.Block(-static_cast<int32_t>(n), reinterpret_cast<const uint8_t*>(data.data() + at));
        }
        sink.EndEntry();
    };
    stored(format::kFileListName, list);
    for (const auto& [name, data] : entries) stored(name, data);
    sink.End();
    sink.Trailer(static_cast<int32_t>(program.size()));
    return out;
}

namespace {

// The pipeline's first stage: the entries' data cut into chunks, in order,
// the file list first. Each file must still be as it was listed when it is
// opened, and as it was opened when it has been read to its end.
class TChunkReader {
public:
    TChunkReader(const std::vector<TArchiveItem>& items, const std::string& list,
                 const std::function<void(size_t, int64_t)>& onChunkRead)
        : FItems(items), FList(list), FOnChunkRead(onChunkRead) {}

    // Fills c with the next chunk; false when every entry is done.
    bool Fill(TChunk& c) {
        if (FEntry > FItems.size()) return false;
        if (FOffset == 0 && FEntry > 0) Open();
        const int64_t size = FEntry == 0 ? static_cast<int64_t>(FList.size()) : FItems[FEntry - 1].Size;
        c.Entry = FEntry;
        c.First = FOffset == 0;
        c.InLength = static_cast<int32_t>(std::min<int64_t>(format::kBlockSize, size - FOffset));
        c.OutLength = 0;
        if (FEntry == 0) {
            std::memcpy(c.In.get(), FList.data() + FOffset, static_cast<size_t>(c.InLength));
        } else if (const auto& data = FItems[FEntry - 1].Data) {
            if (static_cast<int64_t>(data->size()) != size) throw EArchiveWriteError("an entry's data is not its size");
            std::memcpy(c.In.get(), data->data() + FOffset, static_cast<size_t>(c.InLength));
        } else {
            if (FIn->Read(c.In.get(), static_cast<size_t>(c.InLength)) != static_cast<size_t>(c.InLength))
                throw Changed();
            if (FOnChunkRead) FOnChunkRead(FEntry - 1, FOffset + c.InLength);
        }
        FOffset += c.InLength;
        c.Last = FOffset == size;
        if (c.Last) {
            // Read to its end and still as it was when opened: its bytes are
            // all of one version.
            if (FIn && (!FIn->AtEnd() || FIn->Stamp() != FOpened)) throw Changed();
            FIn.reset();
            FOffset = 0;
            ++FEntry;
        }
        return true;
    }

private:
    void Open() {
        const TArchiveItem& item = FItems[FEntry - 1];
        if (item.Data) return;
        FIn = std::make_unique<TInFile>(item.Source);
        FOpened = FIn->Stamp();
        if (FOpened.Size != item.Size || (item.Stamp.Size >= 0 && FOpened != item.Stamp)) throw Changed();
    }
    EArchiveWriteError Changed() const {
        return EArchiveWriteError("file changed while packing: " + PathToUtf8(FItems[FEntry - 1].Source));
    }

    const std::vector<TArchiveItem>& FItems;
    const std::string& FList;
    const std::function<void(size_t, int64_t)>& FOnChunkRead;
    size_t FEntry = 0;  // 0 is the file list, then the items in order
    int64_t FOffset = 0;
    std::unique_ptr<TInFile> FIn;
    TFileStamp FOpened;
};

// The middle stage: chunks compressed on several threads and handed on in
// the order they came. A ring of chunks: the calling thread fills a slot,
// a worker compresses it, and the calling thread takes the oldest one out
// once it is done. With one job everything happens on the calling thread.
class TOrderedCompressors {
public:
    TOrderedCompressors(int jobs, std::function<void(const TChunk&)> emit)
        : FRing(jobs == 1 ? 1 : static_cast<size_t>(jobs) * 4), FDone(FRing.size(), 0), FEmit(std::move(emit)) {
        if (jobs == 1) {
            FInline = std::make_unique<TDeflater>();
            return;
        }
        for (int i = 0; i < jobs; ++i) FWorkers.emplace_back([this] { Work(); });
    }
    ~TOrderedCompressors() {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FWorkReady.notify_all();
        for (auto& t : FWorkers) t.join();
    }
    TOrderedCompressors(const TOrderedCompressors&) = delete;
    TOrderedCompressors& operator=(const TOrderedCompressors&) = delete;

    // The slot to fill next; the oldest chunk goes out first when the ring
    // is full.
    TChunk& NextSlot() {
        if (FInline) return FRing[0];
        if (FProduced - FEmitted == FRing.size()) EmitOldest();
        return FRing[FProduced % FRing.size()];
    }
    // Hands over the slot just filled.
    void Submit() {
        if (FInline) {
            FInline->Compress(FRing[0]);
            FEmit(FRing[0]);
            return;
        }
        {
            std::lock_guard lock(FMutex);
            ++FProduced;
        }
        FWorkReady.notify_one();
    }
    // Hands on every chunk still in the ring.
    void Drain() {
        while (FEmitted < FProduced) EmitOldest();
    }

private:
    void Work() {
        TDeflater deflater;
        for (;;) {
            uint64_t seq;
            {
                std::unique_lock lock(FMutex);
                FWorkReady.wait(lock, [&] { return FStopping || FTaken < FProduced; });
                if (FStopping) return;
                seq = FTaken++;
            }
            deflater.Compress(FRing[seq % FRing.size()]);
            {
                std::lock_guard lock(FMutex);
                FDone[seq % FRing.size()] = 1;
            }
            FChunkDone.notify_all();
        }
    }
    void EmitOldest() {
        const size_t slot = FEmitted % FRing.size();
        {
            std::unique_lock lock(FMutex);
            FChunkDone.wait(lock, [&] { return FDone[slot] != 0; });
            FDone[slot] = 0;
        }
        FEmit(FRing[slot]);
        ++FEmitted;
    }

    std::vector<TChunk> FRing;
    std::vector<char> FDone;
    std::function<void(const TChunk&)> FEmit;
    std::unique_ptr<TDeflater> FInline;
    std::vector<std::thread> FWorkers;
    std::mutex FMutex;
    std::condition_variable FWorkReady, FChunkDone;
    uint64_t FProduced = 0, FTaken = 0, FEmitted = 0;
    bool FStopping = false;
};

}  // namespace

// The last stage's volume filling: a block that would not fit in the room
// left is cut in two, the longest head that fits closing this volume and
// the rest opening the next. Decided in order, so the output is the same
// for any number of jobs.
class TArchiveWriter::TVolumeCutter {
public:
    void Write(TSink& sink, const TChunk& c) {
        const int64_t room = sink.BlockRoom();
        const int32_t length = c.OutLength < 0 ? -c.OutLength : c.OutLength;
        if (room < 1 || length <= room || c.InLength < 2) {
            sink.Block(c.OutLength, c.OutLength > 0 ? c.Out.get() : c.In.get());
            return;
        }
        if (!FDeflater) {
            FDeflater = std::make_unique<TDeflater>();
            FPiece = std::make_unique<TChunk>();
        }
        const int32_t limit = static_cast<int32_t>(room);
        // Stored, a head of room bytes fits; compressed, maybe a longer one.
        int32_t stored = std::min(limit, c.InLength - 1);
        int32_t low = stored, high = c.InLength - 1;
        while (low < high) {
            const int32_t mid = low + (high - low + 1) / 2;
            if (FDeflater->CompressPrefix(c.In.get(), mid, FPiece->Out.get(), limit) >= 0)
                low = mid;
            else
                high = mid - 1;
        }
        int32_t head = stored, headOut = -stored;
        if (low > stored) {
            const int32_t size = FDeflater->CompressPrefix(c.In.get(), low, FPiece->Out.get(), limit);
            if (size >= 0) {
                head = low;
                headOut = size;
            }
        }
        sink.Block(headOut, headOut > 0 ? FPiece->Out.get() : c.In.get());
        // The rest, compressed when that fits in a block, opens the next volume.
        FPiece->InLength = c.InLength - head;
        std::memcpy(FPiece->In.get(), c.In.get() + head, static_cast<size_t>(FPiece->InLength));
        FDeflater->Compress(*FPiece);
        sink.Block(FPiece->OutLength, FPiece->OutLength > 0 ? FPiece->Out.get() : FPiece->In.get());
    }

private:
    std::unique_ptr<TDeflater> FDeflater;
    std::unique_ptr<TChunk> FPiece;
};

void TArchiveWriter::WriteTo(TSink& sink, bool stored, const TProgressEvent& progress) {
    const std::string list = FileListText();
    int32_t listDate = 0;  // not read back; the newest file's, so it is reproducible
    for (const auto& item : Items) listDate = std::max(listDate, item.DateTime);
    const int64_t total = TotalSize();
    sink.Header(Title, static_cast<int32_t>(total), static_cast<int32_t>(Items.size()));

    auto nameOf = [&](size_t entry) -> const std::string& {
        static const std::string listName = format::kFileListName;
        return entry == 0 ? listName : Items[entry - 1].Name;
    };
    int64_t done = 0;
    TVolumeCutter cutter;
    auto emit = [&](const TChunk& c) {
        if (c.First) sink.BeginEntry(nameOf(c.Entry), c.Entry == 0 ? listDate : Items[c.Entry - 1].DateTime);
        if (c.InLength > 0) cutter.Write(sink, c);
        if (c.Last) sink.EndEntry();
        done += c.InLength;
        if (progress) progress(done, total, nameOf(c.Entry));
    };
    TChunkReader reader(Items, list, OnChunkRead);
    if (stored) {
        // Every block stored, for a stream compressed as a whole.
        TChunk c;
        for (;;) {
            CheckStop();
            if (!reader.Fill(c)) break;
            c.OutLength = -c.InLength;
            emit(c);
        }
    } else {
        TOrderedCompressors compressors(std::max(1, Jobs), emit);
        for (;;) {
            CheckStop();
            TChunk& c = compressors.NextSlot();
            if (!reader.Fill(c)) break;
            compressors.Submit();
        }
        compressors.Drain();
    }
    sink.End();
}

}  // namespace ostrel
