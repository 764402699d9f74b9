#include "tests/support/ArchiveBuilder.h"

#include <cstdio>
#include <stdexcept>

#include <zlib.h>

#include "archive/format/Format.h"
#include "platform/SysUtils.h"

namespace ostrel::test {

Bytes ZlibCompress(const Bytes& data, int level) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    // compress2 has replaced the upper bound in size with the length really used.
    out.resize(size);
    return out;
}

Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Filler(size_t size, uint32_t seed, bool text) {
    static const char* const kWords[] = {"archive ", "setup ", "folder ", "restore ", "block ", "the ",
                                         "window ", "file ", "volume ", "progress\r\n", "of ", "and "};
    Bytes out;
    out.reserve(size);
    // A xorshift generator stays at zero once it is there; the added 1 makes seed 0 start from 1.
    uint32_t x = seed * 2654435761u + 1;
    while (out.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (text) {
            // The last word is cut off at size, so the result has exactly the length asked for.
            for (const char* w = kWords[x % 12]; *w && out.size() < size; ++w) out.push_back(static_cast<uint8_t>(*w));
        } else {
            out.push_back(static_cast<uint8_t>(x));
        }
    }
    return out;
}

ArchiveBuilder& ArchiveBuilder::Int(int32_t v) {
    uint8_t b[4];
    format::PutInt32(b, v);
    FData.insert(FData.end(), b, b + 4);
    return *this;
}

ArchiveBuilder& ArchiveBuilder::Raw(const Bytes& bytes) {
    FData.insert(FData.end(), bytes.begin(), bytes.end());
    return *this;
}

ArchiveBuilder& ArchiveBuilder::Text(const std::string& s) {
    Int(static_cast<int32_t>(s.size()));
    return Raw(TextBytes(s));
}

ArchiveBuilder& ArchiveBuilder::Header(const std::string& title, int32_t totalSize, int32_t fileCount) {
    return Text(title).Int(totalSize).Int(fileCount);
}

ArchiveBuilder& ArchiveBuilder::Magic() { return Raw(Bytes{'E', 'C', '2', 0}); }

ArchiveBuilder& ArchiveBuilder::Compressed(const Bytes& chunk) {
    Bytes z = ZlibCompress(chunk);
    Int(static_cast<int32_t>(z.size()));
    return Raw(z);
}

ArchiveBuilder& ArchiveBuilder::Stored(const Bytes& chunk) {
    // The sign tells the two kinds of block apart: 100 stored bytes are written with length -100.
    // An empty chunk would give 0, which is the end-of-blocks mark.
    Int(-static_cast<int32_t>(chunk.size()));
    return Raw(chunk);
}

ArchiveBuilder& ArchiveBuilder::BlockStream(const Bytes& data) {
    Magic();
    // 40000 bytes become chunks of 16384, 16384 and 7232. Empty data gives no chunk, just the
    // magic and the end mark.
    for (size_t at = 0; at < data.size(); at += format::kBlockSize) {
        size_t n = std::min<size_t>(format::kBlockSize, data.size() - at);
        Bytes chunk(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        Bytes z = ZlibCompress(chunk);
        // The limit is on the compressed length, since a reader refuses a longer block.
        // Random-looking data grows under zlib, so a full chunk of it is stored.
        if (z.size() <= static_cast<size_t>(format::kBlockSize)) {
            Int(static_cast<int32_t>(z.size()));
            Raw(z);
        } else {
            Stored(chunk);
        }
    }
    return EndBlocks();
}

ArchiveBuilder& ArchiveBuilder::Entry(const std::string& name, int32_t dateTime, const Bytes& data) {
    Text(name).Int(dateTime);
    return BlockStream(data);
}

// A file a.txt with date-time 5 and size 10 becomes the name, a tab, then 5=10 and a line end. The
// list's own entry has date-time 0.
ArchiveBuilder& ArchiveBuilder::FileList(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& l : lines)
        text += l.name + "\t" + std::to_string(l.dateTime) + "=" + std::to_string(l.size) + "\r\n";
    return Entry(format::kFileListName, 0, TextBytes(text));
}

void WriteFileBytes(const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(NativePath(path).c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    // The data pointer of an empty vector may be null, so nothing is passed to fwrite; the file is
    // still created.
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

Bytes ReadFileBytes(const std::string& path) {
    FILE* f = std::fopen(NativePath(path).c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + path);
    Bytes out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

}  // namespace ostrel::test
