// The solid payload: a small container after the setup program's image in
// place of the archive, whose one LZMA2 stream holds an ordinary archive (in
// stored blocks). The archive's readers read it through TSolidStream, which
// decodes as it is read, so the engine reads it as any other archive.
//
// The container's header, little-endian:
//   0  magic "\xC7OSLZ2\r\n" (8 bytes; never the start of an archive, whose
//      first field, the title's length, would be over five million)
//   8  version (1)
//   9  flags: bit 0 names in UTF-8 (the archive's title and stored names
//      are UTF-8 text, not the system's code page, and the programs that
//      read them handle all names as UTF-8; the packer sets it on every
//      container it writes, while containers without it, of its earlier
//      versions, hold names in Windows-1252 or the code page it was given),
//      bit 1 folders kept (the files go into their
//      stored folders below the install folder, not all into it), bit 2 the
//      x86 filter; a reader refuses a container with a flag it does not know
//  10  the LZMA2 dictionary property (0 to 40)
//  11  reserved, 0
//  12  the metadata's size (u32)
//  16  the archive's size, decoded (u64)
//  24  the LZMA2 stream's size (u64)
//  32  CRC-32 of the LZMA2 stream
//  36  CRC-32 of the header's first 36 bytes and the metadata
//  40  the metadata, then the LZMA2 stream
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Classes.h"

namespace ostrel::format {

constexpr uint8_t kSolidMagic[8] = {0xC7, 'O', 'S', 'L', 'Z', '2', '\r', '\n'};
constexpr uint8_t kSolidVersion = 1;
constexpr int32_t kSolidHeaderSize = 40;
// Where the flags stand in the header (the setup program reads them before
// anything else).
constexpr int32_t kSolidFlagsOffset = 9;
enum : uint8_t {
    kSolidUtf8Names = 0x01,
    kSolidKeptFolders = 0x02,
    kSolidX86Filter = 0x04,
};
// The flags this reader knows; any other set refuses the container.
constexpr uint8_t kSolidKnownFlags = kSolidUtf8Names | kSolidKeptFolders;
// The largest metadata section a reader takes.
constexpr uint32_t kMaxSolidMetadata = 1 << 20;
// The largest archive a container may hold: the archive's sizes are 32-bit,
// and its names and block lengths come on top of its files.
constexpr uint64_t kMaxSolidSize = uint64_t{1} << 32;

struct TSolidHeader {
    uint8_t Version = kSolidVersion;
    uint8_t Flags = 0;
    uint8_t DictionaryProperty = 0;
    uint64_t Size = 0;        // the archive, decoded
    uint64_t PackedSize = 0;  // the LZMA2 stream
    uint32_t PackedCrc = 0;
    std::string Metadata;
    int64_t StreamOffset = 0;  // where the LZMA2 stream begins in the file
};

// The dictionary size an LZMA2 property stands for; property 40 is 4 GiB - 1.
uint32_t DictionarySize(uint8_t property);
// The smallest property whose dictionary holds size bytes (at least 4 KiB).
uint8_t DictionaryProperty(uint32_t size);

// The header's 40 bytes and the metadata, with the header's CRC filled in.
std::string SolidHeaderBytes(const TSolidHeader& header);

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
// archive's first byte, and Size() its decoded size. Seeking back decodes
// again from the start; seeking forward decodes and passes over. Decoding
// to more or fewer bytes than the header says, or past the stream's end
// mark, raises EArchiveDamaged; so does damage found by the decoder. Reads
// the file through its own position, so the file can be shared.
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

private:
    class TDecoder;
    void Restart();
    // Makes decoded bytes available; false at the end of the archive.
    bool Fill();
    bool MoreInput();
    void CheckEndMark();
    TStream& FFile;
    TSolidHeader FHeader;
    std::unique_ptr<TDecoder> FDecoder;
    uint64_t FPosition = 0;  // the reader's position in the archive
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
