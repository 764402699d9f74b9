// build and create: inputs and the names Windows takes, dates, skipped
// files, changed files, the stub, volumes, progress and signals.
#include "tests/unit/pack/PackSupport.h"

#include "archive/format/FileList.h"
#include "archive/format/SetupOptions.h"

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
    for (const char* arch : {"x86", "x64"}) {
        SCOPED_TRACE(arch);
        const auto c = pack::StubCandidates(PathToUtf8(fs::path("opt") / "x" / "bin" / "ostrel-pack"), arch);
        const std::string name = std::string("ostrel-stub-") + arch + ".exe";
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(fs::path(c[0]), fs::path("opt") / "x" / "bin" / name);
        EXPECT_EQ(fs::path(c[1]), fs::path("opt") / "x" / "share" / "ostrel" / name);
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
    const Bytes x64 = {'M', 'Z', '6', '4'}, x86 = {'M', 'Z', '8', '6'}, other = {'M', 'Z', 'o'};
    WriteFileBytes(p.dir / "root\\bin\\ostrel-stub-x64.exe", x64);
    WriteFileBytes(p.dir / "root\\share\\ostrel\\ostrel-stub-x86.exe", x86);
    WriteFileBytes(p.dir / "other.exe", other);
    const std::string program = p.Path("root\\bin\\ostrel-pack");
    auto run = [&](std::vector<std::string> args) {
        std::ostringstream out, err;
        pack::TPackIo io{out, err, false, program, nullptr, {}};
        return Result{pack::PackMain(args, io), out.str(), err.str()};
    };
    auto stubOf = [&](const std::string& name) {
        const Bytes b = ReadFileBytes(p.dir / name);
        const int32_t stubSize = format::GetInt32(&b[b.size() - 4]);
        return Bytes(b.begin(), b.begin() + stubSize);
    };
    struct Case {
        std::vector<std::string> options;
        Bytes stub;
    };
    const Case cases[] = {
        {{}, x86},  // auto: the program's header names no machine
        {{"--arch", "auto"}, x86},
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

    auto r = run({"build", "-t", "T", "-o", p.Path("s.exe"), "--arch", "arm64", p.src});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown --arch arm64"), std::string::npos) << r.err;

    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    for (const char* arch : {"x86", "x64"})
        EXPECT_NE(r.out.find(std::string("stub ") + arch + ": " + pack::StubCandidates(program, arch)[0] + "\n"),
                  std::string::npos)
            << r.out;
}

// By default the stub follows the program setup starts (TITLE.exe, or the
// product's): x64 for a 64-bit one, x86 otherwise; --arch chooses by hand,
// and a 32-bit stub chosen so for a 64-bit program is warned of.
TEST(PackStub, ByDefaultTheStubFollowsTheProgramsMachine) {
    Payload p;
    ForceDirectories(p.dir / "root\\bin");
    const Bytes x64 = {'M', 'Z', '6', '4'}, x86 = {'M', 'Z', '8', '6'};
    WriteFileBytes(p.dir / "root\\bin\\ostrel-stub-x64.exe", x64);
    WriteFileBytes(p.dir / "root\\bin\\ostrel-stub-x86.exe", x86);
    auto pe = [](uint16_t magic) {
        TPeImage image;
        image.Magic = magic;
        return image.Build();
    };
    struct Case {
        const char* what;
        Bytes program;  // T.exe
        Bytes other;    // src/Other.exe
        std::vector<std::string> options;
        Bytes stub;
        bool warned;  // of the 64-bit program under a 32-bit stub
    };
    const Case cases[] = {
        {"a 64-bit program", pe(TPeImage::kPe32Plus), pe(TPeImage::kPe32), {}, x64, false},
        {"a 32-bit program", pe(TPeImage::kPe32), pe(TPeImage::kPe32), {}, x86, false},
        {"a 32-bit program beside a 64-bit one", pe(TPeImage::kPe32), pe(TPeImage::kPe32Plus), {}, x86, true},
        {"the product's program is 64-bit",
         pe(TPeImage::kPe32),
         pe(TPeImage::kPe32Plus),
         {"--program", "Other.exe"},
         x64,
         false},
        {"a 64-bit program, --arch x86", pe(TPeImage::kPe32Plus), pe(TPeImage::kPe32), {"--arch", "x86"}, x86, true},
        {"a 32-bit program, --arch x64", pe(TPeImage::kPe32), pe(TPeImage::kPe32), {"--arch", "x64"}, x64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string programDir = p.Program("T");
        WriteFileBytes(p.dir / "program\\T.exe", c.program);
        WriteFileBytes(p.dir / "src\\Other.exe", c.other);
        std::vector<std::string> args = {"build", "-t", "T", "-o", p.Path("s.exe"), "--no-uninstaller"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {p.src, programDir});
        std::ostringstream out, err;
        pack::TPackIo io{out, err, false, p.Path("root\\bin\\ostrel-pack"), nullptr, {}};
        ASSERT_EQ(pack::PackMain(args, io), 0) << err.str();
        const Bytes b = ReadFileBytes(p.dir / "s.exe");
        EXPECT_EQ(Bytes(b.begin(), b.begin() + format::GetInt32(&b[b.size() - 4])), c.stub);
        EXPECT_EQ(err.str().find("is a 64-bit program, but the setup stub is 32-bit") != std::string::npos, c.warned)
            << err.str();
    }
}

TEST(PackInputs, TitlesAndNamesAsWindowsTakesThem) {
    EXPECT_EQ(pack::TitleProblem("My Program 2"), "");
    // The setup program refuses a setup file by the same rule: these would
    // lead its folder and shortcuts out of where they belong.
    for (const char* bad : {"", "a/b", "a\\b", "a*", "q?", "x|y", "tail ", "tail.", "\"q\"", "..\\..\\CrT", "..", ".",
                            "c:CrT", "\\\\srv\\x"})
        EXPECT_NE(pack::TitleProblem(bad), "") << bad;
    EXPECT_TRUE(pack::SameNameIgnoringCase("Readme.TXT", "readme.txt"));
    EXPECT_TRUE(pack::SameNameIgnoringCase("\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89.TXT"));  // Été
    EXPECT_FALSE(pack::SameNameIgnoringCase("a.txt", "b.txt"));
}

TEST(PackInputs, NamesWindowsCannotTake) {
    struct Case {
        const char* name;
        const char* problem;  // a part of the reason; "" when the name is good
    };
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
    Payload p;
    const std::vector<std::string> bad = {"CON",    "nul.txt", "Com1.tar.gz", "lpt9",  "aux .txt",
                                          "trail.", "blank ",  "dir./x",      "PRN/y", "sub/deep/NUL"};
    MakeFiles(p.src, bad);
    for (bool setup : {false, true}) {
        SCOPED_TRACE(setup ? "build" : "create");
        const std::string out = p.Path(setup ? "o.exe" : "o.arc");
        WriteFileBytes(out, TextBytes("earlier"));
        auto r = setup ? Pack({"build", "-t", "T", "-o", out, "--stub", p.Stub(), "-q", p.src})
                       : Pack({"create", "-t", "T", "-o", out, "-q", p.src});
        EXPECT_EQ(r.status, 1);
        for (const char* shown :
             {"CON", "nul.txt", "Com1.tar.gz", "lpt9", "aux .txt", "trail.", "blank ", "dir.", "PRN", "sub/deep/NUL"})
            EXPECT_NE(r.err.find("ostrel-pack: " + Under(p.src, shown) + ": a name "), std::string::npos) << shown;
        EXPECT_EQ(r.err.find("dir./x"), std::string::npos) << "a refused folder is named once";
        EXPECT_NE(r.err.find("10 inputs cannot be stored; nothing was written"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(out), TextBytes("earlier"));
        EXPECT_EQ(TemporaryFiles(p.dir.Path()), std::vector<std::string>{});
    }
}
#endif

// Names equal ignoring case: create and build refuse them in one folder of
// the archive (files, folders, or a file and a folder), build --flat
// anywhere, since that setup restores every file into one folder. All such
// names are listed.
TEST(PackNames, EqualIgnoringCase) {
    struct Case {
        const char* what;
        std::vector<std::string> a, b;  // files under two folder arguments
        int create, flat;
        std::vector<std::string> named;  // in the message of a refusal
    };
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
        for (const std::string mode : {"create", "build", "build --flat"}) {
            SCOPED_TRACE(mode);
            const std::string out = p.Path("o.out");
            const bool setup = mode != "create", flat = mode == "build --flat";
            auto r = setup ? Pack({"build", "-t", "T", "-o", out, "--stub", p.Stub(), "-q", flat ? "--flat" : "-q",
                                   p.Path("a"), p.Path("b"), p.Program("T")})
                           : Pack({"create", "-t", "T", "-o", out, "-q", p.Path("a"), p.Path("b")});
            const int expected = flat ? k.flat : k.create;
            EXPECT_EQ(r.status, expected) << r.err;
            EXPECT_EQ(FileExists(out), expected == 0);
            if (expected)
                for (const auto& n : k.named) {
                    const std::string folder = p.Path(n.substr(0, 1));
                    EXPECT_NE(r.err.find(Under(folder, n.substr(2))), std::string::npos) << n << "\n" << r.err;
                }
            RemoveFile(out);
        }
    }
#ifndef _WIN32
    // Two files of one folder on disk, as only a system that tells case can
    // hold them.
    Payload p;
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
    std::vector<std::pair<std::string, std::string>> expected = {{"hollow", "an empty folder"}};
#ifndef _WIN32
    ForceDirectories(p.dir / "elsewhere");
    fs::create_directory_symlink(Utf8ToPath(p.Path("elsewhere")), Utf8ToPath(p.src) / "to-folder");
    fs::create_symlink("nowhere", Utf8ToPath(p.src) / "dangling");
    fs::create_symlink("loop-b", Utf8ToPath(p.src) / "loop-a");
    fs::create_symlink("loop-a", Utf8ToPath(p.src) / "loop-b");
    fs::create_symlink("a.txt", Utf8ToPath(p.src) / "to-file");
    ASSERT_EQ(mkfifo((Utf8ToPath(p.src) / "pipe").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = Under(p.src, "sock");
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), address.sun_path);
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
        fs::last_write_time(Utf8ToPath(big), std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point{
                                                 std::chrono::sys_days{std::chrono::year{2001} / 9 / 9}}));
        const std::string out = p.Path(k.setup ? "o.exe" : "o.arc");
        WriteFileBytes(out, TextBytes("earlier"));
        std::vector<std::string> args = {k.setup ? "build" : "create", "-t", "T", "-o", out, "-q"};
        if (k.setup) args.insert(args.end(), {"--stub", p.Stub(), "--no-uninstaller"});
        args.insert(args.end(), k.options.begin(), k.options.end());
        args.push_back(p.src);
        if (k.setup) args.push_back(p.Program("T"));
        auto r = Pack(args, [&](size_t item, int64_t done) {
            if (item == 2 && done == format::kBlockSize) {  // c:\sub\b.bin, after its first chunk
                std::fstream f(Utf8ToPath(big), std::ios::binary | std::ios::in | std::ios::out);
                f << "changed";
            }
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ostrel-pack: file changed while packing: " + big + "\n");
        EXPECT_EQ(ReadFileBytes(out), TextBytes("earlier"));
        EXPECT_EQ(FilesIn(p.dir.Path()), k.setup ? (std::vector<std::string>{"o.exe", "program", "src", "stub.exe"})
                                                 : (std::vector<std::string>{"o.arc", "src"}));
        EXPECT_FALSE(FileExists(p.Path("o.002")));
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
    WriteFileBytes(p.dir / "src\\sub\\b.bin", {1});

    // An output in a folder that is not there, and one that is a folder.
    const std::string missing = PathToUtf8(Utf8ToPath(p.Path("nowhere")) / "o.arc");
    r = Pack({"create", "-t", "T", "-o", missing, p.src});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostrel-pack: " + missing + ": cannot create (No such file or directory)\n");
    ForceDirectories(p.dir / "taken");
    r = Pack({"create", "-t", "T", "-o", p.Path("taken"), p.src});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("ostrel-pack: " + p.Path("taken") + ": cannot write ("), 0u) << r.err;
    EXPECT_TRUE(DirectoryExists(p.Path("taken")));
    EXPECT_EQ(TemporaryFiles(p.dir.Path()), std::vector<std::string>{});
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
        const char* partial;  // the start of the temporary file whose appearance shows the run writing
    };
    const Case cases[] = {
        {"create, SIGINT", SIGINT, {"create", "-j", "1"}, "o.arc.tmp-"},
        {"create in volumes on two threads, SIGTERM",
         SIGTERM,
         {"create", "--volume-size", "65536", "-j", "2"},
         "o.002.tmp-"},
        {"build, SIGINT", SIGINT, {"build", "--stub", "stub.exe", "-j", "1", "T.exe", "T.hlp"}, "o.arc.tmp-"},
    };
    using Clock = std::chrono::steady_clock;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TempDir dir;
        const fs::path root = Utf8ToPath(NativePath(dir.Path()));
        fs::create_directories(root / "src");
        std::ofstream(root / "src" / "a.txt") << "alpha";
        { std::ofstream(root / "src" / "zeros").flush(); }
        fs::resize_file(root / "src" / "zeros", 1536u << 20);
        std::ofstream(root / "stub.exe", std::ios::binary) << "MZ stub " << format::kStubMarker;
        std::ofstream(root / "T.exe", std::ios::binary) << "MZ";
        std::ofstream(root / "T.hlp", std::ios::binary) << "help";
        std::ofstream(root / "o.arc", std::ios::binary) << "earlier";

        std::vector<std::string> args = {"ostrel-pack"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        args.insert(args.end(), {"-t", "T", "-o", "o.arc", "-q", "src"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child runs in the scratch folder, its standard error in a file.
        const fs::path here = fs::current_path();
        fs::current_path(root);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, OSTREL_PACK_PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        fs::current_path(here);
        ASSERT_EQ(spawned, 0);

        int status = 0;
        bool exited = false;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        auto writing = [&] {
            for (const auto& name : FilesIn(PathToUtf8(root)))
                if (name.rfind(k.partial, 0) == 0) return true;
            return false;
        };
        while (!writing() && Clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(exited) << "the run ended before it was signalled";
        ASSERT_TRUE(writing()) << "no temporary file within a minute";
        kill(pid, k.signal);
        while (!exited && Clock::now() < deadline) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                exited = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "still running a minute after the signal";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 128 + k.signal);
        std::ifstream err(root / "stderr.txt");
        const std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        EXPECT_EQ(message, "ostrel-pack: stopped; o.arc was not written\n");
        EXPECT_EQ(ReadFileBytes(NativePath(dir.Path() + "/o.arc")), TextBytes("earlier"));
        EXPECT_EQ(FilesIn(PathToUtf8(root)),
                  (std::vector<std::string>{"T.exe", "T.hlp", "o.arc", "src", "stderr.txt", "stub.exe"}));
    }
}
#endif

// build wants TITLE.exe in its payload, and warns without TITLE.hlp; both
// matched ignoring case, where the setup puts them: in the install folder
// itself, or anywhere in the payload with --flat.
TEST(PackBuild, TheProgramIsRequiredAndTheHelpFileWarnedOf) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        int status;
        const char* message;  // on standard error; empty: nothing
        bool flat = false;
    };
    const Case cases[] = {
        {"program and help", {"App.exe", "App.hlp"}, 0, ""},
        {"names in another case", {"aPP.EXE", "app.HLP"}, 0, ""},
        {"in a subfolder", {"bin/App.exe", "doc/App.hlp"}, 1, "the payload holds no App.exe"},
        {"in a subfolder, flat", {"bin/App.exe", "doc/App.hlp"}, 0, "", true},
        {"no help file", {"App.exe"}, 0, "warning: the payload holds no App.hlp"},
        {"no program", {"App.hlp", "App.txt"}, 1, "the payload holds no App.exe"},
        {"another program only", {"Other.exe", "App.hlp"}, 1, "the payload holds no App.exe"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Payload p;
        MakeFiles(p.Path("payload"), k.files);
        auto r = Pack({"build", "-t", "App", "-o", p.Path("s.exe"), "--stub", p.Stub(), "--no-uninstaller",
                       k.flat ? "--flat" : "-q", p.Path("payload")});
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
    fs::last_write_time(
        Utf8ToPath(p.Path("src/a.txt")),
        std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point{std::chrono::seconds{older}}));
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    std::vector<Bytes> archives;
    for (const char* zone : {"UTC0", "EST5EDT", "JST-9", "NZST-12NZDT"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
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
    EXPECT_NE(r.out.find("\"modified\": \"2000-01-01T21:00:00\""), std::string::npos) << r.out;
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
        for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_EQ(width, static_cast<size_t>(std::max(k.columns - 1, 1)));
        EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), k.shown);
    }

    std::ostringstream err;
    {
        pack::TProgressBar bar(err, true, 40);
        bar.Update(100, "x");
        EXPECT_EQ(err.str().find("100%"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find(" 99% x"), std::string::npos) << err.str();
        bar.Done();
        EXPECT_NE(err.str().find("100%"), std::string::npos) << err.str();
    }

    // A run that fails at its end: no 100 %, no internal names.
    Payload p;
    SetEnv("COLUMNS", "50");
    std::ostringstream out, failed;
    pack::TPackIo io{out, failed, true, "", nullptr, [&](size_t item, int64_t done) {
                         if (item == 2 && done == 40000) WriteFileBytes(p.dir / "src\\sub\\b.bin", {1});
                     }};
    EXPECT_EQ(pack::PackMain({"create", "-t", "T", "-o", p.Path("o.arc"), "-j", "1", p.src}, io), 1);
    SetEnv("COLUMNS", nullptr);
    const std::string shown = failed.str();
    EXPECT_EQ(shown.find("100%"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(format::kFileListName), std::string::npos) << shown;
    EXPECT_NE(shown.find("file changed while packing"), std::string::npos) << shown;
    for (size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
        const size_t end = shown.find_first_of("\r\n", at + 1);
        EXPECT_LE((end == std::string::npos ? shown.size() : end) - at - 1, 49u) << shown;
    }
}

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
        const Bytes big = Filler(k.bytes * 3 + 5000, 17, k.text);
        WriteFileBytes(p.dir / "src\\big", big);
        ASSERT_EQ(
            Pack({"create", "-t", "F", "-o", p.Path("one.arc"), "-j", "1", "--volume-size", k.size, p.src}).status, 0);
        ASSERT_EQ(Pack({"create", "-t", "F", "-o", p.Path("two.arc"), "-j3", "--volume-size", k.size, p.src}).status,
                  0);
        std::vector<std::string> volumes = {"one.arc"};
        for (int v = 2; FileExists(p.dir / ("one.00" + std::to_string(v))); ++v)
            volumes.push_back("one.00" + std::to_string(v));
        ASSERT_GE(volumes.size(), 2u);
        for (size_t v = 0; v < volumes.size(); ++v) {
            const Bytes one = ReadFileBytes(p.dir / volumes[v]);
            std::string other = volumes[v];
            other.replace(0, 3, "two");
            EXPECT_EQ(one, ReadFileBytes(p.dir / other)) << volumes[v];
            EXPECT_LE(static_cast<int64_t>(one.size()), k.bytes) << volumes[v];
            if (v + 1 < volumes.size()) {
                EXPECT_GE(static_cast<int64_t>(one.size()), k.bytes - 32) << volumes[v];
            }
        }
        EXPECT_EQ(Pack({"test", "-q", p.Path("one.arc")}).status, 0);
        ASSERT_EQ(Pack({"extract", p.Path("one.arc"), "-d", p.Path("x"), "-q"}).status, 0);
        EXPECT_EQ(ReadFileBytes(p.dir / "x\\big"), big);
    }
}

// build writes a solid payload unless told otherwise; both kinds list, test
// and extract alike, and the older format is the writer's block archive.
TEST(PackBuild, SolidByDefaultZlibOnRequestBothReadAlike) {
    Payload p;
    const std::string program = p.Program("T"), stub = p.Stub();
    const int32_t stubSize = static_cast<int32_t>(ReadFileBytes(stub).size());
    struct {
        std::vector<std::string> extra;
        bool solid;
    } cases[] = {{{}, true}, {{"--compression", "lzma2", "--dictionary", "64k"}, true}, {{"--compression", "zlib"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.solid);
        std::vector<std::string> args = {"build", "-q", "-t", "T", "-o", p.Path("s.exe"), "--stub", stub,
                                         "--no-uninstaller"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(p.src);
        args.push_back(program);
        auto r = Pack(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes file = ReadFileBytes(p.dir / "s.exe");
        const int32_t offset = format::GetInt32(&file[file.size() - 4]);
        ASSERT_EQ(offset, stubSize);  // after the stub
        EXPECT_EQ(file[static_cast<size_t>(offset)] == 0xC7, c.solid);
        if (!c.solid) {
            EXPECT_EQ(format::GetInt32(&file[static_cast<size_t>(stubSize)]), 1);  // the title's length
        }

        r = Pack({"list", p.Path("s.exe")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("Solid LZMA2: ") != std::string::npos, c.solid) << r.out;
        EXPECT_EQ(Pack({"test", "-q", p.Path("s.exe")}).status, 0);
        ASSERT_EQ(Pack({"extract", "-q", "--full-path", p.Path("s.exe"), "-d", p.Path("x")}).status, 0);
        EXPECT_EQ(ReadFileBytes(p.dir / "x\\sub\\b.bin"), Filler(40000, 5, false));
        fs::remove_all(Utf8ToPath(p.Path("x")));
    }
    // create --solid: one archive file of the same kind.
    ASSERT_EQ(Pack({"create", "-q", "--solid", "-t", "T", "-o", p.Path("s.arc"), p.src}).status, 0);
    EXPECT_EQ(ReadFileBytes(p.dir / "s.arc")[0], 0xC7);
    EXPECT_EQ(Pack({"test", "-q", p.Path("s.arc")}).status, 0);
    ASSERT_EQ(Pack({"extract", "-q", "--full-path", p.Path("s.arc"), "-d", p.Path("x")}).status, 0);
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\sub\\b.bin"), Filler(40000, 5, false));
}

// --allow-existing-files: the options block right before the archive, where
// the setup program reads it; without an option there is no block, and the
// archive follows the stub as before. Either way list reads the setup file.
TEST(PackBuild, TheVendorsOptionGoesRightBeforeTheArchive) {
    Payload p;
    const std::string stub = p.Stub();
    const Bytes stubBytes = ReadFileBytes(stub);
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowed" : "not allowed");
        const std::string out = p.Path(allow ? "allow.exe" : "plain.exe");
        std::vector<std::string> args = {"build", "-t", "T", "-o", out, "--stub", stub, "--no-uninstaller", "-q",
                                         p.src, p.Program("T")};
        if (allow) args.push_back("--allow-existing-files");
        ASSERT_EQ(Pack(args).status, 0);
        const Bytes b = ReadFileBytes(out);
        const int32_t offset = format::GetInt32(&b[b.size() - 4]);
        ASSERT_EQ(offset, static_cast<int32_t>(stubBytes.size()) + (allow ? format::kSetupOptionsSize : 0));
        EXPECT_TRUE(std::equal(stubBytes.begin(), stubBytes.end(), b.begin()));
        if (allow) {
            uint8_t block[format::kSetupOptionsSize];
            std::copy(b.begin() + offset - format::kSetupOptionsSize, b.begin() + offset, block);
            EXPECT_EQ(format::ParseSetupOptions(block), format::soAllowExistingFiles);
        }
        auto r = Pack({"list", out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Title: T"), std::string::npos) << r.out;
    }
    // Bytes that are no block read as no option.
    uint8_t none[format::kSetupOptionsSize] = {'O', 'S', 'T', 'R', 'L', 'O', 'P', 'X', 1};
    EXPECT_EQ(format::ParseSetupOptions(none), 0u);
}

#ifndef _WIN32
// A file 10 bytes under the 2 GiB limit (sparse: nothing on disk, and
// nothing of it is read): refused before anything is written, saying that
// the file list counts too and by how much the total is over.
TEST(PackLimits, TheFileListCountsAndTheExcessIsSaid) {
    Payload p;
    const int64_t size = format::kMaxDataSize - 10;
    { std::ofstream(Utf8ToPath(p.Path("big.bin"))).flush(); }
    fs::resize_file(Utf8ToPath(p.Path("big.bin")), static_cast<uintmax_t>(size));
    const int64_t list = static_cast<int64_t>(format::FileListLine("c:\\big.bin", Payload::kEpochDos, size).size());
    auto grouped = [](int64_t n) {
        std::string s = std::to_string(n);
        for (int at = static_cast<int>(s.size()) - 3; at > 0; at -= 3) s.insert(static_cast<size_t>(at), ",");
        return s;
    };
    const auto r = Pack({"create", "-t", "T", "-o", p.Path("o.arc"), p.Path("big.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostrel-pack: the archive would hold " + grouped(size + list) + " bytes, " +
                         std::to_string(list - 10) +
                         " over its limit of 2,147,483,647 (2 GiB less one byte): the files (2,147,483,637 bytes) "
                         "and their file list (" +
                         std::to_string(list) + " bytes) count\n");
    EXPECT_FALSE(FileExists(p.Path("o.arc")));
    EXPECT_EQ(TemporaryFiles(p.dir.Path()), std::vector<std::string>{});
}
#endif

// A stub given with --stub that lacks the mark of the project's own is
// warned of, and a 64-bit program in the payload of a 32-bit setup (by the
// stub's header, else --arch); the setup file is built either way.
TEST(PackStub, AStubWithoutTheMarkAndA64BitProgramUnderA32BitStubAreWarnedOf) {
    auto pe = [](uint16_t magic, bool marked) {
        TPeImage image;
        image.Magic = magic;
        Bytes b = image.Build();
        if (marked) {
            const Bytes mark = TextBytes(format::kStubMarker);
            b.insert(b.end(), mark.begin(), mark.end());
        }
        return b;
    };
    struct Case {
        const char* what;
        Bytes stub;
        std::vector<std::string> options;
        bool markWarned, archWarned;
    };
    const Case cases[] = {
        {"a 32-bit stub of ours", pe(TPeImage::kPe32, true), {}, false, true},
        {"a 64-bit stub of ours", pe(TPeImage::kPe32Plus, true), {}, false, false},
        {"a 64-bit stub of ours, --arch x86", pe(TPeImage::kPe32Plus, true), {"--arch", "x86"}, false, false},
        {"a 64-bit program as the stub", pe(TPeImage::kPe32Plus, false), {}, true, false},
        {"a 32-bit program as the stub", pe(TPeImage::kPe32, false), {"--arch", "x64"}, true, true},
        {"a stub with no PE header, --arch x86",
         TextBytes(std::string("MZ") + format::kStubMarker),
         {"--arch", "x86"},
         false,
         true},
        {"a stub with no PE header, --arch x64",
         TextBytes(std::string("MZ") + format::kStubMarker),
         {"--arch", "x64"},
         false,
         false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Payload p;
        WriteFileBytes(p.dir / "stub.exe", k.stub);
        WriteFileBytes(p.dir / "src\\Wide.DLL", pe(TPeImage::kPe32Plus, false));
        WriteFileBytes(p.dir / "src\\narrow.dll", pe(TPeImage::kPe32, false));
        std::vector<std::string> args = {
            "build", "-q", "-t", "T", "-o", p.Path("o.exe"), "--stub", p.Path("stub.exe"), "--no-uninstaller"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        args.insert(args.end(), {p.src, p.Program("T")});
        const auto r = Pack(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("ostrel-pack: warning: " + p.Path("stub.exe") +
                             " carries no mark of an Ostrel setup stub") != std::string::npos,
                  k.markWarned)
            << r.err;
        EXPECT_EQ(r.err.find("ostrel-pack: warning: " + Under(p.src, "Wide.DLL") +
                             " is a 64-bit program, but the setup stub is 32-bit") != std::string::npos,
                  k.archWarned)
            << r.err;
        EXPECT_EQ(r.err.find("narrow.dll"), std::string::npos) << r.err;
        EXPECT_EQ(Pack({"test", "-q", p.Path("o.exe")}).status, 0);
    }
}

#ifdef OSTREL_PACK_PROGRAM
// The stubs and uninstallers built beside the packer carry their marks.
TEST(PackStub, TheBuiltStubsAndUninstallersCarryTheirMarks) {
    const fs::path dir = fs::path(OSTREL_PACK_PROGRAM).parent_path();
    int found = 0;
    for (const char* arch : {"x86", "x64"})
        for (const auto& [stem, mark] :
             {std::pair{"ostrel-stub-", format::kStubMarker}, std::pair{"ostrel-unist-", format::kUninstallerMarker}}) {
            const fs::path program = dir / (std::string(stem) + arch + ".exe");
            if (!fs::exists(program)) continue;  // a build without the MinGW compilers
            SCOPED_TRACE(program.string());
            ++found;
            std::ifstream in(program, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(bytes.find(mark), std::string::npos);
        }
    if (!found) GTEST_SKIP() << "no stub was built";
}
#endif
