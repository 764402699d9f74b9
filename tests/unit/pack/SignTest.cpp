// build --sign-command: the command's words and placeholders, the argument
// list a child program gets (no shell, the Windows quoting), and the build
// that signs the uninstaller before it goes into the payload and the setup
// file before it takes its place, with a stand-in signer
// (tests/unit/FakeSigner.cpp); a signer that fails leaves nothing and the
// earlier output as it was.
#include "pack/SignCommand.h"
#include "platform/ChildProcess.h"
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

#ifdef _WIN32
const std::string kSigner = "Z:" OSTREL_FAKE_SIGNER;
#else
const std::string kSigner = OSTREL_FAKE_SIGNER;
#endif

// A packer "installed" in bin/ with an uninstaller stand-in beside it, a
// payload, a stand-in stub, and a temporary folder of its own, so that
// what a build leaves there is seen.
struct SignFixture {
    Payload p;
    std::string program = p.Path("bin\\ostrel-pack");
    std::string log = p.Path("log.txt");
    SignFixture() {
        ForceDirectories(p.dir / "bin");
        ForceDirectories(p.dir / "tmp");
        ForceDirectories(p.dir / "out");
        WriteFileBytes(p.dir / "bin\\ostrel-unist-x86.exe", TextBytes("MZu86 uninstaller"));
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) SetEnv(name, p.Path("tmp").c_str());
    }
    ~SignFixture() {
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) SetEnv(name, nullptr);
    }
    Result Build(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"build", "-t", "T", "-o", p.Path("out\\setup.exe"), "--stub", p.Stub()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(p.src);
        args.push_back(p.Program("T"));
        std::ostringstream out, err;
        pack::TPackIo io{out, err, false, program, nullptr, {}};
        return {pack::PackMain(args, io), out.str(), err.str()};
    }
    std::string Log() const {
        const Bytes b = FileExists(log) ? ReadFileBytes(log) : Bytes();
        return std::string(b.begin(), b.end());
    }
};

// A file's third byte, where the stand-in signer writes its 'S'.
char Mark(const std::string& file) {
    const Bytes b = ReadFileBytes(file);
    return b.size() > 2 ? static_cast<char>(b[2]) : 0;
}

}  // namespace

TEST(SignCommand, WordsArePartedByBlanksAndGroupedByQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"signtool sign {file}", {"signtool", "sign", "{file}"}},
        {"  a \t b  ", {"a", "b"}},
        {"\"C:\\Program Files\\Kits\\signtool.exe\" sign /f \"my cert.pfx\" {file}",
         {"C:\\Program Files\\Kits\\signtool.exe", "sign", "/f", "my cert.pfx", "{file}"}},
        {"tool -n 'Quill \"Pad\"' -in={in} -out={out}", {"tool", "-n", "Quill \"Pad\"", "-in={in}", "-out={out}"}},
        {"tool a\"b c\"d ''", {"tool", "ab cd", ""}},
        // No escapes, and nothing a shell would take: each is a word.
        {"tool C:\\dir\\ ; | $HOME `x` >out", {"tool", "C:\\dir\\", ";", "|", "$HOME", "`x`", ">out"}},
    };
    for (const auto& c : cases) EXPECT_EQ(pack::SplitCommand(c.text), c.words) << c.text;
    for (const char* bad : {"", "   ", "tool \"open", "tool 'open"})
        EXPECT_THROW(pack::SplitCommand(bad), pack::EUsage) << bad;
}

