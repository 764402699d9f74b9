// The solid payload: a small container after the setup program's image in
// place of the archive, whose one LZMA2 stream holds an ordinary archive (in
// stored blocks). The archive's readers read it through TSolidStream, which
// decodes as it is read, so the engine reads it as any other archive. The
// container's header is laid out in archive/format/SolidHeader.h; here it is
// checked as it is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/format/SolidHeader.h"
#include "platform/Classes.h"
#include "platform/Thread.h"

namespace ostrel::format {

// Whether a container's magic stands at offset (the stream's position is
// left anywhere).
bool IsSolidAt(TStream& file, int64_t offset);

// Reads and checks the header of the container at offset, whose stream must
// end by end (the file's trailer). EArchiveDamaged for a header that does not
// hold together, a version or flag this reader does not know, or a stream
// that would reach past end.
TSolidHeader ReadSolidHeader(TStream& file, int64_t offset, int64_t end);

// Compares the CRC-32 of the whole LZMA2 stream with the header's:
// EArchiveDamaged when they differ.
void CheckSolidCrc(TStream& file, const TSolidHeader& header);

// The decoder could not have the memory its dictionary needs.
class ESolidNoMemory : public Exception {
public:
    ESolidNoMemory();
};

// The archive inside a container, decoded as it is read: position 0 is the
// archive's first byte, and Size() its decoded size. Seeking back to bytes
// the dictionary still holds behind the reader costs nothing; further back
// decodes again from the start; seeking forward decodes and passes over.
// Decoding to more or fewer bytes than the header says, or past the stream's
// end mark, raises EArchiveDamaged; so does damage found by the decoder.
// Reads the file at its own offsets (TStream::ReadAt), so the file can be
// shared; its position is left anywhere, and its other readers seek first.
class TSolidStream : public TStream {
public:
    // Takes the decoder's memory: the dictionary, no larger than the archive
    // (ESolidNoMemory when it cannot be had).
    TSolidStream(TStream& file, const TSolidHeader& header);
    ~TSolidStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FHeader.Size); }

    // Decodes to the end, checking the end mark and the sizes.
    void CheckToEnd();

    // From here on, decodes ahead of the reader on a thread of its own, as
    // far as the dictionary holds, while the reader writes what it was
    // handed: decoding and writing at once. Until the stream ends or seeks
    // back, the file is read only by that thread, and nobody else may read
    // it. False when there is no thread to be had: the stream then decodes
    // as it is read. Damage the thread finds is raised by the next Read.
    bool DecodeAhead();

private:
    class TDecoder;
    void Restart();
    // Makes decoded bytes available; false at the end of the archive.
    bool Fill();
    // The read-ahead thread's work, its end, and the reader's side of it.
    void RunAhead() noexcept;
    void StopAhead();
    size_t TakeAhead(uint8_t* out, uint64_t count);

    TStream& FFile;
    TSolidHeader FHeader;
    std::unique_ptr<TDecoder> FDecoder;
    uint64_t FPosition = 0;  // the reader's position in the archive
    // Read-ahead: the thread, and what it shares with the reader under the
    // latch's lock.
    TThread FThread;
    TCondition FLatch;
    bool FAhead = false;
    uint64_t FPublished = 0;  // decoded and handed over
    uint64_t FTaken = 0;      // taken by the reader
    size_t FRingAt = 0;       // the reader's place in the dictionary
    const char* FAheadError = nullptr;
    bool FStop = false;
    bool FAheadDone = false;
};

// An archive opened where a setup file's trailer points: either the file
// itself (an archive of the old kind, at Offset) or a container's archive,
// through Solid (at position 0). Raises what ReadSolidHeader and
// TSolidStream's constructor raise; checks the CRC first when checkCrc is
// set.
struct TOpenedArchive {
    TStream* Stream = nullptr;
    int64_t Offset = 0;
    bool IsSolid = false;
    TSolidHeader Header;
    std::unique_ptr<TSolidStream> Solid;
};
TOpenedArchive OpenArchiveAt(TStream& file, int64_t offset, int64_t end, bool checkCrc);

}  // namespace ostrel::format
