// Win32 behaviour of the platform layer: sharing modes, read-only targets,
// file times in local time, folders with drive letters.
#include <gtest/gtest.h>
#include <windows.h>

#include "archive/read/Backup.h"
#include "platform/Classes.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"

namespace ostrel::test {
namespace {

// Packed DOS date and time: years since 1980 from bit 25, then month, day, hour, minute and
// seconds halved. The 36 means 2016 and the final 13 means 26 seconds, since the format has a step
// of two seconds.
constexpr int32_t kDate = static_cast<int32_t>((36u << 25) | (3u << 21) | (14u << 16) | (15u << 11) | (9u << 5) | 13u);

// Windows checks sharing both ways: a new open must tolerate the access already granted, and the
// earlier handle must allow the access now asked for.
TEST(Sharing, ReadersThatShareEverythingCoexistWithWriters) {
    TempDir dir;
    WriteFileBytes(dir / "f", TextBytes("data"));
    // Another program holds the file open for writing.
    HANDLE other = CreateFileA((dir / "f").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // Each unnamed stream closes at the end of its statement, so one attempt can't influence the
    // next.
    EXPECT_NO_THROW(TFileStream(dir / "f", fmOpenRead | fmShareDenyNone));
    // The other handle permits this read, but it already has write access, which deny-write
    // refuses to tolerate.
    EXPECT_THROW(TFileStream(dir / "f", fmOpenRead | fmShareDenyWrite), EFOpenError);
    EXPECT_THROW(TFileStream(dir / "f", fmOpenWrite | fmShareExclusive), EFOpenError);
    // The exclusive open that follows can succeed only once this handle is gone.
    CloseHandle(other);

    // A named stream, so that it stays open while the reader tries. The reader shares everything
    // and is turned away by the stream's own mode.
    TFileStream exclusive(dir / "f", fmOpenWrite | fmShareExclusive);
    HANDLE reader = CreateFileA((dir / "f").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

// The middle one of three entries can't be written. The restore must stop there: a.txt stays
// restored, b.txt keeps its old data and c.txt is never made.
TEST(Sharing, TargetsInUseOrReadOnlyEndTheRestore) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "in use");
        TempDir dir;
        ForceDirectories(dir / "out");
        WriteFileBytes(dir / "out\\b.txt", TextBytes("old"));
        HANDLE held = INVALID_HANDLE_VALUE;
        if (readOnly)
            SetFileAttributesA((dir / "out\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        else
            held = CreateFileA((dir / "out\\b.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        RecordingHost host;
        TBackupFile backup;
        backup.Host = &host;
        TMemoryStream s;
        s.SetData(ArchiveBuilder()
                      .Header("", 9, 3)
                      .Entry("c:\\a.txt", kDate, TextBytes("a"))
                      .Entry("c:\\b.txt", kDate, TextBytes("b"))
                      .Entry("c:\\c.txt", kDate, TextBytes("c"))
                      .End()
                      .Data());
        EXPECT_FALSE(backup.RestoreFromStream(&s, dir / "out"));
        // The handle shares nothing, so it has to be closed before b.txt can be read back below.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        // Windows will not delete a read-only file, so the attribute must go before the temporary
        // folder is cleared.
        SetFileAttributesA((dir / "out\\b.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(host.Errors, std::vector<std::string>{"Cannot read file"});
        EXPECT_EQ(ReadFileBytes(dir / "out\\a.txt"), TextBytes("a"));
        EXPECT_EQ(ReadFileBytes(dir / "out\\b.txt"), TextBytes("old"));
        EXPECT_FALSE(FileExists(dir / "out\\c.txt"));
    }
}

TEST(Sharing, ReplacingKeepsAFileUntilItsNewDataIsWhole) {
    // In use, read-only, hidden: each line says whether the new data
    // replaces the file. No temporary file is ever left beside it.
    struct Case {
        const char* what;
        DWORD attributes;
        // Whether another handle without sharing is open on the file during the restore.
        bool held;
        bool replaced;
    } cases[] = {
        {"plain", FILE_ATTRIBUTE_NORMAL, false, true},
        {"hidden", FILE_ATTRIBUTE_HIDDEN, false, true},
        {"read-only", FILE_ATTRIBUTE_READONLY, false, false},
        {"in use", FILE_ATTRIBUTE_NORMAL, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string b = dir / "out\\b.txt";
        ForceDirectories(dir / "out");
        WriteFileBytes(b, TextBytes("old"));
        // Dates the old file before the attributes are set, as a read-only file could not be
        // opened for writing afterwards. The unnamed stream closes at once and so does not block
        // the handle opened below.
        TFileStream(b, fmOpenWrite).SetFileDate(kDate);
        SetFileAttributesA(b.c_str(), c.attributes);
        const bool hiddenBefore = GetFileAttributesA(b.c_str()) & FILE_ATTRIBUTE_HIDDEN;
        HANDLE held =
            c.held ? CreateFileA(b.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) : INVALID_HANDLE_VALUE;
        RecordingHost host;
        TBackupFile backup;
        backup.Host = &host;
        TMemoryStream s;
        // One unit more than the old date, which is two seconds later, so the date shows which
        // version is on disk.
        s.SetData(ArchiveBuilder().Header("", 3, 1).Entry("c:\\b.txt", kDate + 1, TextBytes("new")).End().Data());
        EXPECT_EQ(backup.RestoreFromStream(&s, dir / "out"), c.replaced);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        // Taken before the next line resets the attributes, or the hidden check further down would
        // compare against a normal file.
        const DWORD after = GetFileAttributesA(b.c_str());
        SetFileAttributesA(b.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadFileBytes(b), TextBytes(c.replaced ? "new" : "old"));
        EXPECT_EQ(FileAge(b), c.replaced ? kDate + 1 : kDate);
        // The listing must hold b.txt alone; a temporary file left by a finished or failed
        // replacement would show up here.
        EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{"b.txt"});
        if (c.replaced) {
            // The new file takes over the hidden attribute of the one it replaces, and a plain
            // file does not become hidden.
            EXPECT_EQ(bool(after & FILE_ATTRIBUTE_HIDDEN), hiddenBefore);
        }
        if (!c.replaced) {
            // The host gets a general text, while Failure() carries the detail: the full path of
            // the target and a reason that begins with "cannot write (".
            EXPECT_EQ(host.Errors, std::vector<std::string>{"Cannot read file"});
            EXPECT_EQ(backup.Failure().Path, b);
            EXPECT_EQ(backup.Failure().Text.rfind("cannot write (", 0), 0u) << backup.Failure().Text;
        }
    }
}

// Reads the time back through Win32 first and FileAge second. If only FileAge were asked, the same
// mistake in setting and reading could cancel out.
TEST(FileTimes, StoredDateIsLocalTime) {
    TempDir dir;
    {
        // The inner block closes the stream before the file is opened again; the later open shares
        // reading only and would clash with a handle that can write.
        TFileStream f(dir / "t", fmCreate);
        f.SetFileDate(kDate);
    }
    HANDLE h = CreateFileA((dir / "t").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME utc, local;
    GetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);
    // File times are kept in UTC, and the DOS conversion applies no time zone, so the shift to
    // local time has to come first.
    FileTimeToLocalFileTime(&utc, &local);
    WORD date, time;
    FileTimeToDosDateTime(&local, &date, &time);
    EXPECT_EQ(static_cast<int32_t>((uint32_t{date} << 16) | time), kDate);
    EXPECT_EQ(FileAge(dir / "t"), kDate);
}

TEST(Folders, DriveRootsAndNestedFolders) {
    // A drive root can't be created, but it exists already, and that counts as success.
    EXPECT_TRUE(ForceDirectories("c:\\"));
    EXPECT_TRUE(DirectoryExists("c:\\windows"));
    TempDir dir;
    EXPECT_TRUE(ForceDirectories(dir / "x\\y\\z"));
    EXPECT_TRUE(DirectoryExists(dir / "x\\y\\z"));
    // Holds only on a machine without a drive Q.
    EXPECT_FALSE(ForceDirectories("q:\\no\\such\\drive"));
    // The root keeps its backslash, because "c:" alone means the current folder on that drive.
    EXPECT_EQ(ExtractFileDir("c:\\file.txt"), "c:\\");
}

TEST(Restore, IntoProgramFilesWithFullPaths) {
    TempDir dir;
    TBackupFile backup;
    RecordingHost host;
    backup.Host = &host;
    // Keeps the stored folders and drops the drive: c:\data\sub\notes.txt lands in data\sub below
    // the target, and the restore has to create both folders first.
    backup.RestoreFullPath = true;
    TMemoryStream s;
    s.SetData(ArchiveBuilder().Header("", 2, 1).Entry("c:\\data\\sub\\notes.txt", kDate, TextBytes("hi")).End().Data());
    EXPECT_TRUE(backup.RestoreFromStream(&s, dir.Path()));
    EXPECT_EQ(ReadFileBytes(dir / "data\\sub\\notes.txt"), TextBytes("hi"));
    EXPECT_EQ(FileAge(dir / "data\\sub\\notes.txt"), kDate);
}

}  // namespace
}  // namespace ostrel::test
