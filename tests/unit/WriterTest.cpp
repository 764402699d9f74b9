// The archive writer: the bytes it lays down, its volumes, its setup files,
// the same output for any number of jobs, and its refusals.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "archive/format/Format.h"
#include "archive/read/Backup.h"
#include "archive/write/Writer.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

// Reads an archive's fields in order.
struct Cursor {
    // Held by reference, so the bytes must outlive the cursor; p moves forward by what each call
    // takes, and the calls must follow the order of the fields.
    const Bytes& b;
    size_t p = 0;
    int32_t Int() {
        EXPECT_LE(p + 4, b.size());
        int32_t v = format::GetInt32(&b[p]);
        p += 4;
        return v;
    }
    // A text is a 4-byte length and then that many bytes, with no terminator. A length of 0 gives
    // the empty text, which the volume test takes as the end marker.
    std::string Text() {
        int32_t n = Int();
        std::string s(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p) + n);
        p += static_cast<size_t>(n);
        return s;
    }
    Bytes Take(size_t n) {
        Bytes s(b.begin() + static_cast<long>(p), b.begin() + static_cast<long>(p + n));
        p += n;
        return s;
    }
    void Magic() { EXPECT_EQ(Take(4), (Bytes{'E', 'C', '2', 0})); }
};

// Unpacks one compressed block. The buffer has the size of a full block, so a block that held more
// would fail the check. n goes in as the room there is and comes back as the length unpacked.
Bytes Inflate(const Bytes& z) {
    Bytes out(format::kBlockSize);
    uLongf n = out.size();
    EXPECT_EQ(uncompress(out.data(), &n, z.data(), z.size()), Z_OK);
    out.resize(n);
    return out;
}

// A temporary folder and the writer under test. The order of the Add calls is the order of the
// entries in the archive, and the writer keeps its items and settings between writes.
struct Fixture {
    TempDir dir;
    TArchiveWriter writer;
    // Adds a file with the given data under the stored name c:\<name>.
    void Add(const std::string& name, const Bytes& data, int32_t dateTime = 0x5A2B1C3D) {
        // The input's name on disk comes from its place in the list, so a stored name with folders
        // or an odd name needs no such file. The first input is in-0.
        std::string path = dir / ("in-" + std::to_string(writer.Items.size()));
        WriteFileBytes(path, data);
        // The size is what the packer would have listed, and the refusal tests alter it
        // afterwards. Neither a stamp nor data in memory is given here.
        writer.Items.push_back(
            {Utf8ToPath(NativePath(path)), "c:\\" + name, dateTime, static_cast<int64_t>(data.size()), {}});
    }
    // Gives back the bytes of the named file alone: with a volume limit that is the first volume.
    // A second write under the same name replaces the first.
    Bytes Write(const std::string& name = "out.arc") {
        writer.WriteArchive(Utf8ToPath(NativePath(dir / name)));
        return ReadFileBytes(dir / name);
    }
};

}  // namespace

// Walks a whole one-file archive field by field: title, total length, number of files, the file
// list as an entry of its own, the file's entry and the end marker.
TEST(WriterLayout, HeaderFileListAndBlocksAsWritten) {
    Fixture f;
    f.writer.Title = "Notes";
    const Bytes chunk = TextBytes("the notes of a file in a folder");  // 31 bytes
    ASSERT_EQ(chunk.size(), 31u);
    // A negative date-time shows that it is signed in both places: as decimal text in the list's
    // line and as a 4-byte integer in the entry.
    f.Add("data\\notes.txt", chunk, -5);
    const Bytes a = f.Write();

    const std::string line = "c:\\data\\notes.txt\t-5=31\r\n";
    Cursor c{a};
    EXPECT_EQ(c.Text(), "Notes");
    // The total counts the file's data and the list's text before compression: 31 + 25 = 56.
    EXPECT_EQ(c.Int(), static_cast<int32_t>(31 + line.size()));
    // The list has an entry like a file's but is not counted, so one file gives 1.
    EXPECT_EQ(c.Int(), 1);
    EXPECT_EQ(c.Text(), "FILE:LIST");
    c.Int();  // the list's date-time
    c.Magic();
    int32_t listLength = c.Int();
    // The sign of a block's length tells its kind: above zero is compressed, below zero is stored
    // as it is, and zero ends the blocks.
    ASSERT_GT(listLength, 0);
    Bytes list = Inflate(c.Take(static_cast<size_t>(listLength)));
    EXPECT_EQ(std::string(list.begin(), list.end()), line);
    EXPECT_EQ(c.Int(), 0);

    EXPECT_EQ(c.Text(), "c:\\data\\notes.txt");
    EXPECT_EQ(c.Int(), -5);
    c.Magic();
    // A short chunk grows under compression and is still written compressed.
    ASSERT_EQ(c.Int(), 36);
    Bytes block = c.Take(36);
    // The two header bytes of a zlib stream. 0xDA is what zlib writes for levels 7 to 9, so the
    // comparison of the whole block is what fixes level 9.
    EXPECT_EQ(block[0], 0x78);
    EXPECT_EQ(block[1], 0xDA);
    EXPECT_EQ(block, ZlibCompress(chunk, 9));
    EXPECT_EQ(c.Int(), 0);  // end of blocks
    // It stands where the next entry's name would be, so it reads as a name of length 0.
    EXPECT_EQ(c.Int(), 0);  // end marker
    // A plain archive ends right after its marker, with no padding and no trailer.
    EXPECT_EQ(c.p, a.size());
}

