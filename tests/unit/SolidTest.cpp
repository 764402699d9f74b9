// The solid payload: written by the archive writer, read back through
// TSolidStream by the engine byte for byte, and every kind of damage to its
// container refused before or while it is decoded.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "archive/format/Crc32.h"
#include "archive/format/Format.h"
#include "archive/read/Backup.h"
#include "archive/read/Errors.h"
#include "archive/read/Locate.h"
#include "archive/read/Solid.h"
#include "archive/write/Writer.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

struct SolidFixture {
    TempDir dir;
    TArchiveWriter writer;
    std::vector<std::pair<std::string, Bytes>> files;

    SolidFixture() {
        writer.Title = "Solid";
        writer.Solid = true;
        // Text that compresses, noise that does not, an empty file, one of
        // many blocks, one in a folder.
        Add("readme.txt", Filler(100000, 1, true));
        Add("noise.bin", Filler(40000, 2, false));
        Add("empty", {});
        Add("data\\big.txt", Filler(5 * format::kBlockSize + 123, 3, true));
    }
    void Add(const std::string& name, const Bytes& data) {
        const std::string path = dir / ("in-" + std::to_string(files.size()));
        WriteFileBytes(path, data);
        writer.Items.push_back(
            {Utf8ToPath(NativePath(path)), "c:\\" + name, 0x5A2B1C3D, static_cast<int64_t>(data.size()), {}});
        files.emplace_back(name, data);
    }
    std::string Write(const std::string& name = "solid.arc") {
        const std::string path = dir / name;
        writer.WriteArchive(Utf8ToPath(NativePath(path)));
        return path;
    }
};

// The whole archive the container holds, read through the stream; with
// ahead, decoded on the stream's thread of its own as it is read.
Bytes DecodeAll(format::TOpenedArchive& opened, bool ahead = false) {
    TStream& s = *opened.Stream;
    Bytes out(static_cast<size_t>(s.Size()));
    s.SetPosition(0);
    if (ahead) {
        EXPECT_TRUE(opened.Solid->DecodeAhead());
    }
    s.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    return out;
}

}  // namespace

// With the default dictionary (the whole archive fits) and with the smallest,
// where the decoder's buffer wraps many times; decoded as it is read, and
// ahead of the reader on a thread of its own.
TEST(SolidRoundTrip, TheEngineRestoresEveryFileByteForByte) {
    for (uint32_t dictionary : {TArchiveWriter::kDefaultDictionary, TArchiveWriter::kMinDictionary}) {
        SCOPED_TRACE(dictionary);
        SolidFixture f;
        f.writer.Dictionary = dictionary;
        const std::string path = f.Write();

        TFileStream file(path, fmOpenRead | fmShareDenyNone);
        const format::TLocation where = format::LocateArchive(file);
        format::TOpenedArchive opened = format::OpenLocated(file, where, true);
        ASSERT_TRUE(opened.IsSolid);
        EXPECT_EQ(opened.Header.Size, static_cast<uint64_t>(f.writer.StoredArchiveSize()));
        EXPECT_LE(format::DictionarySize(opened.Header.DictionaryProperty), std::max<uint64_t>(dictionary, 4096));

        // Back and forth: a seek back decodes again from the start.
        const Bytes all = DecodeAll(opened);
        EXPECT_EQ(DecodeAll(opened, true), all);
        uint8_t part[300];
        opened.Stream->SetPosition(200000);
        opened.Stream->ReadBuffer(part, sizeof part);
        EXPECT_TRUE(std::equal(part, part + sizeof part, all.begin() + 200000));
        opened.Stream->SetPosition(7);
        opened.Stream->ReadBuffer(part, sizeof part);
        EXPECT_TRUE(std::equal(part, part + sizeof part, all.begin() + 7));

        for (bool ahead : {false, true}) {
            SCOPED_TRACE(ahead ? "ahead" : "as read");
            TBackupFile backup;
            backup.RestoreFullPath = true;
            opened.Stream->SetPosition(0);
            if (ahead) {
                ASSERT_TRUE(opened.Solid->DecodeAhead());
                // Forward over a part, and back: the thread ends, the stream
                // goes on as read.
                opened.Stream->SetPosition(150000);
                opened.Stream->ReadBuffer(part, sizeof part);
                EXPECT_TRUE(std::equal(part, part + sizeof part, all.begin() + 150000));
                opened.Stream->SetPosition(0);
                ASSERT_TRUE(opened.Solid->DecodeAhead());
            }
            const std::string target = f.dir / (ahead ? "out-ahead" : "out");
            ASSERT_TRUE(ForceDirectories(target));
            EXPECT_TRUE(backup.RestoreArchive(*opened.Stream, std::string(), target));
            for (const auto& [name, data] : f.files) EXPECT_EQ(ReadFileBytes(target + "\\" + name), data) << name;
            opened.Solid->CheckToEnd();
        }
    }
}

