// The ostrel-pack commands run in-process: round trips through create, build,
// list, test and extract; code pages and reproducible dates; volumes; and
// every refusal with its exit status and message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ArchiveBuilder.h"
#include "Backup.h"
#include "Commands.h"
#include "Format.h"
#include "Inputs.h"
#include "TempDir.h"
#include "Writer.h"

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out, err;
};

Result Pack(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    pack::TPackIo io{out, err, false, ""};
    int status = pack::PackMain(args, io);
    return {status, out.str(), err.str()};
}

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
    TempDir dir;
    std::string src = NativePath(dir / "src");
    static constexpr int64_t kEpoch = 1000000000;  // 2001-09-09
    Payload() {
        ForceDirectories(dir / "src\\sub");
        WriteFileBytes(dir / "src\\a.txt", TextBytes("alpha"));
        WriteFileBytes(dir / "src\\sub\\b.bin", Filler(40000, 5, false));
        WriteFileBytes(dir / "src\\empty", {});
        SetEnv("SOURCE_DATE_EPOCH", "1000000000");
    }
    ~Payload() { SetEnv("SOURCE_DATE_EPOCH", nullptr); }
    std::string Path(const std::string& name) const { return NativePath(dir / name); }
    std::string Stub() const {
        WriteFileBytes(dir / "stub.exe", {'M', 'Z', 0x90, 0, 3, 0});
        return Path("stub.exe");
    }
};