TEST(WriterLayout, ChunksOf16384StoredWhenCompressionDoesNotFit) {
    Fixture f;
    // The last argument of Filler chooses data that compresses (true) or noise that does not
    // (false); the number before it varies the data.
    const Bytes noise = Filler(format::kBlockSize, 7, false);
    Bytes data = noise;
    // The noise fills exactly one block, so this text starts on a block boundary and is cut into
    // 16384 and 100 bytes.
    const Bytes text = Filler(format::kBlockSize + 100, 8, true);
    data.insert(data.end(), text.begin(), text.end());
    f.Add("mixed.bin", data);
    f.Add("empty", {});
    const Bytes a = f.Write();

    Cursor c{a};
    c.Text();
    c.Int();
    EXPECT_EQ(c.Int(), 2);
    c.Text();
    c.Int();
    c.Magic();
    // Passes over the file list, whose blocks may be of either kind: the size to skip is the
    // length without its sign.
    for (int32_t n; (n = c.Int()) != 0;) c.Take(static_cast<size_t>(std::abs(n)));

    EXPECT_EQ(c.Text(), "c:\\mixed.bin");
    c.Int();
    c.Magic();
    // Block 1: stored, length -16384 = 00 C0 FF FF, the data as it is.
    EXPECT_EQ(c.Take(4), (Bytes{0x00, 0xC0, 0xFF, 0xFF}));
    EXPECT_EQ(c.Take(format::kBlockSize), noise);
    // Blocks 2 and 3: compressed, 16384 bytes and the rest.
    Bytes joined;
    for (int i = 0; i < 2; ++i) {
        int32_t n = c.Int();
        ASSERT_GT(n, 0);
        Bytes z = c.Take(static_cast<size_t>(n));
        EXPECT_EQ(z[1], 0xDA);
        Bytes part = Inflate(z);
        EXPECT_EQ(part.size(), i == 0 ? size_t(format::kBlockSize) : 100u);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(c.Int(), 0);

    // An empty file: name, date-time, magic and the end of blocks.
    EXPECT_EQ(c.Text(), "c:\\empty");
    c.Int();
    c.Magic();
    EXPECT_EQ(c.Int(), 0);
    // The zero before this one ended the empty file's blocks; this one is the archive's end
    // marker.
    EXPECT_EQ(c.Int(), 0);
    EXPECT_EQ(c.p, a.size());
}

TEST(WriterJobs, OutputIsTheSameForAnyNumberOfJobs) {
    Fixture f;
    f.writer.Title = "Jobs";
    // Sizes from 40000 to 125000 bytes make 3 to 8 blocks a file, and compressible files alternate
    // with noise, so blocks of unequal cost, compressed and stored, must come out in order.
    for (uint32_t i = 0; i < 6; ++i)
        f.Add(std::string(1, 'f').append(std::to_string(i)), Filler(40000 + i * 17000, i, i % 2 == 0));
    f.writer.Jobs = 1;
    const Bytes one = f.Write("one.arc");
    // 8 is more jobs than there are files. The same writer is used again, so nothing but the
    // number of jobs differs from the first output.
    for (int jobs : {2, 3, 8}) {
        f.writer.Jobs = jobs;
        EXPECT_EQ(f.Write("many.arc"), one) << jobs << " jobs";
    }
}

// An entry whose data is in memory (the setup's own) lays down the bytes
// that the same data read from a file does, plain or solid, for any number
// of jobs; nothing is read for it.
TEST(WriterJobs, DataInMemoryIsWrittenAsTheSameFileWouldBe) {
    // Two full blocks and a short one of 100 bytes, so that data in memory has to be cut where a
    // file's would be.
    const Bytes data = Filler(2 * format::kBlockSize + 100, 4, true);
    for (const bool solid : {false, true}) {
        Fixture fromFile, inMemory;
        for (Fixture* f : {&fromFile, &inMemory}) {
            f->writer.Title = "Memory";
            f->writer.Solid = solid;
        }
        fromFile.Add("setup", data);
        fromFile.Add("nothing", {});
        // The source names a file that does not exist, so an attempt to read it would fail the
        // write. The date-time is the one Add gives by default, as the outputs must be equal.
        TArchiveItem item{Utf8ToPath(NativePath(inMemory.dir / "not-there")), "c:\\setup", 0x5A2B1C3D,
                          static_cast<int64_t>(data.size()), {}};
        item.Data = std::make_shared<const std::string>(data.begin(), data.end());
        inMemory.writer.Items.push_back(item);
        // The item was copied into the list, so it can be altered here for the second entry.
        item.Size = 0;
        item.Name = "c:\\nothing";
        // An empty string, not a null pointer: the entry still has its data in memory, of length
        // 0, and the missing source is not looked for.
        item.Data = std::make_shared<const std::string>();
        inMemory.writer.Items.push_back(item);
        inMemory.Add("after.txt", TextBytes("a file after them"));
        fromFile.Add("after.txt", TextBytes("a file after them"));
        const Bytes expected = fromFile.Write();
        for (int jobs : {1, 2, 8}) {
            inMemory.writer.Jobs = jobs;
            EXPECT_EQ(inMemory.Write("memory.arc"), expected) << jobs << " jobs, solid " << solid;
        }
    }
}

// Writes each case at the least volume size, checks the size, name and first bytes of the volumes,
// then restores from the first one and compares the files.
TEST(WriterVolumes, EveryVolumeWithinTheLimitAndRestoredAcrossThem) {
    struct Case {
        const char* what;
        std::vector<size_t> sizes;
        bool text;
    };
    const Case cases[] = {
        {"large incompressible files split inside entries", {150000, 90000}, false},
        {"many small files split between entries", std::vector<size_t>(60, 3000), false},
        {"compressible data", {400000, 1, 0, 70000}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Fixture f;
        f.writer.Title = "Volumes";
        f.writer.MaxSize = TArchiveWriter::kMinVolumeSize;
        f.writer.Jobs = 2;
        std::vector<Bytes> data;
        for (size_t i = 0; i < k.sizes.size(); ++i) {
            data.push_back(Filler(k.sizes[i], static_cast<uint32_t>(i + 11), k.text));
            f.Add("d\\f" + std::to_string(i), data.back());
        }
        auto written = f.writer.WriteArchive(Utf8ToPath(NativePath(f.dir / "v.arc")));
        ASSERT_GE(written.size(), 2u);
        for (size_t v = 0; v < written.size(); ++v) {
            EXPECT_LE(fs::file_size(written[v]), size_t(TArchiveWriter::kMinVolumeSize));
            // Filled: only the last volume ends far from the limit.
            if (v + 1 < written.size()) {
                // Up to 48 bytes of a volume may stay unused before the next one is begun.
                EXPECT_GE(fs::file_size(written[v]), size_t(TArchiveWriter::kMinVolumeSize - 48)) << v;
            }
            if (v == 0) continue;
            // Numbers follow the first volume: written[1] is v.002. The expected name is spelled
            // for one digit, so the cases must stay below ten volumes.
            EXPECT_EQ(PathToUtf8(written[v].filename()), "v.00" + std::to_string(v + 1));
            Bytes vol = ReadFileBytes(PathToUtf8(written[v]));
            // A later volume has no title or counts of its own; it opens with the magic of a block
            // stream.
            EXPECT_EQ(Bytes(vol.begin(), vol.begin() + 4), (Bytes{'E', 'C', '2', 0}));
        }

        TBackupFile backup;
        RecordingHost host;
        backup.Host = &host;
        std::vector<int> disks;
        // Called once for each volume after the first, as the count below checks. The flag is left
        // as it came.
        backup.OnNeedDisk = [&](TObject*, uint16_t disk, bool&) { disks.push_back(disk); };
        ASSERT_TRUE(backup.Restore(f.dir / "v.arc", f.dir / "out"));
        EXPECT_EQ(disks.size(), written.size() - 1);
        for (size_t i = 0; i < data.size(); ++i)
            EXPECT_EQ(ReadFileBytes(f.dir / ("out\\f" + std::to_string(i))), data[i]);
    }
}

// A block holds 16384 bytes of its file unless it is the file's last, or it
// ends a volume, or it begins one with the rest of the block cut there.
TEST(WriterVolumes, ShortBlocksOnlyAtTheEndsOfFilesAndVolumes) {
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "compressible" : "incompressible");
        Fixture f;
        f.writer.Title = "Cut";
        // 70001 is four full blocks and 4465 bytes more, so the limit falls inside a block of
        // noise and forces a cut.
        f.writer.MaxSize = 70001;
        f.writer.Jobs = 2;
        // Compressible data needs ten times the length to fill at least three volumes.
        const Bytes data = Filler(text ? 3000000 : 300000, 5, text);
        f.Add("big", data);
        f.Add("small", Filler(5000, 6, text));
        const auto written = f.writer.WriteArchive(Utf8ToPath(NativePath(f.dir / "c.arc")));
        ASSERT_GE(written.size(), 3u);
        struct TBlock {
            size_t entry;
            // The length of the block's data once unpacked, not the length it takes in the volume.
            int32_t size;
            bool first, last;  // of its volume's block stream
        };
        std::vector<TBlock> blocks;
        // Counts the entries begun so far, across volumes: 1 is the file list, 2 is big and 3 is
        // small.
        size_t entry = 0;
        for (size_t v = 0; v < written.size(); ++v) {
            const Bytes vol = ReadFileBytes(PathToUtf8(written[v]));
            Cursor c{vol};
            // Reads one block stream, from its magic to the zero length, and records its blocks
            // under the current entry. It serves both for an entry's start and for its
            // continuation in a later volume.
            auto stream = [&] {
                c.Magic();
                const size_t start = blocks.size();
                for (int32_t n; (n = c.Int()) != 0;) {
                    const Bytes payload = c.Take(static_cast<size_t>(n < 0 ? -n : n));
                    blocks.push_back({entry, n < 0 ? -n : static_cast<int32_t>(Inflate(payload).size()), false, false});
                }
                // An entry may have no blocks in this volume, and then there is no first or last
                // one to mark.
                if (blocks.size() > start) {
                    blocks[start].first = true;
                    blocks.back().last = true;
                }
            };
            if (v == 0) {
                c.Text();
                c.Int();
                c.Int();
            } else {
                // The entry number is not raised here, so the blocks on both sides of a volume's
                // end count as one file's.
                stream();  // the entry that goes on from the volume before
            }
            for (;;) {
                const std::string name = c.Text();
                // The volume's entries end in one of two ways: the empty name closes the archive,
                // and the next-disk name says that it goes on in another volume.
                if (name.empty() || format::IsNextDiskName(name)) break;
                c.Int();
                ++entry;
                stream();
            }
        }
        ASSERT_EQ(entry, 3u);  // the file list and the two files
        int cuts = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const bool endOfFile = i + 1 == blocks.size() || blocks[i + 1].entry != blocks[i].entry;
            // Full blocks need no reason, and a file's last block may have any size: 300000 bytes
            // leave 5088 after 18 full ones.
            if (blocks[i].size == format::kBlockSize || endOfFile) continue;
            // A cut: the head ends one volume, the rest begins the next.
            EXPECT_TRUE(blocks[i].last) << i;
            ASSERT_LT(i + 1, blocks.size());
            EXPECT_TRUE(blocks[i + 1].first) << i;
            // The two parts make up one whole block: a head of 6000 bytes, say, must be followed
            // by a rest of 10384.
            EXPECT_EQ(blocks[i].size + blocks[i + 1].size, format::kBlockSize) << i;
            // Steps over the rest, which is short too and would otherwise be taken for the head of
            // another cut.
            ++i;
            ++cuts;
        }
        // Without this the test would pass on an archive that has no cuts at all.
        EXPECT_GE(cuts, 2);
        TBackupFile backup;
        RecordingHost host;
        backup.Host = &host;
        backup.OnNeedDisk = [](TObject*, uint16_t, bool&) {};
        ASSERT_TRUE(backup.Restore(f.dir / "c.arc", f.dir / "out"));
        EXPECT_EQ(ReadFileBytes(f.dir / "out\\big"), data);
    }
}

