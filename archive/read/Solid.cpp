// The solid container's reading: its header checked, its CRC-32 compared,
// and TSolidStream, the LZMA2 decoder through which the engine reads the
// archive inside as it reads any other.
#include "archive/read/Solid.h"

#include <cstdlib>
#include <cstring>

#include "Lzma2Dec.h"
#include "archive/format/ByteOrder.h"
#include "archive/format/Crc32.h"
#include "archive/pe/PeImage.h"
#include "archive/read/Errors.h"
#include "archive/read/Fields.h"

namespace ostrel::format {

namespace {

void* Allocate(ISzAllocPtr, size_t size) {
    return std::malloc(size);
}
void Free(ISzAllocPtr, void* address) {
    std::free(address);
}
const ISzAlloc kAlloc = {Allocate, Free};

constexpr int32_t kInputSize = 1 << 16;

}  // namespace

bool IsSolidAt(TStream& file, int64_t offset) {
    uint8_t magic[sizeof kSolidMagic];
    if (offset < 0 || file.Size() - offset < static_cast<int64_t>(sizeof magic)) return false;
    file.SetPosition(offset);
    file.ReadBuffer(magic, sizeof magic);
    return std::memcmp(magic, kSolidMagic, sizeof magic) == 0;
}

TSolidHeader ReadSolidHeader(TStream& file, int64_t offset, int64_t end) {
    uint8_t p[kSolidHeaderSize];
    if (offset < 0 || end - offset < kSolidHeaderSize) RaiseDamaged("damaged setup file: its payload's header is cut short");
    file.SetPosition(offset);
    file.ReadBuffer(p, kSolidHeaderSize);
    if (std::memcmp(p, kSolidMagic, sizeof kSolidMagic) != 0) RaiseDamaged("damaged setup file: no payload header");
    TSolidHeader h;
    h.Version = p[kSolidVersionOffset];
    h.Flags = p[kSolidFlagsOffset];
    h.DictionaryProperty = p[kSolidDictionaryOffset];
    const uint32_t metadataSize = GetU32(p + kSolidMetadataSizeOffset);
    h.Size = GetU64(p + kSolidSizeOffset);
    h.PackedSize = GetU64(p + kSolidPackedSizeOffset);
    h.PackedCrc = GetU32(p + kSolidPackedCrcOffset);
    if (h.Version != kSolidVersion)
        RaiseDamaged("the payload is of a newer version than this program reads: a newer setup program reads it");
    if (metadataSize > kMaxSolidMetadata || metadataSize > end - offset - kSolidHeaderSize)
        RaiseDamaged("damaged setup file: its payload's header is cut short");
    h.Metadata.resize(metadataSize);
    if (metadataSize) file.ReadBuffer(h.Metadata.data(), static_cast<int32_t>(metadataSize));
    const uint32_t crc = Crc32(Crc32(0, p, kSolidHeaderCrcOffset), h.Metadata.data(), h.Metadata.size());
    if (crc != GetU32(p + kSolidHeaderCrcOffset))
        RaiseDamaged("damaged setup file: its payload's header fails its check");
    if ((h.Flags & ~kSolidKnownFlags) != 0)
        RaiseDamaged("the payload uses features that this program does not know: a newer setup program reads it");
    if (p[kSolidReservedOffset] != 0 || h.DictionaryProperty > 40 || h.Size > kMaxSolidSize || h.Size < 16)
        RaiseDamaged("damaged setup file: its payload's header holds impossible values");
    h.StreamOffset = offset + kSolidHeaderSize + metadataSize;
    if (h.PackedSize > static_cast<uint64_t>(end - h.StreamOffset) || h.PackedSize < 1)
        RaiseDamaged("damaged setup file: it is shorter than its payload (a download cut short?)");
    return h;
}

void CheckSolidCrc(TStream& file, const TSolidHeader& header) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kInputSize]);
    const TCrc32 table;
    file.SetPosition(header.StreamOffset);
    uint32_t crc = 0;
    for (uint64_t done = 0; done < header.PackedSize;) {
        const int32_t n = static_cast<int32_t>(
            header.PackedSize - done < static_cast<uint64_t>(kInputSize) ? header.PackedSize - done : kInputSize);
        ReadExactly(file, buffer.get(), n);
        crc = table.Update(crc, buffer.get(), static_cast<size_t>(n));
        done += static_cast<uint64_t>(n);
    }
    if (crc != header.PackedCrc) RaiseDamaged("damaged setup file: its data fails its check (CRC-32)");
}

ESolidNoMemory::ESolidNoMemory()
    : Exception("there is not enough memory to unpack this setup file; close other programs and try again") {}

