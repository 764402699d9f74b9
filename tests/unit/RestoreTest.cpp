// Restoring archives: target paths, the five overwrite rules, date-times,
// events, volumes, and every way a run can fail.
#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "archive/read/Backup.h"
#include "archive/read/Errors.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"

namespace ostrel::test {
namespace {

// Two fixed MS-DOS date-times: 2001-02-03 04:05:06 and 2010-06-07 08:09:10.
constexpr int32_t kOld = static_cast<int32_t>((21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u);
// The year fills the top bits, so kNew is also the greater number of the two.
constexpr int32_t kNew = static_cast<int32_t>((30u << 25) | (6u << 21) | (7u << 16) | (8u << 11) | (9u << 5) | 5u);

// Each test gets a fresh fixture, but the cases of one test share backup, host and events. A loop
// that checks errors or events must therefore clear them first, and a handler or setting stays in
// force until it is set again.
class RestoreTest : public ::testing::Test {
protected:
    // Progress is recorded as "progress <name> <percent>". The event that closes a run has an
    // empty name, which is why the tests look for "progress  100" with two spaces.
    void SetUp() override {
        backup.Host = &host;
        backup.OnProgress = [this](TObject*, std::string name, TPercentage p, bool&) {
            events.push_back("progress " + name + " " + std::to_string(p));
        };
    }
    bool RestoreBytes(const Bytes& archive, const std::string& target) {
        stream.SetData(archive);
        return backup.RestoreFromStream(&stream, target);
    }
    std::string Out(const std::string& rel) const { return dir / ("out\\" + rel); }
    // The header's total is the sum of the three sizes, 100 + 200 + 400 = 700, and the percentages
    // in the tests follow from it. Filler gives the same bytes for the same arguments, so a test
    // can build the expected content again instead of keeping it.
    static Bytes ThreeFiles(int32_t date = kOld) {
        return ArchiveBuilder()
            .Header("T", 700, 3)
            .FileList({{"c:\\a\\one.txt", date, 100}, {"c:\\a\\b\\two.bin", date, 200}, {"c:\\three", date, 400}})
            .Entry("c:\\a\\one.txt", date, Filler(100, 1, true))
            .Entry("c:\\a\\b\\two.bin", date, Filler(200, 2, false))
            .Entry("c:\\three", date, Filler(400, 3, true))
            .End()
            .Data();
    }

    // Members are destroyed in reverse order: backup goes before the host it points to, and dir
    // goes last, after whatever may still use a file in it.
    TempDir dir;
    // Stands in for the user: it collects error messages in Errors and questions in Prompts, and
    // takes its replies from Answers in turn.
    RecordingHost host;
    TBackupFile backup;
    TMemoryStream stream;
    std::vector<std::string> events;
};

TEST_F(RestoreTest, TargetPathsFollowTheTargetDirAndFullPathSetting) {
    struct Case {
        std::string target;
        bool fullPath;
        std::vector<std::string> files;
    } cases[] = {
        {dir / "out", false, {"one.txt", "two.bin", "three"}},
        {dir / "out\\", false, {"one.txt", "two.bin", "three"}},
        {dir / "out", true, {"a\\one.txt", "a\\b\\two.bin", "three"}},
    };
    // The second case meets the files of the first with the very same date and must still count
    // three, so the mode in force when none is set replaces existing files. The count also starts
    // afresh with each run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        backup.RestoreFullPath = c.fullPath;
        events.clear();
        EXPECT_TRUE(RestoreBytes(ThreeFiles(), c.target));
        EXPECT_EQ(ReadFileBytes(Out(c.files[0])), Filler(100, 1, true));
        EXPECT_EQ(ReadFileBytes(Out(c.files[1])), Filler(200, 2, false));
        EXPECT_EQ(ReadFileBytes(Out(c.files[2])), Filler(400, 3, true));
        EXPECT_EQ(backup.RestoredCount(), 3);
        EXPECT_EQ(events.back(), "progress  100");
        EXPECT_TRUE(host.Errors.empty());
    }
}

// Without a target folder the stored name is used whole, drive or root included, and its missing
// parent folders are made. The stored name therefore has to lie inside dir here.
TEST_F(RestoreTest, EmptyTargetDirRestoresToTheStoredFullPath) {
    std::string name = dir / "deep\\er\\file.txt";
    EXPECT_TRUE(RestoreBytes(ArchiveBuilder().Header("", 3, 1).Entry(name, kOld, TextBytes("abc")).End().Data(), ""));
    EXPECT_EQ(ReadFileBytes(name), TextBytes("abc"));
    EXPECT_EQ(backup.FileName(), name);
}

TEST_F(RestoreTest, RestoredFilesGetTheirStoredDateTime) {
    std::string existing = Out("three");
    // "three" exists beforehand, so the stored date must reach a replaced file as well as the two
    // new ones.
    ForceDirectories(dir / "out");
    WriteFileBytes(existing, TextBytes("older content"));
    EXPECT_TRUE(RestoreBytes(ThreeFiles(kNew), dir / "out"));
    for (const char* f : {"one.txt", "two.bin", "three"}) EXPECT_EQ(FileAge(Out(f)), kNew) << f;
}

// An equal date does not count as newer, so the two "newer" modes skip it. They differ when the
// file is missing: rmNewer creates it and rmExistingNewer does not. A skipped file is no failure:
// the run still returns true, and only RestoredCount shows that nothing was written.
TEST_F(RestoreTest, OverwriteRulesDecideByExistenceAndAge) {
    enum Existing { missing, older, same, newer };
    struct Case {
        TRestoreMode mode;
        Existing existing;
        bool restored;
    } cases[] = {
        {rmAll, missing, true},         {rmAll, same, true},
        {rmAll, newer, true},           {rmNoOverwrite, missing, true},
        {rmNoOverwrite, older, false},  {rmNewer, missing, true},
        {rmNewer, older, true},         {rmNewer, same, false},
        {rmNewer, newer, false},        {rmExisting, missing, false},
        {rmExisting, newer, true},      {rmExistingNewer, missing, false},
        {rmExistingNewer, older, true}, {rmExistingNewer, same, false},
    };
    const int32_t stored = kNew;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.existing));
        // A folder for each case, so that "missing" is really missing and no date is left over
        // from the case before.
        TempDir d;
        std::string file = d / "f.txt";
        if (c.existing != missing) {
            WriteFileBytes(file, TextBytes("before"));
            TFileStream f(file, fmOpenWrite);
            // Adding 1 << 25 raises the year field by one: the newer file is from 2011, the stored
            // one from 2010. The stream is closed at the end of this block, before the restore
            // needs the file.
            f.SetFileDate(c.existing == older ? kOld : c.existing == same ? stored : stored + (1 << 25));
        }
        backup.RestoreMode = c.mode;
        EXPECT_TRUE(RestoreBytes(
            ArchiveBuilder().Header("", 5, 1).Entry("c:\\f.txt", stored, TextBytes("after")).End().Data(), d.Path()));
        if (c.restored)
            EXPECT_EQ(ReadFileBytes(file), TextBytes("after"));
        else if (c.existing != missing)
            EXPECT_EQ(ReadFileBytes(file), TextBytes("before"));
        else
            EXPECT_FALSE(FileExists(file));
        EXPECT_EQ(backup.RestoredCount(), c.restored ? 1 : 0);
    }
}