TEST(WriterSetupFile, StubArchiveAndTrailer) {
    Fixture f;
    f.writer.Title = "App";
    f.Add("app.exe", Filler(5000, 3, true));
    // Seven bytes, so 7 is both the archive's offset and the value expected in the trailer.
    const Bytes stub = {'M', 'Z', 1, 2, 3, 4, 5};
    WriteFileBytes(f.dir / "stub.exe", stub);
    f.writer.WriteSetupFile(Utf8ToPath(NativePath(f.dir / "setup.exe")), Utf8ToPath(NativePath(f.dir / "stub.exe")));
    const Bytes s = ReadFileBytes(f.dir / "setup.exe");
    ASSERT_GT(s.size(), stub.size() + 4);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 7), stub);
    // The last four bytes of a setup file give the offset at which its archive begins.
    EXPECT_EQ(format::GetInt32(&s[s.size() - 4]), 7);

    TFileStream stream(f.dir / "setup.exe", fmOpenRead | fmShareDenyNone);
    stream.SetPosition(7);
    TBackupFile backup;
    TStringList files;
    std::string title;
    backup.ReadContentsFromStream(&stream, &files, title);
    EXPECT_EQ(title, "App");
    ASSERT_EQ(files.Count(), 1);
    // Reading the contents moved the stream, so it is set back to the archive's start before the
    // restore.
    stream.SetPosition(7);
    EXPECT_TRUE(backup.RestoreFromStream(&stream, f.dir / "out"));
    EXPECT_EQ(ReadFileBytes(f.dir / "out\\app.exe"), Filler(5000, 3, true));
}

