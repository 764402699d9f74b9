// Reading an archive's title and file list, the component's properties and
// its error reporting.
#include <gtest/gtest.h>

#include "archive/read/Backup.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/TempDir.h"

namespace ostrel::test {
namespace {

// Builds archives in memory, reads their contents and checks the title, the file list, the error
// code and the messages sent to the host. The fixture ties the host to the backup before each
// test, and its read helper first puts known old values in the list and title, so a result left
// alone differs from one replaced. The tests after the fixture's cover line splitting, properties
// and ShowError with objects of their own.
class ContentsTest : public ::testing::Test {
protected:
    void SetUp() override { backup.Host = &host; }

    // Reads `bytes` through a stream, starting with a list of three items.
    void Read(const Bytes& bytes, bool withList = true) {
        stream.SetData(bytes);
        files.Clear();
        for (const char* s : {"one", "two", "three"}) files.Add(s);
        title = "old";
        backup.ReadContentsFromStream(&stream, withList ? &files : nullptr, title);
    }

    // Declared before the backup, which points to it, so it is destroyed after the backup.
    RecordingHost host;
    TBackupFile backup;
    TMemoryStream stream;
    TStringList files;
    std::string title;
};

TEST_F(ContentsTest, FileListGivesOneItemPerLine) {
    std::vector<ArchiveBuilder::Line> lines;
    for (int i = 0; i < 7; ++i) lines.push_back({"c:\\data\\f" + std::to_string(i) + ".txt", 0x5A2B1C3D - i, 512u * i});
    ArchiveBuilder a;
    a.Header("My Program", 4000, 7).FileList(lines);
    for (const auto& l : lines) a.Entry(l.name, l.dateTime, Filler(l.size, 1, true));
    Read(a.End().Data());
    EXPECT_EQ(title, "My Program");
    ASSERT_EQ(files.Count(), 7);
    // The item is the name, a tab, the date-time in decimal, an equals sign and the size:
    // 0x5A2B1C3D is 1512774717, and the first file has 0 bytes.
    EXPECT_EQ(files[0], "c:\\data\\f0.txt\t1512774717=0");
    // This is the number from the header, not a sum: the seven sizes, 512 times 0 to 6, add up to
    // 10752.
    EXPECT_EQ(backup.TotalSize(), 4000);
    EXPECT_EQ(backup.FileCount(), 7);
    EXPECT_TRUE(host.Errors.empty());
    // The stream is left right after the file list.
    TMemoryStream probe;
    // The same header and list with no entries after them, so the probe's size is the offset of
    // the first byte past the list.
    probe.SetData(ArchiveBuilder().Header("My Program", 4000, 7).FileList(lines).Data());
    EXPECT_EQ(stream.Position(), probe.Size());
}

TEST_F(ContentsTest, ListIsUntouchedWithoutAFileListEntry) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool withList;
    } cases[] = {
        {"smallest archive: sixteen zero bytes", Bytes(16, 0), true},
        {"first entry is a file",
         ArchiveBuilder().Header("T", 5, 1).Entry("c:\\a.txt", 1, TextBytes("hello")).End().Data(), true},
        {"no list given", ArchiveBuilder().Header("T", 0, 0).FileList({{"c:\\a", 1, 0}}).End().Data(), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read(c.bytes, c.withList);
        EXPECT_EQ(files.Count(), 3);
        EXPECT_TRUE(host.Errors.empty());
        EXPECT_EQ(backup.ErrorCode(), 0);
    }
    // Each read sets the title back to "old", so this "T" comes from the last case and shows that
    // a null list does not stop the title from being read.
    EXPECT_EQ(title, "T");
}

TEST_F(ContentsTest, UnreadableHeadersReportInvalidArchiveOnce) {
    Bytes cutInTotal = ArchiveBuilder().Text("Title").Raw({1, 2}).Data();
    Bytes badList = ArchiveBuilder().Header("T", 0, 0).Text("FILE:LIST").Int(0).Raw({'E', 'C', '2', 7}).Data();
    struct Case {
        const char* what;
        Bytes bytes;
        std::string title;
    } cases[] = {
        {"ends inside the total size", cutInTotal, "Title"},
        {"empty stream", {}, ""},
        {"negative title length", ArchiveBuilder().Int(-1).Int(0).Int(0).Int(0).Data(), ""},
        {"title longer than the stream", ArchiveBuilder().Int(0x7FFFFFFF).Raw(Bytes(12)).Data(), ""},
        {"negative first name length", ArchiveBuilder().Header("T", 0, 0).Int(-7).Data(), "T"},
        {"first name longer than the stream", ArchiveBuilder().Header("T", 0, 0).Int(1 << 30).Raw(Bytes(9)).Data(),
         "T"},
        {"file list with a wrong magic", badList, "T"},
        {"file list cut short", ArchiveBuilder().Header("T", 0, 0).Text("FILE:LIST").Int(0).Magic().Int(-50).Data(),
         "T"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Errors.clear();
        Read(c.bytes);
        EXPECT_EQ(host.Errors, std::vector<std::string>{"Invalid archive type"});
        EXPECT_EQ(backup.ErrorCode(), 5);
        // What was read before the damage is kept: a title that came whole stays even when the
        // total size after it is cut, while an unreadable one leaves an empty string, not the old
        // value.
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(files.Count(), 3);
    }
}

TEST_F(ContentsTest, CompressionErrorInTheListLoadsWhatWasDecoded) {
    Bytes good = TextBytes("c:\\a.txt\t1=1\r\n");
    Bytes bad = ArchiveBuilder().Compressed(TextBytes("c:\\b.txt\t2=2\r\n")).Data();
    // The XOR always changes the byte, so this block is damaged while the stored block before it
    // stays whole.
    bad[8] ^= 0x55;
    Read(ArchiveBuilder()
             .Header("T", 0, 2)
             .Text("FILE:LIST")
             .Int(0)
             .Magic()
             .Stored(good)
             .Raw(bad)
             .EndBlocks()
             .End()
             .Data());
    EXPECT_EQ(backup.ErrorCode(), 6);
    // Unlike an invalid header, this failure sets only the error code and sends the host no
    // message.
    EXPECT_TRUE(host.Errors.empty());
    // A lower bound, because the test leaves open what the damaged block adds; only the stored
    // block's line is certain.
    ASSERT_GE(files.Count(), 1);
    EXPECT_EQ(files[0], "c:\\a.txt\t1=1");
}

TEST_F(ContentsTest, NoStreamLeavesEverythingAlone) {
    title = "kept";
    files.Add("x");
    // A null stream leaves the title as it is, whereas an empty stream clears it.
    backup.ReadContentsFromStream(nullptr, &files, title);
    EXPECT_EQ(title, "kept");
    EXPECT_EQ(files.Count(), 1);
}

TEST_F(ContentsTest, NamedArchives) {
    TempDir dir;
    backup.ReadContents(dir / "missing.arc", &files, title);
    EXPECT_EQ(title, "");
    EXPECT_TRUE(host.Errors.empty());

    WriteFileBytes(dir / "a.arc", ArchiveBuilder().Header("Named", 0, 1).FileList({{"c:\\x", 3, 0}}).End().Data());
    backup.ReadContents(dir / "a.arc", &files, title);
    EXPECT_EQ(title, "Named");
    ASSERT_EQ(files.Count(), 1);
    EXPECT_EQ(files[0], "c:\\x\t3=0");
}

TEST(StringList, LineSplitting) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\nb\r", {"a", "", "b"}},
        {"", {}},
        {"\n", {""}},
        {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},  // a zero byte ends the text
    };
    // A carriage return with a line feed is one break, and either alone is one too. A break ends
    // an item, so a final one adds no empty item, yet a lone line feed gives one empty item.
    for (const Case& c : cases) {
        TStringList l;
        l.Add("old");
        l.SetText(c.text.data(), c.text.size());
        EXPECT_EQ(l.Items(), c.items) << c.text;
    }
}