TEST_F(RestoreTest, EventsComeInOrderAndHandlersCanRedirectOrVeto) {
    ForceDirectories(dir / "out");
    WriteFileBytes(Out("one.txt"), TextBytes("keep?"));
    backup.RestoreMode = rmNoOverwrite;
    // The handler is called with the decision of the mode already in doRestore and may turn it
    // either way. A changed name becomes the path for the rest of that file's run, so the later
    // events carry new.bin and no longer two.bin.
    backup.OnRestoreFile = [this](TObject*, std::string& name, int32_t fa, bool& doRestore) {
        events.push_back("restore? " + name + " " + std::to_string(fa) + " " + std::to_string(doRestore));
        if (ExtractFileName(name) == "one.txt") doRestore = true;  // replace it all the same
        if (ExtractFileName(name) == "two.bin") name = dir / "elsewhere\\new.bin";
        if (ExtractFileName(name) == "three") doRestore = false;
    };
    backup.OnFileRestored = [this](TObject*, std::string& name, TFileStream*& s) {
        events.push_back("restored " + name + " " + std::to_string(s->Size()));
    };
    EXPECT_TRUE(RestoreBytes(ThreeFiles(), dir / "out"));
    EXPECT_EQ(ReadFileBytes(Out("one.txt")), Filler(100, 1, true));
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere\\new.bin"), Filler(200, 2, false));
    EXPECT_FALSE(FileExists(Out("three")));
    // The file list inside the archive is read past and does not turn up as a file of its own.
    EXPECT_FALSE(FileExists(Out("LIST")));
    std::string one = Out("one.txt"), two = dir / "elsewhere\\new.bin";
    // The percentage is the share of all bytes so far, rounded down: 100 of 700 is 14 and 300 of
    // 700 is 42. one.txt is offered with 0 because it exists under rmNoOverwrite, the others with
    // 1. The refused "three" has neither progress nor a restored event, but the closing 100 still
    // comes.
    std::vector<std::string> expected = {
        "restore? " + one + " " + std::to_string(kOld) + " 0",
        "progress " + one + " 14",
        "progress " + one + " 14",
        "restored " + one + " 100",
        "restore? " + Out("two.bin") + " " + std::to_string(kOld) + " 1",
        "progress " + two + " 42",
        "progress " + two + " 42",
        "restored " + two + " 200",
        "restore? " + Out("three") + " " + std::to_string(kOld) + " 1",
        "progress  100",
    };
    EXPECT_EQ(events, expected);
}

// With no entry to restore the handler is not asked and the target folder is not even made, yet
// the run counts as a success and closes with its 100.
TEST_F(RestoreTest, ArchiveWithOnlyTheFileListRestoresNothing) {
    bool asked = false;
    backup.OnRestoreFile = [&](TObject*, std::string&, int32_t, bool&) { asked = true; };
    EXPECT_TRUE(RestoreBytes(ArchiveBuilder().Header("T", 0, 0).FileList({}).End().Data(), dir / "out"));
    EXPECT_FALSE(asked);
    EXPECT_EQ(events, std::vector<std::string>{"progress  100"});
    EXPECT_FALSE(DirectoryExists(dir / "out"));
}

// The percentage cannot be divided by a total of zero, so each empty file reports 0 and only the
// closing event says 100. An empty file gives one progress event, where the small files of
// ThreeFiles give two.
TEST_F(RestoreTest, ArchiveOfEmptyFilesHasATotalOfZero) {
    Bytes a = ArchiveBuilder().Header("T", 0, 2).Entry("c:\\e1", kOld, {}).Entry("c:\\e2", kOld, {}).End().Data();
    EXPECT_TRUE(RestoreBytes(a, dir / "out"));
    EXPECT_EQ(ReadFileBytes(Out("e2")).size(), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"progress " + Out("e1") + " 0", "progress " + Out("e2") + " 0",
                                                "progress  100"}));
    EXPECT_TRUE(host.Errors.empty());
}

// --- failures ----------------------------------------------------------------

