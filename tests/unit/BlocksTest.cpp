// Decoding of one block stream: what is written, counted, pumped and
// reported, and how malformed blocks fail.
#include <gtest/gtest.h>

#include "archive/read/Backup.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"

namespace ostrel::test {
namespace {

// Feeds hand-built block streams to TBackupFile::DecompressBlocks and checks the output, the read
// position, the progress events, the host's pumps and the error code. The fixture connects a
// RecordingHost and a ProgressLog to one TBackupFile, and SetTotal readies that object for a
// decode. DecodeToFile then writes out.bin, and Written closes and reads it. The error code and
// the continue flag outlast a decode, so a test that decodes again after a failure calls SetTotal
// in between.
struct ProgressLog {
    std::vector<std::pair<std::string, int>> events;
    // The handler keeps a pointer to this log, so the log must not move or go away while b can
    // still raise events.
    void Attach(TBackupFile& b) {
        b.OnProgress = [this](TObject*, std::string name, TPercentage p, bool&) { events.emplace_back(name, p); };
    }
};

class BlocksTest : public ::testing::Test {
protected:
    // Decodes `stream` into a new file target, as a restore does.
    void DecodeToFile(const Bytes& stream, bool doWrite = true) {
        source.SetData(stream);
        // Closes the earlier out.bin before the new one is created; the assignment alone would
        // open the second stream while the first still held the file.
        target.reset();
        target = std::make_unique<TFileStream>(dir / "out.bin", fmCreate);
        backup.DecompressBlocks(source, target.get(), doWrite);
    }
    // Resets the component as a restore does (error code 0, continue flag
    // set, nothing counted) with the header's total set to `total`.
    void SetTotal(int32_t total) {
        TMemoryStream header;
        header.SetData(ArchiveBuilder().Header("", total, 0).End().Data());
        // Restoring an archive that has a header and no files does the reset. Events and pumps
        // recorded up to here are dropped, so that a test counts only its own.
        ASSERT_TRUE(backup.RestoreFromStream(&header, ""));
        log.events.clear();
        host.Pumps = 0;
    }
    Bytes Written() {
        // The stream has to be closed before the file is read back; target is null from here until
        // the next DecodeToFile.
        target.reset();
        return ReadFileBytes(dir / "out.bin");
    }

    // Members are destroyed in reverse order: target closes its file before dir removes the
    // folder, and backup goes before the host it points to.
    TempDir dir;
    RecordingHost host;
    TBackupFile backup;
    TMemoryStream source;
    std::unique_ptr<TFileStream> target;
    ProgressLog log;

    void SetUp() override {
        backup.Host = &host;
        log.Attach(backup);
        SetTotal(1000);
    }
};

TEST_F(BlocksTest, EmptyStreamWritesNothingAndReportsOnce) {
    DecodeToFile(ArchiveBuilder().Magic().EndBlocks().Data());
    // Four bytes of magic and four of the end mark.
    EXPECT_EQ(source.Position(), 8);
    EXPECT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].second, 0);
    EXPECT_EQ(host.Pumps, 1);
    EXPECT_TRUE(Written().empty());
}

TEST_F(BlocksTest, StoredBlockIsCopiedAndCounted) {
    Bytes data = Filler(100, 1, false);
    DecodeToFile(ArchiveBuilder().Magic().Stored(data).EndBlocks().Data());
    EXPECT_EQ(backup.Processed(), 100);
    EXPECT_EQ(Written(), data);
}

TEST_F(BlocksTest, TwoFullBlocksAndAShortOneRaiseFourEvents) {
    SetTotal(40000);
    Bytes data = Filler(2 * 16384 + 500, 2, true);
    DecodeToFile(ArchiveBuilder().BlockStream(data).Data());
    ASSERT_EQ(log.events.size(), 4u);
    // For 33268 bytes against a total of 40000 the events show 40, 81 and 83 percent; the end mark
    // raises a fourth that repeats the last.
    EXPECT_EQ(log.events[0].second, 16384 * 100 / 40000);
    EXPECT_EQ(log.events[1].second, 2 * 16384 * 100 / 40000);
    EXPECT_EQ(log.events[2].second, log.events[3].second);
    EXPECT_EQ(log.events[3].first, backup.FileName());
    EXPECT_EQ(Written(), data);
    EXPECT_EQ(backup.ErrorCode(), 0);
}

