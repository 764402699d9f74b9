// The uninstaller that `build` adds to a setup file: found beside the
// program (a stand-in here, told apart by its bytes), of the stub's
// architecture, followed by an archive that the engine reads back as the
// title and the bare names of the payload; left out with --no-uninstaller,
// when the payload has its own, and (with a warning) when there is none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/format/Format.h"
#include "archive/format/StubMarker.h"
#include "archive/read/Backup.h"
#include "archive/write/Writer.h"
#include "pack/Commands.h"
#include "pack/Uninstaller.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/PeImage.h"
#include "tests/support/TempDir.h"

using namespace ostrel;
using namespace ostrel::test;
namespace fs = std::filesystem;

namespace {

void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

// A payload, a packer "installed" in bin/ with an uninstaller stand-in of
// each architecture beside it, and a temporary folder of its own, so that
// what the build leaves there can be seen.
struct Fixture {
    TempDir dir;
    std::string program = NativePath(dir / "bin\\ostrel-pack");
    const Bytes x86 = {'M', 'Z', 'u', '8', '6'}, x64 = {'M', 'Z', 'u', '6', '4'};
    Fixture() {
        ForceDirectories(dir / "src");
        ForceDirectories(dir / "bin");
        ForceDirectories(dir / "tmp");
        WriteFileBytes(dir / "src\\App.exe", TextBytes("program"));
        WriteFileBytes(dir / "src\\App.hlp", TextBytes("helpful"));
        WriteFileBytes(dir / "bin\\ostrel-unist-x86.exe", x86);
        WriteFileBytes(dir / "bin\\ostrel-unist-x64.exe", x64);
        WriteFileBytes(dir / "stub.exe", TextBytes(std::string("MZ\x90") + '\0' + format::kStubMarker));
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) SetEnv(name, NativePath(dir / "tmp"));
        SetEnv("SOURCE_DATE_EPOCH", "1000000000");
    }
    ~Fixture() {
        for (const char* name : {"TMPDIR", "TMP", "TEMP", "SOURCE_DATE_EPOCH"}) SetEnv(name, "");
    }
    std::string Path(const std::string& name) const { return NativePath(dir / name); }
    struct Result {
        int status;
        std::string out, err;
    };
    Result Build(std::vector<std::string> options, const std::string& stub = "") {
        std::vector<std::string> args = {
            "build", "-t", "App", "-o", Path("setup.exe"), "--stub", stub.empty() ? Path("stub.exe") : stub};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Path("src"));
        std::ostringstream out, err;
        pack::TPackIo io{out, err, false, program, nullptr, {}};
        return {pack::PackMain(args, io), out.str(), err.str()};
    }
    // The files the setup file restores, by name.
    std::vector<std::string> Restored() {
        fs::remove_all(fs::path(Path("x")));
        std::ostringstream out, err;
        pack::TPackIo io{out, err, false, program, nullptr, {}};
        EXPECT_EQ(pack::PackMain({"extract", Path("setup.exe"), "-d", Path("x"), "-q"}, io), 0) << err.str();
        return FolderNames(dir / "x");
    }
};

// The program part of an uninstaller file (up to the archive the trailer
// points at), and its archive's title and list as the engine reads them.
struct Carried {
    Bytes program;
    std::string title;
    std::vector<std::string> list;
};

Carried ReadCarried(const std::string& file) {
    Carried c;
    const Bytes b = ReadFileBytes(file);
    const int32_t offset = format::GetInt32(&b[b.size() - 4]);
    c.program.assign(b.begin(), b.begin() + offset);
    TFileStream stream(file, fmOpenRead);
    stream.Seek(offset, TSeekOrigin::soBeginning);
    RecordingHost host;
    TBackupFile backup;
    backup.Host = &host;
    TStringList list;
    backup.ReadContentsFromStream(&stream, &list, c.title);
    EXPECT_EQ(backup.ErrorCode(), 0);
    EXPECT_TRUE(host.Errors.empty());
    c.list = list.Items();
    return c;
}

}  // namespace