TEST_F(RestoreTest, TargetThatCannotBeCreatedEndsTheRunAfterTheFilesBefore) {
    // A folder where the second file should go cannot be replaced by a file.
    ForceDirectories(Out("two.bin"));
    // The entries are handled in stored order: one.txt is complete before the failure and stays,
    // and "three" after it is not tried. The message says "Cannot read file" although the trouble
    // lies with writing, as code 1 covers both.
    EXPECT_FALSE(RestoreBytes(ThreeFiles(), dir / "out"));
    EXPECT_EQ(ReadFileBytes(Out("one.txt")), Filler(100, 1, true));
    EXPECT_FALSE(FileExists(Out("three")));
    EXPECT_EQ(backup.ErrorCode(), 1);
    EXPECT_EQ(host.Errors, std::vector<std::string>{"Cannot read file"});
    EXPECT_EQ(events.back(), "progress  100");
}

// Every case starts with one sound block of 16384 bytes, so the failure comes when part of the
// file has already been taken in. What stood at the target must survive that, content and date,
// and no partial or temporary file may remain.
TEST_F(RestoreTest, DamagedDataOfAWrittenFileLeavesWhatStoodThere) {
    Bytes part = Filler(16384, 4, true);
    Bytes badAdler = ArchiveBuilder().Compressed(TextBytes("tail tail tail")).Data();
    // A zlib stream ends with its Adler-32 checksum. With one bit of it flipped the data still
    // unpacks in full and only the final comparison fails, which has its own code 6 instead of 1.
    badAdler.back() ^= 1;
    struct Case {
        const char* what;
        Bytes blocks;  // after the magic
        int code;
    } cases[] = {
        {"stream ends inside a payload", ArchiveBuilder().Compressed(part).Int(-10).Raw({1, 2}).Data(), 1},
        {"block longer than the buffer", ArchiveBuilder().Compressed(part).Int(20000).Raw(Bytes(20000)).Data(), 1},
        {"wrong checksum", ArchiveBuilder().Compressed(part).Raw(badAdler).EndBlocks().Data(), 6},
    };
    // Run with and without an older file at the target, as the two end differently: the old copy
    // is kept, or no file of that name exists.
    for (bool existed : {false, true}) {
        for (Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (existed ? ", over an older file" : ""));
            TempDir d;
            const std::string second = d / "out\\second";
            ForceDirectories(d / "out");
            if (existed) {
                WriteFileBytes(second, TextBytes("the old copy"));
                // The temporary stream closes at the end of the statement, so it does not hold the
                // file open during the restore.
                TFileStream(second, fmOpenWrite).SetFileDate(kOld);
            }
            host.Errors.clear();
            events.clear();
            // The second entry is put together from its parts, name, date, magic and blocks, so
            // that the damaged blocks can take the place of sound ones.
            Bytes a = ArchiveBuilder()
                          .Header("", 50000, 2)
                          .Entry("c:\\first", kOld, TextBytes("ok"))
                          .Text("c:\\second")
                          .Int(kNew)
                          .Magic()
                          .Raw(c.blocks)
                          .Data();
            EXPECT_FALSE(RestoreBytes(a, d / "out"));
            EXPECT_EQ(backup.ErrorCode(), c.code);
            EXPECT_EQ(host.Errors, std::vector<std::string>{BackupErrorMessage(c.code)});
            EXPECT_EQ(ReadFileBytes(d / "out\\first"), TextBytes("ok"));
            EXPECT_EQ(backup.RestoredCount(), 1);
            // Never a short file with the stored date: the old copy, or nothing.
            if (existed) {
                EXPECT_EQ(ReadFileBytes(second), TextBytes("the old copy"));
                EXPECT_EQ(FileAge(second), kOld);
            }
            // The whole folder is compared and not just the target's name, since a temporary file
            // could be left under any name.
            const std::vector<std::string> left =
                existed ? std::vector<std::string>{"first", "second"} : std::vector<std::string>{"first"};
            EXPECT_EQ(FolderNames(d / "out"), left);
            EXPECT_EQ(backup.Failure().Path, second);
            EXPECT_EQ(backup.Failure().Kind, TRestoreFailure::rfDamaged);
            EXPECT_EQ(events.back(), "progress  100");
        }
    }
}

// The same bytes are restored by both entry points. RestoreFromStream turns the failure into a
// plain false, while Restore lets the exception out to the caller. Neither shows a message nor
// sends the closing progress event, unlike damage inside the data of a file.
TEST_F(RestoreTest, UnreadableHeadersAndEntriesLeaveAsExceptions) {
    Bytes file = ArchiveBuilder().Entry("c:\\ok", kOld, TextBytes("ok")).Data();
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "Cannot read archive"},
        {"ends inside the file count", ArchiveBuilder().Text("T").Int(0).Raw({0}).Data(), "Cannot read archive"},
        {"negative title length", ArchiveBuilder().Int(-4).Int(0).Int(0).Int(0).Data(), "Cannot read archive"},
        {"title past the end", ArchiveBuilder().Int(1000).Raw(Bytes(20)).Data(), "Cannot read archive"},
        {"ends inside a name", ArchiveBuilder().Header("", 2, 1).Raw(file).Int(20).Raw({'c', ':'}).Data(), nullptr},
        {"negative name length", ArchiveBuilder().Header("", 2, 1).Raw(file).Int(-3).End().Data(), nullptr},
        {"name past the end", ArchiveBuilder().Header("", 2, 1).Raw(file).Int(0x40000000).Raw(Bytes(8)).Data(),
         nullptr},
        {"no end marker", ArchiveBuilder().Header("", 2, 1).Raw(file).Data(), nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        host.Errors.clear();
        stream.SetData(c.bytes);
        EXPECT_FALSE(backup.RestoreFromStream(&stream, dir / "out"));
        // The first call has read on in the stream, so it is set back. The name ":STREAM" then
        // makes Restore read that same stream again instead of opening a file.
        stream.SetPosition(0);
        std::string caught;
        try {
            backup.Restore(":STREAM", dir / "out");
        } catch (const Exception& e) {
            caught = e.Message();
        }
        // A null message stands for a case where some text is required but its wording is left
        // open.
        if (c.message)
            EXPECT_EQ(caught, c.message);
        else
            EXPECT_FALSE(caught.empty());
        // No message and no final progress event.
        EXPECT_TRUE(host.Errors.empty());
        for (const std::string& e : events) EXPECT_NE(e, "progress  100");
    }
}