// The decoder's state: the dictionary, which is also where decoded bytes wait
// to be read (a ring: the archive's byte at position p stands at p modulo
// its size), and the stream's bytes in hand. Decoding raises nothing: the
// file is read with ReadAt and a fault is kept in Error, so that a thread of
// its own can decode too.
class TSolidStream::TDecoder {
public:
    TDecoder(TStream& file, const TSolidHeader& header) : FFile(file), FHeader(header) {
        Lzma2Dec_CONSTRUCT(&FDec);
        const uint64_t dictionary = DictionarySize(header.DictionaryProperty);
        FDicSize = static_cast<size_t>(dictionary < header.Size ? dictionary : header.Size);
        if (FDicSize < 1) FDicSize = 1;
        FDic = static_cast<uint8_t*>(std::malloc(FDicSize));
        FInput = static_cast<uint8_t*>(std::malloc(kInputSize));
        if (!FDic || !FInput || Lzma2Dec_AllocateProbs(&FDec, header.DictionaryProperty, &kAlloc) != SZ_OK) {
            Release();
            throw ESolidNoMemory();
        }
        // Distances beyond what was decoded are refused by the decoder; no
        // stream it accepts reaches further back than the buffer holds.
        FDec.decoder.prop.dicSize = static_cast<UInt32>(FDicSize);
        FDec.decoder.dic = FDic;
        FDec.decoder.dicBufSize = FDicSize;
    }
    ~TDecoder() { Release(); }
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    void Reset() {
        Lzma2Dec_Init(&FDec);
        FDec.decoder.dicPos = 0;
        FDecoded = FConsumed = 0;
        FInPos = FInSize = 0;
        FReadPos = 0;
        Error = nullptr;
    }

    // Decodes into the dictionary from where it stands up to limit (past
    // it, and not past its end); how many bytes that gave, or 0 with Error
    // set. Reading the archive's last byte checks the end mark.
    size_t Decode(size_t limit) noexcept {
        CLzma2Dec& dec = FDec;
        for (;;) {
            if (!MoreInput()) return Fail("damaged setup file: its data ends before the size its header gives");
            const size_t before = dec.decoder.dicPos;
            SizeT inLength = FInSize - FInPos;
            ELzmaStatus status;
            const SRes result = Lzma2Dec_DecodeToDic(&dec, limit, FInput + FInPos, &inLength, LZMA_FINISH_ANY, &status);
            FInPos += inLength;
            if (result != SZ_OK) return Fail("damaged setup file: its compressed data is damaged");
            const size_t produced = dec.decoder.dicPos - before;
            FDecoded += produced;
            if (status == LZMA_STATUS_FINISHED_WITH_MARK && FDecoded < FHeader.Size)
                return Fail("damaged setup file: its data ends before the size its header gives");
            if (FDecoded == FHeader.Size && !CheckEndMark()) return 0;
            if (produced > 0) return produced;
            // No byte decoded and none taken: the decoder cannot go on.
            if (inLength == 0 && FInPos < FInSize) return Fail("damaged setup file: its compressed data is damaged");
        }
    }

    TStream& FFile;
    const TSolidHeader& FHeader;
    CLzma2Dec FDec;
    uint8_t* FDic = nullptr;
    size_t FDicSize = 0;
    uint8_t* FInput = nullptr;
    size_t FInPos = 0, FInSize = 0;  // the stream's bytes in FInput not yet used
    uint64_t FConsumed = 0;          // the stream's bytes read from the file
    uint64_t FDecoded = 0;           // the archive's bytes decoded so far
    size_t FReadPos = 0;             // the next byte to hand out in FDic (up to dicPos)
    const char* Error = nullptr;     // why decoding cannot go on

private:
    size_t Fail(const char* error) noexcept {
        Error = error;
        return 0;
    }

    // Reads the stream's next bytes once those in hand are used; false when
    // the whole stream has been read, or it cannot be.
    bool MoreInput() noexcept {
        if (FInPos < FInSize) return true;
        if (FConsumed == FHeader.PackedSize) return false;
        const uint64_t rest = FHeader.PackedSize - FConsumed;
        const int32_t n = static_cast<int32_t>(rest < static_cast<uint64_t>(kInputSize) ? rest : kInputSize);
        const int64_t at = FHeader.StreamOffset + static_cast<int64_t>(FConsumed);
        int32_t got = 0;
        for (int32_t r = 1; got < n && r > 0; got += r > 0 ? r : 0) r = FFile.ReadAt(at + got, FInput + got, n - got);
        if (got != n) return false;
        FConsumed += static_cast<uint64_t>(n);
        FInPos = 0;
        FInSize = static_cast<size_t>(n);
        return true;
    }