// A command that does not say where the file goes is wrong usage, said
// before anything is looked at; from the command line and the build file.
TEST(SignCommand, NamesTheFileAsInAndOutOrAsFile) {
    struct Case {
        std::vector<std::string> words;
        const char* problem;  // a part of the message; "" for a good command
    };
    const Case cases[] = {
        {{"osslsigncode", "sign", "-in", "{in}", "-out", "{out}"}, ""},
        {{"signtool", "sign", "{file}"}, ""},
        {{"tool", "--in={in}", "--out={out}", "{in}.log"}, ""},
        {{"tool", "x"}, "names no file"},
        {{"tool", "{in}"}, "{in} without {out}"},
        {{"tool", "{out}"}, "{out} without {in}"},
        {{"tool", "{in}", "{out}", "{file}"}, "one or the other"},
        {{"tool", "{input}", "{out}"}, "unknown placeholder {input}"},
        {{"{file}", "x"}, "first word is the program"},
        {{"", "{file}"}, "names no program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        if (*c.problem == '\0') {
            EXPECT_NO_THROW(pack::CheckSignCommand(c.words));
            continue;
        }
        try {
            pack::CheckSignCommand(c.words);
            ADD_FAILURE() << "taken";
        } catch (const pack::EUsage& e) {
            EXPECT_NE(e.Message().find(c.problem), std::string::npos) << e.Message();
        }
    }
    SignFixture f;
    auto r = f.Build({"--sign-command", "tool {in}"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("{in} without {out}"), std::string::npos) << r.err;
    WriteFileBytes(f.p.dir / "b.toml", TextBytes("title = \"T\"\nsign_command = [\"tool\", \"{file}\", 3]\n"));
    r = f.Build({"--config", f.p.Path("b.toml")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("b.toml:2: sign_command must be a text or a list of texts"), std::string::npos) << r.err;
    EXPECT_EQ(FolderNames(f.p.dir / "out"), std::vector<std::string>{});
}

TEST(SignCommand, WindowsCommandLineQuotesAsTheRuntimeSplits) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    const Case cases[] = {
        {{"signtool", "sign", "/a"}, "signtool sign /a"},
        {{"C:\\Program Files\\x.exe", "a b"}, "\"C:\\Program Files\\x.exe\" \"a b\""},
        {{"t", ""}, "t \"\""},
        {{"t", "say \"hi\""}, "t \"say \\\"hi\\\"\""},
        {{"t", "C:\\dir\\"}, "t C:\\dir\\"},
        {{"t", "C:\\my dir\\"}, "t \"C:\\my dir\\\\\""},
        {{"t", "a\\\\\"b"}, "t \"a\\\\\\\\\\\"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowsCommandLine(c.args), c.line) << c.line;
}

// Whatever the words hold reaches the program as they are: blanks, quotes,
// backslashes, empty words, what a shell would expand.
TEST(SignCommand, AProgramGetsItsArgumentsAsGiven) {
    TempDir dir;
    const std::string log = NativePath(dir / "args.txt");
    const std::vector<std::string> words = {"a b",   "say \"hi\"",  "C:\\my dir\\", "", "back\\\\\"slash",
                                            "$HOME", "*.exe; echo", "tab\there"};
    std::vector<std::string> args = {kSigner, "args", log};
    args.insert(args.end(), words.begin(), words.end());
    const TChildRun run = RunChild(args);
    ASSERT_TRUE(run.Started) << run.Output;
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::string expected;
    for (const auto& w : words) expected += "[" + w + "]\n";
    const Bytes got = ReadFileBytes(log);
    EXPECT_EQ(std::string(got.begin(), got.end()), expected);

    const TChildRun missing = RunChild({NativePath(dir / "no-such-tool.exe"), "x"});
    EXPECT_FALSE(missing.Started);
    EXPECT_NE(missing.Output.find("cannot start"), std::string::npos) << missing.Output;
}

// The uninstaller is signed before it goes into the payload (the setup
// file carries the signed copy), then the setup file before it takes its
// place; with a signer that writes a copy and with one that signs in place.
TEST(SignCommand, BuildSignsTheUninstallerThenTheSetupFile) {
    for (const char* mode : {"copy", "inplace"}) {
        SCOPED_TRACE(mode);
        SignFixture f;
        const std::string command = std::string("\"") + kSigner + "\" " + mode +
                                    (std::string(mode) == "copy" ? " {in} {out} " : " {file} ") + "\"" + f.log + "\"";
        auto r = f.Build({"--sign-command", command});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(", signed\n"), std::string::npos) << r.out;
        const std::string setup = f.p.Path("out\\setup.exe");
        EXPECT_EQ(Mark(setup), 'S');
        ASSERT_EQ(Pack({"extract", setup, "-d", f.p.Path("x"), "-q"}).status, 0);
        EXPECT_EQ(Mark(f.p.Path("x\\unist.exe")), 'S');
        // The uninstaller's temporary file first, then the setup file under
        // a name of its own beside the output.
        const std::string log = f.Log();
        const size_t second = log.find('\n') + 1;
        EXPECT_EQ(log.rfind(std::string(mode) + " ostrel-pack-unist-", 0), 0u) << log;
        EXPECT_EQ(log.substr(second).rfind(std::string(mode) + " setup.exe.unsigned-", 0), 0u) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
        EXPECT_EQ(FolderNames(f.p.dir / "out"), std::vector<std::string>{"setup.exe"});
        EXPECT_EQ(FolderNames(f.p.dir / "tmp"), std::vector<std::string>{});
        ASSERT_EQ(Pack({"test", "-q", setup}).status, 0);
    }
}

// A signer that fails, cannot start, or leaves no program: exit 1, its
// output in the message, nothing written, the earlier output as it was, no
// temporary file left; with the uninstaller and without.
TEST(SignCommand, AFailureWritesNothingAndKeepsTheEarlierOutput) {
    struct Case {
        std::string command;
        const char* says;  // a part of the message
        bool noUninstaller;
    };
    const Case cases[] = {
        {"\"" + kSigner + "\" fail \"the token is locked\" {in} {out}", "ended with status 3", false},
        {"\"" + kSigner + "\" fail \"the token is locked\" {in} {out}", "the token is locked", true},
        {"\"" + kSigner + "\" skip {in} {out}", "left no Windows program at {out}", false},
        {"\"" + kSigner + "\" text {in} {out}", "left no Windows program", true},
        {"no-such-signing-tool-here {file}", "cannot start no-such-signing-tool-here", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        SignFixture f;
        WriteFileBytes(f.p.dir / "out\\setup.exe", TextBytes("the earlier setup file"));
        std::vector<std::string> options = {"--sign-command", c.command};
        if (c.noUninstaller) options.push_back("--no-uninstaller");
        auto r = f.Build(options);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.noUninstaller ? "the signing command failed on " + f.p.Path("out\\setup.exe")
                                             : std::string("the signing command failed on unist.exe")),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(f.p.dir / "out\\setup.exe"), TextBytes("the earlier setup file"));
        EXPECT_EQ(FolderNames(f.p.dir / "out"), std::vector<std::string>{"setup.exe"});
        EXPECT_EQ(FolderNames(f.p.dir / "tmp"), std::vector<std::string>{});
    }
}

// A build file's command runs in the build file's folder, where its
// relative paths point, as a list of words or as one text; the command
// line's replaces it.
TEST(SignCommand, ABuildFilesCommandRunsInItsFolder) {
    SignFixture f;
    ForceDirectories(f.p.dir / "conf");
    const std::string toml = "sign_command = ['" + kSigner + "', 'inplace', '{file}', 'signed.log']\n";
    WriteFileBytes(f.p.dir / "conf\\b.toml", TextBytes(toml));
    auto r = f.Build({"--config", f.p.Path("conf\\b.toml")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes log = ReadFileBytes(f.p.dir / "conf\\signed.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    EXPECT_EQ(Mark(f.p.Path("out\\setup.exe")), 'S');

    r = f.Build({"--config", f.p.Path("conf\\b.toml"), "--sign-command",
                 "\"" + kSigner + "\" fail \"from the command line\" {file}"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("from the command line"), std::string::npos) << r.err;
}