// With full paths a ".." part, an empty part, a second drive or a forward slash could lead
// elsewhere. Windows also drops dots and spaces at the end of a part, which brings "..." and ".. "
// into the list. Without full paths just the last part counts, but it may still be empty, be a dot
// name, or hold slashes that a backslash split leaves in place.
TEST_F(RestoreTest, PathsThatWouldLeaveTheTargetAreNotWritten) {
    struct Case {
        const char* name;
        bool fullPath;
    } cases[] = {
        {"c:\\..\\evil.txt", true},
        {"c:\\a\\..\\..\\evil.txt", true},
        {"c:\\a\\...\\evil.txt", true},
        {"c:\\a\\.. \\evil.txt", true},
        {"c:\\\\evil.txt", true},
        {"c:\\d:\\evil.txt", true},
        {"c:\\a/../../evil.txt", true},
        {"c:\\dir\\", true},
        {"c:\\dir\\", false},
        {"c:\\dir\\..", false},
        {"c:\\dir\\.", false},
        {"c:\\x\\a/../../evil.txt", false},
        // No drive to take off: the name as it stands leaves.
        {"c:", true},
        {"c:x", true},
        {"\\\\a\\b", true},
        {"\\evil.txt", true},
        {"..\\evil.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        host.Errors.clear();
        backup.RestoreFullPath = c.fullPath;
        Bytes a = ArchiveBuilder()
                      .Header("", 10, 2)
                      .Entry("c:\\before.txt", kOld, TextBytes("fine"))
                      .Entry(c.name, kOld, TextBytes("evil"))
                      .Entry("c:\\after.txt", kOld, TextBytes("never"))
                      .End()
                      .Data();
        // The target lies two folders deep, so a name that climbs one or two levels would still
        // land inside d, where the checks below can find it.
        EXPECT_FALSE(RestoreBytes(a, d / "in\\out"));
        EXPECT_EQ(backup.ErrorCode(), 1);
        EXPECT_EQ(host.Errors, std::vector<std::string>{"Cannot read file"});
        // The refused name ends the run like any other failure: the entry before it stays, the one
        // after it is not reached.
        EXPECT_EQ(ReadFileBytes(d / "in\\out\\before.txt"), TextBytes("fine"));
        EXPECT_FALSE(FileExists(d / "in\\out\\after.txt"));
        EXPECT_FALSE(FileExists(d / "in\\evil.txt"));
        EXPECT_FALSE(FileExists(d / "evil.txt"));
    }
    // Names that merely look odd stay inside and are restored.
    for (const char* name : {"c:\\a\\..b\\x..txt", "c:\\a\\.\\x.txt"}) {
        SCOPED_TRACE(name);
        backup.RestoreFullPath = true;
        // "..b" and "x..txt" only contain dots, and "." means the folder itself, so none of them
        // leads upwards.
        EXPECT_TRUE(
            RestoreBytes(ArchiveBuilder().Header("", 1, 1).Entry(name, kOld, TextBytes("x")).End().Data(), dir / "ok"));
    }
}

// With its folders, a file goes below the target by its stored name less the
// drive; a name without a drive keeps every character.
TEST_F(RestoreTest, StoredNamesLoseTheirDriveAndNothingElse) {
    // A drive is a letter, a colon and a backslash, and is taken off only where it stands. Cutting
    // three characters blindly would turn "abc\x.txt" into "\x.txt", and "ab" is too short to cut
    // at all.
    struct Case {
        const char* stored;
        const char* restored;
    } cases[] = {
        {"c:\\a\\one.txt", "a\\one.txt"},    // the packer's drive
        {"D:\\a\\two.txt", "a\\two.txt"},    // another, in capitals
        {"ab", "ab"},                        // no drive: shorter than one
        {"abc\\x.txt", "abc\\x.txt"},        // no drive: three characters and a backslash
        {"dir\\file.txt", "dir\\file.txt"},  // no drive
    };
    backup.RestoreFullPath = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        TempDir d;
        EXPECT_TRUE(RestoreBytes(ArchiveBuilder().Header("", 1, 1).Entry(c.stored, kOld, TextBytes("x")).End().Data(),
                                 d / "out"));
        EXPECT_EQ(ReadFileBytes(d / (std::string("out\\") + c.restored)), TextBytes("x"));
    }
}

TEST_F(RestoreTest, HandlerChosenPathsAreTrusted) {
    backup.RestoreFullPath = true;
    std::string chosen = dir / "chosen.txt";
    // The stored name holds a ".." and would be refused as it stands. The handler's path replaces
    // it and is not held to the target folder: chosen.txt lies beside "out", not in it.
    backup.OnRestoreFile = [&](TObject*, std::string& name, int32_t, bool&) { name = chosen; };
    EXPECT_TRUE(RestoreBytes(ArchiveBuilder().Header("", 1, 1).Entry("c:\\..\\x", kOld, TextBytes("x")).End().Data(),
                             dir / "out"));
    EXPECT_EQ(ReadFileBytes(chosen), TextBytes("x"));
}