// Writes a file whose name is not ASCII, through the system's wide names on
// Windows.
void WriteUtf8Named(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(PackRoundTrip, CreateListTestExtract) {
    Payload p;
    const int32_t dos = UnixToDosDateTime(Payload::kEpoch);
    auto r = Pack({"create", "-t", "Round trip", "-o", p.Path("out.arc"), "-q", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    r = Pack({"list", "--json", p.Path("out.arc")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string list = "c:\\a.txt\t" + std::to_string(dos) + "=5\r\nc:\\empty\t" + std::to_string(dos) +
                             "=0\r\nc:\\sub\\b.bin\t" + std::to_string(dos) + "=40000\r\n";
    const std::string d = std::to_string(dos);
    EXPECT_EQ(r.out, "{\"title\": \"Round trip\", \"total_size\": " + std::to_string(40005 + list.size()) +
                         ", \"file_count\": 3, \"files\": [{\"name\": \"c:\\\\a.txt\", \"datetime\": " + d +
                         ", \"size\": 5}, {\"name\": \"c:\\\\empty\", \"datetime\": " + d +
                         ", \"size\": 0}, {\"name\": \"c:\\\\sub\\\\b.bin\", \"datetime\": " + d +
                         ", \"size\": 40000}]}\n");
    r = Pack({"list", p.Path("out.arc")});
    EXPECT_NE(r.out.find("Title: Round trip\n"), std::string::npos);
    EXPECT_NE(r.out.find("40000  2001-09-"), std::string::npos) << r.out;

    r = Pack({"test", p.Path("out.arc")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("OK, 3 files, 40005 bytes"), std::string::npos);

    r = Pack({"extract", p.Path("out.arc"), "-d", p.Path("x"), "--full-path", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\sub\\b.bin"), Filler(40000, 5, false));
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\a.txt"), TextBytes("alpha"));
    EXPECT_EQ(FileAge(p.dir / "x\\sub\\b.bin"), dos);

    // The engine's overwrite rules: nothing newer, so nothing replaced.
    WriteFileBytes(p.dir / "x\\a.txt", TextBytes("changed"));
    r = Pack({"extract", p.Path("out.arc"), "-d", p.Path("x"), "--full-path", "--mode", "no-overwrite"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\a.txt"), TextBytes("changed"));
}

TEST(PackRoundTrip, BuildSetupFileRestoresFlat) {
    Payload p;
    auto r = Pack({"build", "-t", "App", "-o", p.Path("setup.exe"), "--stub", p.Stub(), "-j", "2", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes setup = ReadFileBytes(p.dir / "setup.exe");
    EXPECT_EQ(format::GetInt32(&setup[setup.size() - 4]), 6);

    r = Pack({"list", p.Path("setup.exe")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Title: App\n"), std::string::npos);
    EXPECT_EQ(Pack({"test", "-q", p.Path("setup.exe")}).status, 0);
    r = Pack({"extract", p.Path("setup.exe"), "-d", p.Path("flat")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "flat\\b.bin"), Filler(40000, 5, false));
    EXPECT_TRUE(FileExists(p.dir / "flat\\empty"));
}

TEST(PackRoundTrip, SameBytesForOneAndTwoJobs) {
    Payload p;
    WriteFileBytes(p.dir / "src\\big.txt", Filler(300000, 9, true));
    ASSERT_EQ(Pack({"create", "-t", "J", "-o", p.Path("one.arc"), "-j", "1", p.src}).status, 0);
    ASSERT_EQ(Pack({"create", "-t", "J", "-o", p.Path("two.arc"), "-j", "2", p.src}).status, 0);
    EXPECT_EQ(ReadFileBytes(p.dir / "one.arc"), ReadFileBytes(p.dir / "two.arc"));
}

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

    RemoveFile(p.dir / "v.002");
    for (const char* command : {"test", "extract"}) {
        r = command == std::string("test") ? Pack({"test", p.Path("v.arc")})
                                           : Pack({"extract", p.Path("v.arc"), "-d", p.Path("y")});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("missing volume 002"), std::string::npos) << r.err;
    }
}

TEST(PackRoundTrip, FileListThatGoesOnInTheNextVolume) {
    Payload p;
    // A long title fills most of the first volume, so the list is split.
    const std::string title(65450, 'T');
    auto r = Pack({"create", "-t", title, "-o", p.Path("l.arc"), "--volume-size", "65536", p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes first = ReadFileBytes(p.dir / "l.arc");
    ASSERT_TRUE(FileExists(p.dir / "l.002"));
    const std::string firstName = "c:\\a.txt";  // the first file entry comes after the list
    EXPECT_EQ(std::search(first.begin(), first.end(), firstName.begin(), firstName.end()), first.end());
    r = Pack({"list", "--json", p.Path("l.arc")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"file_count\": 3, \"files\": [{\"name\": \"c:\\\\a.txt\""), std::string::npos);
    EXPECT_NE(r.out.find("\"c:\\\\sub\\\\b.bin\", \"datetime\": " + std::to_string(UnixToDosDateTime(Payload::kEpoch)) +
                         ", \"size\": 40000}]}"),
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
    backup.ReadContents(p.dir / "c.arc", &files, title);
    EXPECT_EQ(title, "Caf\xE9");
    ASSERT_EQ(files.Count(), 4);
    EXPECT_EQ(files[1].substr(0, 12), "c:\\caf\xE9.txt\t");

    auto r = Pack({"list", "--json", p.Path("c.arc")});
    EXPECT_NE(r.out.find("\"title\": \"Caf\xC3\xA9\""), std::string::npos);
    EXPECT_NE(r.out.find("\"c:\\\\caf\xC3\xA9.txt\""), std::string::npos) << r.out;
    r = Pack({"list", "--json", "--codepage", "1251", p.Path("c.arc")});
    EXPECT_NE(r.out.find("\"title\": \"Caf\xD0\xB9\""), std::string::npos) << r.out;  // E9 is й there
#ifndef _WIN32
    ASSERT_EQ(Pack({"extract", p.Path("c.arc"), "-d", p.Path("x")}).status, 0);
    EXPECT_TRUE(fs::exists(fs::path(p.Path("x")) / "caf\xC3\xA9.txt"));
    // The overwrite rules look at the file under its converted name.
    WriteFileBytes(p.Path("x") + "/caf\xC3\xA9.txt", TextBytes("mine"));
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

TEST(PackReading, ArchiveWithoutListAndBadArchives) {
    TempDir dir;
    const Bytes data = Filler(20000, 2, true);
    ArchiveBuilder plain;
    plain.Header("Bare", 20000, 1).Entry("c:\\f.txt", 77, data).End();
    WriteFileBytes(dir / "plain.arc", plain.Data());
    auto r = Pack({"list", "--json", NativePath(dir / "plain.arc")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"title\": \"Bare\", \"total_size\": 20000, \"file_count\": 1, \"files\": [{\"name\": "
              "\"c:\\\\f.txt\", \"datetime\": 77, \"size\": 20000}]}\n");
    EXPECT_EQ(Pack({"test", NativePath(dir / "plain.arc")}).status, 0);

    // A block whose zlib stream lacks its checksum.
    Bytes z = ZlibCompress(TextBytes("short text"));
    z.resize(z.size() - 4);
    ArchiveBuilder cut;
    cut.Header("Cut", 10, 1).Text("c:\\f.txt").Int(0).Magic().Int(static_cast<int32_t>(z.size())).Raw(z);
    cut.EndBlocks().End();
    // A file list that disagrees with the entries.
    ArchiveBuilder liar;
    liar.Header("Liar", 0, 1).FileList({{"c:\\f.txt", 0, 9}}).Entry("c:\\f.txt", 0, TextBytes("12345")).End();
    // A compressed block with a wrong checksum.
    Bytes bad = ZlibCompress(TextBytes("checked data"));
    bad.back() ^= 1;
    ArchiveBuilder damaged;
    damaged.Header("Bad", 12, 1).Text("c:\\f.txt").Int(0).Magic().Int(static_cast<int32_t>(bad.size())).Raw(bad);
    damaged.EndBlocks().End();

    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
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
        WriteFileBytes(dir / "bad.arc", k.bytes);
        r = Pack({"test", NativePath(dir / "bad.arc")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    }
    WriteFileBytes(dir / "bad.arc", damaged.Data());
    r = Pack({"extract", NativePath(dir / "bad.arc"), "-d", NativePath(dir / "x")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Compression error"), std::string::npos) << r.err;
}

TEST(PackUsage, RefusalsWithTheirExitStatus) {
    Payload p;
    const std::string out = p.Path("o.arc"), exe = p.Path("o.exe"), stub = p.Stub();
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
        for (const auto& a : k.args) shown += a + " ";
        SCOPED_TRACE(shown);
        auto r = Pack(k.args);
        EXPECT_EQ(r.status, k.status);
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(out));
        EXPECT_FALSE(FileExists(exe));
    }
    // The duplicate names are both named.
    auto r = Pack({"build", "-t", "T", "-o", exe, "--stub", stub, p.Path("dup")});
    EXPECT_NE(r.err.find("x.txt"), std::string::npos) << r.err;
    EXPECT_EQ(Pack({"--version"}).status, 0);
    EXPECT_EQ(Pack({"extract", "--help"}).status, 0);
}

TEST(PackDates, TimesBefore1980AreClampedWithAWarning) {
    Payload p;
    const fs::path old = Utf8ToPath(p.Path("src/a.txt"));
    fs::last_write_time(old, std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point{
                                 std::chrono::sys_days{std::chrono::year{1975} / 6 / 1}}));
    auto r = Pack({"create", "-t", "T", "-o", p.Path("d.arc"), p.src});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: the date of"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("clamped"), std::string::npos) << r.err;
    r = Pack({"list", "--json", p.Path("d.arc")});
    // 1980-01-01 00:00:00: day 1, month 1, year 0.
    EXPECT_NE(r.out.find("\"c:\\\\a.txt\", \"datetime\": 2162688,"), std::string::npos) << r.out;
}

TEST(PackStub, LookedForBesideTheProgramThenInstalledThenInTheBuildTree) {
    const auto c = pack::StubCandidates(PathToUtf8(fs::path("opt") / "x" / "bin" / "ostrel-pack"));
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(fs::path(c[0]), fs::path("opt") / "x" / "bin" / "ostrel-stub.exe");
    EXPECT_EQ(fs::path(c[1]), fs::path("opt") / "x" / "share" / "ostrel" / "ostrel-stub.exe");
    EXPECT_EQ(fs::path(c[2]).parent_path().parent_path().filename(), "win32");
    EXPECT_EQ(fs::path(c[3]).parent_path().parent_path().filename(), "win64");
}

TEST(PackInputs, TitlesAndNamesAsWindowsTakesThem) {
    EXPECT_EQ(pack::TitleProblem("My Program 2"), "");
    for (const char* bad : {"", "a/b", "a\\b", "a*", "q?", "x|y", "tail ", "tail.", "\"q\""})
        EXPECT_NE(pack::TitleProblem(bad), "") << bad;
    EXPECT_TRUE(pack::SameNameIgnoringCase("Readme.TXT", "readme.txt"));
    EXPECT_TRUE(pack::SameNameIgnoringCase("\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89.TXT"));  // Été
    EXPECT_FALSE(pack::SameNameIgnoringCase("a.txt", "b.txt"));
}

// --- failures: loud, bounded and harmless --------------------------------------

// 2001-02-03 04:05:06, an MS-DOS date-time.
constexpr int32_t kOldDate = static_cast<int32_t>((21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u);

TEST(PackFailures, VolumeSwitchesThatDoNotGoForwardEndAtOnce) {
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
        WriteFileBytes(dir / "in.arc", ArchiveBuilder()
                                           .Header("V", 16684, 1)
                                           .Text("c:\\r1")
                                           .Int(kOldDate)
                                           .Magic()
                                           .Compressed(data)
                                           .EndBlocks()
                                           .Text(c.firstSwitch)
                                           .Data());
        WriteFileBytes(dir / "in.002", ArchiveBuilder().Magic().Stored(more).EndBlocks().Raw(c.secondEnd).Data());
        for (const char* command : {"test", "extract"}) {
            auto r = std::string(command) == "test"
                         ? Pack({"test", NativePath(dir / "in.arc")})
                         : Pack({"extract", NativePath(dir / "in.arc"), "-d", NativePath(dir / "x")});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_FALSE(FileExists(dir / "x\\r1")) << command;
        }
        EXPECT_EQ(FolderNames(dir / "x"), std::vector<std::string>{});
    }
}

TEST(PackFailures, AMissingVolumeThenASecondRunWithNewer) {
    Payload p;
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
    for (const char* command : {"test", "extract"}) {
        auto r = std::string(command) == "test"
                     ? Pack({"test", NativePath(dir / "short.arc")})
                     : Pack({"extract", NativePath(dir / "short.arc"), "-d", NativePath(dir / "x")});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("ends before 2 of the 3 files"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\n  c:\\b.txt\n  c:\\c.txt\n"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadFileBytes(dir / "x\\a.txt"), TextBytes("a"));
}

TEST(PackFailures, MessagesNameTheFileOnceAndTheReason) {
    Payload p;
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(200000, 4, false));
    ASSERT_EQ(Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "65536", "-q", p.src}).status, 0);
    ASSERT_EQ(Pack({"create", "-t", "M", "-o", p.Path("m.arc"), "-q", p.src}).status, 0);
    WriteFileBytes(p.dir / "afile", TextBytes("x"));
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
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(DirectoryExists(p.dir / "x"));
    EXPECT_EQ(ReadFileBytes(p.dir / "afile"), TextBytes("x"));

    // A file inside the target that cannot be replaced: its path and the
    // system's reason; what stood there keeps its bytes and date.
    ASSERT_EQ(Pack({"extract", p.Path("m.arc"), "-d", p.Path("out"), "-q"}).status, 0);
    WriteFileBytes(p.dir / "out\\a.txt", TextBytes("mine"));
    TFileStream(p.dir / "out\\a.txt", fmOpenWrite).SetFileDate(kOldDate);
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
    EXPECT_EQ(FolderNames(p.dir / "out"), (std::vector<std::string>{"a.txt", "b.bin", "empty", "noise.bin"}));
}

TEST(PackFailures, DamagedBlocksFailExtractAsTheyFailTest) {
    TempDir dir;
    const Bytes chunk = Filler(5000, 2, true);
    Bytes cut = ZlibCompress(chunk);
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
        EXPECT_EQ(r.err, "ostrel-pack: " + NativePath(dir / "d.arc") + ": Compression error (" +
                             NativePath(dir / "x\\f.txt") + " not restored)\n");
        EXPECT_EQ(FolderNames(dir / "x"), std::vector<std::string>{});
    }
}

#ifndef _WIN32
TEST(PackFailures, ExtractNeverWritesThroughALink) {
    Payload p;
    ASSERT_EQ(Pack({"create", "-t", "L", "-o", p.Path("l.arc"), "-q", p.src}).status, 0);
    ForceDirectories(p.dir / "x");
    WriteFileBytes(p.dir / "victim", TextBytes("keep me"));
    TFileStream(p.dir / "victim", fmOpenWrite).SetFileDate(kOldDate);
    fs::create_symlink(p.Path("victim"), p.Path("x/a.txt"));
    auto r = Pack({"extract", p.Path("l.arc"), "-d", p.Path("x")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostrel-pack: " + p.Path("x/a.txt") + ": is a symbolic link; nothing is written through it\n");
    EXPECT_EQ(ReadFileBytes(p.dir / "victim"), TextBytes("keep me"));
    EXPECT_EQ(FileAge(p.dir / "victim"), kOldDate);
}
#endif