TEST(WriterSetupFile, LengthIsAMultipleOf8WithZerosBeforeTheTrailer) {
    // The archive alone, to see what lies between it and the trailer.
    Fixture f;
    f.writer.Title = "App";
    f.Add("a.txt", TextBytes("alpha"));
    f.writer.WriteArchive(Utf8ToPath(NativePath(f.dir / "alone.arc")));
    const Bytes archive = ReadFileBytes(f.dir / "alone.arc");
    // Nine lengths in a row take in each remainder of 8, so each padding from 0 to 7 occurs
    // whatever the archive's length. 2 is the least, as the stub must hold its "MZ".
    for (size_t stubSize = 2; stubSize <= 10; ++stubSize) {
        SCOPED_TRACE(stubSize);
        Bytes stub(stubSize, 0x90);
        stub[0] = 'M', stub[1] = 'Z';
        WriteFileBytes(f.dir / "stub.exe", stub);
        f.writer.WriteSetupFile(Utf8ToPath(NativePath(f.dir / "setup.exe")),
                                Utf8ToPath(NativePath(f.dir / "stub.exe")));
        const Bytes s = ReadFileBytes(f.dir / "setup.exe");
        ASSERT_EQ(s.size() % 8, 0u);
        ASSERT_GE(s.size(), stubSize + archive.size() + 4);
        // What is left once the stub, the archive and the 4-byte trailer are taken off. With a
        // stub of 7 and an archive of 100 bytes the sum is 111, so one zero would make it 112.
        const size_t padding = s.size() - stubSize - archive.size() - 4;
        EXPECT_LT(padding, 8u);
        EXPECT_EQ(Bytes(s.begin(), s.begin() + static_cast<long>(stubSize)), stub);
        EXPECT_EQ(
            Bytes(s.begin() + static_cast<long>(stubSize), s.begin() + static_cast<long>(stubSize + archive.size())),
            archive);
        EXPECT_EQ(Bytes(s.end() - 4 - static_cast<long>(padding), s.end() - 4), Bytes(padding, 0));
        EXPECT_EQ(format::GetInt32(&s[s.size() - 4]), static_cast<int32_t>(stubSize));
    }
}