TEST_F(RestoreTest, StopDuringAFileLeavesWhatStoodThereAndEndsTheRun) {
    // Three blocks' worth of data, so that a stop at the first progress event comes while most of
    // the file is still to be read.
    Bytes big = Filler(3 * 16384, 5, true);
    ForceDirectories(dir / "out");
    WriteFileBytes(Out("big"), TextBytes("the old copy"));
    TFileStream(Out("big"), fmOpenWrite).SetFileDate(kOld);
    backup.OnProgress = [this](TObject* sender, std::string name, TPercentage p, bool&) {
        events.push_back("progress " + name + " " + std::to_string(p));
        // Stop is called from inside the run, through the sender that the event passes. Only the
        // first event does so; the closing one arrives here too and must not change anything.
        if (events.size() == 1) static_cast<TBackupFile*>(sender)->Stop();
    };
    Bytes a = ArchiveBuilder()
                  .Header("", 60000, 2)
                  .Entry("c:\\big", kNew, big)
                  .Entry("c:\\next", kNew, TextBytes("n"))
                  .End()
                  .Data();
    EXPECT_FALSE(RestoreBytes(a, dir / "out"));
    EXPECT_EQ(ReadFileBytes(Out("big")), TextBytes("the old copy"));
    EXPECT_EQ(FileAge(Out("big")), kOld);
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{"big"});
    // One event from the file and the closing 100: no further block was reported after the stop.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back(), "progress  100");
    // A stop is no error. The run returns false, but there is no message, the code stays 0 and the
    // interrupted file is not counted.
    EXPECT_TRUE(host.Errors.empty());
    EXPECT_EQ(backup.ErrorCode(), 0);
    EXPECT_EQ(backup.RestoredCount(), 0);
}

#ifndef _WIN32
TEST_F(RestoreTest, ShortWriteIsAWriteFailure) {
    // /dev/full takes no byte, as a full disk; and a device is never
    // replaced by a file.
    backup.OnRestoreFile = [](TObject*, std::string& name, int32_t, bool&) { name = "/dev\\full"; };
    // The five bytes are refused by the device, and that must end as an ordinary failure with code
    // 1 and its message.
    EXPECT_FALSE(RestoreBytes(ArchiveBuilder().Header("", 5, 1).Entry("c:\\f", kOld, TextBytes("hello")).End().Data(),
                              dir / "out"));
    EXPECT_EQ(backup.ErrorCode(), 1);
    EXPECT_EQ(host.Errors, std::vector<std::string>{"Cannot read file"});
    EXPECT_EQ(FileKindOf("/dev/full"), TFileKind::fkOther);
}

TEST_F(RestoreTest, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
    // A file-size limit stands in for a full disk: past 64 KiB every write
    // fails (EFBIG). The restore runs in a child process, which alone has
    // the limit; the parent checks what is left on disk.
    ForceDirectories(dir / "out");
    WriteFileBytes(Out("big"), TextBytes("the old copy"));
    TFileStream(Out("big"), fmOpenWrite).SetFileDate(kOld);
    const Bytes archive =
        ArchiveBuilder().Header("", 200000, 1).Entry("c:\big", kNew, Filler(200000, 9, false)).End().Data();
    // The child works on its own copies of backup and host, so nothing it records there reaches
    // the parent. Its exit status is the only answer that comes back, besides what is on disk.
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        // By default this signal ends the process when the limit is passed. Ignored, it lets the
        // write return an error, which is what the restore has to handle.
        signal(SIGXFSZ, SIG_IGN);
        // The archive's one file has 200000 bytes, so writing it in full is impossible under a
        // limit of 65536.
        const rlimit limit{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool restored = RestoreBytes(archive, dir / "out");
        // Leaves with _exit, which runs no destructors: the child's copy of dir must not touch the
        // folder that the parent goes on to check. 0 stands for the expected failure, with both
        // the code and the message right.
        _exit(restored                                                                                 ? 100
              : backup.ErrorCode() == 1 && host.Errors == std::vector<std::string>{"Cannot read file"} ? 0
                                                                                                       : 101);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child ended by a signal has no exit status to read, so this is checked before WEXITSTATUS
    // is used.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: reported as restored; 101: not error 1 \"Cannot read file\"";
    EXPECT_EQ(ReadFileBytes(Out("big")), TextBytes("the old copy"));
    EXPECT_EQ(FileAge(Out("big")), kOld);
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{"big"});
}
#endif

// --- volumes -----------------------------------------------------------------

class VolumeTest : public RestoreTest {
protected:
    // A file split over two volumes, then a second file in volume two.
    void WriteVolumes(const std::string& nextName = "NEXT:DISK002", const std::string& ext = ".002") {
        // The contents are kept in the fixture, so the tests can join them and compare: split.bin
        // is first followed by second. The header's total counts both parts and the 11 bytes of
        // "second file".
        first = Filler(16384, 6, true);
        second = Filler(5000, 7, false);
        Bytes tail = TextBytes("second file");
        // Volume one closes its blocks and then carries the switch where the name of the next
        // entry would stand. There is no end marker, as the archive goes on in the other volume.
        WriteFileBytes(dir / "set.arc", ArchiveBuilder()
                                            .Header("Split", 16384 + 5000 + 11, 2)
                                            .Text("c:\\split.bin")
                                            .Int(kNew)
                                            .Magic()
                                            .Compressed(first)
                                            .EndBlocks()
                                            .Text(nextName)
                                            .Data());
        // Volume two has no header and no name: it starts with the magic and the remaining blocks
        // of split.bin, and ordinary entries follow. The extension must match the number in
        // nextName, since the reader forms the path from it.
        WriteFileBytes(
            dir / ("set" + ext),
            ArchiveBuilder().Magic().Stored(second).EndBlocks().Entry("c:\\tail.txt", kOld, tail).End().Data());
    }
    Bytes first, second;
};

