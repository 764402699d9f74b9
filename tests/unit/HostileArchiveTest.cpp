// Damaged and hostile archives, one line each: the bytes (or a small change
// to a sound archive), what the line covers, and the one result the restore
// must give. Whatever the result, no temporary file is left, a file that
// stood at a target keeps its bytes and date-time unless its new data came
// whole, and no run loops.
#include <gtest/gtest.h>

#include <functional>

#include "archive/read/Backup.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"

namespace ostrel::test {
namespace {

constexpr int32_t kOld = static_cast<int32_t>((21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u);
constexpr int32_t kNew = static_cast<int32_t>((30u << 25) | (6u << 21) | (7u << 16) | (8u << 11) | (9u << 5) | 5u);

// The results a line can ask for.
enum TResult {
    rsRestored,     // True: both files written
    rsOnlyFirst,    // True, but the archive ended after the first file
    rsCompression,  // False, error 6, the second file not written
    rsFileError,    // False, error 1, the second file not written
    rsReadFailure,  // an exception leaves Restore, the second file not written
    rsCancelled,    // False, no error code: the disk prompt was cancelled
};

const Bytes kData = Filler(20000, 1, true);  // two blocks: 16384 and 3616

// An archive of "c:\a" (sound) and "c:\b", whose block stream (from its
// magic on) and everything after it are `rest`.
Bytes WithSecond(const Bytes& rest) {
    return ArchiveBuilder()
        .Header("T", 20002, 2)
        .Entry("c:\\a", kNew, TextBytes("aa"))
        .Text("c:\\b")
        .Int(kNew)
        .Raw(rest)
        .Data();
}
// The data's first block as a zlib stream, changed; then a block of it.
Bytes Z(const std::function<void(Bytes&)>& change) {
    Bytes z = ZlibCompress(Bytes(kData.begin(), kData.begin() + 16384));
    change(z);
    return z;
}
Bytes Block(const Bytes& payload) {
    return ArchiveBuilder().Int(static_cast<int32_t>(payload.size())).Raw(payload).Data();
}
using B = ArchiveBuilder;

TEST(HostileArchive, EveryLineGivesItsOneResult) {
    const Bytes first(kData.begin(), kData.begin() + 16384), rest(kData.begin() + 16384, kData.end());
    Bytes badSecond = ZlibCompress(rest);
    badSecond[badSecond.size() / 2] ^= 0x55;
    struct Line {
        const char* what;
        Bytes archive;
        TResult result;
    } lines[] = {
        // clang-format off
        {"sound archive",                     WithSecond(B().BlockStream(kData).End().Data()), rsRestored},
        {"zlib stream cut short",             WithSecond(B().Magic().Raw(Block(Z([](Bytes& z) { z.resize(z.size() - 9); }))).EndBlocks().End().Data()), rsCompression},
        {"zlib stream without its checksum",  WithSecond(B().Magic().Raw(Block(Z([](Bytes& z) { z.resize(z.size() - 4); }))).EndBlocks().End().Data()), rsCompression},
        {"bytes after the stream's end",      WithSecond(B().Magic().Raw(Block(Z([](Bytes& z) { z.push_back(0); }))).EndBlocks().End().Data()), rsCompression},
        {"inflates past 16384 bytes",         WithSecond(B().Magic().Compressed(kData).EndBlocks().End().Data()), rsCompression},
        {"wrong Adler-32",                    WithSecond(B().Magic().Raw(Block(Z([](Bytes& z) { z.back() ^= 1; }))).EndBlocks().End().Data()), rsCompression},
        {"not zlib at all",                   WithSecond(B().Magic().Raw(Block({1, 2, 3, 4})).EndBlocks().End().Data()), rsCompression},
        {"preset dictionary asked for",       WithSecond(B().Magic().Raw(Block({0x78, 0xBB, 0, 0, 0, 1})).EndBlocks().End().Data()), rsCompression},
        {"second block damaged",              WithSecond(B().Magic().Compressed(first).Raw(Block(badSecond)).EndBlocks().End().Data()), rsCompression},
        {"ends inside a payload",             WithSecond(B().Magic().Compressed(first).Int(-100).Raw(Bytes(50)).Data()), rsFileError},
        {"ends inside a block length",        WithSecond(B().Magic().Compressed(first).Raw({1, 0}).Data()), rsFileError},
        {"block length past the buffer",      WithSecond(B().Magic().Int(-16385).Raw(Bytes(16385)).EndBlocks().End().Data()), rsFileError},
        {"most negative block length",        WithSecond(B().Magic().Int(INT32_MIN).EndBlocks().End().Data()), rsFileError},
        {"wrong magic",                       WithSecond(B().Raw({'E', 'C', '3', 0}).EndBlocks().End().Data()), rsFileError},
        {"no end marker after a whole file",  WithSecond(B().BlockStream(kData).Data()), rsReadFailure},
        {"ends inside the end marker",        WithSecond(B().BlockStream(kData).Raw({0, 0}).Data()), rsReadFailure},
        {"negative name length after a file", WithSecond(B().BlockStream(kData).Int(-1).End().Data()), rsReadFailure},
        {"name length past the end",          WithSecond(B().BlockStream(kData).Int(0x7FFFFFFF).End().Data()), rsReadFailure},
        {"volume switch in a setup file",     WithSecond(B().BlockStream(kData).Text("NEXT:DISK002").Data()), rsCancelled},
        {"volume switch back to the first",   WithSecond(B().BlockStream(kData).Text("NEXT:DISK001").Data()), rsReadFailure},
        {"volume switch of two digits",       WithSecond(B().BlockStream(kData).Text("NEXT:DISK02").Data()), rsReadFailure},
        {"name length 0 for the second file", B().Header("T", 20002, 2).Entry("c:\\a", kNew, TextBytes("aa")).Int(0).Text("c:\\b").Data(), rsOnlyFirst},
        // clang-format on
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.what);
        TempDir dir;
        const std::string a = dir / "out\\a", b = dir / "out\\b";
        ForceDirectories(dir / "out");
        WriteFileBytes(b, TextBytes("the old b"));
        TFileStream(b, fmOpenWrite).SetFileDate(kOld);

        RecordingHost host;  // a switch asks for the disk; the answer is Cancel
        TBackupFile backup;
        backup.Host = &host;
        TMemoryStream stream;
        stream.SetData(line.archive);
        std::string title;
        backup.ReadContentsFromStream(&stream, nullptr, title);  // hands the stream over
        stream.SetPosition(0);
        bool result = false, thrown = false;
        try {
            result = backup.Restore(":STREAM", dir / "out");
        } catch (const Exception&) {
            thrown = true;
        }

        EXPECT_EQ(thrown, line.result == rsReadFailure);
        EXPECT_EQ(result, line.result == rsRestored || line.result == rsOnlyFirst);
        const int code = line.result == rsCompression ? 6 : line.result == rsFileError ? 1 : 0;
        EXPECT_EQ(backup.ErrorCode(), code);
        EXPECT_EQ(host.Prompts.size(), line.result == rsCancelled ? 1u : 0u);
        EXPECT_EQ(ReadFileBytes(a), TextBytes("aa"));
        EXPECT_EQ(FileAge(a), kNew);
        if (line.result == rsRestored) {
            EXPECT_EQ(ReadFileBytes(b), kData);
            EXPECT_EQ(FileAge(b), kNew);
        } else {
            EXPECT_EQ(ReadFileBytes(b), TextBytes("the old b"));
            EXPECT_EQ(FileAge(b), kOld);
        }
        EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"a", "b"}));
        if (line.result != rsRestored && line.result != rsOnlyFirst) {
            EXPECT_EQ(backup.Failure().Path, b);
            EXPECT_FALSE(backup.Failure().Text.empty());
        }
    }
}

}  // namespace
}  // namespace ostrel::test
