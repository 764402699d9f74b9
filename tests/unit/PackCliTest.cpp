// The ostrel-pack commands run in-process: round trips through create, build,
// list, test and extract; code pages and reproducible dates; volumes; and
// every refusal with its exit status and message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "archive/Backup.h"
#include "archive/Format.h"
#include "archive/Writer.h"
#include "pack/Commands.h"
#include "pack/Inputs.h"
#include "pack/Terminal.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/PeImage.h"
#include "tests/support/TempDir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#endif

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

// What one run of the program leaves behind. The two outputs are kept apart so that a test can
// require silence on one while reading the other.
struct Result {
    int status;
    std::string out, err;
};

// Runs PackMain in this process with string streams in place of the console. The false turns the
// progress line off, the empty string means no program path to look for stubs beside, and
// onChunkRead is called with an item's index and the bytes read of it so far, which lets a test
// change files in the middle of a run.
Result Pack(const std::vector<std::string>& args, std::function<void(size_t, int64_t)> onChunkRead = {}) {
    std::ostringstream out, err;
    pack::TPackIo io{out, err, false, "", nullptr, std::move(onChunkRead)};
    int status = pack::PackMain(args, io);
    return {status, out.str(), err.str()};
}

// A null value removes the variable. On Windows _putenv_s does that when it is given an empty
// string, so an empty value and no value are the same there.
void SetEnv(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

// Files with dates capped by SOURCE_DATE_EPOCH, so every stored date is known.
struct Payload {
    // dir has to stay declared before src: members are initialised in the order of declaration,
    // and src is made from dir.
    TempDir dir;
    std::string src = NativePath(dir / "src");
    // In the packed form below, 21 is 2001 less 1980 and 20 is 40 seconds halved, as MS-DOS counts
    // seconds in twos. The value comes to 724110804.
    static constexpr int64_t kEpoch = 1000000000;  // 2001-09-09 01:46:40 UTC
    // kEpoch as stored with SOURCE_DATE_EPOCH: in UTC, whatever the zone.
    static constexpr int32_t kEpochDos = (21 << 25) | (9 << 21) | (9 << 16) | (1 << 11) | (46 << 5) | 20;
    // The files hold 5, 40000 and 0 bytes, 40005 in all, the total many tests expect. They are
    // packed in the order a.txt, empty, sub\b.bin, so b.bin is item 2 in the callbacks of the
    // tests below.
    Payload() {
        ForceDirectories(dir / "src\\sub");
        WriteFileBytes(dir / "src\\a.txt", TextBytes("alpha"));
        // 40000 bytes make three blocks of 16384, 16384 and 7232 bytes. The filler is the kind
        // that does not compress, so tests can count on its packed size staying close to its real
        // size.
        WriteFileBytes(dir / "src\\sub\\b.bin", Filler(40000, 5, false));
        WriteFileBytes(dir / "src\\empty", {});
        // The files were written just now, well after the epoch, so their dates are cut down to it
        // and do not depend on when the test runs.
        SetEnv("SOURCE_DATE_EPOCH", "1000000000");
    }
    // The variable is removed, not set back to an earlier value. Two Payloads alive at once would
    // therefore lose it for both as soon as the first is destroyed.
    ~Payload() { SetEnv("SOURCE_DATE_EPOCH", nullptr); }
    std::string Path(const std::string& name) const { return NativePath(dir / name); }
    // TITLE.exe and TITLE.hlp, which build wants in its payload, in a folder
    // beside src: an argument added after src, so the items of src keep
    // their order.
    std::string Program(const std::string& title) const {
        // The two files add 2 and 4 bytes: a setup made from src and this folder holds 5 files and
        // 40011 bytes, before anything build adds itself.
        ForceDirectories(dir / "program");
        WriteFileBytes(dir / ("program\\" + title + ".exe"), {'M', 'Z'});
        WriteFileBytes(dir / ("program\\" + title + ".hlp"), TextBytes("help"));
        return Path("program");
    }
    std::string Stub() const {
        // The stub is six bytes and begins with MZ, which build insists on. Its length is the
        // number a setup file's last four bytes must hold.
        WriteFileBytes(dir / "stub.exe", {'M', 'Z', 0x90, 0, 3, 0});
        return Path("stub.exe");
    }
};

// The bytes of the blocks the packer writes for data: 16384-byte chunks,
// each compressed when that fits in a block, else stored.
size_t PackedOf(const Bytes& data) {
    // The size is worked out block by block, as the packer does it. "alpha" counts at its zlib
    // size, which is above 5 bytes because the zlib header and checksum alone take 6; the rule
    // compares with the block size, not with the data's own size, so a tiny file grows.
    size_t packed = 0;
    for (size_t at = 0; at < data.size(); at += format::kBlockSize) {
        const Bytes chunk(data.begin() + static_cast<long>(at),
                          data.begin() + static_cast<long>(std::min(data.size(), at + format::kBlockSize)));
        const size_t z = ZlibCompress(chunk).size();
        packed += z <= static_cast<size_t>(format::kBlockSize) ? z : chunk.size();
    }
    return packed;
}

// Writes a file whose name is not ASCII, through the system's wide names on
// Windows.
void WriteUtf8Named(const fs::path& path, const std::string& text) {
    // The path is passed as fs::path and not as a narrow string, so the library picks the system's
    // own form of the name. The temporary stream is closed at the end of the statement, before a
    // run reads the file.
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// Takes one archive through create, list in both forms, test and extract. Everything checked can
// be worked out beforehand, because Payload fixes the contents, the order and the dates.
TEST(PackRoundTrip, CreateListTestExtract) {
    Payload p;
    const int32_t dos = Payload::kEpochDos;
    auto r = Pack({"create", "-t", "Round trip", "-o", p.Path("out.arc"), "-q", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    r = Pack({"list", "--json", p.Path("out.arc")});
    ASSERT_EQ(r.status, 0) << r.err;
    // This is the text stored as the archive's file list: name, tab, date-time, equals sign, size
    // and CRLF. The header's total counts these bytes too, so the JSON total_size is 40005 plus
    // the length of this string, whereas the plain listing below shows 40005.
    const std::string list = "c:\\a.txt\t" + std::to_string(dos) + "=5\r\nc:\\empty\t" + std::to_string(dos) +
                             "=0\r\nc:\\sub\\b.bin\t" + std::to_string(dos) + "=40000\r\n";
    const std::string d = std::to_string(dos) + ", \"modified\": \"2001-09-09T01:46:40\"";
    // Packed: each block compressed when that fits in a block, else stored.
    const std::string alpha = std::to_string(PackedOf(TextBytes("alpha")));
    // The expected packed sizes are computed with the same zlib the program uses, so the test does
    // not depend on how well a given zlib version compresses.
    const std::string noise = std::to_string(PackedOf(Filler(40000, 5, false)));
    EXPECT_EQ(r.out, "{\"title\": \"Round trip\", \"total_size\": " + std::to_string(40005 + list.size()) +
                         ", \"file_count\": 3, \"files\": [{\"name\": \"c:\\\\a.txt\", \"datetime\": " + d +
                         ", \"size\": 5, \"packed_size\": " + alpha +
                         "}, {\"name\": \"c:\\\\empty\", \"datetime\": " + d +
                         ", \"size\": 0, \"packed_size\": 0}, {\"name\": \"c:\\\\sub\\\\b.bin\", \"datetime\": " + d +
                         ", \"size\": 40000, \"packed_size\": " + noise + "}]}\n");
    // Per file: size, packed size, the space saved, date-time, name; then
    // the totals, in words that agree.
    r = Pack({"list", p.Path("out.arc")});
    // Right-aligns a number in its column. The text must not be longer than the width, since width
    // minus size is unsigned and would wrap round to a huge count.
    auto column = [](const std::string& text, size_t width) { return std::string(width - text.size(), ' ') + text; };
    // The saving is negative for so small a file: a packed size of 13, say, gives (5 - 13) * 100 /
    // 5, or -160%. Integer division drops any fraction, as the program's own column must do too.
    const std::string saved = std::to_string((5 - std::stoll(alpha)) * 100 / 5) + "%";
    const int64_t packedSum = std::stoll(alpha) + std::stoll(noise);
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

    // With --full-path the folders of the stored names are made again below x, so b.bin is looked
    // for in x\sub and not in x itself.
    r = Pack({"extract", p.Path("out.arc"), "-d", p.Path("x"), "--full-path", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\sub\\b.bin"), Filler(40000, 5, false));
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\a.txt"), TextBytes("alpha"));
    // The restored file carries the stored date-time, not the time of the extraction.
    EXPECT_EQ(FileAge(p.dir / "x\\sub\\b.bin"), dos);

    // The engine's overwrite rules: nothing newer, so nothing replaced.
    WriteFileBytes(p.dir / "x\\a.txt", TextBytes("changed"));
    // The changed a.txt has a new date and different bytes; both must survive, as the mode forbids
    // replacing a file that is there.
    r = Pack({"extract", p.Path("out.arc"), "-d", p.Path("x"), "--full-path", "--mode", "no-overwrite"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\a.txt"), TextBytes("changed"));
}

// A setup file is the stub, the archive and a trailer of four bytes. list, test and extract have
// to find the archive inside it from that trailer, with no option to tell them so.
TEST(PackRoundTrip, BuildSetupFileRestoresFlat) {
    Payload p;
    auto r =
        Pack({"build", "-t", "App", "-o", p.Path("setup.exe"), "--stub", p.Stub(), "-j", "2", p.src, p.Program("App")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes setup = ReadFileBytes(p.dir / "setup.exe");
    // The last four bytes give the offset at which the archive begins, which is the stub's length:
    // six bytes here.
    EXPECT_EQ(format::GetInt32(&setup[setup.size() - 4]), 6);

    r = Pack({"list", p.Path("setup.exe")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Title: App\n"), std::string::npos);
    EXPECT_EQ(Pack({"test", "-q", p.Path("setup.exe")}).status, 0);
    r = Pack({"extract", p.Path("setup.exe"), "-d", p.Path("flat")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Without --full-path the last part of the stored name is used alone, so sub\b.bin lands
    // directly in flat.
    EXPECT_EQ(ReadFileBytes(p.dir / "flat\\b.bin"), Filler(40000, 5, false));
    EXPECT_TRUE(FileExists(p.dir / "flat\\empty"));
}

// A signed setup file has its certificate table after the trailer, so the trailer is no longer at
// the end of the file. The reader has to take the table's place from the PE headers and look for
// the trailer just before it.
TEST(PackRoundTrip, SignedSetupFileIsReadBeforeItsCertificateTable) {
    Payload p;
    // A real PE image is needed as the stub here, because the plain six-byte stub has no headers
    // in which a certificate table could be entered.
    WriteFileBytes(p.dir / "pe.exe", TPeImage{}.Build());
    auto r = Pack({"build", "-t", "App", "-o", p.Path("setup.exe"), "--stub", p.Path("pe.exe"), "--no-uninstaller",
                   p.src, p.Program("App")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes setup = ReadFileBytes(p.dir / "setup.exe");
    // Certificate tables start at a multiple of eight bytes. The setup file must already end on
    // one, so that a table can follow it without filler between it and the trailer.
    ASSERT_EQ(setup.size() % 8, 0u);
    Bytes signedFile = setup;
    AppendCertificateTable(signedFile, 0x408);
    WriteFileBytes(p.dir / "signed.exe", signedFile);

    r = Pack({"list", p.Path("signed.exe")});
    EXPECT_EQ(r.status, 0) << r.err;
    // Three files of src with 40005 bytes, and the program and help file with 6.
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
    // Each case moves the start or the end of the table. With an appended table of 0x408 bytes,
    // the size 0x410 runs 8 bytes past the end of the file; starting 4 bytes early with 0x40C
    // still ends at the end of the file but swallows the trailer; and 0x200 puts the start far
    // before it.
    const Case cases[] = {
        {"table larger than the file", static_cast<uint32_t>(setup.size()), 0x410},
        {"table begins before the trailer", static_cast<uint32_t>(setup.size() - 4), 0x40C},
        {"table begins at the stub", 0x200, static_cast<uint32_t>(signedFile.size() - 0x200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes hostile = signedFile;
        // The header entry holds the table's offset and, four bytes further on, its size. Both are
        // changed in a copy, so each case starts again from the valid signed file.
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
    // 300000 bytes are 19 blocks, enough for two jobs to have work at the same time. The blocks
    // must still be written in the order of the file, or the two archives would differ.
    WriteFileBytes(p.dir / "src\\big.txt", Filler(300000, 9, true));
    ASSERT_EQ(Pack({"create", "-t", "J", "-o", p.Path("one.arc"), "-j", "1", p.src}).status, 0);
    ASSERT_EQ(Pack({"create", "-t", "J", "-o", p.Path("two.arc"), "-j", "2", p.src}).status, 0);
    EXPECT_EQ(ReadFileBytes(p.dir / "one.arc"), ReadFileBytes(p.dir / "two.arc"));
}

// The payload of about 240000 bytes, mostly noise, needs more than three volumes of 65536 bytes.
// The first keeps the name given with -o and the later ones are v.002, v.003 and so on beside it.
TEST(PackRoundTrip, VolumesAndAMissingOne) {
    Payload p;
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(200000, 4, false));
    auto r = Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "65536", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" volumes"), std::string::npos) << r.out;
    EXPECT_TRUE(FileExists(p.dir / "v.003"));
    EXPECT_EQ(Pack({"test", p.Path("v.arc")}).status, 0);
    r = Pack({"extract", p.Path("v.arc"), "-d", p.Path("x")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\noise.bin"), Filler(200000, 4, false));

    // The second volume goes while the third stays, so the run must notice the gap itself and not
    // simply reach the last file there is.
    RemoveFile(p.dir / "v.002");
    for (const char* command : {"test", "extract"}) {
        // extract needs a target folder and test refuses none, so the two commands cannot share
        // one argument list.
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
    // A dash stands in the packed and ratio columns, and JSON uses null below, so an unknown
    // packed size cannot be taken for a size of 0.
    EXPECT_NE(r.out.find("200000             -      -  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("noise.bin"), std::string::npos) << r.out;
    r = Pack({"list", "--json", p.Path("v.arc")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"size\": 200000, \"packed_size\": null"), std::string::npos) << r.out;
}

TEST(PackRoundTrip, FileListThatGoesOnInTheNextVolume) {
    Payload p;
    // A long title fills most of the first volume, so the list is split.
    const std::string title(65450, 'T');
    // The header takes 12 bytes besides the title, so 65450 letters leave 65536 - 65462 = 74 bytes
    // in the first volume for the start of the list and the switch to the next volume.
    auto r = Pack({"create", "-t", title, "-o", p.Path("l.arc"), "--volume-size", "65536", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes first = ReadFileBytes(p.dir / "l.arc");
    ASSERT_TRUE(FileExists(p.dir / "l.002"));
    // The first file entry (its name's length, then the name) comes after the list.
    const std::string firstName = std::string("\x08\0\0\0", 4) + "c:\\a.txt";
    // If the first file's entry were found in the first volume, the list would have ended there
    // and the test would not show what it is meant to show.
    EXPECT_EQ(std::search(first.begin(), first.end(), firstName.begin(), firstName.end()), first.end());
    r = Pack({"list", "--json", p.Path("l.arc")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The list has to come out whole and in order from its two parts, with the first and last
    // files checked here and below.
    EXPECT_NE(r.out.find("\"file_count\": 3, \"files\": [{\"name\": \"c:\\\\a.txt\""), std::string::npos);
    EXPECT_NE(r.out.find("\"c:\\\\sub\\\\b.bin\", \"datetime\": " + std::to_string(Payload::kEpochDos) +
                         ", \"modified\": \"2001-09-09T01:46:40\", \"size\": 40000, \"packed_size\": " +
                         std::to_string(PackedOf(Filler(40000, 5, false))) + "}]}"),
              std::string::npos)
        << r.out.substr(65450);
    EXPECT_EQ(Pack({"test", p.Path("l.arc")}).status, 0);
}

// Names and titles are UTF-8 on the command line and in the output, but single bytes of a code
// page in the archive, 1252 unless another is given. The é is the two bytes C3 A9 outside and the
// one byte E9 inside.
TEST(PackCodePage, NamesAreStoredInTheCodePageAndListedInUtf8) {
    Payload p;
    WriteUtf8Named(Utf8ToPath(p.src) / Utf8ToPath("caf\xC3\xA9.txt"), "x");
    ASSERT_EQ(Pack({"create", "-t", "Caf\xC3\xA9", "-o", p.Path("c.arc"), p.src}).status, 0);
    // Reading through TBackupFile shows the stored bytes before pack's conversion to UTF-8.
    TBackupFile backup;
    TStringList files;
    std::string title;
    backup.ReadContents(p.dir / "c.arc", &files, title);
    EXPECT_EQ(title, "Caf\xE9");
    ASSERT_EQ(files.Count(), 4);
    // The new file sorts between a.txt and empty, hence index 1. The twelve characters are the
    // name's eleven bytes and the tab; with é stored as two bytes the tab would not be among them.
    EXPECT_EQ(files[1].substr(0, 12), "c:\\caf\xE9.txt\t");

    auto r = Pack({"list", "--json", p.Path("c.arc")});
    EXPECT_NE(r.out.find("\"title\": \"Caf\xC3\xA9\""), std::string::npos);
    EXPECT_NE(r.out.find("\"c:\\\\caf\xC3\xA9.txt\""), std::string::npos) << r.out;
    // The archive does not say which code page it was written in. The same byte E9 therefore reads
    // as another letter when the user names 1251.
    r = Pack({"list", "--json", "--codepage", "1251", p.Path("c.arc")});
    EXPECT_NE(r.out.find("\"title\": \"Caf\xD0\xB9\""), std::string::npos) << r.out;  // E9 is й there
#ifndef _WIN32
    ASSERT_EQ(Pack({"extract", p.Path("c.arc"), "-d", p.Path("x")}).status, 0);
    EXPECT_TRUE(fs::exists(fs::path(p.Path("x")) / "caf\xC3\xA9.txt"));
    // The overwrite rules look at the file under its converted name.
    WriteFileBytes(p.Path("x") + "/caf\xC3\xA9.txt", TextBytes("mine"));
    ASSERT_EQ(Pack({"extract", p.Path("c.arc"), "-d", p.Path("x"), "--mode", "no-overwrite"}).status, 0);
    EXPECT_EQ(ReadFileBytes(p.Path("x") + "/caf\xC3\xA9.txt"), TextBytes("mine"));
    // Had the rules looked for the raw stored name, they would have found no such file and written
    // a second one beside it.
    EXPECT_FALSE(fs::exists(fs::path(p.Path("x")) / "caf\xE9.txt"));
#endif

    // A name with no form in the code page is refused.
    WriteUtf8Named(Utf8ToPath(p.src) / Utf8ToPath("\xE6\x97\xA5.txt"), "y");
    // The refusal comes while the names are being converted, so the run ends with status 1 and
    // leaves no output file.
    r = Pack({"create", "-t", "T", "-o", p.Path("d.arc"), p.src});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be written in code page 1252"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(p.dir / "d.arc"));
}

// Archives built by hand, without a file list or with one fault each, so that the reading commands
// are tested apart from the packer.
TEST(PackReading, ArchiveWithoutListAndBadArchives) {
    TempDir dir;
    const Bytes data = Filler(20000, 2, true);
    ArchiveBuilder plain;
    plain.Header("Bare", 20000, 1).Entry("c:\\f.txt", 77, data).End();
    WriteFileBytes(dir / "plain.arc", plain.Data());
    auto r = Pack({"list", "--json", NativePath(dir / "plain.arc")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The blocks' data: all but the header (16 bytes), the entry's name, date
    // and mark (20), two block lengths, the end of blocks and of entries.
    const size_t packed = plain.Data().size() - 16 - 20 - 2 * 4 - 4 - 4;
    // The date-time 77 is 2 * 32 + 13: two minutes and 13 units of two seconds, with year, month
    // and day all 0. It is shown as 1980-00-00T00:02:26, as stored, and not turned into a real
    // date.
    EXPECT_EQ(r.out,
              "{\"title\": \"Bare\", \"total_size\": 20000, \"file_count\": 1, \"files\": [{\"name\": "
              "\"c:\\\\f.txt\", \"datetime\": 77, \"modified\": \"1980-00-00T00:02:26\", \"size\": 20000, "
              "\"packed_size\": " +
                  std::to_string(packed) + "}]}\n");
    EXPECT_EQ(Pack({"test", NativePath(dir / "plain.arc")}).status, 0);

    // A block whose zlib stream lacks its checksum.
    Bytes z = ZlibCompress(TextBytes("short text"));
    // The last four bytes of a zlib stream are its Adler-32 checksum. Without them the data may
    // inflate in full, and the block must still count as damaged.
    z.resize(z.size() - 4);
    ArchiveBuilder cut;
    cut.Header("Cut", 10, 1).Text("c:\\f.txt").Int(0).Magic().Int(static_cast<int32_t>(z.size())).Raw(z);
    cut.EndBlocks().End();
    // A file list that disagrees with the entries.
    ArchiveBuilder liar;
    // The list gives 9 bytes for the file and the entry holds 5. Each part can be read by itself,
    // so only comparing the two shows the fault.
    liar.Header("Liar", 0, 1).FileList({{"c:\\f.txt", 0, 9}}).Entry("c:\\f.txt", 0, TextBytes("12345")).End();
    // A compressed block with a wrong checksum.
    Bytes bad = ZlibCompress(TextBytes("checked data"));
    // One changed bit in the checksum leaves the compressed data whole, so the error can only come
    // from checking the sum.
    bad.back() ^= 1;
    ArchiveBuilder damaged;
    damaged.Header("Bad", 12, 1).Text("c:\\f.txt").Int(0).Magic().Int(static_cast<int32_t>(bad.size())).Raw(bad);
    damaged.EndBlocks().End();

    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // Cutting 9 bytes takes the two four-byte end marks and the last byte of the block's data. In
    // the last case the trailer bytes 10 27 00 00 read as 10000, far outside a file of 10 bytes.
    const Case cases[] = {
        {"checksum missing", cut.Data(), "Compression error"},
        {"list disagrees", liar.Data(), "does not agree"},
        {"checksum wrong", damaged.Data(), "Compression error"},
        {"archive cut short", Bytes(plain.Data().begin(), plain.Data().end() - 9), "ends too early"},
        {"wrong magic",
         ArchiveBuilder().Header("M", 0, 1).Text("c:\\f").Int(0).Raw(TextBytes("EC3")).Int(0).Int(0).End().Data(),
         "Invalid archive type"},
        {"setup file trailer outside", Bytes{'M', 'Z', 1, 2, 3, 4, 0x10, 0x27, 0, 0}, "trailer"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The setup file case also gets the name bad.arc, so the message about its trailer shows
        // that the kind of file is told by its first bytes and not by its extension.
        WriteFileBytes(dir / "bad.arc", k.bytes);
        r = Pack({"test", NativePath(dir / "bad.arc")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    }
    WriteFileBytes(dir / "bad.arc", damaged.Data());
    // extract has to fail on the damaged block with the same message as test.
    r = Pack({"extract", NativePath(dir / "bad.arc"), "-d", NativePath(dir / "x")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Compression error"), std::string::npos) << r.err;
}

// Status 2 stands for a command line that cannot be used, status 1 for one that is well formed but
// fails on the files it names. In no case may an output file appear.
TEST(PackUsage, RefusalsWithTheirExitStatus) {
    Payload p;
    const std::string out = p.Path("o.arc"), exe = p.Path("o.exe"), stub = p.Stub();
    // Two files whose names differ only in case, in different folders. build must refuse them, as
    // a setup restores into one folder, so dup serves as its payload in the table.
    ForceDirectories(p.dir / "dup\\a");
    ForceDirectories(p.dir / "dup\\b");
    WriteFileBytes(p.dir / "dup\\a\\x.txt", {1});
    WriteFileBytes(p.dir / "dup\\b\\X.TXT", {2});
    WriteFileBytes(p.dir / "notmz.exe", TextBytes("PK"));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{}, 2, "usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"create", "-o", out, p.src}, 2, "title is missing"},
        {{"create", "-t", "T", p.src}, 2, "output is missing"},
        {{"create", "-t", "T", "-o", out}, 2, "no PATH"},
        {{"create", "-t", "T", "-o", out, "--bogus", p.src}, 2, "unknown option --bogus"},
        {{"create", "-t", "T", "-o", out, "-j", "0", p.src}, 2, "-j must be"},
        {{"create", "-t", "T", "-o", out, "--volume-size", "1000", p.src}, 2, "--volume-size must be"},
        {{"create", "-t", "T", "-o", out, "--codepage", "utf-8", p.src}, 2, "code page"},
        {{"build", "-t", "a:b", "-o", exe, "--stub", stub, p.src}, 2, "character"},
        {{"build", "-t", "Name.", "-o", exe, "--stub", stub, p.src}, 2, "dot"},
        {{"build", "-t", "", "-o", exe, "--stub", stub, p.src}, 2, "empty"},
        {{"build", "-t", "T", "-o", exe, "--stub", p.Path("notmz.exe"), p.src}, 1, "MZ"},
        {{"build", "-t", "T", "-o", exe, "--stub", p.Path("nostub.exe"), p.src}, 1, "no such stub"},
        {{"build", "-t", "T", "-o", exe, "--stub", stub, p.Path("dup")}, 1, "X.TXT"},
        {{"create", "-t", "T", "-o", out, p.Path("missing")}, 1, "no such file or folder"},
        {{"create", "-t", "T", "-o", p.Path("src/a.txt"), p.Path("src/a.txt")}, 1, "would replace the input"},
        {{"list", p.Path("missing.arc")}, 1, "no such file"},
        {{"list"}, 2, "one FILE"},
        {{"extract", out}, 2, "-d DIR"},
        {{"extract", out, "-d", p.Path("x"), "--mode", "sometimes"}, 2, "--mode"},
    };
    for (const auto& k : cases) {
        std::string shown;
        // The whole argument list becomes the trace, because the cases have no name of their own.
        for (const auto& a : k.args) shown += a + " ";
        SCOPED_TRACE(shown);
        auto r = Pack(k.args);
        EXPECT_EQ(r.status, k.status);
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
        // Checked after each case: a file left by one refusal would otherwise be taken for the
        // doing of a later one.
        EXPECT_FALSE(FileExists(out));
        EXPECT_FALSE(FileExists(exe));
    }
    // The duplicate names are both named.
    auto r = Pack({"build", "-t", "T", "-o", exe, "--stub", stub, p.Path("dup")});
    // The search tells case apart. The table already looked for X.TXT, so finding x.txt here shows
    // that the second path is named too.
    EXPECT_NE(r.err.find("x.txt"), std::string::npos) << r.err;
    EXPECT_EQ(Pack({"--version"}).status, 0);
    EXPECT_EQ(Pack({"extract", "--help"}).status, 0);
}

TEST(PackDates, TimesBefore1980AreClampedWithAWarning) {
    Payload p;
    const fs::path old = Utf8ToPath(p.Path("src/a.txt"));
    // 1975 is before the epoch that Payload sets, so capping does not change it. What is left is
    // the lower limit of the MS-DOS format, whose years begin at 1980.
    fs::last_write_time(old, std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point{
                                 std::chrono::sys_days{std::chrono::year{1975} / 6 / 1}}));
    auto r = Pack({"create", "-t", "T", "-o", p.Path("d.arc"), p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: the date of"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("clamped"), std::string::npos) << r.err;
    // The clamped value is 2097152 + 65536: a 1 in the month field at bit 21 and a 1 in the day
    // field at bit 16.
    r = Pack({"list", "--json", p.Path("d.arc")});
    // 1980-01-01 00:00:00: day 1, month 1, year 0.
    EXPECT_NE(r.out.find("\"c:\\\\a.txt\", \"datetime\": 2162688,"), std::string::npos) << r.out;
}

// The order of the candidates is the order of the search: beside the program, then share/ostrel
// next to its bin folder, then the build tree. None of the paths need exist, as only the list of
// them is tested.
TEST(PackStub, LookedForBesideTheProgramThenInstalledThenInTheBuildTree) {
    for (const char* arch : {"x86", "x64"}) {
        SCOPED_TRACE(arch);
        const auto c = pack::StubCandidates(PathToUtf8(fs::path("opt") / "x" / "bin" / "ostrel-pack"), arch);
        const std::string name = std::string("ostrel-stub-") + arch + ".exe";
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(fs::path(c[0]), fs::path("opt") / "x" / "bin" / name);
        EXPECT_EQ(fs::path(c[1]), fs::path("opt") / "x" / "share" / "ostrel" / name);
        // Only the folder two levels above the file is checked for the build tree, so the test
        // does not fix the rest of that path.
        EXPECT_EQ(fs::path(c[2]).parent_path().parent_path().filename(),
                  std::string(arch) == "x86" ? "win32" : "win64");
    }
}

TEST(PackStub, TheArchChoosesTheStubAndStubFileWins) {
    // An installed layout: bin/ostrel-pack, the x64 stub beside it, the x86
    // one in share/ostrel; each stub tells itself apart by its bytes.
    Payload p;
    ForceDirectories(p.dir / "root\\bin");
    ForceDirectories(p.dir / "root\\share\\ostrel");
    // The stubs differ in bytes as well as in name, so the one that was used can be recognised
    // from the start of the finished setup file.
    const Bytes x64 = {'M', 'Z', '6', '4'}, x86 = {'M', 'Z', '8', '6'}, other = {'M', 'Z', 'o'};
    WriteFileBytes(p.dir / "root\\bin\\ostrel-stub-x64.exe", x64);
    WriteFileBytes(p.dir / "root\\share\\ostrel\\ostrel-stub-x86.exe", x86);
    WriteFileBytes(p.dir / "other.exe", other);
    const std::string program = p.Path("root\\bin\\ostrel-pack");
    // Does what Pack does, but with a program path. The search for a stub begins there, so these
    // runs find the stubs laid out above and not those of the machine that runs the test.
    auto run = [&](std::vector<std::string> args) {
        std::ostringstream out, err;
        pack::TPackIo io{out, err, false, program, nullptr, {}};
        return Result{pack::PackMain(args, io), out.str(), err.str()};
    };
    // Takes the stub back out of a setup file: the last four bytes give its length, and that many
    // bytes from the start are the stub.
    auto stubOf = [&](const std::string& name) {
        const Bytes b = ReadFileBytes(p.dir / name);
        const int32_t stubSize = format::GetInt32(&b[b.size() - 4]);
        return Bytes(b.begin(), b.begin() + stubSize);
    };
    struct Case {
        std::vector<std::string> options;
        Bytes stub;
    };
    // The first case leaves the choice to the default built into the program. In the last one
    // --arch and --stub are both given, and the named file must win over the architecture.
    const Case cases[] = {
        {{}, std::string(pack::kDefaultArch) == "x86" ? x86 : x64},
        {{"--arch", "x64"}, x64},
        {{"--arch", "x86"}, x86},
        {{"--arch=x86", "--stub", p.Path("other.exe")}, other},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"build", "-q", "-t", "T", "-o", p.Path("s.exe")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(p.src);
        args.push_back(p.Program("T"));
        SCOPED_TRACE(args.size());
        auto r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(stubOf("s.exe"), c.stub);
    }
    // Beside the program comes before share/ostrel.
    WriteFileBytes(p.dir / "root\\bin\\ostrel-stub-x86.exe", other);
    ASSERT_EQ(run({"build", "-q", "-t", "T", "-o", p.Path("s.exe"), "--arch", "x86", p.src, p.Program("T")}).status, 0);
    EXPECT_EQ(stubOf("s.exe"), other);

    // An unknown architecture is a usage error and gets status 2; no search for a stub of that
    // name is reported.
    auto r = run({"build", "-t", "T", "-o", p.Path("s.exe"), "--arch", "arm64", p.src});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown --arch arm64"), std::string::npos) << r.err;

    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    for (const char* arch : {"x86", "x64"})
        EXPECT_NE(r.out.find(std::string("stub ") + arch + ": " + pack::StubCandidates(program, arch)[0] +
                             (arch == std::string(pack::kDefaultArch) ? " (default)\n" : "\n")),
                  std::string::npos)
            << r.out;
}

TEST(PackInputs, TitlesAndNamesAsWindowsTakesThem) {
    // A title becomes part of file names such as TITLE.exe, so it has to obey the rules for those.
    // An empty result means that nothing is wrong with it.
    EXPECT_EQ(pack::TitleProblem("My Program 2"), "");
    for (const char* bad : {"", "a/b", "a\\b", "a*", "q?", "x|y", "tail ", "tail.", "\"q\""})
        EXPECT_NE(pack::TitleProblem(bad), "") << bad;
    EXPECT_TRUE(pack::SameNameIgnoringCase("Readme.TXT", "readme.txt"));
    // The two names hold É and é in opposite places as two-byte UTF-8 sequences, so folding only
    // the ASCII letters would call them different.
    EXPECT_TRUE(pack::SameNameIgnoringCase("\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89.TXT"));  // Été
    EXPECT_FALSE(pack::SameNameIgnoringCase("a.txt", "b.txt"));
}

namespace {

// The path a message shows for a file under a folder argument.
std::string Under(const std::string& folder, const std::string& relative) {
    // The relative part is written with slashes in the tests; make_preferred turns them into the
    // system's separator, since messages are compared character by character.
    return PathToUtf8(Utf8ToPath(folder) / Utf8ToPath(relative).make_preferred());
}

// Files of one name in a folder, with their folders made first.
void MakeFiles(const std::string& root, const std::vector<std::string>& names) {
    // Each file holds its own relative name as text, so files made here are never empty and can be
    // told apart. The parent folders may exist already; create_directories accepts that.
    for (const auto& name : names) {
        const fs::path path = Utf8ToPath(root) / Utf8ToPath(name);
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << name;
    }
}

std::vector<std::string> FilesIn(const std::string& folder) {
    // Lists one level, folders included, and sorts it, because directory_iterator gives no fixed
    // order and the result is compared with a fixed list.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Utf8ToPath(folder))) names.push_back(PathToUtf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(PackInputs, NamesWindowsCannotTake) {
    struct Case {
        const char* name;
        const char* problem;  // a part of the reason; "" when the name is good
    };
    // A reserved word counts in any case and with anything after the first dot, so NUL.tar.gz is
    // refused, and blanks before the dot do not help. The good names lie just outside: COM10 and
    // LPT0 have no digit from 1 to 9 by itself, and CONFIG only begins with CON. The bytes C2 B9
    // are a raised 1, which Windows reserves as well.
    const Case cases[] = {
        {"readme.txt", ""},
        {"CONFIG.SYS", ""},
        {"console", ""},
        {"COM10", ""},
        {"LPT0", ""},
        {"nul_x", ""},
        {".profile", ""},
        {"a b.txt", ""},
        {"CON", "reserves"},
        {"con", "reserves"},
        {"Prn", "reserves"},
        {"AUX", "reserves"},
        {"nul.txt", "reserves"},
        {"NUL.tar.gz", "reserves"},
        {"aux .txt", "reserves"},
        {"com1", "reserves"},
        {"COM9.log", "reserves"},
        {"lpt1", "reserves"},
        {"LPT9", "reserves"},
        {"COM\xC2\xB9", "reserves"},
        {"a.", "dot or a blank"},
        {"a ", "dot or a blank"},
        {"a.b.", "dot or a blank"},
        {"a:b", "refuses"},
        {"a?", "refuses"},
        {"tab\there", "refuses"},
    };
    for (const auto& k : cases) {
        const std::string problem = pack::NameProblem(k.name);
        // An expected reason is searched for as a part of the text, while a good name must give
        // exactly the empty string, which is how NameProblem says that there is no problem.
        if (*k.problem)
            EXPECT_NE(problem.find(k.problem), std::string::npos) << k.name << ": " << problem;
        else
            EXPECT_EQ(problem, "") << k.name;
    }
    EXPECT_NE(pack::TitleProblem("Con"), "");
    EXPECT_NE(pack::TitleProblem("lpt3.app"), "");
}

#ifndef _WIN32
// Names made on Linux that Windows cannot take: create and build refuse
// them alike, list every one (a folder once, not what it holds), write
// nothing and leave an earlier output alone. The Windows program is run on
// such files by pack_cli.cmake.
TEST(PackNames, RefusedAlikeByCreateAndBuildAllListed) {
    // The three good files of Payload stay in the folder, so the ten bad names must be picked out
    // from among them.
    Payload p;
    const std::vector<std::string> bad = {"CON",    "nul.txt", "Com1.tar.gz", "lpt9",  "aux .txt",
                                          "trail.", "blank ",  "dir./x",      "PRN/y", "sub/deep/NUL"};
    MakeFiles(p.src, bad);
    for (bool setup : {false, true}) {
        SCOPED_TRACE(setup ? "build" : "create");
        const std::string out = p.Path(setup ? "o.exe" : "o.arc");
        // An earlier output is put in place first. That its bytes stay the same shows that the
        // refusal comes before the output is replaced.
        WriteFileBytes(out, TextBytes("earlier"));
        // src holds no T.exe, which build also insists on; the bad names have to be reported all
        // the same.
        auto r = setup ? Pack({"build", "-t", "T", "-o", out, "--stub", p.Stub(), "-q", p.src})
                       : Pack({"create", "-t", "T", "-o", out, "-q", p.src});
        EXPECT_EQ(r.status, 1);
        for (const char* shown :
             {"CON", "nul.txt", "Com1.tar.gz", "lpt9", "aux .txt", "trail.", "blank ", "dir.", "PRN", "sub/deep/NUL"})
            EXPECT_NE(r.err.find("ostrel-pack: " + Under(p.src, shown) + ": a name "), std::string::npos) << shown;
        // For dir./x the folder is what Windows cannot take. It is named once and counts once, and
        // the file below it is not mentioned.
        EXPECT_EQ(r.err.find("dir./x"), std::string::npos) << "a refused folder is named once";
        EXPECT_NE(r.err.find("10 inputs cannot be stored; nothing was written"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(out), TextBytes("earlier"));
        EXPECT_FALSE(FileExists(out + ".partial"));
    }
}
#endif

// Names equal ignoring case: create refuses them in one folder of the
// archive (files, folders, or a file and a folder), build anywhere, since a
// setup restores every file into one folder. All such names are listed.
TEST(PackNames, EqualIgnoringCase) {
    struct Case {
        const char* what;
        // Files to make under the folders a and b, which are passed as two arguments. The numbers
        // after them are the exit statuses expected from create and from build.
        std::vector<std::string> a, b;  // files under two folder arguments
        int create, build;
        std::vector<std::string> named;  // in the message of a refusal
    };
    // The cases where the numbers differ show the two rules. Sub and sub clash inside an archive
    // but vanish when a setup restores flat; x.txt and sub/X.TXT have separate places in an
    // archive but would meet in the setup's one folder.
    const Case cases[] = {
        {"one folder, two arguments", {"x.txt"}, {"X.TXT"}, 1, 1, {"b/X.TXT", "a/x.txt"}},
        {"one name twice", {"x.txt"}, {"x.txt"}, 1, 1, {"b/x.txt", "a/x.txt"}},
        {"folders differing in case", {"Sub/x.txt"}, {"sub/y.txt"}, 1, 0, {"b/sub", "a/Sub"}},
        {"a file and a folder", {"x"}, {"X/y"}, 1, 0, {"b/X", "a/x"}},
        {"several at once", {"p.txt", "q.txt"}, {"P.TXT", "Q.txt"}, 1, 1, {"b/P.TXT", "b/Q.txt"}},
        {"different folders", {"x.txt", "sub/y.txt"}, {"sub/X.TXT"}, 0, 1, {"b/sub/X.TXT", "a/x.txt"}},
        {"one folder from two arguments", {"sub/x.txt"}, {"sub/y.txt"}, 0, 0, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Payload p;
        MakeFiles(p.Path("a"), k.a);
        MakeFiles(p.Path("b"), k.b);
        for (bool setup : {false, true}) {
            SCOPED_TRACE(setup ? "build" : "create");
            const std::string out = p.Path("o.out");
            // T.exe and T.hlp are added for build alone, so that a run expected to succeed is not
            // refused for a missing program.
            auto r = setup ? Pack({"build", "-t", "T", "-o", out, "--stub", p.Stub(), "-q", p.Path("a"), p.Path("b"),
                                   p.Program("T")})
                           : Pack({"create", "-t", "T", "-o", out, "-q", p.Path("a"), p.Path("b")});
            const int expected = setup ? k.build : k.create;
            EXPECT_EQ(r.status, expected) << r.err;
            EXPECT_EQ(FileExists(out), expected == 0);
            if (expected)
                for (const auto& n : k.named) {
                    // The first letter of a name chooses the folder argument and the part after
                    // the slash is the path below it: "b/sub/X.TXT" becomes b and sub/X.TXT.
                    const std::string folder = p.Path(n.substr(0, 1));
                    EXPECT_NE(r.err.find(Under(folder, n.substr(2))), std::string::npos) << n << "\n" << r.err;
                }
            // create and build write to the same path in turn, so a file from the first would
            // spoil the existence check of the second.
            RemoveFile(out);
        }
    }
#ifndef _WIN32
    // Two files of one folder on disk, as only a system that tells case can
    // hold them.
    Payload p;
    // READ.ME comes before Read.me in byte order, so the second one met is Read.me, and the
    // message names it first and the earlier file after it.
    MakeFiles(p.src, {"Read.me", "READ.ME"});
    auto r = Pack({"create", "-t", "T", "-o", p.Path("o.arc"), p.src});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(Under(p.src, "Read.me") + ": the same name, ignoring case, as " + Under(p.src, "READ.ME")),
              std::string::npos)
        << r.err;
#endif
}

// What a folder holds and is not packed is said on standard error, -q or
// not, and the run goes on; a link to a file is packed as the file.
TEST(PackSkips, SaidEvenWhenQuiet) {
    Payload p;
    ForceDirectories(p.dir / "src\\hollow");
    // The pairs are a name below src and the start of the reason. On Windows the empty folder is
    // the only one, as the links and special files are made on other systems only.
    std::vector<std::pair<std::string, std::string>> expected = {{"hollow", "an empty folder"}};
#ifndef _WIN32
    ForceDirectories(p.dir / "elsewhere");
    fs::create_directory_symlink(Utf8ToPath(p.Path("elsewhere")), Utf8ToPath(p.src) / "to-folder");
    fs::create_symlink("nowhere", Utf8ToPath(p.src) / "dangling");
    // Two links that name each other. Following either one has no end, and it must be told apart
    // from a link whose target is missing.
    fs::create_symlink("loop-b", Utf8ToPath(p.src) / "loop-a");
    fs::create_symlink("loop-a", Utf8ToPath(p.src) / "loop-b");
    // The target is given relative to the link's own folder. This link is absent from the expected
    // list, since a link to a file is packed with the file's bytes.
    fs::create_symlink("a.txt", Utf8ToPath(p.src) / "to-file");
    // Opening a FIFO for reading would wait for a writer, so a run that tried to pack it would
    // hang here.
    ASSERT_EQ(mkfifo((Utf8ToPath(p.src) / "pipe").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = Under(p.src, "sock");
    // sun_path is a short fixed array. The length must stay below its size so that the copy fits
    // and the zeroed structure still supplies the ending zero.
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), address.sun_path);
    // bind creates the socket as a file in the folder, and that file stays after the descriptor is
    // closed.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(sock);
    expected.insert(expected.end(), {{"to-folder", "a link to a folder"},
                                     {"dangling", "a link to nothing"},
                                     {"loop-a", "a loop of links"},
                                     {"loop-b", "a loop of links"},
                                     {"pipe", "a FIFO"},
                                     {"sock", "a socket"}});
#endif
    auto r = Pack({"create", "-t", "T", "-o", p.Path("o.arc"), "-q", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& [name, why] : expected)
        EXPECT_NE(r.err.find("ostrel-pack: " + Under(p.src, name) + ": skipped: " + why), std::string::npos)
            << name << "\n"
            << r.err;
    r = Pack({"list", "--json", p.Path("o.arc")});
    // More than one expected entry means the links were made, and then to-file is a fourth packed
    // file.
    EXPECT_NE(r.out.find("\"file_count\": " + std::string(expected.size() > 1 ? "4" : "3")), std::string::npos)
        << r.out;
#ifndef _WIN32
    ASSERT_EQ(Pack({"extract", p.Path("o.arc"), "-d", p.Path("x"), "-q"}).status, 0);
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\to-file"), TextBytes("alpha"));
#endif
}

// A file rewritten in place with its size kept while it is read: the run
// fails naming it, writes nothing and leaves the earlier output.
TEST(PackChanged, AFileRewrittenWhileReadFails) {
    struct Case {
        const char* what;
        bool setup;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"create", false, {}}, {"create in volumes", false, {"--volume-size", "65536"}}, {"build", true, {}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Payload p;
        const std::string big = Under(p.src, "sub/b.bin");
        // The rewrite keeps the size at 40000, so the date is what gives it away. With the old
        // date years back, the write moves it far enough for even a coarse file clock to show.
        fs::last_write_time(Utf8ToPath(big), std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point{
                                                 std::chrono::sys_days{std::chrono::year{2001} / 9 / 9}}));
        const std::string out = p.Path(k.setup ? "o.exe" : "o.arc");
        // With an earlier output in place, the test can tell a run that failed before replacing it
        // from one that had begun to.
        WriteFileBytes(out, TextBytes("earlier"));
        std::vector<std::string> args = {k.setup ? "build" : "create", "-t", "T", "-o", out, "-q"};
        if (k.setup) args.insert(args.end(), {"--stub", p.Stub(), "--no-uninstaller"});
        args.insert(args.end(), k.options.begin(), k.options.end());
        args.push_back(p.src);
        // The program's folder comes after src, so b.bin remains item 2 for build as it is for
        // create.
        if (k.setup) args.push_back(p.Program("T"));
        auto r = Pack(args, [&](size_t item, int64_t done) {
            if (item == 2 && done == format::kBlockSize) {  // c:\sub\b.bin, after its first chunk
                // Opening for reading and writing keeps the rest of the file; opening for writing
                // alone would cut it to nothing. The seven bytes go over the start, which has been
                // read already, so the data still to come looks the same as before.
                std::fstream f(Utf8ToPath(big), std::ios::binary | std::ios::in | std::ios::out);
                f << "changed";
            }
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ostrel-pack: file changed while packing: " + big + "\n");
        EXPECT_EQ(ReadFileBytes(out), TextBytes("earlier"));
        // The whole folder is compared, so a temporary file under an unexpected name would be
        // noticed too.
        EXPECT_EQ(FilesIn(p.dir.Path()), k.setup ? (std::vector<std::string>{"o.exe", "program", "src", "stub.exe"})
                                                 : (std::vector<std::string>{"o.arc", "src"}));
        EXPECT_FALSE(FileExists(out + ".partial"));
        EXPECT_FALSE(FileExists(p.Path("o.002")));
        EXPECT_FALSE(FileExists(p.Path("o.002.partial")));
    }
}

// Failures of the writing side name the file and the system's reason.
TEST(PackMessages, NameTheFileAndTheSystemsReason) {
    Payload p;
    // An input gone between the listing and its reading.
    auto r = Pack({"create", "-t", "T", "-o", p.Path("o.arc"), p.src}, [&](size_t item, int64_t) {
        if (item == 0) RemoveFile(p.dir / "src\\sub\\b.bin");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostrel-pack: " + Under(p.src, "sub/b.bin") + ": cannot read (No such file or directory)\n");
    EXPECT_FALSE(FileExists(p.Path("o.arc")));
    // The file is put back, so the runs that follow fail for their own reason and not for this
    // one.
    WriteFileBytes(p.dir / "src\\sub\\b.bin", {1});

    // An output in a folder that is not there, and one that is a folder.
    const std::string missing = PathToUtf8(Utf8ToPath(p.Path("nowhere")) / "o.arc");
    r = Pack({"create", "-t", "T", "-o", missing, p.src});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostrel-pack: " + missing + ": cannot create (No such file or directory)\n");
    ForceDirectories(p.dir / "taken");
    r = Pack({"create", "-t", "T", "-o", p.Path("taken"), p.src});
    EXPECT_EQ(r.status, 1);
    // Only the start of the message is compared. The reason why a folder cannot be replaced by a
    // file is worded differently from system to system.
    EXPECT_EQ(r.err.find("ostrel-pack: " + p.Path("taken") + ": cannot write ("), 0u) << r.err;
    EXPECT_TRUE(DirectoryExists(p.Path("taken")));
    EXPECT_FALSE(FileExists(p.Path("taken.partial")));
}

#ifdef OSTREL_PACK_PROGRAM
// SIGINT or SIGTERM sent to the program while it writes: it removes its
// temporary files (the output's and every volume's), leaves the earlier
// output, and exits 130 or 143. The run is made long by a sparse file of
// 1.5 GB of zeros (nothing on disk), so it is still writing when the signal
// comes; every wait is bounded.
TEST(PackSignals, StopRemovesTheTemporaryFiles) {
    struct Case {
        const char* what;
        int signal;
        std::vector<std::string> options;
        const char* partial;  // the temporary file whose appearance shows the run writing
    };
    // The first volume case waits for o.002.partial, not for the first file, so the signal arrives
    // when temporary files of more than one volume have to be removed. For build, the last three
    // options are values and paths relative to the child's folder.
    const Case cases[] = {
        {"create, SIGINT", SIGINT, {"create", "-j", "1"}, "o.arc.partial"},
        {"create in volumes on two threads, SIGTERM",
         SIGTERM,
         {"create", "--volume-size", "65536", "-j", "2"},
         "o.002.partial"},
        {"build, SIGINT", SIGINT, {"build", "--stub", "stub.exe", "-j", "1", "T.exe", "T.hlp"}, "o.arc.partial"},
    };
    using Clock = std::chrono::steady_clock;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        const fs::path root = Utf8ToPath(NativePath(dir.Path()));
        fs::create_directories(root / "src");
        std::ofstream(root / "src" / "a.txt") << "alpha";
        { std::ofstream(root / "src" / "zeros").flush(); }
        // Extending the file past its end leaves a hole that reads as zeros, so its 1610612736
        // bytes cost the program time but take up hardly any room on the disk.
        fs::resize_file(root / "src" / "zeros", 1536u << 20);
        std::ofstream(root / "stub.exe", std::ios::binary) << "MZ stub";
        std::ofstream(root / "T.exe", std::ios::binary) << "MZ";
        std::ofstream(root / "T.hlp", std::ios::binary) << "help";
        std::ofstream(root / "o.arc", std::ios::binary) << "earlier";

        std::vector<std::string> args = {"ostrel-pack"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        args.insert(args.end(), {"-t", "T", "-o", "o.arc", "-q", "src"});
        // The pointers lead into the strings of args, so args must not change from here until the
        // child is started. The list ends with a null pointer, as posix_spawn needs.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child runs in the scratch folder, its standard error in a file.
        const fs::path here = fs::current_path();
        // The child inherits the current folder, so it is changed just for the start. It is set
        // back before the first assertion, which could leave the test early and keep later tests
        // in a folder that is about to be removed.
        fs::current_path(root);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 is opened on a file in the child, so the message can be read after the
        // program has ended without a pipe that could fill up.
        posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, OSTREL_PACK_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        fs::current_path(here);
        ASSERT_EQ(spawned, 0);

        int status = 0;
        bool exited = false;
        // One minute serves both waits together: for the temporary file to appear and for the
        // program to end after the signal.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!fs::exists(root / k.partial) && Clock::now() < deadline) {
            // The call returns at once while the child is running. A child that ended here was
            // collected by this call and must not be signalled later, as its process number may be
            // in use again.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(exited) << "the run ended before it was signalled";
        ASSERT_TRUE(fs::exists(root / k.partial)) << "no temporary file within a minute";
        kill(pid, k.signal);
        while (!exited && Clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                exited = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The second wait ran out of time. The child is killed and collected first, because FAIL
        // returns from the test and would leave it running.
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "still running a minute after the signal";
        }
        // The program must catch the signal, tidy up and exit by itself; a death by the signal
        // would leave no exit status to check.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // 128 and the signal's number, as shells report it: 130 for SIGINT, which is 2, and 143
        // for SIGTERM, which is 15.
        EXPECT_EQ(WEXITSTATUS(status), 128 + k.signal);
        std::ifstream err(root / "stderr.txt");
        const std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        EXPECT_EQ(message, "ostrel-pack: stopped; o.arc was not written\n");
        EXPECT_EQ(ReadFileBytes(NativePath(dir.Path() + "/o.arc")), TextBytes("earlier"));
        // No name ending in .partial is left, for the output or for a volume. stderr.txt is there
        // because the child's messages went into it.
        EXPECT_EQ(FilesIn(PathToUtf8(root)),
                  (std::vector<std::string>{"T.exe", "T.hlp", "o.arc", "src", "stderr.txt", "stub.exe"}));
    }
}
#endif

// --- failures: loud, bounded and harmless --------------------------------------

// 2001-02-03 04:05:06, an MS-DOS date-time.
constexpr int32_t kOldDate = static_cast<int32_t>((21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u);

TEST(PackFailures, VolumeSwitchesThatDoNotGoForwardEndAtOnce) {
    // The header promises one file of 16684 bytes: 16384 in the first volume and 300 in the
    // second. The switch to the next volume stands where the next entry's name would be.
    TempDir dir;
    const Bytes data = Filler(16384, 3, true), more = Filler(300, 4, false);
    // clang-format off
    struct Case { const char* what; const char* firstSwitch; Bytes secondEnd; const char* message; } cases[] = {
        {"NEXT:DISK2 with in.002 beside", "NEXT:DISK2",   ArchiveBuilder().End().Data(), "bad volume switch NEXT:DISK2"},
        {"in.002 names itself",           "NEXT:DISK002", ArchiveBuilder().Text("NEXT:DISK002").Data(), "does not name a later volume"},
        {"in.002 names in.arc",           "NEXT:DISK002", ArchiveBuilder().Text("NEXT:DISK001").Data(), "does not name a later volume"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry is written piece by piece and not with Entry, because its blocks go on in the
        // second volume.
        WriteFileBytes(dir / "in.arc", ArchiveBuilder()
                                           .Header("V", 16684, 1)
                                           .Text("c:\\r1")
                                           .Int(kOldDate)
                                           .Magic()
                                           .Compressed(data)
                                           .EndBlocks()
                                           .Text(c.firstSwitch)
                                           .Data());
        // The second volume begins with the magic and the remaining blocks, with no header or
        // name. The bad switch that follows it must end the run, where following it would read the
        // same volumes again and again.
        WriteFileBytes(dir / "in.002", ArchiveBuilder().Magic().Stored(more).EndBlocks().Raw(c.secondEnd).Data());
        for (const char* command : {"test", "extract"}) {
            auto r = std::string(command) == "test"
                         ? Pack({"test", NativePath(dir / "in.arc")})
                         : Pack({"extract", NativePath(dir / "in.arc"), "-d", NativePath(dir / "x")});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_FALSE(FileExists(dir / "x\\r1")) << command;
        }
        // The folder must be empty, so the part of r1 taken from the first volume has left neither
        // a short file nor a temporary one.
        EXPECT_EQ(FolderNames(dir / "x"), std::vector<std::string>{});
    }
}

TEST(PackFailures, AMissingVolumeThenASecondRunWithNewer) {
    Payload p;
    // Noise of 400000 bytes does not fit in one volume, so r1 starts in v.arc and goes on in
    // v.002. Without that volume it cannot be completed.
    WriteFileBytes(p.dir / "src\\r1", Filler(400000, 8, false));
    ASSERT_EQ(Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "65536", "-q", p.src}).status, 0);
    const Bytes second = ReadFileBytes(p.dir / "v.002");
    RemoveFile(p.dir / "v.002");
    auto r = Pack({"extract", p.Path("v.arc"), "-d", p.Path("x"), "--mode", "newer"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing volume 002"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(p.dir / "x\\r1"));  // never a short r1 with the stored date
    WriteFileBytes(p.dir / "v.002", second);
    r = Pack({"extract", p.Path("v.arc"), "-d", p.Path("x"), "--mode", "newer"});
    // The first run restored a.txt and empty before it reached the gap. The second passes over
    // these two and writes r1 and b.bin, which makes the two files in the message. A cut-off r1
    // bearing the stored date would have been passed over as well.
    EXPECT_EQ(r.status, 0) << r.err;
    // The files of the first run are as new as their stored copies.
    EXPECT_NE(r.out.find(": 2 files restored"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\r1"), Filler(400000, 8, false));
    EXPECT_EQ(FolderNames(p.dir / "x"), (std::vector<std::string>{"a.txt", "b.bin", "empty", "r1"}));
}

TEST(PackFailures, AnArchiveThatEndsBeforeTheFilesItsListNames) {
    TempDir dir;
    // Three files listed; a name length of 0 where the second should be.
    WriteFileBytes(dir / "short.arc", ArchiveBuilder()
                                          .Header("S", 3, 3)
                                          .FileList({{"c:\\a.txt", 0, 1}, {"c:\\b.txt", 0, 1}, {"c:\\c.txt", 0, 1}})
                                          .Entry("c:\\a.txt", 0, TextBytes("a"))
                                          .Int(0)
                                          .Entry("c:\\b.txt", 0, TextBytes("b"))
                                          .End()
                                          .Data());
    // A name length of 0 ends the entries, so the b.txt after it is not read. The archive is well
    // formed up to there, and only its list shows that two files are missing.
    for (const char* command : {"test", "extract"}) {
        auto r = std::string(command) == "test"
                     ? Pack({"test", NativePath(dir / "short.arc")})
                     : Pack({"extract", NativePath(dir / "short.arc"), "-d", NativePath(dir / "x")});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("ends before 2 of the 3 files"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\n  c:\\b.txt\n  c:\\c.txt\n"), std::string::npos) << r.err;
    }
    // Files that came before the early end are kept, although the run as a whole fails.
    EXPECT_EQ(ReadFileBytes(dir / "x\\a.txt"), TextBytes("a"));
}

TEST(PackFailures, MessagesNameTheFileOnceAndTheReason) {
    Payload p;
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(200000, 4, false));
    // Two archives from one payload: v.arc is split, which gives a later volume to open by
    // mistake, and m.arc is whole, for the failures that lie in the target.
    ASSERT_EQ(Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "65536", "-q", p.src}).status, 0);
    ASSERT_EQ(Pack({"create", "-t", "M", "-o", p.Path("m.arc"), "-q", p.src}).status, 0);
    WriteFileBytes(p.dir / "afile", TextBytes("x"));
    // Three bytes that begin with MZ: recognised as a setup file, but too short to hold the four
    // bytes of a trailer.
    WriteFileBytes(p.dir / "bad.exe", {'M', 'Z', 1});
    const std::string later = p.Path("v.002"), bad = p.Path("bad.exe");
    // clang-format off
    struct Case { std::vector<std::string> args; std::string message; } cases[] = {
        {{"list", later},                               "ostrel-pack: " + later + ": this is a later volume of a split archive (volume 002); read it from its first volume: " + p.Path("v.arc") + "\n"},
        {{"extract", later, "-d", p.Path("x")},         "ostrel-pack: " + later + ": this is a later volume of a split archive (volume 002); read it from its first volume: " + p.Path("v.arc") + "\n"},
        {{"list", bad},                                 "ostrel-pack: " + bad + ": not a setup file (no trailer)\n"},
        {{"extract", bad, "-d", p.Path("x")},           "ostrel-pack: " + bad + ": not a setup file (no trailer)\n"},
        {{"extract", p.Path("m.arc"), "-d", p.Path("afile")},     "ostrel-pack: " + p.Path("afile") + ": cannot create the folder ("},
        {{"extract", p.Path("m.arc"), "-d", p.Path("afile/sub")}, "ostrel-pack: " + p.Path("afile/sub") + ": cannot create the folder ("},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto r = Pack(c.args);
        EXPECT_EQ(r.status, 1);
        // The message is compared up to its own length. The folder cases end at an open bracket,
        // since the reason after it is the system's.
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // The refused archives must not leave the target folder behind, and the file that stood in the
    // way of a folder keeps its content.
    EXPECT_FALSE(DirectoryExists(p.dir / "x"));
    EXPECT_EQ(ReadFileBytes(p.dir / "afile"), TextBytes("x"));

    // A file inside the target that cannot be replaced: its path and the
    // system's reason; what stood there keeps its bytes and date.
    ASSERT_EQ(Pack({"extract", p.Path("m.arc"), "-d", p.Path("out"), "-q"}).status, 0);
    WriteFileBytes(p.dir / "out\\a.txt", TextBytes("mine"));
    // The stream is a temporary, closed at the end of the statement. The date is set after the
    // bytes are written, as writing would change it again.
    TFileStream(p.dir / "out\\a.txt", fmOpenWrite).SetFileDate(kOldDate);
    // Taking the write permission away comes last, because the two steps before it need it. The
    // mode is the default one, so the stored a.txt would otherwise replace this older file.
    fs::permissions(Utf8ToPath(p.Path("out/a.txt")),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto r = Pack({"extract", p.Path("m.arc"), "-d", p.Path("out")});
    EXPECT_EQ(r.status, 1);
#ifdef _WIN32
    const std::string reason = "Access denied";
#else
    const std::string reason = "Permission denied";
#endif
    EXPECT_EQ(r.err, "ostrel-pack: " + NativePath(p.dir / "out\\a.txt") + ": cannot write (" + reason + ")\n");
    EXPECT_EQ(ReadFileBytes(p.dir / "out\\a.txt"), TextBytes("mine"));
    EXPECT_EQ(FileAge(p.dir / "out\\a.txt"), kOldDate);
    // The files after a.txt are there from the first extraction, and no temporary file has joined
    // them.
    EXPECT_EQ(FolderNames(p.dir / "out"), (std::vector<std::string>{"a.txt", "b.bin", "empty", "noise.bin"}));
}

TEST(PackFailures, DamagedBlocksFailExtractAsTheyFailTest) {
    TempDir dir;
    const Bytes chunk = Filler(5000, 2, true);
    Bytes cut = ZlibCompress(chunk);
    // Each payload breaks one rule for a block: the checksum is missing, the data inflates to
    // 20000 bytes where 16384 is the limit, or a byte follows the end of the stream. An inflater
    // that stops as soon as it has its data would let the last one pass.
    cut.resize(cut.size() - 4);
    Bytes longer = ZlibCompress(Filler(20000, 2, true));
    Bytes trailing = ZlibCompress(chunk);
    trailing.push_back(7);
    // clang-format off
    struct Case { const char* what; Bytes payload; } cases[] = {
        {"zlib stream cut short", cut},
        {"inflates past 16384 bytes", longer},
        {"bytes after the stream's end", trailing},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir / "d.arc", ArchiveBuilder()
                                          .Header("D", 5000, 1)
                                          .Text("c:\\f.txt")
                                          .Int(0)
                                          .Magic()
                                          .Int(static_cast<int32_t>(c.payload.size()))
                                          .Raw(c.payload)
                                          .EndBlocks()
                                          .End()
                                          .Data());
        auto r = Pack({"test", NativePath(dir / "d.arc")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Compression error"), std::string::npos) << r.err;
        r = Pack({"extract", NativePath(dir / "d.arc"), "-d", NativePath(dir / "x")});
        EXPECT_EQ(r.status, 1);
        // The message names both files: the archive, because the damage is in it, and the target
        // that was not written. test has no target, so only the reason is checked there.
        EXPECT_EQ(r.err, "ostrel-pack: " + NativePath(dir / "d.arc") + ": Compression error (" +
                             NativePath(dir / "x\\f.txt") + " not restored)\n");
        // The same folder serves the three cases and must be empty after each of them.
        EXPECT_EQ(FolderNames(dir / "x"), std::vector<std::string>{});
    }
}

#ifndef _WIN32
TEST(PackFailures, ExtractNeverWritesThroughALink) {
    Payload p;
    ASSERT_EQ(Pack({"create", "-t", "L", "-o", p.Path("l.arc"), "-q", p.src}).status, 0);
    ForceDirectories(p.dir / "x");
    // The file outside the target folder gets an old date, so both a write through the link and a
    // mere change of its date would show.
    WriteFileBytes(p.dir / "victim", TextBytes("keep me"));
    TFileStream(p.dir / "victim", fmOpenWrite).SetFileDate(kOldDate);
    // The link stands exactly where a.txt would be restored. The run must refuse it rather than
    // open it, since opening would lead to the file outside.
    fs::create_symlink(p.Path("victim"), p.Path("x/a.txt"));
    auto r = Pack({"extract", p.Path("l.arc"), "-d", p.Path("x")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostrel-pack: " + p.Path("x/a.txt") + ": is a symbolic link; nothing is written through it\n");
    EXPECT_EQ(ReadFileBytes(p.dir / "victim"), TextBytes("keep me"));
    EXPECT_EQ(FileAge(p.dir / "victim"), kOldDate);
}
#endif

// --- as users of other archivers expect it ------------------------------------

// Every spelling of the options makes the same archive; "--" ends them.
TEST(PackOptions, LongNamesAttachedValuesAndTheEndOfOptions) {
    Payload p;
    const std::string out = p.Path("o.arc");
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", out, "-j", "2", "-q", p.src}).status, 0);
    // The archive made with the short options is the measure for the others. Equal bytes show that
    // each value arrived whole, whichever way it was written.
    const Bytes expected = ReadFileBytes(out);
    const std::vector<std::vector<std::string>> forms = {
        {"--title", "T", "--output", out, "--jobs", "2", "--quiet", p.src},
        {"-tT", "-o" + out, "-j2", "-q", p.src},
        {"--title=T", "--output=" + out, "--jobs=2", "--quiet", p.src},
        {p.src, "-q", "--jobs", "2", "-o", out, "-t", "T"},
        {"-t", "T", "-o", out, "-j", "2", "-q", "--", p.src},
    };
    for (const auto& form : forms) {
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), form.begin(), form.end());
        SCOPED_TRACE(form[0] + " " + form[1]);
        // The earlier archive is removed, so a form that wrote nothing cannot pass by leaving the
        // right bytes in place.
        RemoveFile(out);
        auto r = Pack(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFileBytes(out), expected);
    }
    // After "--" a name that begins with a dash is a path.
    const fs::path here = fs::current_path();
    // The path must be the bare word "-q" to look like an option, so the run has to start in the
    // folder that holds the file.
    fs::current_path(Utf8ToPath(NativePath(p.dir.Path())));
    WriteFileBytes(p.dir / "-q", TextBytes("dash"));
    auto r = Pack({"create", "-t", "T", "-o", "dash.arc", "--", "-q"});
    // Set back before the assertion, which would otherwise leave the rest of the program in the
    // scratch folder when it fails.
    fs::current_path(here);
    ASSERT_EQ(r.status, 0) << r.err;
    // The summary is printed, so the word after "--" was not taken as the option that silences it.
    EXPECT_EQ(r.out, "dash.arc: 1 file, 4 bytes\n");
    r = Pack({"list", "--json", p.Path("dash.arc")});
    EXPECT_NE(r.out.find("\"name\": \"c:\\\\-q\""), std::string::npos) << r.out;

    // --quiet: nothing on standard output from any command that went well.
    const std::string setup = p.Path("s.exe");
    // test and extract read the archives that were made before them, so the order of this list
    // matters: s.exe must be built before it is extracted.
    const std::vector<std::vector<std::string>> quiet = {
        {"build", "--quiet", "-t", "T", "-o", setup, "--stub", p.Stub(), p.src, p.Program("T")},
        {"test", "--quiet", out},
        {"extract", out, "--dir", p.Path("x"), "--quiet"},
        {"extract", setup, "-d", p.Path("y"), "-q", "--mode=no-overwrite"},
    };
    for (const auto& args : quiet) {
        SCOPED_TRACE(args[0]);
        r = Pack(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\b.bin"), Filler(40000, 5, false));
}

// Each command's help: usage, every option by both names with a line of
// meaning, an example; "help COMMAND" prints the same.
TEST(PackHelp, EveryOptionOfEachCommandAndAnExample) {
    struct Case {
        const char* command;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"build",
         {"-t, --title TITLE", "-o, --output OUT.exe", "--arch x86|x64", "--stub FILE", "-j, --jobs N", "--codepage CP",
          "--no-uninstaller", "-q, --quiet", "-h, --help"}},
        {"create",
         {"-t, --title TITLE", "-o, --output OUT.arc", "--volume-size SIZE", "-j, --jobs N", "--codepage CP",
          "-q, --quiet", "-h, --help"}},
        {"list", {"--json", "--codepage CP", "-h, --help"}},
        {"test", {"-q, --quiet", "-h, --help"}},
        {"extract", {"-d, --dir DIR", "--mode MODE", "--full-path", "--codepage CP", "-q, --quiet", "-h, --help"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.command);
        const auto help = Pack({k.command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // rfind with position 0 can match only at the start, so this asks whether the help begins
        // with the usage line, and a failed match does not search the whole text.
        EXPECT_EQ(help.out.rfind(std::string("usage: ostrel-pack ") + k.command + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find(std::string("Example:\n  ostrel-pack ") + k.command + " "), std::string::npos);
        for (const auto& o : k.options) {
            // The names, then at least one blank, then the meaning.
            const size_t at = help.out.find("  " + o + " ");
            EXPECT_NE(at, std::string::npos) << o << "\n" << help.out;
        }
        // The other two ways to ask must give the same text to the letter, so the options need
        // checking in one of them only.
        EXPECT_EQ(Pack({"help", k.command}).out, help.out);
        EXPECT_EQ(Pack({k.command, "-h"}).out, help.out);
    }
    // The option a value belongs to is not a request for help; "--" ends them.
    EXPECT_EQ(Pack({"list", "--codepage", "--help"}).status, 2);
    EXPECT_EQ(Pack({"test", "--", "--help"}).status, 1);
    EXPECT_EQ(Pack({"help"}).status, 0);
    auto r = Pack({"help", "frobnicate"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown command frobnicate"), std::string::npos);
}

// Refusals that come before the payload is looked at: exit 2, and nothing
// written; a missing PATH shows the payload was not looked at.
TEST(PackUsage, OutputsTitlesAndSizesRefused) {
    Payload p;
    const std::string out = p.Path("o.arc"), exe = p.Path("o.exe"), stub = p.Stub(), missing = p.Path("missing");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Where the path is missing, the refusal must come from the title: looking at the payload
    // first would give status 1 and another message. 63k is 64512, just under the smallest size
    // that the checks below accept. The title's control characters must be shown escaped, so that
    // a message stays on one line.
    const Case cases[] = {
        {{"create", "-t", "T", "-o", "-", p.src}, "cannot write to standard output"},
        {{"build", "-t", "T", "--output=-", "--stub", stub, p.src}, "cannot write to standard output"},
        {{"create", "-t", "tab\there", "-o", out, missing}, "control character: tab\\there"},
        {{"create", "-t", "two\nlines", "-o", out, missing}, "control character: two\\nlines"},
        {{"build", "-t", "bell\x07", "-o", exe, "--stub", stub, missing}, "control character"},
        {{"build", "-t", "CON", "-o", exe, "--stub", stub, missing}, "reserves"},
        {{"build", "-t", "nul", "-o", exe, "--stub", stub, missing}, "reserves"},
        {{"build", "-t", "Com1", "-o", exe, "--stub", stub, missing}, "reserves"},
        {{"build", "-t", "lpt9.app", "-o", exe, "--stub", stub, missing}, "reserves"},
        {{"create", "-t", "T", "-o", out, "--volume-size", "63k", p.src}, "--volume-size must be a size"},
        {{"create", "-t", "T", "-o", out, "--volume-size", "64x", p.src}, "--volume-size must be a size"},
        {{"create", "-t", "T", "-o", out, "--volume-size", "2G", p.src}, "--volume-size must be a size"},
        {{"create", "-t", "T", "-o", out, "--volume-size", "k", p.src}, "--volume-size must be a size"},
        {{"create", "-t", "T", "-o", out, "--quiet=yes", p.src}, "--quiet takes no value"},
        {{"create", "-t", "T", "-o", out, "-qj2", p.src}, "-q takes no value"},
        {{"create", "-t", "T", "-o", out, p.src, "--jobs"}, "--jobs needs a value"},
        {{"create", "--title", "T", "-t", "U", "-o", out, p.src}, "--title given twice"},
        {{"create", "-t", "T", "-o", out, "--bogus=1", p.src}, "unknown option --bogus"},
        {{"create", "-t", "T", "-o", out, "-x", p.src}, "unknown option -x"},
        {{"extract", out, "-d", p.Path("x"), "--codepage", "utf-8"}, "code page"},
    };
    for (const auto& k : cases) {
        std::string shown;
        for (const auto& a : k.args) shown += a + " ";
        SCOPED_TRACE(shown);
        auto r = Pack(k.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The two outputs are shared by the cases and must stay absent after every one of them.
        EXPECT_FALSE(FileExists(out));
        EXPECT_FALSE(FileExists(exe));
        EXPECT_FALSE(FileExists(p.Path("-")));
    }
    // Sizes in powers of 1024: 64k is 65536.
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", p.Path("k.arc"), "--volume-size", "64k", p.src}).status, 0);
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", p.Path("n.arc"), "--volume-size", "65536", p.src}).status, 0);
    // Equal first volumes show that 64k was taken as 65536 and not as 64000.
    EXPECT_EQ(ReadFileBytes(p.dir / "k.arc"), ReadFileBytes(p.dir / "n.arc"));
    EXPECT_EQ(Pack({"create", "-t", "T", "-o", p.Path("m.arc"), "--volume-size", "1M", p.src}).status, 0);
}

// Counts agree with their nouns, and create, build, test and list give the
// same total: the files' bytes.
TEST(PackMessages, CountsInWordsThatAgree) {
    Payload p;
    ForceDirectories(p.dir / "one");
    WriteFileBytes(p.dir / "one\\x.txt", TextBytes("x"));
    struct Case {
        const char* what;
        std::string folder;
        std::string files, bytes;
    };
    // One file of one byte needs the singular in both words, and the second case needs the plural
    // in both.
    const Case cases[] = {
        {"one file of one byte", p.Path("one"), "1 file", "1 byte"},
        {"three files", p.src, "3 files", "40005 bytes"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string arc = p.Path("c.arc");
        const std::string said = k.files + ", " + k.bytes;
        auto r = Pack({"create", "-t", "T", "-o", arc, k.folder});
        EXPECT_EQ(r.out, arc + ": " + said + "\n");
        r = Pack({"test", arc});
        EXPECT_EQ(r.out, arc + ": OK, " + said + "\n");
        r = Pack({"list", arc});
        EXPECT_NE(r.out.find("  " + said + "\n"), std::string::npos) << r.out;
        r = Pack({"extract", arc, "-d", p.Path("x"), "--full-path"});
        EXPECT_EQ(r.out, arc + ": " + k.files + " restored into " + p.Path("x") + ", 0 skipped\n");
        // The files were restored a moment ago with their stored dates, so none is newer and the
        // whole count moves to the skipped side. "0 files" takes the plural.
        r = Pack({"extract", arc, "-d", p.Path("x"), "--full-path", "--mode", "newer"});
        EXPECT_EQ(r.out, arc + ": 0 files restored into " + p.Path("x") + ", " + std::to_string(k.files[0] - '0') +
                             " skipped\n");
        r = Pack({"build", "-t", "T", "-o", p.Path("s.exe"), "--stub", p.Stub(), "--no-uninstaller", k.folder,
                  p.Program("T")});
        const int64_t extra = 2 + 4;  // T.exe and T.hlp
        // The count is the first character of the text, which works because these counts have one
        // digit. Two more files come from the program folder.
        const int files = (k.files[0] - '0') + 2;
        // stoll stops at the blank, so "40005 bytes" gives 40005 and, with the 6 bytes added,
        // 40011.
        const int64_t bytes = std::stoll(k.bytes) + extra;
        EXPECT_EQ(r.out,
                  p.Path("s.exe") + ": " + std::to_string(files) + " files, " + std::to_string(bytes) + " bytes\n");
    }
    // Volumes, counted the same way.
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(100000, 4, false));
    auto r = Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "64k", p.src});
    // 140005 bytes are more than two volumes of 65536 hold and less than three, and the noise does
    // not shrink.
    EXPECT_EQ(r.out, p.Path("v.arc") + ": 4 files, 140005 bytes, 3 volumes\n");
}

// list: a file's packed size is the bytes of its blocks, over volumes too;
// --json adds it and the date-time in ISO-8601, as stored.
TEST(PackList, PackedSizesAndIsoDateTimes) {
    TempDir dir;
    const Bytes z = ZlibCompress(TextBytes("compressed text, compressed text"));
    const int32_t dos = (46 << 25) | (12 << 21) | (17 << 16) | (2 << 11) | (35 << 5) | 13;  // 2026-12-17 02:35:26
    ArchiveBuilder a;
    // The header gives a total of 0 and there is no file list, so the sizes shown can only come
    // from the blocks themselves.
    a.Header("P", 0, 2).Text("c:\\mixed").Int(dos).Magic();
    // One stored block of 100 bytes and one compressed block of 32. The size must be 132 and the
    // packed size 100 plus the zlib length; the blocks' own length fields do not count.
    a.Stored(Bytes(100, 'x')).Int(static_cast<int32_t>(z.size())).Raw(z).EndBlocks();
    a.Text("c:\\none").Int(dos).Magic().EndBlocks().End();
    WriteFileBytes(dir / "p.arc", a.Data());
    auto r = Pack({"list", "--json", NativePath(dir / "p.arc")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"name\": \"c:\\\\mixed\", \"datetime\": " + std::to_string(dos) +
                         ", \"modified\": \"2026-12-17T02:35:26\", \"size\": " +
                         std::to_string(100 + std::string("compressed text, compressed text").size()) +
                         ", \"packed_size\": " + std::to_string(100 + z.size()) + "}"),
              std::string::npos)
        << r.out;
    // The closing brackets tie this to the last file, whose entry has the magic and no blocks.
    EXPECT_NE(r.out.find("\"packed_size\": 0}]}"), std::string::npos) << r.out;

    // A title with a line break, as an older packer may have stored it, is
    // shown escaped on the listing's one title line.
    ArchiveBuilder broken;
    broken.Header("two\nlines\tand a tab", 0, 0).End();
    WriteFileBytes(dir / "t.arc", broken.Data());
    r = Pack({"list", NativePath(dir / "t.arc")});
    // Up to and including the first line break. An unescaped title would end that line after
    // "two".
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Title: two\\nlines\\tand a tab\n") << r.out;

    // Split over volumes: every volume's share of a file is counted once.
    Payload p;
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(200000, 4, false));
    ASSERT_EQ(Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "64k", p.src}).status, 0);
    r = Pack({"list", "--json", p.Path("v.arc")});
    const std::string noise = "\"c:\\\\noise.bin\", \"datetime\": ";
    const size_t at = r.out.find(noise);
    ASSERT_NE(at, std::string::npos) << r.out;
    // The search starts at the file's name, so it finds that file's size and not an earlier one.
    // 15 is the length of the searched text, quotes, colon and blank included, and stoll stops at
    // the bracket after the number.
    const size_t packedAt = r.out.find("\"packed_size\": ", at) + 15;
    const int64_t packed = std::stoll(r.out.substr(packedAt));
    // Stored where compressing does not pay, with one block cut at each
    // volume's end: within a few bytes of its size.
    EXPECT_GE(packed, 200000);
    EXPECT_LE(packed, 200000 + 64);
}

// build wants TITLE.exe in its payload, and warns without TITLE.hlp; both
// matched ignoring case, anywhere in the payload (the setup restores flat).
TEST(PackBuild, TheProgramIsRequiredAndTheHelpFileWarnedOf) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int status;
        const char* message;  // on standard error; empty: nothing
    };
    // A missing program stops the run with status 1, while a missing help file costs a warning and
    // the setup is still written. In the last case Other.exe shows that it is the title's name
    // that counts and not just some program.
    const Case cases[] = {
        {"program and help", {"App.exe", "App.hlp"}, 0, ""},
        {"names in another case", {"aPP.EXE", "app.HLP"}, 0, ""},
        {"in a subfolder", {"bin/App.exe", "doc/App.hlp"}, 0, ""},
        {"no help file", {"App.exe"}, 0, "warning: the payload holds no App.hlp"},
        {"no program", {"App.hlp", "App.txt"}, 1, "the payload holds no App.exe"},
        {"another program only", {"Other.exe", "App.hlp"}, 1, "the payload holds no App.exe"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Payload p;
        // The payload is a folder of its own without the files of src, so nothing but the case
        // decides what is found. build gets no Program folder here for the same reason.
        MakeFiles(p.Path("payload"), k.files);
        auto r = Pack(
            {"build", "-t", "App", "-o", p.Path("s.exe"), "--stub", p.Stub(), "--no-uninstaller", p.Path("payload")});
        EXPECT_EQ(r.status, k.status) << r.err;
        if (*k.message) {
            EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(FileExists(p.dir / "s.exe"), k.status == 0);
    }
}

#ifndef _WIN32
// With SOURCE_DATE_EPOCH every date-time is taken in UTC: the same archive
// whatever the builder's zone. Without it, local time as before.
TEST(PackDates, SourceDateEpochTakesEveryDateTimeInUtc) {
    Payload p;  // sets SOURCE_DATE_EPOCH to kEpoch
    // One file older than the epoch: 2000-01-01 12:00:00 UTC.
    const int64_t older = 946728000;
    // This file's date is below the epoch, so it is kept and not capped. The test then covers both
    // kinds of date: this one, and the capped ones of the other files.
    fs::last_write_time(
        Utf8ToPath(p.Path("src/a.txt")),
        std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point{std::chrono::seconds{older}}));
    const char* saved = std::getenv("TZ");
    // The value is copied into a string, because setenv may make the pointer from getenv invalid.
    // saved itself serves afterwards only to tell whether the variable was set.
    const std::string before = saved ? saved : "";
    std::vector<Bytes> archives;
    // In this notation the sign is the reverse of the usual one: EST5EDT lies five hours behind
    // UTC, and JST-9 and NZST-12NZDT nine and twelve hours ahead. Local time would give other
    // hours in these zones, and even another day in the last.
    for (const char* zone : {"UTC0", "EST5EDT", "JST-9", "NZST-12NZDT"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // The C library keeps the zone it has read, so a changed TZ takes effect for certain only
        // after tzset.
        tzset();
        const std::string arc = p.Path(std::string("z") + std::to_string(archives.size()) + ".arc");
        ASSERT_EQ(Pack({"create", "-t", "Z", "-o", arc, p.src}).status, 0);
        archives.push_back(ReadFileBytes(arc));
        auto r = Pack({"list", "--json", arc});
        EXPECT_NE(r.out.find("\"c:\\\\a.txt\", \"datetime\": " +
                             std::to_string((20 << 25) | (1 << 21) | (1 << 16) | (12 << 11)) +
                             ", \"modified\": \"2000-01-01T12:00:00\""),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\"c:\\\\empty\", \"datetime\": " + std::to_string(Payload::kEpochDos)), std::string::npos)
            << r.out;
    }
    for (const auto& a : archives) EXPECT_EQ(a, archives[0]);

    // Without it: the builder's local time.
    SetEnv("SOURCE_DATE_EPOCH", nullptr);
    setenv("TZ", "JST-9", 1);
    tzset();
    ASSERT_EQ(Pack({"create", "-t", "Z", "-o", p.Path("local.arc"), p.src}).status, 0);
    auto r = Pack({"list", "--json", p.Path("local.arc")});
    // Noon UTC is nine in the evening in a zone nine hours ahead.
    EXPECT_NE(r.out.find("\"modified\": \"2000-01-01T21:00:00\""), std::string::npos) << r.out;
    // The zone belongs to the whole test program, so it is put back, or removed if there was none,
    // before the next test.
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
#endif

// The progress line fits the width given, names the file as the user knows
// it, and shows 100 % only once the run is done.
TEST(PackProgress, FitsTheWidthAndNeverShows100BeforeDone) {
    struct Case {
        int columns, percent;
        std::string label, shown;  // the end of the line, blanks trimmed
    };
    // The bar shrinks with the width and goes before the label does. At 80 columns it has 24
    // cells, and 42% of them is 10.08, so 10 are filled; at 40 columns 7% of 11 cells fills none.
    // Narrower lines drop the bar, then cut the label from the front behind three dots, and at 5
    // columns the percentage is left alone.
    const Case cases[] = {
        {80, 42, "src/a.txt", "[##########..............]  42% src/a.txt"},
        {200, 100, "src/a.txt", "[##############################] 100% src/a.txt"},
        {40, 7, "payload/sub/dir/long-name.bin", "[...........]   7% ...dir/long-name.bin"},
        {20, 100, "payload/file.txt", "100% ...ad/file.txt"},
        {12, 5, "file.txt", "  5% ...txt"},
        {5, 50, "file.txt", " 50%"},
        // Cut between characters, never inside one.
        {20, 50, "d\xC3\xA9j\xC3\xA0/\xC3\xA9t\xC3\xA9/\xC3\xA9t\xC3\xA9-\xC3\xA9t\xC3\xA9.txt",
         " 50% ...\xC3\xA9t\xC3\xA9-\xC3\xA9t\xC3\xA9.txt"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.columns);
        const std::string line = pack::TProgressBar::Line(k.percent, k.label, k.columns);
        size_t width = 0;
        // Counts characters, not bytes: in UTF-8 the bytes that continue a character have the top
        // bits 10 and are left out. é is two bytes and counts once.
        for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // One column is left free, and shorter lines are filled with blanks up to that width, so a
        // short line covers the longer one that was drawn before it.
        EXPECT_EQ(width, static_cast<size_t>(std::max(k.columns - 1, 1)));
        EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), k.shown);
    }

    std::ostringstream err;
    {
        pack::TProgressBar bar(err, true, 40);
        // Having read all the data is not the end of the run, so 100 given here is shown as 99.
        // The full 100 comes from Done.
        bar.Update(100, "x");
        EXPECT_EQ(err.str().find("100%"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(" 99% x"), std::string::npos) << err.str();
        bar.Done();
        EXPECT_NE(err.str().find("100%"), std::string::npos) << err.str();
    }

    // A run that fails at its end: no 100 %, no internal names.
    Payload p;
    // The width reaches the program through COLUMNS here, as PackMain makes its own bar; 50
    // columns mean lines of at most 49 characters.
    SetEnv("COLUMNS", "50");
    std::ostringstream out, failed;
    pack::TPackIo io{out, failed, true, "", nullptr, [&](size_t item, int64_t done) {
                         // The last chunk of b.bin has just been read, so all the payload is
                         // through and the bar is as high as it gets. The file is then replaced by
                         // one byte, and the run must fail while it stands there.
                         if (item == 2 && done == 40000) WriteFileBytes(p.dir / "src\\sub\\b.bin", {1});
                     }};
    EXPECT_EQ(pack::PackMain({"create", "-t", "T", "-o", p.Path("o.arc"), "-j", "1", p.src}, io), 1);
    SetEnv("COLUMNS", nullptr);
    const std::string shown = failed.str();
    EXPECT_EQ(shown.find("100%"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(format::kFileListName), std::string::npos) << shown;
    EXPECT_NE(shown.find("file changed while packing"), std::string::npos) << shown;
    // The bar redraws itself after a carriage return, so each piece between one return and the
    // next return or line break is one drawn line. Its length must not pass 49.
    for (size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
        const size_t end = shown.find_first_of("\r\n", at + 1);
        EXPECT_LE((end == std::string::npos ? shown.size() : end) - at - 1, 49u) << shown;
    }
}

// extract: two entries that would land on one name without --full-path stop
// the run before anything is written, naming both.
TEST(PackExtract, TwoEntriesOfOneLastNameStopTheRun) {
    Payload p;
    MakeFiles(p.Path("two"), {"a/x.txt", "b/x.txt", "c/y.txt"});
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", p.Path("two.arc"), p.Path("two")}).status, 0);
    ArchiveBuilder bare;  // no file list: found by passing over the entries
    // Both entries end in x.txt. With a file list the clash shows in the list, and without one the
    // entries have to be passed over first, so the two archives test both ways.
    bare.Header("B", 2, 2).Entry("c:\\a\\x.txt", 0, {'1'}).Entry("c:\\b\\x.txt", 0, {'2'}).End();
    WriteFileBytes(p.dir / "bare.arc", bare.Data());
    for (const char* name : {"two.arc", "bare.arc"}) {
        SCOPED_TRACE(name);
        const std::string target = p.Path(std::string("out-") + name);
        auto r = Pack({"extract", p.Path(name), "-d", target});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("c:\\a\\x.txt and c:\\b\\x.txt would both be restored as"), std::string::npos) << r.err;
        // Neither of the two files may be there, not even the first, for which the name was still
        // free.
        EXPECT_FALSE(FileExists(Under(target, "x.txt")));
        // With the folders kept the names differ, and the same archive extracts into the same
        // target without complaint.
        r = Pack({"extract", p.Path(name), "-d", target, "--full-path", "-q"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(FileExists(Under(target, "b/x.txt")));
    }
}

#ifndef _WIN32
// extract --codepage: names stored in another code page come out right.
TEST(PackExtract, TakesTheCodePageAsListDoes) {
    Payload p;
    const std::string name = "\xD0\xBC\xD0\xB8\xD1\x80.txt";  // мир.txt
    MakeFiles(p.Path("cyr"), {name});
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", p.Path("c.arc"), "--codepage", "1251", p.Path("cyr")}).status, 0);
    // The archive does not record its code page, so the user must name 1251 again; the default
    // would turn the same bytes into other letters.
    auto r = Pack({"extract", p.Path("c.arc"), "-d", p.Path("x"), "--codepage", "1251"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesIn(p.Path("x")), std::vector<std::string>{name});
    // The overwrite rules look at the converted name.
    r = Pack({"extract", p.Path("c.arc"), "-d", p.Path("x"), "--codepage", "1251", "--mode", "no-overwrite"});
    // If the rules looked for the stored bytes as a name, they would find nothing and restore the
    // file once more.
    EXPECT_NE(r.out.find("0 files restored into " + p.Path("x") + ", 1 skipped"), std::string::npos) << r.out;
}
#endif

// Volumes are filled: each but the last ends within a few bytes of the size,
// for sizes with and without suffixes, compressible data or not, any -j.
TEST(PackVolumes, FilledToWithinAFewBytesOfTheSize) {
    struct Case {
        const char* size;
        int64_t bytes;
        bool text;
    };
    const Case cases[] = {
        {"64k", 65536, false}, {"65537", 65537, true}, {"100000", 100000, false}, {"1M", 1 << 20, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        Payload p;
        // Three times the size and 5000 bytes more make several full volumes when the data does
        // not compress, and the text case still fills at least one.
        const Bytes big = Filler(k.bytes * 3 + 5000, 17, k.text);
        WriteFileBytes(p.dir / "src\\big", big);
        ASSERT_EQ(
            Pack({"create", "-t", "F", "-o", p.Path("one.arc"), "-j", "1", "--volume-size", k.size, p.src}).status, 0);
        // The same archive with three jobs. The volumes must be cut at the same places, though the
        // blocks are compressed in another order.
        ASSERT_EQ(Pack({"create", "-t", "F", "-o", p.Path("two.arc"), "-j3", "--volume-size", k.size, p.src}).status,
                  0);
        std::vector<std::string> volumes = {"one.arc"};
        // The name is put together for one-digit numbers, which is enough: the payload is less
        // than four times the size plus a small rest.
        for (int v = 2; FileExists(p.dir / ("one.00" + std::to_string(v))); ++v)
            volumes.push_back("one.00" + std::to_string(v));
        // The last volume may be short, so at least two are needed for the lower limit below to be
        // tested at all.
        ASSERT_GE(volumes.size(), 2u);
        for (size_t v = 0; v < volumes.size(); ++v) {
            const Bytes one = ReadFileBytes(p.dir / volumes[v]);
            std::string other = volumes[v];
            // Turns one.arc into two.arc and one.002 into two.002; both prefixes have three
            // letters.
            other.replace(0, 3, "two");
            EXPECT_EQ(one, ReadFileBytes(p.dir / other)) << volumes[v];
            EXPECT_LE(static_cast<int64_t>(one.size()), k.bytes) << volumes[v];
            if (v + 1 < volumes.size()) {
                // A volume ends early only by what does not fit before the switch to the next one,
                // and 32 bytes are allowed for that. Cutting only between whole blocks could leave
                // up to a block, thousands of bytes, unused.
                EXPECT_GE(static_cast<int64_t>(one.size()), k.bytes - 32) << volumes[v];
            }
        }
        EXPECT_EQ(Pack({"test", "-q", p.Path("one.arc")}).status, 0);
        ASSERT_EQ(Pack({"extract", p.Path("one.arc"), "-d", p.Path("x"), "-q"}).status, 0);
        // Blocks cut at the volumes' ends have to join again to the same bytes.
        EXPECT_EQ(ReadFileBytes(p.dir / "x\\big"), big);
    }
}