TEST_F(VolumeTest, RestoreContinuesIntoTheNextVolume) {
    WriteVolumes();
    std::vector<int> disks;
    // The handler leaves its bool as it came, which lets the run go on. The volume is then looked
    // for beside the first one: set.arc leads to set.002.
    backup.OnNeedDisk = [&](TObject*, uint16_t id, bool&) { disks.push_back(id); };
    std::vector<std::string> restored;
    backup.OnFileRestored = [&](TObject*, std::string& name, TFileStream*&) { restored.push_back(name); };
    EXPECT_TRUE(backup.Restore(dir / "set.arc", dir / "out"));
    EXPECT_EQ(host.Errors, std::vector<std::string>{});
    Bytes whole = first;
    whole.insert(whole.end(), second.begin(), second.end());
    EXPECT_EQ(ReadFileBytes(Out("split.bin")), whole);
    EXPECT_EQ(FileAge(Out("split.bin")), kNew);
    EXPECT_EQ(ReadFileBytes(Out("tail.txt")), TextBytes("second file"));
    // The disk is asked for once, at the switch, and not again for the second file, which lies in
    // the same volume.
    EXPECT_EQ(disks, std::vector<int>{2});
    // Once for each whole file, the split one after its continuation.
    EXPECT_EQ(restored, (std::vector<std::string>{Out("split.bin"), Out("tail.txt")}));
    EXPECT_EQ(backup.RestoredCount(), 2);
}

// The digits are read as decimal despite the leading zero: "010" is volume 10, not 8.
TEST_F(VolumeTest, DiskIdIsTheVolumeNumber) {
    WriteVolumes("NEXT:DISK010", ".010");
    std::vector<int> disks;
    backup.OnNeedDisk = [&](TObject*, uint16_t id, bool&) { disks.push_back(id); };
    EXPECT_TRUE(backup.Restore(dir / "set.arc", dir / "out"));
    EXPECT_EQ(disks, std::vector<int>{10});
}

TEST_F(VolumeTest, VolumeNumberThatIsNoNumberIsAReadFailure) {
    for (const char* name : {"NEXT:DISK000", "NEXT:DISK", "NEXT:DISK0x1"}) {
        SCOPED_TRACE(name);
        // A file set.000 is really there, so a missing volume cannot be the reason for the
        // failure. It comes from the name alone, and before anyone is asked for a disk.
        WriteVolumes(name, ".000");
        bool asked = false;
        backup.OnNeedDisk = [&](TObject*, uint16_t, bool&) { asked = true; };
        EXPECT_THROW(backup.Restore(dir / "set.arc", dir / "out"), EArchiveDamaged);
        EXPECT_FALSE(asked);
    }
}

// No OnNeedDisk handler is set, so the question goes to the host. It is put even though set.002 is
// already in place, because the reader asks before it looks.
TEST_F(VolumeTest, PromptComesFirstAndCancelEndsTheRunQuietly) {
    WriteVolumes();
    host.Answers = {true};
    EXPECT_TRUE(backup.Restore(dir / "set.arc", dir / "out"));
    EXPECT_EQ(host.Prompts, std::vector<std::string>{"Please insert disk 2 and click OK to continue."});

    host.Prompts.clear();
    events.clear();
    // Cancel gives false and the closing progress event, but no message, as it was the user's own
    // choice.
    host.Answers = {false};
    EXPECT_FALSE(backup.Restore(dir / "set.arc", dir / "again"));
    EXPECT_EQ(host.Prompts.size(), 1u);
    EXPECT_EQ(events.back(), "progress  100");
    EXPECT_TRUE(host.Errors.empty());
    EXPECT_FALSE(FileExists(dir / "again\\tail.txt"));
}

TEST_F(VolumeTest, MissingVolumeAsksAgainUntilCancelled) {
    WriteVolumes();
    RemoveFile(dir / "set.002");
    host.Answers = {true, true, false};
    EXPECT_FALSE(backup.Restore(dir / "set.arc", dir / "out"));
    // After each OK the volume is looked for, not found and asked for again. Two such rounds and
    // the Cancel make three questions.
    EXPECT_EQ(host.Prompts.size(), 3u);
}

// An archive read from a stream has no file name from which the next volume's path could be made.
// So set.002 is not found although it lies in dir, and the questions go on until Cancel, just as
// for a missing file.
TEST_F(VolumeTest, StreamModeNeverFindsAVolume) {
    WriteVolumes();
    Bytes firstVolume = ReadFileBytes(dir / "set.arc");
    host.Answers = {true, true, false};
    EXPECT_FALSE(RestoreBytes(firstVolume, dir / "out"));
    EXPECT_EQ(host.Prompts.size(), 3u);
}

// The switch follows the header directly, so no file is open when volume two begins with its
// continuation blocks. They have to be read past all the same: otherwise the reader would take
// block data for the name of the next entry, and x.txt would be lost.
TEST_F(VolumeTest, SwitchBeforeAnyEntrySkipsTheContinuation) {
    WriteFileBytes(dir / "v.arc", ArchiveBuilder().Header("", 1, 1).Text("NEXT:DISK002").Data());
    WriteFileBytes(dir / "v.002", ArchiveBuilder()
                                      .Magic()
                                      .Stored(TextBytes("orphan"))
                                      .EndBlocks()
                                      .Entry("c:\\x.txt", kOld, TextBytes("x"))
                                      .End()
                                      .Data());
    // An empty handler is enough to go on; it also keeps the question from going to the host.
    backup.OnNeedDisk = [](TObject*, uint16_t, bool&) {};
    EXPECT_TRUE(backup.Restore(dir / "v.arc", dir / "out"));
    EXPECT_EQ(ReadFileBytes(Out("x.txt")), TextBytes("x"));
}