TEST(Uninstaller, BuildAddsItWithTheTitleAndTheBareNamesOfThePayload) {
    Fixture f;
    auto r = f.Build({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(f.Path("setup.exe") + ": 3 files, ", 0), 0u) << r.out;
    EXPECT_EQ(f.Restored(), (std::vector<std::string>{"App.exe", "App.hlp", "unist.exe"}));

    const Carried c = ReadCarried(f.dir / "x\\unist.exe");
    EXPECT_EQ(c.program, f.x86);  // the stub's header does not say: the program's, which names no machine
    EXPECT_EQ(c.title, std::string(format::kUtf8ListMark) + "App");  // a solid payload's names are UTF-8
    const std::string dos = std::to_string(UnixToDosDateTime(1000000000));
    EXPECT_EQ(c.list, (std::vector<std::string>{"App.exe\t" + dos + "=7", "App.hlp\t" + dos + "=7"}));
    // The temporary uninstaller file is gone.
    EXPECT_EQ(FolderNames(f.dir / "tmp"), std::vector<std::string>{});
}

// The uninstaller is of the stub's architecture, which its PE header tells;
// --arch only when the header does not.
TEST(Uninstaller, OfTheStubsArchitecture) {
    Fixture f;
    TPeImage pe32, pe64;
    pe32.Magic = TPeImage::kPe32;
    pe64.Magic = TPeImage::kPe32Plus;
    WriteFileBytes(f.dir / "stub32.exe", pe32.Build());
    WriteFileBytes(f.dir / "stub64.exe", pe64.Build());
    struct Case {
        const char* stub;
        std::vector<std::string> options;
        Bytes uninstaller;
    } cases[] = {
        {"stub.exe", {"--arch", "x64"}, f.x64},   {"stub.exe", {"--arch", "x86"}, f.x86},   {"stub64.exe", {}, f.x64},
        {"stub64.exe", {"--arch", "x86"}, f.x64}, {"stub32.exe", {"--arch", "x64"}, f.x86},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stub) + " " + (c.options.empty() ? "" : c.options[1]));
        auto r = f.Build(c.options, f.Path(c.stub));
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(f.Restored().size(), 3u);
        EXPECT_EQ(ReadCarried(f.dir / "x\\unist.exe").program, c.uninstaller);
    }
    EXPECT_EQ(pack::ProgramArch(fs::path(f.Path("stub32.exe"))), "x86");
    EXPECT_EQ(pack::ProgramArch(fs::path(f.Path("stub64.exe"))), "x64");
    EXPECT_EQ(pack::ProgramArch(fs::path(f.Path("stub.exe"))), "");
    EXPECT_EQ(pack::ProgramArch(fs::path(f.Path("missing.exe"))), "");
}

TEST(Uninstaller, LookedForWhereTheStubIs) {
    for (const char* arch : {"x86", "x64"}) {
        SCOPED_TRACE(arch);
        const auto c = pack::UninstallerCandidates(PathToUtf8(fs::path("opt") / "x" / "bin" / "ostrel-pack"), arch);
        const std::string name = std::string("ostrel-unist-") + arch + ".exe";
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(fs::path(c[0]), fs::path("opt") / "x" / "bin" / name);
        EXPECT_EQ(fs::path(c[1]), fs::path("opt") / "x" / "share" / "ostrel" / name);
        EXPECT_EQ(fs::path(c[2]).filename(), "ostrel-unist.exe");
        EXPECT_EQ(fs::path(c[2]).parent_path().parent_path().filename(),
                  std::string(arch) == "x86" ? "win32" : "win64");
    }
}

