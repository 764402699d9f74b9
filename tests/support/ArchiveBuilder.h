// Builds archives byte by byte for the tests, so that every field can be
// written well or badly on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

using Bytes = std::vector<uint8_t>;

Bytes ZlibCompress(const Bytes& data, int level = 9);
Bytes TextBytes(const std::string& s);
// Deterministic filler: compressible text when `text`, else random-looking.
Bytes Filler(size_t size, uint32_t seed, bool text);

class ArchiveBuilder {
public:
    ArchiveBuilder& Int(int32_t v);
    ArchiveBuilder& Raw(const Bytes& bytes);
    ArchiveBuilder& Text(const std::string& s);  // length, then the bytes
    ArchiveBuilder& Header(const std::string& title, int32_t totalSize, int32_t fileCount);
    ArchiveBuilder& Magic();
    ArchiveBuilder& Compressed(const Bytes& chunk);  // one zlib block
    ArchiveBuilder& Stored(const Bytes& chunk);      // one stored block
    ArchiveBuilder& EndBlocks() { return Int(0); }
    // Magic, the data in 16384-byte blocks (compressed where that fits,
    // stored otherwise), end of blocks.
    ArchiveBuilder& BlockStream(const Bytes& data);
    // A whole content entry: name, date-time and block stream.
    ArchiveBuilder& Entry(const std::string& name, int32_t dateTime, const Bytes& data);
    // A file-list entry with one line for each (name, date-time, size).
    struct Line {
        std::string name;
        int32_t dateTime;
        size_t size;
    };
    ArchiveBuilder& FileList(const std::vector<Line>& lines);
    ArchiveBuilder& End() { return Int(0); }

    const Bytes& Data() const { return FData; }
    size_t Size() const { return FData.size(); }

private:
    Bytes FData;
};

void WriteFileBytes(const std::string& path, const Bytes& data);
Bytes ReadFileBytes(const std::string& path);

}  // namespace ostrel::test