    // After the archive's last byte: the end mark must follow, and nothing
    // after it.
    bool CheckEndMark() noexcept {
        CLzma2Dec& dec = FDec;
        for (;;) {
            if (!MoreInput()) return Fail("damaged setup file: its compressed data has no end mark");
            SizeT rest = FInSize - FInPos;
            ELzmaStatus status;
            const SRes result =
                Lzma2Dec_DecodeToDic(&dec, dec.decoder.dicPos, FInput + FInPos, &rest, LZMA_FINISH_END, &status);
            FInPos += rest;
            if (result != SZ_OK || (rest == 0 && status != LZMA_STATUS_FINISHED_WITH_MARK && FInPos < FInSize))
                return Fail("damaged setup file: its data goes on past the size its header gives");
            if (status == LZMA_STATUS_FINISHED_WITH_MARK) break;
        }
        if (FInPos != FInSize || FConsumed != FHeader.PackedSize)
            return Fail("damaged setup file: bytes follow the end of its compressed data");
        return true;
    }

    void Release() {
        Lzma2Dec_FreeProbs(&FDec, &kAlloc);
        std::free(FDic);
        std::free(FInput);
        FDic = FInput = nullptr;
    }
};

TSolidStream::TSolidStream(TStream& file, const TSolidHeader& header)
    : FFile(file), FHeader(header), FDecoder(std::make_unique<TDecoder>(file, FHeader)) {
    Restart();
}

TSolidStream::~TSolidStream() {
    StopAhead();
}

void TSolidStream::Restart() {
    StopAhead();
    FDecoder->Reset();
    FPosition = 0;
}

bool TSolidStream::Fill() {
    TDecoder& d = *FDecoder;
    CLzma2Dec& dec = d.FDec;
    if (d.FReadPos < dec.decoder.dicPos) return true;
    if (d.FDecoded == FHeader.Size) return false;
    if (dec.decoder.dicPos == d.FDicSize) dec.decoder.dicPos = d.FReadPos = 0;
    const uint64_t left = FHeader.Size - d.FDecoded;
    const size_t room = d.FDicSize - dec.decoder.dicPos;
    if (!d.Decode(dec.decoder.dicPos + (left < room ? static_cast<size_t>(left) : room))) RaiseDamaged(d.Error);
    return true;
}

// --- read-ahead ----------------------------------------------------------------
// The decoder's thread owns the decoder, the file's reading and the
// dictionary ahead of the reader; the reader owns what it has been handed.
// Under the lock they share how far each has come (FPublished, FTaken), the
// fault, and whether the thread is done.

namespace {
// How much the thread decodes before it hands it over.
constexpr size_t kAheadStep = 256 * 1024;
}  // namespace

bool TSolidStream::DecodeAhead() {
    TDecoder& d = *FDecoder;
    if (FAhead || d.Error) return FAhead;
    FPublished = d.FDecoded;
    FTaken = FPosition;
    FRingAt = d.FReadPos;  // where FPosition stands in the dictionary
    FStop = FAheadDone = false;
    FAheadError = nullptr;
    FAhead = FThread.Start([](void* self) { static_cast<TSolidStream*>(self)->RunAhead(); }, this);
    return FAhead;
}

void TSolidStream::RunAhead() noexcept {
    TDecoder& d = *FDecoder;
    CLzma2Dec& dec = d.FDec;
    FLatch.Lock();
    while (!FStop && !d.Error && d.FDecoded < FHeader.Size) {
        const uint64_t unread = d.FDecoded - FTaken;
        if (unread >= d.FDicSize) {
            FLatch.Wait();
            continue;
        }
        if (dec.decoder.dicPos == d.FDicSize) dec.decoder.dicPos = 0;
        size_t room = d.FDicSize - dec.decoder.dicPos;
        if (room > d.FDicSize - unread) room = static_cast<size_t>(d.FDicSize - unread);
        if (room > FHeader.Size - d.FDecoded) room = static_cast<size_t>(FHeader.Size - d.FDecoded);
        if (room > kAheadStep) room = kAheadStep;
        FLatch.Unlock();
        d.Decode(dec.decoder.dicPos + room);
        FLatch.Lock();
        FPublished = d.FDecoded;
        FAheadError = d.Error;
        FLatch.WakeAll();
    }
    FAheadDone = true;
    FLatch.WakeAll();
    FLatch.Unlock();
}