TEST(WriterRefuses, LimitsAndChangedInputsLeaveTheOutputAsItWas) {
    struct Case {
        const char* what;
        // Runs after the 5-byte file "a" was added, so it changes what is listed and not the file:
        // a size of 3 makes the file look grown, 9 makes it look shrunk.
        std::function<void(Fixture&)> setUp;
        const char* message;
    };
    const Case cases[] = {
        {"a file of 2 GiB", [](Fixture& f) { f.writer.Items[0].Size = int64_t{1} << 31; }, "2 GiB"},
        {"files that add up to 2 GiB",
         [](Fixture& f) {
             // Each size is 1 GiB and allowed by itself; together they are 2,147,483,648, one more
             // than the limit. The files stay tiny, as the listed sizes are what is judged.
             f.writer.Items[0].Size = 0x40000000;
             f.Add("b", {1});
             f.writer.Items[1].Size = 0x40000000;
         },
         "2 GiB"},
        // 10 bytes under the limit, and the list's line tips the total over:
        // said with the sizes, and by how much.
        {"files under 2 GiB whose list is over", [](Fixture& f) { f.writer.Items[0].Size = format::kMaxDataSize - 10; },
         "over its limit of 2,147,483,647 (2 GiB less one byte): the files (2,147,483,637 bytes) and their file "
         "list ("},
        {"a volume size below the least", [](Fixture& f) { f.writer.MaxSize = 1000; }, "volume size"},
        {"a file that grew", [](Fixture& f) { f.writer.Items[0].Size = 3; }, "changed"},
        {"a file that shrank", [](Fixture& f) { f.writer.Items[0].Size = 9; }, "changed"},
        {"a file that went away", [](Fixture& f) { f.writer.Items[0].Source = "no-such-file"; },
         "no-such-file: cannot read ("},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Fixture f;
        f.Add("a", {1, 2, 3, 4, 5});
        k.setUp(f);
        // An earlier output with known bytes, so that a failed write that touched it would show.
        WriteFileBytes(f.dir / "out.arc", TextBytes("precious"));
        try {
            f.writer.WriteArchive(Utf8ToPath(NativePath(f.dir / "out.arc")));
            ADD_FAILURE() << "no error";
        } catch (const EArchiveWriteError& e) {
            // Part of the message is enough, since the rest may hold sizes or the system's own
            // words.
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFileBytes(f.dir / "out.arc"), TextBytes("precious"));
        EXPECT_EQ(TemporaryNames(f.dir.Path()), std::vector<std::string>{});
    }
}