// The payload's own unist.exe (any case) wins; --no-uninstaller leaves it
// out; neither says a word.
TEST(Uninstaller, LeftOutWhenThePayloadHasOneOrWhenAskedTo) {
    struct Case {
        const char* own;  // a file of the payload, or none
        bool option;
        std::vector<std::string> restored;
    } cases[] = {
        {"unist.exe", false, {"App.exe", "App.hlp", "unist.exe"}},
        {"UNIST.EXE", false, {"App.exe", "App.hlp", "UNIST.EXE"}},
        {nullptr, true, {"App.exe", "App.hlp"}},
        {"unist.exe", true, {"App.exe", "App.hlp", "unist.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.own ? c.own : "-") + (c.option ? " --no-uninstaller" : ""));
        Fixture f;
        if (c.own) WriteFileBytes(f.dir / (std::string("src\\") + c.own), TextBytes("the vendor's own"));
        auto r = f.Build(c.option ? std::vector<std::string>{"--no-uninstaller"} : std::vector<std::string>{});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(f.Restored(), c.restored);
        if (c.own) {
            EXPECT_EQ(ReadFileBytes(f.dir / (std::string("x\\") + c.own)), TextBytes("the vendor's own"));
        }
    }
}

// What the progress bar and the messages call it: its name in the payload,
// not the temporary file it is made in.
TEST(Uninstaller, NamedAsThePayloadNamesIt) {
    Fixture f;
    pack::TUninstaller uninstaller;
    pack::TInputs inputs;
    ASSERT_EQ(uninstaller.AddTo(inputs, "App", false, {f.Path("bin\\ostrel-unist-x86.exe")}), "");
    ASSERT_EQ(inputs.Items.size(), 1u);
    EXPECT_EQ(inputs.Paths, std::vector<std::string>{"unist.exe"});
    EXPECT_EQ(inputs.Names, std::vector<std::string>{"unist.exe"});
    // The file it is read from is the temporary one.
    EXPECT_EQ(inputs.Items[0].Source.parent_path(), Utf8ToPath(f.Path("tmp")));
}

TEST(Uninstaller, NotFoundWarnsAndTheBuildGoesOn) {
    Fixture f;
    pack::TUninstaller uninstaller;
    pack::TInputs inputs;
    inputs.Names = {"App.exe"};
    const std::string missing = f.Path("bin\\nothing.exe");
    const std::string warning = uninstaller.AddTo(inputs, "App", false, {missing});
    EXPECT_NE(warning.find("the uninstaller was not found"), std::string::npos) << warning;
    EXPECT_NE(warning.find(missing), std::string::npos) << warning;
    EXPECT_EQ(inputs.Names, std::vector<std::string>{"App.exe"});

    // Through the command: a warning on standard error, a setup file without it.
    fs::remove(fs::path(f.Path("bin\\ostrel-unist-x86.exe")));
    auto r = f.Build({"--arch", "x86"});
    ASSERT_EQ(r.status, 0) << r.err;
    if (r.err.empty()) GTEST_SKIP() << "this tree's win32 build has an uninstaller, which the packer takes";
    EXPECT_NE(r.err.find("warning: the uninstaller was not found"), std::string::npos) << r.err;
    EXPECT_EQ(f.Restored(), (std::vector<std::string>{"App.exe", "App.hlp"}));
}

// When the payload's names are UTF-8 (its header says so), the list the
// uninstaller carries begins its title with the mark that tells the
// uninstaller, and names the files in UTF-8; else it is as it always was, in
// the payload's code page.
TEST(Uninstaller, ItsListIsUtf8WhenThePayloadsNamesAre) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string title;
        std::string listed;  // the name of the payload's third file in the list, if any
    } cases[] = {
        {"solid", {}, std::string(format::kUtf8ListMark) + "App", "Файл.txt"},
        {"solid, all ASCII", {}, std::string(format::kUtf8ListMark) + "App", ""},
        {"zlib, 1251", {"--compression", "zlib", "--codepage", "1251"}, "App", "\xD4\xE0\xE9\xEB.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (!c.listed.empty()) std::ofstream(Utf8ToPath(f.Path("src")) / Utf8ToPath("Файл.txt")) << "data";
        const auto r = f.Build(c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(f.Restored().size(), c.listed.empty() ? 3u : 4u);
        const Carried carried = ReadCarried(f.dir / "x\\unist.exe");
        EXPECT_EQ(carried.title, c.title);
        EXPECT_EQ(format::HasUtf8ListMark(carried.title), c.title != "App");
        ASSERT_EQ(carried.list.size(), c.listed.empty() ? 2u : 3u);
        if (!c.listed.empty()) {
            EXPECT_EQ(carried.list[2].substr(0, c.listed.size() + 1), c.listed + "\t");
        }
    }
}

// The list the uninstaller carries, long enough for several blocks, reads
// back whole through the engine, names without "c:\".
TEST(Uninstaller, ItsListReadsBackAcrossBlocks) {
    Fixture f;
    std::vector<TArchiveItem> items(2);
    items[0].Name = "c:\\a.txt";
    items[0].Size = 5;
    items[0].DateTime = 0x5A2B6000;
    items[1].Name = "c:\\big.bin";
    items[1].Size = 1 << 20;
    items[1].DateTime = 0x5A2B6001;
    // Enough names for a list of several blocks.
    for (int i = 0; i < 1000; ++i) items.push_back({{}, "c:\\file number " + std::to_string(i) + ".txt", 1, 2, {}});
    // Without a program before it, the archive begins the file.
    const std::string archive = pack::InstalledListFile("", "Title", items, false);
    WriteFileBytes(f.dir / "carried.arc", Bytes(archive.begin(), archive.end()));
    RecordingHost host;
    TBackupFile backup;
    backup.Host = &host;
    TStringList list;
    std::string title;
    backup.ReadContents(f.Path("carried.arc"), &list, title);
    EXPECT_EQ(backup.ErrorCode(), 0);
    EXPECT_EQ(title, "Title");
    ASSERT_EQ(list.Count(), 1002);
    EXPECT_EQ(list[0], "a.txt\t1512792064=5");
    EXPECT_EQ(list[1001], "file number 999.txt\t1=2");
    EXPECT_GT(archive.size(), static_cast<size_t>(format::kBlockSize));
}