TEST_F(VolumeTest, SwitchesMustNameALaterVolume) {
    // Each line: the switch at the end of set.arc, the file it would open and
    // what that file ends with. A switch to itself or back is a read failure
    // (never a loop that appends to the file until the disk is full).
    struct Case {
        // The number must have exactly three digits and be greater than that of the current
        // volume, the first one counting as 1. Gaps are allowed, so 5 may follow 1. "DISK2" and
        // "DISK0002" are refused by their form, although set.002 is there to be opened.
        const char* what;
        const char* firstSwitch;
        const char* ext;
        Bytes secondEnd;
        bool restored;
    } cases[] = {
        // clang-format off
        {"sound",                        "NEXT:DISK002", ".002", ArchiveBuilder().End().Data(), true},
        {"a later volume may be skipped", "NEXT:DISK005", ".005", ArchiveBuilder().End().Data(), true},
        {"volume 2 names itself",        "NEXT:DISK002", ".002", ArchiveBuilder().Text("NEXT:DISK002").Data(), false},
        {"volume 2 names volume 1",      "NEXT:DISK002", ".002", ArchiveBuilder().Text("NEXT:DISK001").Data(), false},
        {"volume 1 names itself",        "NEXT:DISK001", ".001", ArchiveBuilder().End().Data(), false},
        {"volume 0",                     "NEXT:DISK000", ".000", ArchiveBuilder().End().Data(), false},
        {"one digit, set.002 beside",    "NEXT:DISK2",   ".002", ArchiveBuilder().End().Data(), false},
        {"four digits, set.002 beside",  "NEXT:DISK0002", ".002", ArchiveBuilder().End().Data(), false},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        // One full block and a short rest, 16384 + 100 = 16484, the total in the header. split.bin
        // is complete only if the second file is read exactly once.
        Bytes data = Filler(16384, 6, true), more = Filler(100, 7, false);
        WriteFileBytes(d / "set.arc", ArchiveBuilder()
                                          .Header("", 16484, 1)
                                          .Text("c:\\split.bin")
                                          .Int(kNew)
                                          .Magic()
                                          .Compressed(data)
                                          .EndBlocks()
                                          .Text(c.firstSwitch)
                                          .Data());
        WriteFileBytes(d / ("set" + std::string(c.ext)),
                       ArchiveBuilder().Magic().Stored(more).EndBlocks().Raw(c.secondEnd).Data());
        ForceDirectories(d / "out");
        // An older file shows the difference at the end: it is replaced in the sound cases and
        // untouched in the refused ones.
        WriteFileBytes(d / "out\\split.bin", TextBytes("old"));
        int asked = 0;
        // A handler that always goes on, as one that finds the file does.
        backup.OnNeedDisk = [&](TObject*, uint16_t, bool&) { ++asked; };
        bool result = false, thrown = false;
        try {
            result = backup.Restore(d / "set.arc", d / "out");
        } catch (const EArchiveDamaged&) {
            thrown = true;
        }
        // A refused switch leaves Restore as an exception. A plain false would look like a
        // cancelled run.
        EXPECT_EQ(result, c.restored);
        EXPECT_EQ(thrown, !c.restored);
        // A bad switch is refused before the handler is called. Where volume 2 names itself or
        // volume 1, the one call belongs to the first, valid switch; where the first switch is bad
        // there is none.
        EXPECT_LE(asked, 1);
        Bytes whole = data;
        whole.insert(whole.end(), more.begin(), more.end());
        EXPECT_EQ(ReadFileBytes(d / "out\\split.bin"), c.restored ? whole : TextBytes("old"));
        EXPECT_EQ(FolderNames(d / "out"), std::vector<std::string>{"split.bin"});
    }
}

TEST_F(VolumeTest, AMissingVolumeLeavesNoFileAndASecondRunRestoresAll) {
    WriteVolumes();
    // Kept so that the very same volume can be put back for the second run.
    Bytes saved = ReadFileBytes(dir / "set.002");
    RemoveFile(dir / "set.002");
    host.Answers = {true, false};  // OK once, then Cancel
    EXPECT_FALSE(backup.Restore(dir / "set.arc", dir / "out"));
    // The first part of split.bin had been read when the run was cancelled, but it does not appear
    // under its name or any other. Failure still names the file that was left unfinished, although
    // no error is reported.
    EXPECT_FALSE(FileExists(Out("split.bin")));
    EXPECT_EQ(FolderNames(dir / "out"), std::vector<std::string>{});
    EXPECT_EQ(backup.Failure().Path, Out("split.bin"));

    // The volume is back: a run that restores only newer files finds nothing
    // of the first run standing in its way.
    WriteFileBytes(dir / "set.002", saved);
    backup.RestoreMode = rmNewer;
    host.Answers = {true};
    EXPECT_TRUE(backup.Restore(dir / "set.arc", dir / "out"));
    // Both files must count. A split.bin left by the first run with the stored date would not be
    // older than the archive's copy, so rmNewer would skip it and the count would be 1.
    EXPECT_EQ(backup.RestoredCount(), 2);
    EXPECT_EQ(ReadFileBytes(Out("split.bin")).size(), 16384u + 5000u);
    EXPECT_EQ(FileAge(Out("split.bin")), kNew);
}

// --- what stands at the target -------------------------------------------------

