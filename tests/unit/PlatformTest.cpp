// The portable platform layer: path helpers, folders, file times, streams.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"

namespace ostrel::test {
namespace {

// A colon ends the folder part as a backslash does, so "c:x" splits into "c:" and "x". Only a root
// keeps its backslash ("c:\"), and only the last extension of the name is replaced: the dot in
// "dir.d" belongs to a folder and is left alone.
TEST(Paths, Helpers) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* withExt002;
    } cases[] = {
        {"c:\\save\\backup.arc", "c:\\save", "backup.arc", "c:\\save\\backup.002"},
        {"c:\\x.txt", "c:\\", "x.txt", "c:\\x.002"},
        {"c:x", "c:", "x", "c:x.002"},
        {"\\\\srv\\share\\a.b.c", "\\\\srv\\share", "a.b.c", "\\\\srv\\share\\a.b.002"},
        {"c:\\dir.d\\file", "c:\\dir.d", "file", "c:\\dir.d\\file.002"},
        {":STREAM", ":", "STREAM", ":STREAM.002"},
        {"noname", "", "noname", "noname.002"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ChangeFileExt(c.path, ".002"), c.withExt002) << c.path;
    }
}

TEST(Errors, InOutErrorTexts) {
    EXPECT_EQ(InOutErrorText(2), "File not found");
    EXPECT_EQ(InOutErrorText(3), "Invalid filename");
    EXPECT_EQ(InOutErrorText(5), "File access denied");
    EXPECT_EQ(InOutErrorText(101), "Disk full");
    // A code without a text of its own falls back to its number.
    EXPECT_EQ(InOutErrorText(32), "I/O error 32");
    EXPECT_EQ(EInOutError(4).Message(), "Too many open files");
}

TEST(Texts, WholeNumbersInDecimal) {
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that first negates the
    // value would overflow on it.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0"}, {7, "7"}, {-12, "-12"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(IntToStr(value), text);
    EXPECT_EQ(UIntToStr(4294967295u), "4294967295");
}

TEST(Folders, ForceDirectoriesMakesEveryParent) {
    TempDir dir;
    EXPECT_TRUE(ForceDirectories(dir / "a\\b\\c\\"));
    EXPECT_TRUE(DirectoryExists(dir / "a\\b\\c"));
    EXPECT_TRUE(ForceDirectories(dir / "a\\b"));  // already there
    WriteFileBytes(dir / "file", TextBytes("x"));
    EXPECT_FALSE(ForceDirectories(dir / "file\\sub"));
    // An empty path is an exception, while a folder that cannot be made is only a false result.
    EXPECT_THROW(ForceDirectories(""), EInOutError);
    EXPECT_FALSE(FileExists(dir / "a"));
    EXPECT_TRUE(FileExists(dir / "file"));
}

TEST(FileTimes, DateTimeRoundTripsThroughTheFile) {
    // The fields are years since 1980, month, day, hour, minute and half seconds, so 3u stands for
    // 6 seconds and 29u for 58. The year 2107 sets the sign bit: that date is a negative number,
    // yet not the -1 that FileAge returns when there is no file.
    TempDir dir;
    // 1980-01-01 00:00:00, 2001-02-03 04:05:06, 2107-12-31 23:59:58, and a
    // date in summer (daylight saving time where the zone has it).
    const int32_t dates[] = {
        static_cast<int32_t>((0u << 25) | (1u << 21) | (1u << 16)),
        static_cast<int32_t>((21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u),
        static_cast<int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u),
        static_cast<int32_t>((44u << 25) | (7u << 21) | (15u << 16) | (12u << 11) | (30u << 5)),
    };
    for (int32_t d : dates) {
        std::string f = dir / "t.bin";
        {
            TFileStream s(f, fmCreate);
            s.WriteBuffer("abc", 3);
            // The date is set after the write, which would otherwise move the file's time to now;
            // the block then closes the stream before FileAge looks.
            s.SetFileDate(d);
        }
        EXPECT_EQ(FileAge(f), d) << std::hex << d;
        EXPECT_EQ(UnixToDosDateTime(DosDateTimeToUnix(d)), d) << std::hex << d;
    }
    EXPECT_EQ(FileAge(dir / "none"), -1);
    EXPECT_EQ(FileAge(dir.Path()), -1);
}

TEST(FileTimes, TimesOutsideTheRangeAreClamped) {
    bool clamped = false;
    int32_t low = UnixToDosDateTime(0, &clamped);  // 1970
    EXPECT_TRUE(clamped);
    EXPECT_EQ(low, static_cast<int32_t>((1u << 21) | (1u << 16)));
    int32_t high = UnixToDosDateTime(int64_t{5000000000}, &clamped);  // 2128
    EXPECT_TRUE(clamped);
    // The cast comes before the shift because year 127 makes the value negative, and a signed
    // shift would carry the sign into the result.
    EXPECT_EQ(static_cast<uint32_t>(high) >> 25, 127u);
    UnixToDosDateTime(int64_t{1000000000}, &clamped);  // 2001
    // The flag was true from the call before, so this shows that it is also written when nothing
    // is clamped.
    EXPECT_FALSE(clamped);
}

TEST(Streams, ExactReadsFailOnShortReads) {
    TMemoryStream m;
    m.SetData({1, 2, 3});
    uint8_t buf[4];
    EXPECT_THROW(m.ReadBuffer(buf, 4), EReadError);
    // The position is set anew, so nothing here depends on where the failed read left it. Two
    // bytes from position 1 reach the end, where Read reports 0 instead of throwing.
    m.SetPosition(1);
    m.ReadBuffer(buf, 2);
    EXPECT_EQ(buf[1], 3);
    EXPECT_EQ(m.Read(buf, 1), 0);

    TempDir dir;
    WriteFileBytes(dir / "f", {9, 8, 7});
    TFileStream f(dir / "f", fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(f.Size(), 3);
    f.Seek(-1, TSeekOrigin::soEnd);
    EXPECT_THROW(f.ReadBuffer(buf, 2), EReadError);
}

TEST(Streams, OpeningFailuresNameTheFile) {
    TempDir dir;
    try {
        TFileStream f(dir / "missing", fmOpenRead);
        // Reached only if the constructor does not throw.
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("missing"), std::string::npos);
        EXPECT_EQ(e.ErrorCode(), 2);
    }
    EXPECT_THROW(TFileStream(dir.Path(), fmOpenRead), EFOpenError);  // a folder is no file
    EXPECT_THROW(TFileStream(dir.Path(), fmCreate), EFOpenError);
}

TEST(Streams, CreateReplacesAndOpenWriteKeeps) {
    TempDir dir;
    WriteFileBytes(dir / "f", TextBytes("long old content"));
    {
        TFileStream f(dir / "f", fmCreate);
        f.WriteBuffer("new", 3);
    }
    EXPECT_EQ(ReadFileBytes(dir / "f"), TextBytes("new"));
    {
        TFileStream f(dir / "f", fmOpenWrite | fmShareExclusive);
        // The existing bytes are kept on opening, so the seek is what puts "er" behind "new" and
        // not over it.
        f.Seek(0, TSeekOrigin::soEnd);
        f.WriteBuffer("er", 2);
    }
    EXPECT_EQ(ReadFileBytes(dir / "f"), TextBytes("newer"));
}

}  // namespace
}  // namespace ostrel::test
