// What build and create write over and remove: never a file of the payload,
// however it is named; a whole file or the earlier one, even with several
// runs at once; and no later volume of an earlier run left beside a new set.
#include "tests/unit/pack/PackSupport.h"

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif

using namespace ostrel;
using namespace ostrel::test;

// The output, or a volume of it, that is a file of the payload: refused
// with exit 2 and the file named, nothing written, the file untouched.
TEST(PackOutput, NeverReplacesAFileOfThePayload) {
    struct Case {
        const char* what;
        bool setup;
        std::function<std::string(const Payload&)> output;  // makes what it needs, gives -o
        const char* refused;                                // the payload's file, under src
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"build, its own name", true, [](const Payload& p) { return Under(p.src, "a.txt"); }, "a.txt", {}},
        {"build, another spelling", true, [](const Payload& p) { return p.Path("src/../src/./a.txt"); }, "a.txt", {}},
        {"create, its own name", false, [](const Payload& p) { return Under(p.src, "a.txt"); }, "a.txt", {}},
        // The archive's later volumes are written over too.
        {"create, a volume's name",
         false,
         [](const Payload& p) {
             WriteFileBytes(p.dir / "src\\q.002", TextBytes("a file of the vendor's"));
             return Under(p.src, "q.arc");
         },
         "q.002",
         {"--volume-size", "64k"}},
#ifndef _WIN32
        {"build, a hard link",
         true,
         [](const Payload& p) {
             fs::create_hard_link(Utf8ToPath(Under(p.src, "a.txt")), Utf8ToPath(p.Path("hard.exe")));
             return p.Path("hard.exe");
         },
         "a.txt",
         {}},
        {"build, a link",
         true,
         [](const Payload& p) {
             fs::create_symlink(Utf8ToPath(Under(p.src, "a.txt")), Utf8ToPath(p.Path("soft.exe")));
             return p.Path("soft.exe");
         },
         "a.txt",
         {}},
        {"create, a volume that is a hard link",
         false,
         [](const Payload& p) {
             fs::create_hard_link(Utf8ToPath(Under(p.src, "a.txt")), Utf8ToPath(p.Path("v.003")));
             return p.Path("v.arc");
         },
         "a.txt",
         {}},
#endif
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Payload p;
        const std::string out = k.output(p);
        std::vector<std::string> args = {k.setup ? "build" : "create", "-t", "T", "-o", out};
        if (k.setup) args.insert(args.end(), {"--stub", p.Stub(), "--no-uninstaller"});
        args.insert(args.end(), k.options.begin(), k.options.end());
        args.push_back(p.src);
        if (k.setup) args.push_back(p.Program("T"));
        const std::string refused = Under(p.src, k.refused);
        const Bytes bytes = ReadFileBytes(refused);
        const std::vector<std::string> before = FilesIn(p.src), beside = FilesIn(p.dir.Path());
        const auto r = Pack(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("ostrel-pack: " + refused + ": a file of the payload; writing "), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("the output must not replace a file of the payload; nothing was written"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ReadFileBytes(refused), bytes);
        EXPECT_EQ(FilesIn(p.src), before);
        EXPECT_EQ(FilesIn(p.dir.Path()), beside) << "nothing written";
    }
    // Nor the stub, which is read while the output is written.
    Payload p;
    const std::string stub = p.Stub();
    const Bytes bytes = ReadFileBytes(stub);
    const auto r = Pack({"build", "-t", "T", "-o", stub, "--stub", p.Path("./stub.exe"), p.src, p.Program("T")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ostrel-pack: " + stub + ": is the stub being read (" + p.Path("./stub.exe") +
                         "); nothing was written\n");
    EXPECT_EQ(ReadFileBytes(stub), bytes);
}

// An earlier output outside the payload is replaced as always.
TEST(PackOutput, AnEarlierOutputIsReplacedWhole) {
    Payload p;
    WriteFileBytes(p.dir / "o.arc", TextBytes("earlier"));
    ASSERT_EQ(Pack({"create", "-q", "-t", "T", "-o", p.Path("o.arc"), p.src}).status, 0);
    EXPECT_EQ(Pack({"test", "-q", p.Path("o.arc")}).status, 0);
    EXPECT_EQ(TemporaryFiles(p.dir.Path()), std::vector<std::string>{});
}

// create with fewer volumes than the run before: the earlier run's later
// volumes go, and that is said; only files that continue the new set's
// numbering and are later volumes of an archive.
TEST(PackOutput, AnEarlierRunsLaterVolumesAreRemoved) {
    struct Case {
        const char* what;
        std::vector<std::string> extra;  // files beside the earlier set, name=text; "" for none
        std::vector<std::string> left;   // the volumes after q.002 left afterwards
        const char* said;
    };
    const Case cases[] = {
        {"all of them", {}, {}, "removed {q.003} .. {q.005}, left by an earlier run"},
        {"up to a file that is no volume", {"q.004=notes"}, {"q.004", "q.005"}, "removed {q.003}, left by"},
        {"not past a gap", {"q.007=notes"}, {"q.007"}, "removed {q.003} .. {q.005}, left by"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Payload p;
        ForceDirectories(p.dir / "big");
        ForceDirectories(p.dir / "small");
        WriteFileBytes(p.dir / "big\\noise.bin", Filler(300000, 9, false));
        const std::string q = p.Path("q.arc");
        ASSERT_EQ(Pack({"create", "-q", "-t", "T", "-o", q, "--volume-size", "64k", p.Path("big")}).status, 0);
        ASSERT_TRUE(FileExists(p.Path("q.005")));
        ASSERT_FALSE(FileExists(p.Path("q.006")));
        for (const auto& e : k.extra) {
            const size_t eq = e.find('=');
            WriteFileBytes(p.dir / e.substr(0, eq), TextBytes(e.substr(eq + 1)));
        }
        WriteFileBytes(p.dir / "small\\noise.bin", Filler(100000, 9, false));
        const auto r = Pack({"create", "-q", "-t", "T", "-o", q, "--volume-size", "64k", p.Path("small")});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string said = "ostrel-pack: " + std::string(k.said);
        for (const char* n : {"q.003", "q.005"}) {
            const size_t at = said.find(std::string("{") + n + "}");
            if (at != std::string::npos) said.replace(at, 7, p.Path(n));
        }
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        std::vector<std::string> left;
        for (const auto& name : FilesIn(p.dir.Path()))
            if (name.rfind("q.", 0) == 0 && name != "q.arc" && name != "q.002") left.push_back(name);
        EXPECT_EQ(left, k.left);
        EXPECT_EQ(Pack({"test", "-q", q}).status, 0);
    }
}

#ifdef OSTREL_PACK_PROGRAM
// Four builds to one output at once, two of each compression: each writes
// a file of its own and puts it in place whole, so each exits 0, the file
// that stays is one of theirs whole, and no temporary file is left.
TEST(PackOutput, RunsAtOnceToOneOutputEachWriteAWholeFile) {
    Payload p;
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(2000000, 3, false));
    const std::string stub = p.Stub(), program = p.Program("T"), out = p.Path("o.exe");
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string> args = {"ostrel-pack", "build", "-q", "-j",     "1",  "-t",
                                         "T",           "-o",    out,  "--stub", stub, "--no-uninstaller"};
        if (i % 2)
            args.insert(args.end(), {"--compression", "zlib"});
        else
            args.insert(args.end(), {"--dictionary", "1M"});
        args.insert(args.end(), {p.src, program});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, OSTREL_PACK_PROGRAM, nullptr, nullptr, argv.data(), environ), 0);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    const auto r = Pack({"test", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TemporaryFiles(p.dir.Path()), std::vector<std::string>{});
}
#endif