TEST_F(RestoreTest, ReadOnlyTargetIsKeptAndNamed) {
    ForceDirectories(dir / "out");
    WriteFileBytes(Out("two.bin"), TextBytes("kept"));
    // The date has to be set first: once the permissions below are in force, the file can no
    // longer be opened for writing.
    TFileStream(Out("two.bin"), fmOpenWrite).SetFileDate(kNew);
    std::filesystem::permissions(NativePath(Out("two.bin")), std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::group_read |
                                                                 std::filesystem::perms::others_read);
    // The rest means nothing if the file system did not take over the permissions, so the test
    // stops here in that case.
    ASSERT_TRUE(FileIsReadOnly(Out("two.bin")));
    EXPECT_FALSE(RestoreBytes(ThreeFiles(), dir / "out"));
    EXPECT_EQ(backup.ErrorCode(), 1);
    EXPECT_EQ(host.Errors, std::vector<std::string>{"Cannot read file"});
    EXPECT_EQ(ReadFileBytes(Out("two.bin")), TextBytes("kept"));
    EXPECT_EQ(FileAge(Out("two.bin")), kNew);
    // one.txt was restored before the failure. "three" is missing because the run ended there, and
    // no temporary file is left from the attempt on two.bin.
    EXPECT_EQ(FolderNames(dir / "out"), (std::vector<std::string>{"one.txt", "two.bin"}));
    EXPECT_EQ(backup.Failure().Path, Out("two.bin"));
    // Only the start of the text is compared, since the reason in the brackets can differ between
    // systems.
    EXPECT_EQ(backup.Failure().Text.rfind("cannot write (", 0), 0u) << backup.Failure().Text;
    EXPECT_EQ(backup.Failure().Kind, TRestoreFailure::rfCannotWrite);
}

TEST_F(RestoreTest, AFolderThatCannotBeMadeIsAnErrorNamingIt) {
    backup.RestoreFullPath = true;
    ForceDirectories(dir / "out");
    // The first entry needs a folder "a" below the target, and a plain file already has that name.
    WriteFileBytes(Out("a"), TextBytes("a file where a folder should be"));
    EXPECT_FALSE(RestoreBytes(ThreeFiles(), dir / "out"));
    EXPECT_EQ(backup.ErrorCode(), 1);
    EXPECT_EQ(host.Errors, std::vector<std::string>{"Cannot read file"});
    // The path named is the folder that could not be made, not the file that was meant to go into
    // it, so the user sees what is in the way.
    EXPECT_EQ(backup.Failure().Path, Out("a"));
    EXPECT_EQ(backup.Failure().Text, "cannot create the folder (a file of that name is in the way)");
    EXPECT_FALSE(FileExists(Out("three")));

    // The target folder itself under a file.
    EXPECT_FALSE(RestoreBytes(ThreeFiles(), Out("a\\deeper")));
    EXPECT_EQ(backup.Failure().Path, Out("a\\deeper"));
    EXPECT_EQ(backup.Failure().Text.rfind("cannot create the folder (", 0), 0u) << backup.Failure().Text;
}

#ifndef _WIN32
// A link is refused wherever it stands on the way from the target folder down to the file: as the
// file, as the first folder or as a folder below. The run fails and names the link, and neither
// the link nor anything it points to is changed.
TEST_F(RestoreTest, LinksBelowTheTargetAreNeverWrittenThrough) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        const char* link;  // made in the target folder
        const char* pointsTo;
        bool fullPath;
        const char* named;  // the path the error names, below the target
    } cases[] = {
        {"a link where the file goes", "one.txt", "outside.txt", false, "one.txt"},
        {"a link where a folder goes", "a", "outside", true, "a"},
        {"a link deeper down", "a\\b", "outside\\b", true, "a\\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        ForceDirectories(d / "out");
        ForceDirectories(d / "outside\\b");
        WriteFileBytes(d / "outside.txt", TextBytes("not yours"));
        WriteFileBytes(d / "outside\\one.txt", TextBytes("not yours"));
        // The archive carries kNew, so a write through a link would show in the date as well as in
        // the content.
        TFileStream(d / "outside.txt", fmOpenWrite).SetFileDate(kOld);
        TFileStream(d / "outside\\one.txt", fmOpenWrite).SetFileDate(kOld);
        // The deeper link needs a real folder "a" to stand in. In that case a\one.txt can be
        // restored, and the run fails only at a\b.
        if (std::string(c.link).find('\\') != std::string::npos) ForceDirectories(d / "out\\a");
        // create_symlink takes the place pointed to first and the link second. NativePath turns
        // the backslashes of the test paths into what the system expects.
        fs::create_symlink(NativePath(d / c.pointsTo), NativePath(d / ("out\\" + std::string(c.link))));
        backup.RestoreFullPath = c.fullPath;
        host.Errors.clear();
        EXPECT_FALSE(RestoreBytes(ThreeFiles(kNew), d / "out"));
        EXPECT_EQ(backup.ErrorCode(), 1);
        EXPECT_EQ(backup.Failure().Path, d / ("out\\" + std::string(c.named)));
        EXPECT_NE(backup.Failure().Text.find("symbolic link"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(d / "outside.txt"), TextBytes("not yours"));
        EXPECT_EQ(FileAge(d / "outside.txt"), kOld);
        EXPECT_EQ(ReadFileBytes(d / "outside\\one.txt"), TextBytes("not yours"));
        // The listings would show a new file or a leftover temporary one that reached the outside
        // folders through the link.
        EXPECT_EQ(FolderNames(d / "outside"), (std::vector<std::string>{"b", "one.txt"}));
        EXPECT_EQ(FolderNames(d / "outside\\b"), std::vector<std::string>{});
        // The link is still a link, so it was not swapped for a real file or folder to make room.
        EXPECT_EQ(FileKindOf(d / ("out\\" + std::string(c.link))), TFileKind::fkLink);
    }
}
#endif

// An archive that is not there is treated differently from one that cannot be read: Restore
// returns false without an exception and sends no event, not even the closing 100. A null stream
// ends in the same way.
TEST_F(RestoreTest, MissingNamedArchiveReturnsFalseSilently) {
    EXPECT_FALSE(backup.Restore(dir / "none.arc", dir / "out"));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(backup.RestoreFromStream(nullptr, dir / "out"));
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace ostrel::test