namespace {

// Puts a file's last-write time well in the past, so that any write to it
// afterwards gives it another one, however coarse the system's clock.
void AgeFile(const std::string& path) {
    // The date is made on the system clock and converted, because the file clock's starting point
    // differs between standard libraries.
    fs::last_write_time(Utf8ToPath(NativePath(path)),
                        std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point{
                            std::chrono::sys_days{std::chrono::year{2001} / 9 / 9}}));
}

// Writes bytes over a file's start, in place: the size stays.
void Overwrite(const std::string& path, const Bytes& bytes) {
    // "r+b" opens the file without emptying it, as "wb" would, so its length stays. The binary
    // mode keeps Windows from translating line ends.
    FILE* file = std::fopen(NativePath(path).c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Adds a byte at a file's end.
void Append(const std::string& path) {
    FILE* file = std::fopen(NativePath(path).c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fputc('+', file);
    std::fclose(file);
}

}  // namespace

// Each input is read whole and as one version: its size and last-write time
// when listed, when opened and when read to its end must agree, or the write
// fails, naming it, and leaves the output as it was.
TEST(WriterRefuses, AFileChangedWhileItIsRead) {
    struct Case {
        const char* what;
        size_t item;    // the item that changes
        // -2 means once item 0 was read to its end, whichever item changes. Counts of bytes read
        // are not negative, so neither value is met by chance.
        int64_t after;  // ... once this much of it was read (-1: before the write)
        std::function<void(const std::string& path)> change;
    };
    // Shorter than both files, so writing it over their start leaves their sizes alone and the
    // last-write time has to give the change away.
    const Bytes same(100, 'x');
    const Case cases[] = {
        {"rewritten in place, same size, between two chunks", 0, format::kBlockSize,
         [&](const std::string& p) { Overwrite(p, same); }},
        {"rewritten in place after its last chunk", 0, 3 * format::kBlockSize,
         [&](const std::string& p) { Overwrite(p, same); }},
        {"grown after its last chunk", 1, 5000, [&](const std::string& p) { Append(p); }},
        {"rewritten in place after it was listed", 1, -1, [&](const std::string& p) { Overwrite(p, same); }},
        {"a small file rewritten after a big one was read", 1, -2, [&](const std::string& p) { Overwrite(p, same); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Fixture f;
        f.writer.Jobs = 2;
        f.Add("big", Filler(3 * format::kBlockSize, 1, true));
        f.Add("small", Filler(5000, 2, true));
        std::vector<std::string> paths;
        for (auto& item : f.writer.Items) {
            paths.push_back(PathToUtf8(item.Source));
            // The file must be aged before its stamp is taken: the stamp then holds the old time,
            // and the later change gives the file another.
            AgeFile(paths.back());
            ASSERT_TRUE(StampOfPath(item.Source, item.Stamp));  // as the packer lists it
        }
        if (k.after == -1) k.change(paths[k.item]);
        // The callback gets the item's index and how much of it was read so far: 16384, 32768 and
        // 49152 for big, and 5000 at once for small.
        f.writer.OnChunkRead = [&](size_t item, int64_t done) {
            if (k.after == -2 && item == 0 && done == 3 * format::kBlockSize) k.change(paths[k.item]);
            if (item == k.item && done == k.after) k.change(paths[k.item]);
        };
        WriteFileBytes(f.dir / "out.arc", TextBytes("precious"));
        try {
            f.writer.WriteArchive(Utf8ToPath(NativePath(f.dir / "out.arc")));
            ADD_FAILURE() << "no error";
        } catch (const EArchiveWriteError& e) {
            // The whole message is compared, so the error must name the file that changed and not
            // another one being read.
            EXPECT_EQ(std::string(e.what()), "file changed while packing: " + paths[k.item]);
        }
        EXPECT_EQ(ReadFileBytes(f.dir / "out.arc"), TextBytes("precious"));
        EXPECT_EQ(TemporaryNames(f.dir.Path()), std::vector<std::string>{});
    }
}

// Stop set (as the packer's signal handler sets it) in the middle of a write
// over several volumes and threads: the workers end, no temporary file is
// left and the earlier output stays.
TEST(WriterStop, StopsBetweenChunksAndLeavesNothing) {
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        Fixture f;
        f.writer.Jobs = jobs;
        f.writer.MaxSize = TArchiveWriter::kMinVolumeSize;
        // Noise of 400000 bytes makes 25 chunks and does not shrink, so it spreads over several
        // volumes.
        f.Add("noise", Filler(400000, 3, false));
        // Atomic, because the callback sets it while the writer's threads may be reading it.
        std::atomic<int> stop{0};
        f.writer.Stop = &stop;
        f.writer.OnChunkRead = [&](size_t, int64_t done) {
            // 22 chunks are 360448 bytes, which leaves 39552 unread, so the stop comes before the
            // input's end.
            if (done == 22 * format::kBlockSize) {  // at least 10 chunks written, past the first volume
                // Shows that the stop falls in a later volume: the second one is already being
                // written, under its final name followed by ".tmp-".
                const auto writing = TemporaryNames(f.dir.Path());
                EXPECT_TRUE(std::any_of(writing.begin(), writing.end(), [](const std::string& n) {
                    return n.rfind("v.002.tmp-", 0) == 0;
                })) << ::testing::PrintToString(FolderNames(f.dir.Path()));
                stop = 15;
            }
        };
        WriteFileBytes(f.dir / "v.arc", TextBytes("precious"));
        try {
            f.writer.WriteArchive(Utf8ToPath(NativePath(f.dir / "v.arc")));
            ADD_FAILURE() << "not stopped";
        } catch (const EArchiveWriteStopped& e) {
            // The exception carries the value that was put into the stop variable.
            EXPECT_EQ(e.Signal(), 15);
        }
        EXPECT_EQ(ReadFileBytes(f.dir / "v.arc"), TextBytes("precious"));
        // The whole folder is listed, not just its temporary names, so a volume left under its
        // final name, such as v.002, would show as well.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(Utf8ToPath(NativePath(f.dir.Path()))))
            left.push_back(PathToUtf8(e.path().filename()));
        // A directory is read in no set order, so the names are sorted before they are compared.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"in-0", "v.arc"}));
    }
}