TEST(BackupProperties, VersionAndBackupMode) {
    TBackupFile b;
    b.SetVersion("9.99");
    EXPECT_EQ(b.Version(), "5.00");
    b.SetBackupMode(bmIncremental);
    EXPECT_TRUE(b.SetArchiveFlag);
    // Cleared by hand so that the next call shows whether setting the same mode would turn it on
    // again.
    b.SetArchiveFlag = false;
    b.SetBackupMode(bmIncremental);  // unchanged: nothing happens
    EXPECT_FALSE(b.SetArchiveFlag);
    b.SetArchiveFlag = true;
    b.SetBackupMode(bmAll);
    // Going back to bmAll does not clear the flag.
    EXPECT_TRUE(b.SetArchiveFlag);
    EXPECT_EQ(b.BackupMode(), bmAll);
}

TEST(BackupErrors, ShowErrorGoesToTheHandlerOrTheDialog) {
    RecordingHost host;
    TBackupFile b;
    b.Host = &host;
    const char* expected[] = {"",
                              "Cannot read file",
                              "Overwriting file failed",
                              "Cannot read archive",
                              "Cannot write to archive",
                              "Invalid archive type",
                              "Compression error",
                              "Cannot create temporary file to save the file IDs",
                              ""};
    // Codes 0 and 8 have no message of their own but still reach the host, each as an empty text,
    // so nine entries are expected.
    for (int code = 0; code <= 8; ++code) b.ShowError(code);
    EXPECT_EQ(host.Errors, std::vector<std::string>(std::begin(expected), std::end(expected)));

    std::vector<std::pair<int, std::string>> got;
    b.OnError = [&](TObject* sender, int32_t code, std::string text) {
        EXPECT_EQ(sender, &b);
        got.emplace_back(code, text);
    };
    host.Errors.clear();
    b.ShowError(6);
    EXPECT_TRUE(host.Errors.empty());
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{6, "Compression error"}}));
}

}  // namespace
}  // namespace ostrel::test
