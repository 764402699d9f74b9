// The packer's commands together, as a user chains them: create or build,
// then list, test and extract; signed setup files, volumes, code pages.
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

// Every later step reads the one out.arc made here, so steps the rest depends on use ASSERT and
// stop the test, while independent checks use EXPECT and let it run on.
TEST(PackRoundTrip, CreateListTestExtract) {
    Payload p;
    const int32_t dos = Payload::kEpochDos;
    auto r = Pack({"create", "-t", "Round trip", "-o", p.Path("out.arc"), "-q", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    r = Pack({"list", "--json", p.Path("out.arc")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The archive's own file list as text: name, tab, DOS date, equals sign, size and CRLF for
    // each file. Its length is needed because total_size counts the list as well as the file data.
    const std::string list = "c:\\a.txt\t" + std::to_string(dos) + "=5\r\nc:\\empty\t" + std::to_string(dos) +
                             "=0\r\nc:\\sub\\b.bin\t" + std::to_string(dos) + "=40000\r\n";
    const std::string d = std::to_string(dos) + ", \"modified\": \"2001-09-09T01:46:40\"";
    // Packed: each block compressed when that fits in a block, else stored.
    const std::string alpha = std::to_string(PackedOf(TextBytes("alpha")));
    // Both packed sizes are worked out with PackedOf instead of being written as constants, so the
    // expected output follows whatever the compressor gives.
    const std::string noise = std::to_string(PackedOf(Filler(40000, 5, false)));
    // total_size is 5 + 0 + 40000 plus the length of the list text, whereas the totals row of the
    // plain listing further down counts the 40005 file bytes alone. The empty file has no blocks,
    // hence a packed size of 0.
    EXPECT_EQ(r.out, "{\"title\": \"Round trip\", \"total_size\": " + std::to_string(40005 + list.size()) +
                         ", \"file_count\": 3, \"files\": [{\"name\": \"c:\\\\a.txt\", \"datetime\": " + d +
                         ", \"size\": 5, \"packed_size\": " + alpha +
                         "}, {\"name\": \"c:\\\\empty\", \"datetime\": " + d +
                         ", \"size\": 0, \"packed_size\": 0}, {\"name\": \"c:\\\\sub\\\\b.bin\", \"datetime\": " + d +
                         ", \"size\": 40000, \"packed_size\": " + noise + "}]}\n");
    // Per file: size, packed size, the space saved, date-time, name; then
    // the totals, in words that agree.
    r = Pack({"list", p.Path("out.arc")});
    // Right-aligns a number. The text must not be longer than width: the subtraction is unsigned
    // and would wrap to a huge count.
    auto column = [](const std::string& text, size_t width) { return std::string(width - text.size(), ' ') + text; };
    // Whole-number division that drops the fraction, and it can go below zero: if five bytes
    // packed to 13, (5 - 13) * 100 / 5 gives -160%.
    const std::string saved = std::to_string((5 - std::stoll(alpha)) * 100 / 5) + "%";
    const int64_t packedSum = std::stoll(alpha) + std::stoll(noise);
    // The noise row has a fixed 0% because its packed size stays within 400 bytes of 40000, which
    // the division cuts to zero.
    EXPECT_EQ(r.out,
              "Title: Round trip\n"
              "        Size        Packed  Ratio  Date-time            Name\n"
              "           5  " +
                  column(alpha, 12) + "  " + column(saved, 5) +
                  "  2001-09-09 01:46:40  c:\\a.txt\n"
                  "           0             0     0%  2001-09-09 01:46:40  c:\\empty\n"
                  "       40000  " +
                  column(noise, 12) +
                  "     0%  2001-09-09 01:46:40  c:\\sub\\b.bin\n"
                  "------------  ------------  -----                       -------\n"
                  "       40005  " +
                  column(std::to_string(packedSum), 12) + "  " +
                  column(std::to_string((40005 - packedSum) * 100 / 40005) + "%", 5) +
                  "                       3 files, 40005 bytes\n");

    r = Pack({"test", p.Path("out.arc")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("OK, 3 files, 40005 bytes"), std::string::npos);

    // With --full-path the folders below the drive are kept, so c:\sub\b.bin comes out as
    // x\sub\b.bin.
    r = Pack({"extract", p.Path("out.arc"), "-d", p.Path("x"), "--full-path", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\sub\\b.bin"), Filler(40000, 5, false));
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\a.txt"), TextBytes("alpha"));
    EXPECT_EQ(FileAge(p.dir / "x\\sub\\b.bin"), dos);

    // The engine's overwrite rules: nothing newer, so nothing replaced.
    WriteFileBytes(p.dir / "x\\a.txt", TextBytes("changed"));
    // A file passed over by the overwrite rule is not a failure: the status stays 0 and the
    // changed text survives.
    r = Pack({"extract", p.Path("out.arc"), "-d", p.Path("x"), "--full-path", "--mode", "no-overwrite"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\a.txt"), TextBytes("changed"));
}

TEST(PackRoundTrip, BuildSetupFileRestoresFlat) {
    Payload p;
    auto r =
        Pack({"build", "-t", "App", "-o", p.Path("setup.exe"), "--stub", p.Stub(), "-j", "2", p.src, p.Program("App")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes setup = ReadFileBytes(p.dir / "setup.exe");
    // The last four bytes of a setup file are its trailer, the offset at which the archive begins.
    // The archive follows the stub directly, so that offset equals the stub's length.
    EXPECT_EQ(format::GetInt32(&setup[setup.size() - 4]),
              static_cast<int32_t>(ReadFileBytes(p.dir / "stub.exe").size()));

    r = Pack({"list", p.Path("setup.exe")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Title: App\n"), std::string::npos);
    EXPECT_EQ(Pack({"test", "-q", p.Path("setup.exe")}).status, 0);
    // Without --full-path the folders are dropped, so c:\sub\b.bin lands directly in flat.
    r = Pack({"extract", p.Path("setup.exe"), "-d", p.Path("flat")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "flat\\b.bin"), Filler(40000, 5, false));
    // A file with no data blocks must still be created.
    EXPECT_TRUE(FileExists(p.dir / "flat\\empty"));
}

// Once a file is signed, its last bytes belong to the certificate table and no longer to the
// trailer. The reader has to take the table's place from the PE header and look for the trailer
// just before it.
TEST(PackRoundTrip, SignedSetupFileIsReadBeforeItsCertificateTable) {
    Payload p;
    WriteFileBytes(p.dir / "pe.exe", TPeImage{}.Build());
    auto r = Pack({"build", "-t", "App", "-o", p.Path("setup.exe"), "--stub", p.Path("pe.exe"), "--no-uninstaller",
                   p.src, p.Program("App")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes setup = ReadFileBytes(p.dir / "setup.exe");
    // Certificate tables start on an 8-byte boundary. Since the setup file already ends on one,
    // the table can follow at setup.size() without padding, and the offsets in the cases below
    // rely on that.
    ASSERT_EQ(setup.size() % 8, 0u);
    Bytes signedFile = setup;
    AppendCertificateTable(signedFile, 0x408);
    WriteFileBytes(p.dir / "signed.exe", signedFile);

    r = Pack({"list", p.Path("signed.exe")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The payload alone is 3 files and 40005 bytes; the build adds two files with six bytes
    // between them.
    EXPECT_NE(r.out.find("5 files, 40011 bytes"), std::string::npos) << r.out;
    r = Pack({"test", p.Path("signed.exe")});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Pack({"extract", p.Path("signed.exe"), "-d", p.Path("flat"), "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "flat\\b.bin"), Filler(40000, 5, false));

    // Headers that name a table the file does not end with, or one that
    // begins inside the archive: the trailer found is wrong, and said so.
    const size_t entry = TPeImage::EntryAt(0x80, TPeImage::kPe32Plus);
    struct Case {
        const char* what;
        uint32_t offset, size;
    };
    // The real table is 0x408 bytes. A size of 0x410 runs 8 bytes past the end of the file;
    // starting 4 bytes early with 0x40C still ends exactly at the end but swallows the trailer;
    // starting at 0x200 covers everything from there on.
    const Case cases[] = {
        {"table larger than the file", static_cast<uint32_t>(setup.size()), 0x410},
        {"table begins before the trailer", static_cast<uint32_t>(setup.size() - 4), 0x40C},
        {"table begins at the stub", 0x200, static_cast<uint32_t>(signedFile.size() - 0x200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy of the good signed file, so only its own two header
        // numbers are wrong.
        Bytes hostile = signedFile;
        TPeImage::Put32(hostile, entry, c.offset);
        TPeImage::Put32(hostile, entry + 4, c.size);
        WriteFileBytes(p.dir / "hostile.exe", hostile);
        for (const char* command : {"list", "test"}) {
            r = Pack({command, p.Path("hostile.exe")});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_NE(r.err.find("hostile.exe"), std::string::npos) << r.err;
        }
    }
}

TEST(PackRoundTrip, SameBytesForOneAndTwoJobs) {
    Payload p;
    // At 16384 bytes a block this file makes 19 blocks, enough for two jobs to finish them out of
    // order. The archive must come out the same all the same.
    WriteFileBytes(p.dir / "src\\big.txt", Filler(300000, 9, true));
    ASSERT_EQ(Pack({"create", "-t", "J", "-o", p.Path("one.arc"), "-j", "1", p.src}).status, 0);
    ASSERT_EQ(Pack({"create", "-t", "J", "-o", p.Path("two.arc"), "-j", "2", p.src}).status, 0);
    EXPECT_EQ(ReadFileBytes(p.dir / "one.arc"), ReadFileBytes(p.dir / "two.arc"));
}

TEST(PackRoundTrip, VolumesAndAMissingOne) {
    Payload p;
    // Noise hardly shrinks, and three volumes of 65536 bytes hold only 196608, so this file alone
    // needs a fourth. The volumes are named v.arc, v.002, v.003 and so on.
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(200000, 4, false));
    auto r = Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "65536", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" volumes"), std::string::npos) << r.out;
    EXPECT_TRUE(FileExists(p.dir / "v.003"));
    EXPECT_EQ(Pack({"test", p.Path("v.arc")}).status, 0);
    r = Pack({"extract", p.Path("v.arc"), "-d", p.Path("x")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\noise.bin"), Filler(200000, 4, false));

    // A volume from the middle is taken away while later ones stay, so the reader must notice the
    // gap and not simply the end of the set.
    RemoveFile(p.dir / "v.002");
    for (const char* command : {"test", "extract"}) {
        // command is a plain char pointer; making one side a std::string compares the text and not
        // the addresses. The extraction goes to a new folder, y, as x already holds the files.
        r = command == std::string("test") ? Pack({"test", p.Path("v.arc")})
                                           : Pack({"extract", p.Path("v.arc"), "-d", p.Path("y")});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("missing volume 002"), std::string::npos) << r.err;
    }
    // The file list is whole in the first volume: list still shows it, with
    // no packed sizes, and says why.
    r = Pack({"list", p.Path("v.arc")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("missing volume 002: packed sizes are not shown"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("200000             -      -  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("noise.bin"), std::string::npos) << r.out;
    r = Pack({"list", "--json", p.Path("v.arc")});
    EXPECT_EQ(r.status, 0) << r.err;
    // null means unknown. It cannot be 0, because that is the true packed size of an empty file.
    EXPECT_NE(r.out.find("\"size\": 200000, \"packed_size\": null"), std::string::npos) << r.out;
}

TEST(PackRoundTrip, FileListThatGoesOnInTheNextVolume) {
    Payload p;
    // A long title fills most of the first volume, so the list is split.
    const std::string title(65450, 'T');
    auto r = Pack({"create", "-t", title, "-o", p.Path("l.arc"), "--volume-size", "65536", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes first = ReadFileBytes(p.dir / "l.arc");
    ASSERT_TRUE(FileExists(p.dir / "l.002"));
    // The first file entry (its name's length, then the name) comes after the list.
    const std::string firstName = std::string("\x08\0\0\0", 4) + "c:\\a.txt";
    // The list also contains this name, so the search includes the length in front of it to match
    // only an entry. Not finding it shows that the first volume ends before any entry begins.
    EXPECT_EQ(std::search(first.begin(), first.end(), firstName.begin(), firstName.end()), first.end());
    r = Pack({"list", "--json", p.Path("l.arc")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"file_count\": 3, \"files\": [{\"name\": \"c:\\\\a.txt\""), std::string::npos);
    // The last file's size and packed size must be right even though its entry lies beyond the
    // first volume. On failure the message leaves out the first 65450 characters, which are nearly
    // all title.
    EXPECT_NE(r.out.find("\"c:\\\\sub\\\\b.bin\", \"datetime\": " + std::to_string(Payload::kEpochDos) +
                         ", \"modified\": \"2001-09-09T01:46:40\", \"size\": 40000, \"packed_size\": " +
                         std::to_string(PackedOf(Filler(40000, 5, false))) + "}]}"),
              std::string::npos)
        << r.out.substr(65450);
    EXPECT_EQ(Pack({"test", p.Path("l.arc")}).status, 0);
}

TEST(PackCodePage, NamesAreStoredInTheCodePageAndListedInUtf8) {
    Payload p;
    WriteUtf8Named(Utf8ToPath(p.src) / Utf8ToPath("caf\xC3\xA9.txt"), "x");
    ASSERT_EQ(Pack({"create", "-t", "Caf\xC3\xA9", "-o", p.Path("c.arc"), p.src}).status, 0);
    TBackupFile backup;
    TStringList files;
    std::string title;
    // Reads the archive through the engine and not through the list command, so the stored bytes
    // are seen before any conversion to UTF-8.
    backup.ReadContents(p.dir / "c.arc", &files, title);
    EXPECT_EQ(title, "Caf\xE9");
    ASSERT_EQ(files.Count(), 4);
    // The two UTF-8 bytes C3 A9 are stored as the single byte E9, which makes the name and its tab
    // 12 bytes long.
    EXPECT_EQ(files[1].substr(0, 12), "c:\\caf\xE9.txt\t");

    auto r = Pack({"list", "--json", p.Path("c.arc")});
    EXPECT_NE(r.out.find("\"title\": \"Caf\xC3\xA9\""), std::string::npos);
    EXPECT_NE(r.out.find("\"c:\\\\caf\xC3\xA9.txt\""), std::string::npos) << r.out;
    // The option changes only how the stored bytes are read; the archive is the same one.
    r = Pack({"list", "--json", "--codepage", "1251", p.Path("c.arc")});
    EXPECT_NE(r.out.find("\"title\": \"Caf\xD0\xB9\""), std::string::npos) << r.out;  // E9 is й there
#ifndef _WIN32
    ASSERT_EQ(Pack({"extract", p.Path("c.arc"), "-d", p.Path("x")}).status, 0);
    EXPECT_TRUE(fs::exists(fs::path(p.Path("x")) / "caf\xC3\xA9.txt"));
    // The overwrite rules look at the file under its converted name.
    WriteFileBytes(p.Path("x") + "/caf\xC3\xA9.txt", TextBytes("mine"));
    // If the rule looked for the name with the raw byte E9, it would find no such file and would
    // write the stored "x" over "mine".
    ASSERT_EQ(Pack({"extract", p.Path("c.arc"), "-d", p.Path("x"), "--mode", "no-overwrite"}).status, 0);
    EXPECT_EQ(ReadFileBytes(p.Path("x") + "/caf\xC3\xA9.txt"), TextBytes("mine"));
    EXPECT_FALSE(fs::exists(fs::path(p.Path("x")) / "caf\xE9.txt"));
#endif

    // A name with no form in the code page is refused.
    WriteUtf8Named(Utf8ToPath(p.src) / Utf8ToPath("\xE6\x97\xA5.txt"), "y");
    r = Pack({"create", "-t", "T", "-o", p.Path("d.arc"), p.src});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be written in code page 1252"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(p.dir / "d.arc"));
}