TEST_F(BlocksTest, PercentageDropsTheRemainderAndStaysInRange) {
    struct Case {
        int32_t total;
        size_t processed;
        int percent;
    } cases[] = {
        {1000, 500, 50}, {1000, 999, 99},  // integer division
        {0, 300, 0},                       // an archive of empty files has a total of 0
        {-5, 300, 0},                      // a damaged total never divides
        {100, 300, 100},                   // a total smaller than the data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        log.events.clear();
        SetTotal(c.total);
        DecodeToFile(ArchiveBuilder().Magic().Stored(Filler(c.processed, 3, false)).EndBlocks().Data());
        ASSERT_FALSE(log.events.empty());
        EXPECT_EQ(log.events.back().second, c.percent);
        EXPECT_EQ(backup.ErrorCode(), 0);
    }
}

TEST_F(BlocksTest, MalformedStreams) {
    Bytes good = TextBytes("some data that compresses");
    Bytes badAdler = ArchiveBuilder().Compressed(good).Data();
    // A zlib stream ends with its Adler-32, so changing the last byte spoils the checksum and
    // leaves the data whole.
    badAdler.back() ^= 0xFF;
    Bytes cut = ArchiveBuilder().Compressed(Filler(3000, 4, true)).Data();
    cut.resize(cut.size() - 20);
    // The first four bytes are the old length. The case below writes this shorter one instead, so
    // that the block is whole and just the zlib stream inside it is cut.
    int32_t cutLength = static_cast<int32_t>(cut.size() - 4);

    // Faults come out in two ways. A bad magic, a bad length or a stream that ends early throws
    // and leaves the error code at 0; a block that does not inflate properly throws nothing and
    // sets code 6. A positive length means compressed, a negative one stored, and the limit of
    // 16384 holds for both. INT32_MIN has no positive counterpart in 32 bits.
    struct Case {
        const char* what;
        Bytes stream;
        const char* exception;  // nullptr: no exception
        int errorCode;
        size_t writtenAtLeast;
    } cases[] = {
        {"magic EC2 then 01", ArchiveBuilder().Raw({'E', 'C', '2', 1}).EndBlocks().Data(), "Invalid archive type", 0,
         0},
        {"magic EC3", ArchiveBuilder().Raw({'E', 'C', '3', 0}).EndBlocks().Data(), "Invalid archive type", 0, 0},
        {"magic shorter text", ArchiveBuilder().Raw({'E', 'C', 0, 0}).EndBlocks().Data(), "Invalid archive type", 0, 0},
        {"ends inside a length", ArchiveBuilder().Magic().Raw({1, 0}).Data(), "damaged archive: it ends too early", 0, 0},
        {"ends inside a payload", ArchiveBuilder().Magic().Int(-100).Raw(Bytes(50)).Data(), "damaged archive: it ends too early", 0, 0},
        {"block longer than 16384", ArchiveBuilder().Magic().Int(16385).Raw(Bytes(16385)).EndBlocks().Data(),
         "damaged archive: block too long", 0, 0},
        {"stored block longer than 16384", ArchiveBuilder().Magic().Int(-16385).Raw(Bytes(16385)).EndBlocks().Data(),
         "damaged archive: block too long", 0, 0},
        {"most negative length", ArchiveBuilder().Magic().Int(INT32_MIN).EndBlocks().Data(),
         "damaged archive: block too long", 0, 0},
        {"wrong Adler-32", ArchiveBuilder().Magic().Raw(badAdler).EndBlocks().Data(), nullptr, 6, good.size()},
        {"not zlib at all", ArchiveBuilder().Magic().Int(4).Raw({1, 2, 3, 4}).EndBlocks().Data(), nullptr, 6, 0},
        // Blocks are read strictly: a stream that stops short is damaged.
        {"zlib stream cut short",
         ArchiveBuilder().Magic().Int(cutLength).Raw(Bytes(cut.begin() + 4, cut.end())).EndBlocks().Data(), nullptr, 6,
         1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears code 6 and sets the continue flag again; without this the case after a failed one
        // would stop at the magic.
        SetTotal(1000);
        std::string caught;
        try {
            DecodeToFile(c.stream);
        } catch (const std::exception& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, c.exception ? c.exception : "");
        EXPECT_EQ(backup.ErrorCode(), c.errorCode);
        if (c.errorCode) {
            EXPECT_FALSE(backup.Continue());
        }
        EXPECT_GE(Written().size(), c.writtenAtLeast);
    }
}

TEST_F(BlocksTest, WrongChecksumStillWritesTheBlock) {
    Bytes data = TextBytes("hello, hello, hello, hello");
    Bytes block = ArchiveBuilder().Compressed(data).Data();
    block.back() ^= 1;
    DecodeToFile(ArchiveBuilder().Magic().Raw(block).Stored(Filler(10, 5, false)).EndBlocks().Data());
    EXPECT_EQ(backup.ErrorCode(), 6);
    EXPECT_EQ(Written(), data);  // the loop ended after the failing block
}

TEST_F(BlocksTest, SkippingPassesOverWithoutReadingOrCounting) {
    // FF 00 00 00 is a length of 255 for a compressed block, and 255 zero bytes are no zlib
    // stream: decoding them would give code 6.
    Bytes stream = ArchiveBuilder()
                       .Magic()
                       .Compressed(Filler(16384, 6, true))
                       .Stored(Filler(300, 7, false))
                       .Raw({0xFF, 0x00, 0x00, 0x00})  // payload never decoded when skipping
                       .Raw(Bytes(255))
                       .EndBlocks()
                       .Data();
    source.SetData(stream);
    backup.DecompressBlocks(source, nullptr, false);
    EXPECT_EQ(source.Position(), static_cast<int64_t>(stream.size()));
    // One pump for each of the three blocks and one for the end mark.
    EXPECT_EQ(host.Pumps, 4);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(backup.ErrorCode(), 0);
}

TEST_F(BlocksTest, ClearedContinueFlagReadsOnlyTheMagic) {
    backup.Stop();
    DecodeToFile(ArchiveBuilder().Magic().Stored(Filler(10, 8, false)).EndBlocks().Data());
    EXPECT_EQ(source.Position(), 4);
    EXPECT_TRUE(Written().empty());
}

TEST_F(BlocksTest, StopFromProgressEndsAfterTheBlockInHand) {
    backup.OnProgress = [this](TObject*, std::string, TPercentage, bool& cont) {
        log.events.emplace_back("", 0);
        cont = false;
    };
    Bytes first = Filler(50, 9, false);
    DecodeToFile(ArchiveBuilder().Magic().Stored(first).Stored(Filler(50, 10, false)).EndBlocks().Data());
    // Just the block's own event: after a stop the closing one is not raised.
    EXPECT_EQ(log.events.size(), 1u);
    EXPECT_EQ(Written(), first);
    // Magic, length and 50 bytes make 58, so not even the second block's length was read.
    EXPECT_EQ(source.Position(), 4 + 4 + 50);
}

TEST_F(BlocksTest, InflatesAtMostOneBufferPerBlock) {
    // A block that would inflate past 16384 bytes lies outside the format:
    // its first 16384 bytes are all that is ever inflated, and it is a
    // compression error.
    Bytes big = Filler(20000, 11, true);
    DecodeToFile(ArchiveBuilder().Magic().Compressed(big).EndBlocks().Data());
    EXPECT_EQ(Written(), Bytes(big.begin(), big.begin() + 16384));
    EXPECT_EQ(backup.ErrorCode(), 6);
    // Exactly 16384 is whole.
    SetTotal(1000);
    DecodeToFile(ArchiveBuilder().Magic().Compressed(Bytes(big.begin(), big.begin() + 16384)).EndBlocks().Data());
    EXPECT_EQ(backup.ErrorCode(), 0);
}

TEST_F(BlocksTest, MemoryTargetIsNotCounted) {
    source.SetData(ArchiveBuilder().Magic().Stored(Filler(10, 12, false)).EndBlocks().Data());
    TMemoryStream memory;
    // The kind of target decides: a file target would raise events and count these 10 bytes.
    backup.DecompressBlocks(source, &memory, true);
    EXPECT_EQ(memory.Size(), 10);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(backup.Processed(), 0);
}

}  // namespace
}  // namespace ostrel::test