TEST(SolidRoundTrip, TheSameBytesForAnyNumberOfJobs) {
    SolidFixture f;
    f.writer.Jobs = 1;
    const Bytes one = ReadFileBytes(f.Write("one.arc"));
    f.writer.Jobs = 3;
    EXPECT_EQ(ReadFileBytes(f.Write("three.arc")), one);
}

TEST(SolidRoundTrip, AStopLeavesNothingAndTheOldFileAsItWas) {
    SolidFixture f;
    std::atomic<int> stop{0};
    f.writer.Stop = &stop;
    f.writer.OnChunkRead = [&](size_t item, int64_t) {
        if (item == 3) stop = 2;
    };
    WriteFileBytes(f.dir / "v.arc", TextBytes("precious"));
    EXPECT_THROW(f.writer.WriteArchive(Utf8ToPath(NativePath(f.dir / "v.arc"))), EArchiveWriteStopped);
    EXPECT_EQ(ReadFileBytes(f.dir / "v.arc"), TextBytes("precious"));
    EXPECT_EQ(TemporaryNames(f.dir.Path()), std::vector<std::string>{});
}

// The encoder lags behind the files' reading by as much as its buffers
// hold: the name each progress report gives is that of the file whose bytes
// the encoder has reached, not the one being read (which is at the end of
// the payload for most of a small build).
TEST(SolidRoundTrip, ProgressNamesTheFileTheEncoderIsIn) {
    SolidFixture f;
    f.Add("large.bin", Filler(3 << 20, 4, false));
    f.Add("last.txt", Filler(20000, 5, true));
    std::vector<std::pair<int64_t, std::string>> reports;
    f.writer.OnProgress = [&](int64_t done, int64_t, const std::string& name) { reports.emplace_back(done, name); };
    f.Write();
    ASSERT_FALSE(reports.empty());
    // Each file's bytes as the reports count them (the file list's first);
    // the stored blocks' few bytes of framing make the slack.
    std::map<std::string, std::pair<int64_t, int64_t>> spans;
    int64_t at = static_cast<int64_t>(f.writer.FileListText().size());
    for (const auto& item : f.writer.Items) {
        spans[item.Name] = {at, at + item.Size};
        at += item.Size;
    }
    const int64_t slack = 4096;
    std::set<std::string> named;
    for (const auto& [done, name] : reports) {
        if (name.empty() || name == format::kFileListName) continue;
        ASSERT_TRUE(spans.count(name)) << name;
        named.insert(name);
        EXPECT_GE(done, spans[name].first - slack) << name;
        EXPECT_LE(done, spans[name].second + slack) << name;
    }
    EXPECT_TRUE(named.count("c:\\large.bin")) << "no report while the encoder was in the large file";
}
TEST(SolidRoundTrip, RefusesVolumesAndDictionariesOutOfRange) {
    struct {
        int32_t maxSize;
        uint32_t dictionary;
        const char* says;
    } cases[] = {
        {TArchiveWriter::kMinVolumeSize, TArchiveWriter::kDefaultDictionary, "cannot be split"},
        {0, TArchiveWriter::kMinDictionary - 1, "dictionary"},
        {0, TArchiveWriter::kMaxDictionary + 1, "dictionary"},
    };
    for (const auto& c : cases) {
        SolidFixture f;
        f.writer.MaxSize = c.maxSize;
        f.writer.Dictionary = c.dictionary;
        try {
            f.Write();
            ADD_FAILURE() << "accepted";
        } catch (const EArchiveWriteError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

namespace {

// A container rewritten: its header's fields changed and its CRC made right
// again (unless the change is to the CRC), the stream's bytes changed by
// `stream`, and the file cut or lengthened by the end.
struct Damage {
    const char* what;
    std::function<void(format::TSolidHeader&)> header;
    std::function<void(Bytes&)> stream;
    const char* says;  // in the message
};

}  // namespace

TEST(SolidDamage, EveryDamageIsRefusedBeforeOrWhileDecoding) {
    SolidFixture f;
    const Bytes good = ReadFileBytes(f.Write());
    format::TSolidHeader original;
    {
        TFileStream file(f.dir / "solid.arc", fmOpenRead | fmShareDenyNone);
        original = format::ReadSolidHeader(file, 0, file.Size());
    }
    const Bytes stream(good.begin() + format::kSolidHeaderSize, good.end());
    auto recrc = [](format::TSolidHeader& h, const Bytes& s) {
        h.PackedSize = s.size();
        h.PackedCrc = format::Crc32(0, s.data(), s.size());
    };
    const Damage cases[] = {
        {"a flipped byte in the stream", nullptr, [](Bytes& s) { s[s.size() / 2] ^= 0x40; }, "fails its check"},
        {"a cut download", nullptr, [](Bytes& s) { s.resize(s.size() - 100); }, "shorter than its payload"},
        {"one byte more than the stream holds", [](format::TSolidHeader& h) { h.Size += 1; }, nullptr,
         "ends before the size"},
        {"one byte less than the stream holds", [](format::TSolidHeader& h) { h.Size -= 1; }, nullptr,
         "goes on past the size"},
        {"a byte after the end mark", nullptr, [](Bytes& s) { s.push_back(0); }, "bytes follow"},
        {"a newer version", [](format::TSolidHeader& h) { h.Version = 2; }, nullptr, "newer version"},
        {"a flag this reader does not know", [](format::TSolidHeader& h) { h.Flags = 0x80; }, nullptr, "features"},
        {"an impossible dictionary", [](format::TSolidHeader& h) { h.DictionaryProperty = 41; }, nullptr, "impossible"},
        {"a 4 GiB dictionary for a small archive", [](format::TSolidHeader& h) { h.DictionaryProperty = 40; }, nullptr,
         nullptr},
        {"an archive of over 4 GiB", [](format::TSolidHeader& h) { h.Size = uint64_t{1} << 33; }, nullptr,
         "impossible"},
    };
    for (const Damage& d : cases)
        for (bool ahead : {false, true}) {
            SCOPED_TRACE(std::string(d.what) + (ahead ? ", decoded ahead" : ""));
            format::TSolidHeader h = original;
            Bytes s = stream;
            bool keepCrc = false;
            if (d.stream) {
                d.stream(s);
                // The cut download and the flipped byte keep the header as written.
                keepCrc =
                    std::string(d.what) == "a flipped byte in the stream" || std::string(d.what) == "a cut download";
            }
            if (!keepCrc) recrc(h, s);
            if (d.header) d.header(h);
            const std::string head = format::SolidHeaderBytes(h);
            Bytes file(head.begin(), head.end());
            file.insert(file.end(), s.begin(), s.end());
            WriteFileBytes(f.dir / "damaged.arc", file);

            std::string message;
            try {
                TFileStream in(f.dir / "damaged.arc", fmOpenRead | fmShareDenyNone);
                format::TOpenedArchive opened = format::OpenLocated(in, format::LocateArchive(in), true);
                DecodeAll(opened, ahead);
                opened.Solid->CheckToEnd();
            } catch (const EArchiveDamaged& e) {
                message = e.what();
            } catch (const format::ESolidNoMemory& e) {
                message = e.what();
            }
            if (!d.says) {
                // Decoding needs no more than the archive's size whatever the
                // dictionary says: the small archive decodes.
                EXPECT_EQ(message, "");
                continue;
            }
            EXPECT_NE(message.find(d.says), std::string::npos) << message;
        }
    // A header's own check.
    Bytes file = good;
    file[16] ^= 1;  // the size, without its CRC made right
    WriteFileBytes(f.dir / "damaged.arc", file);
    TFileStream in(f.dir / "damaged.arc", fmOpenRead | fmShareDenyNone);
    try {
        format::ReadSolidHeader(in, 0, in.Size());
        ADD_FAILURE() << "accepted";
    } catch (const EArchiveDamaged& e) {
        EXPECT_NE(std::string(e.what()).find("header fails its check"), std::string::npos) << e.what();
    }
}