void TSolidStream::StopAhead() {
    if (!FAhead) return;
    FLatch.Lock();
    FStop = true;
    FLatch.WakeAll();
    FLatch.Unlock();
    FThread.Join();
    FAhead = false;
}

// Hands the reader up to count bytes past its position (copied to out when
// given); 0 at the end of the archive. Raises the thread's fault.
size_t TSolidStream::TakeAhead(uint8_t* out, uint64_t count) {
    FLatch.Lock();
    FTaken = FPosition;
    FLatch.WakeAll();
    while (FPublished == FPosition && !FAheadError && !FAheadDone) FLatch.Wait();
    const uint64_t ready = FPublished - FPosition;
    const char* error = FAheadError;
    FLatch.Unlock();
    if (error) RaiseDamaged(error);
    const TDecoder& d = *FDecoder;
    uint64_t n = ready < count ? ready : count;
    if (n > d.FDicSize - FRingAt) n = d.FDicSize - FRingAt;
    if (out) std::memcpy(out, d.FDic + FRingAt, static_cast<size_t>(n));
    FRingAt += static_cast<size_t>(n);
    if (FRingAt == d.FDicSize) FRingAt = 0;
    FPosition += n;
    return static_cast<size_t>(n);
}

// --- reading -------------------------------------------------------------------

int32_t TSolidStream::Read(void* buffer, int32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    TDecoder& d = *FDecoder;
    if (FAhead) {
        for (size_t n = 1; done < count && n > 0; done += static_cast<int32_t>(n))
            n = TakeAhead(out + done, static_cast<uint64_t>(count - done));
        return done;
    }
    while (done < count && Fill()) {
        const size_t ready = d.FDec.decoder.dicPos - d.FReadPos;
        const size_t n = ready < static_cast<size_t>(count - done) ? ready : static_cast<size_t>(count - done);
        std::memcpy(out + done, d.FDic + d.FReadPos, n);
        d.FReadPos += n;
        done += static_cast<int32_t>(n);
        FPosition += n;
    }
    return done;
}

int64_t TSolidStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent) target += static_cast<int64_t>(FPosition);
    if (origin == TSeekOrigin::soEnd) target += Size();
    if (target < 0) target = 0;
    TDecoder& d = *FDecoder;
    const uint64_t to = static_cast<uint64_t>(target);
    if (to < FPosition) {
        // Back to bytes the dictionary still holds behind the reader (the
        // file list, read before the restore begins): no need to decode
        // them again.
        if (!FAhead && FPosition - to <= d.FReadPos) {
            d.FReadPos -= static_cast<size_t>(FPosition - to);
            FPosition = to;
            return target;
        }
        Restart();
    }
    if (FAhead) {
        while (FPosition < to && TakeAhead(nullptr, to - FPosition) > 0) {
        }
        return static_cast<int64_t>(FPosition);
    }
    while (FPosition < to && Fill()) {
        const size_t ready = d.FDec.decoder.dicPos - d.FReadPos;
        const uint64_t want = to - FPosition;
        const size_t n = ready < want ? ready : static_cast<size_t>(want);
        d.FReadPos += n;
        FPosition += n;
    }
    return static_cast<int64_t>(FPosition);
}

void TSolidStream::CheckToEnd() {
    Seek(0, TSeekOrigin::soEnd);
    if (FAhead) {
        // The thread checks the end mark once it has decoded the last byte.
        FLatch.Lock();
        while (!FAheadDone) FLatch.Wait();
        const char* error = FAheadError;
        FLatch.Unlock();
        if (error) RaiseDamaged(error);
        return;
    }
    if (FDecoder->FDecoded != FHeader.Size) Fill();
}

TOpenedArchive OpenArchiveAt(TStream& file, int64_t offset, int64_t end, bool checkCrc) {
    TOpenedArchive opened;
    opened.Stream = &file;
    opened.Offset = offset;
    if (!IsSolidAt(file, offset)) {
        // A solid payload right after the program's image that the trailer
        // does not point at: the file's end, with the trailer, is missing.
        const int64_t image = ImageEnd(file, file.Size());
        if (image > 0 && image != offset && IsSolidAt(file, image))
            RaiseDamaged("damaged setup file: it is shorter than its payload (a download cut short?)");
        return opened;
    }
    opened.IsSolid = true;
    opened.Header = ReadSolidHeader(file, offset, end);
    if (checkCrc) CheckSolidCrc(file, opened.Header);
    opened.Solid = std::make_unique<TSolidStream>(file, opened.Header);
    opened.Stream = opened.Solid.get();
    opened.Offset = 0;
    return opened;
}

}  // namespace ostrel::format
