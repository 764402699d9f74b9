// The build file's actions refused before anything is written: each bad
// table, key or value names the build file and its line and says what is
// wrong, with the exit status of every other build-file mistake (2); the
// pages' texts that cannot be read or are not UTF-8; actions with the older
// format.
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A payload with the program, its help file, documentation and a tool.
struct Checks : Payload {
    // Stub() and Path() come from the base, which is complete before these initialisers run. Build
    // passes this path with --stub, so no run here depends on a stub found near the program.
    std::string stub = Stub();
    std::string dist = Path("dist");
    // The body runs after both member initialisers, so dist already holds its path. A test makes
    // one fixture and reuses it for its whole table, so a case must not change these files.
    Checks() {
        // The title given in Build is Quill, and build ends with 1 when the payload holds no
        // TITLE.exe, so Quill.exe has to be here for a 2 to speak of the build file.
        // docs/examples/a.qpd lies under both docs and docs/examples, which is what puts it in two
        // components at once in the table below.
        MakeFiles(dist, {"Quill.exe", "Quill.hlp", "docs/manual.pdf", "docs/examples/a.qpd", "bin/register.exe"});
        // Readable text behind a UTF-8 byte order mark, so the older-format test can name a page
        // that is not itself the mistake.
        WriteFileBytes(dir / "licence.txt", TextBytes("\xEF\xBB\xBF"
                                                      "Terms\n"));
        // FC can't occur in UTF-8, and DF needs a continuation byte where an e follows. The
        // literal is split because e is a hex digit: joined, \xDFe would be read as one escape too
        // large for a char.
        WriteFileBytes(dir / "latin1.txt", TextBytes("Gr\xFC\xDF"
                                                     "e\n"));
        // There but zero bytes long, which has a message of its own, unlike the file that is
        // missing.
        WriteFileBytes(dir / "empty.txt", {});
        // Plain ASCII and so valid UTF-8: it gets past the encoding check and is refused for the
        // bell alone, as the line break is allowed.
        WriteFileBytes(dir / "bell.txt", TextBytes("ding\x07\n"));
    }
    // Runs build once with the given text as the build file and hands back status and output
    // without judging them. The extra arguments go before the payload folder, so an option and its
    // value stay side by side.
    Result Build(const std::string& toml, std::vector<std::string> more = {}) {
        // Each call overwrites the same file, so the tests can expect one fixed name in the
        // messages.
        WriteFileBytes(dir / "bad.toml", TextBytes(toml));
        // The output goes into the scratch folder itself, where the tests look for s.exe and for
        // leftover temporary files.
        std::vector<std::string> args = {"build", "--config",    Path("bad.toml"), "-t", "Quill",
                                         "-o",    Path("s.exe"), "--stub",         stub, "--no-uninstaller"};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(dist);
        return Pack(args);
    }
};

}  // namespace

TEST(ActionChecks, EachMistakeNamesTheLineAndNothingIsWritten) {
    const struct {
        // Lines count from 1 at the start of this text. A wrong value is reported at its own line,
        // a missing key at the table's header: with a blank line first, [[registry]] without key
        // gives :2. The text is unescaped twice, by C++ and then by TOML: \\t in double quotes
        // reaches the checks as a tab, while in single quotes TOML keeps backslashes as they are.
        // The numbers sit just outside their ranges: 0x100000000 is 4294967296, one more than a
        // dword holds.
        const char* toml;
        // Begins with the colon and line number, and may stop early, since it is looked for as a
        // part of the output.
        const char* message;  // after the build file's name
    } cases[] = {
        // Registry values: the words, the numbers, the keys they need.
        {"[[registry]]\nroot = \"HKXX\"\nkey = \"a\"\n", ":2: unknown root HKXX in [[registry]] (HKCU, HKLM or HKCR)"},
        {"\n[[registry]]\nroot = \"HKLM\"\n", ":2: [[registry]] needs key"},
        {"[[registry]]\nkey = \"a\"\n", ":1: [[registry]] needs root"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\ntype = \"binary\"\n", ":4: unknown type binary in [[registry]]"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\ntype = \"dword\"\nvalue = \"12x\"\n",
         ":5: value of [[registry]] must be a number from 0 to 4294967295"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\ntype = \"dword\"\nvalue = \"0x100000000\"\n",
         ":5: value of [[registry]] must be a number"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\ntype = \"qword\"\nvalue = -1\n",
         ":5: value of [[registry]] must be a number from 0 to 18446744073709551615"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\ntype = \"dword\"\n",
         ":1: [[registry]] needs value (a number) for type dword"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\nremove = \"all\"\n", ":4: unknown remove all in [[registry]]"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\ntype = \"multi\"\nvalue = [\"a\", \"b|c\"]\n",
         ":5: a string of a multi value is neither empty nor holds a \"|\""},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\nvalue = [\"a\"]\n", ":4: value of [[registry]] must be a text"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = 'a\\\\b'\n", ":3: key of [[registry]] is a key below the root"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\nvalue = \"a\\tb\"\n",
         ":4: value of [[registry]] holds a control character"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\nvalue = \"{apps}\"\n",
         ":4: unknown placeholder {apps} in value of [[registry]] (the placeholders: {app}, {publisher}"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = 'Software\\{app'\n",
         ":3: unknown placeholder {app in key of [[registry]]"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\ncolour = \"blue\"\n",
         ":4: unknown key colour in [[registry]] (it takes root, key, name, type, value, component, remove)"},
        {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\ncomponent = \"docs\"\n",
         ":4: component docs is named, but no [[component]] has that id"},
        {"[registry]\nroot = \"HKCU\"\n", ":1: registry must be an array of tables ([[registry]])"},
        // File types and protocols.
        {"[[file_type]]\nextension = \"qpd\"\nprog_id = \"Q.D\"\ncommand = \"x\"\n",
         ":2: extension of [[file_type]] is a dot and a name"},
        {"[[file_type]]\nextension = \".q*d\"\nprog_id = \"Q.D\"\ncommand = \"x\"\n",
         ":2: extension of [[file_type]] is a dot and a name"},
        {"[[file_type]]\nextension = \".qpd\"\ncommand = \"x\"\n", ":1: [[file_type]] needs prog_id"},
        {"[[file_type]]\nextension = \".qpd\"\nprog_id = \"Q.D\"\n", ":1: [[file_type]] needs command"},
        {"[[file_type]]\nextension = \".qpd\"\nprog_id = \"Q D\"\ncommand = \"x\"\n",
         ":3: prog_id of [[file_type]] is letters, digits"},
        {"[[url_protocol]]\ncommand = \"x\"\n", ":1: [[url_protocol]] needs scheme"},
        {"[[url_protocol]]\nscheme = \"quill\"\n", ":1: [[url_protocol]] needs command"},
        {"[[url_protocol]]\nscheme = \"quill:\"\ncommand = \"x\"\n", ":2: scheme of [[url_protocol]] is a letter"},
        // The environment.
        {"[[environment]]\nvalue = \"x\"\n", ":1: [[environment]] needs name"},
        {"[[environment]]\nname = \"PATH\"\n", ":1: [[environment]] needs value"},
        {"[[environment]]\nname = \"PATH\"\nvalue = \"x\"\naction = \"replace\"\n",
         ":4: unknown action replace in [[environment]] (append, prepend or set)"},
        {"[[environment]]\nname = \"PATH\"\nvalue = \"x\"\nscope = \"system\"\n",
         ":4: unknown scope system in [[environment]] (user or machine)"},
        {"[[environment]]\nname = \"PATH\"\nvalue = '{app}\\bin;{app}\\lib'\n",
         ":3: value of [[environment]] is one entry of the list"},
        {"[[environment]]\nname = \"{name}_HOME\"\nvalue = \"x\"\naction = \"set\"\n",
         ":2: name of [[environment]] is taken as it stands, so it cannot hold a placeholder"},
        // Shortcuts.
        {"[[shortcut]]\ntarget = \"{app}\\\\Quill.exe\"\n", ":1: [[shortcut]] needs name"},
        {"[[shortcut]]\nname = \"Quill\"\n", ":1: [[shortcut]] needs target"},
        {"[[shortcut]]\nname = \"Quill\"\ntarget = \"{app}\\\\Quill.exe\"\nlocation = \"menu\"\n",
         ":4: unknown location menu in [[shortcut]] (group, desktop or startup)"},
        {"[[shortcut]]\nname = \"a/b\"\ntarget = \"{app}\\\\Quill.exe\"\n",
         ":2: name of [[shortcut]] names the shortcut's file"},
        // Programs run.
        {"[[run]]\nwhen = \"install\"\n", ":1: [[run]] needs program"},
        {"[[run]]\nwhen = \"later\"\nprogram = '{app}\\bin\\register.exe'\n",
         ":2: unknown when later in [[run]] (install, remove or finish)"},
        {"[[run]]\nprogram = 'c:\\tools\\register.exe'\n",
         ":2: program of [[run]] is not inside the install folder ({app}\\...): c:\\tools\\register.exe "
         "(allow_outside = true lets it be elsewhere)"},
        {"[[run]]\nprogram = '{app}\\..\\register.exe'\n", ":2: program of [[run]] is not inside the install folder"},
        {"[[run]]\nprogram = '\"{app}\\Quill.exe\"'\nallow_outside = true\n",
         ":2: program of [[run]] is the program's path, without quotes"},
        {"[[run]]\nprogram = '{app}\\Quill.exe'\nhidden = \"yes\"\n", ":3: hidden of [[run]] must be true or false"},
        {"[[run]]\nwhen = \"finish\"\nprogram = '{app}\\Quill.exe'\n[[run]]\nwhen = \"finish\"\n"
         "program = '{app}\\bin\\register.exe'\n",
         ":4: a second [[run]] with when = \"finish\""},
        // Components: their ids, their paths against the payload.
        {"[[component]]\nid = \"docs\"\nname = \"A\"\n[[component]]\nid = \"Docs\"\nname = \"B\"\n",
         ":4: component id Docs is given twice (first at "},
        {"[[component]]\nid = \"-docs\"\nname = \"A\"\n", ":2: id of [[component]] must be letters, digits"},
        {"[[component]]\nid = \"docs\"\n", ":1: [[component]] needs name"},
        {"[[component]]\nid = \"docs\"\nname = \"A\"\npayload = [\"docs\", \"nodocs\"]\n",
         ":4: payload of [[component]] docs names nodocs, which is no file or folder of the payload"},
        {"[[component]]\nid = \"docs\"\nname = \"A\"\npayload = \"../docs\"\n",
         ":4: payload of [[component]] names a path below the payload's root"},
        {"[[component]]\nid = \"docs\"\nname = \"A\"\npayload = [\"docs\"]\n[[component]]\nid = \"ex\"\nname = \"B\"\n"
         "payload = [\"docs/examples\"]\n",
         ":5: docs\\examples\\a.qpd is in two components, docs and ex; a file goes with one"},
        // [product]'s keys and pages.
        {"[product]\napp_paths = \"yes\"\n", ":2: app_paths must be true or false"},
    };
    // Shared by the whole table: if one case did build s.exe, the file would stay and fail the
    // later cases too, so the first failure is the one to read.
    Checks c;
    for (const auto& k : cases) {
        const Result r = c.Build(k.toml);
        // Inputs that cannot be stored end with 1, so the exact number tells a build-file mistake
        // from a payload one. EXPECT lets the remaining cases run after a failure.
        EXPECT_EQ(r.status, 2) << k.toml << "\n" << r.err;
        // Path, line and text are joined into one string, so the right words at the wrong line do
        // not pass.
        EXPECT_NE(r.err.find("ostrel-pack build: " + c.Path("bad.toml") + k.message), std::string::npos)
            << k.toml << "\n"
            << r.err;
        EXPECT_FALSE(fs::exists(c.dir / "s.exe")) << k.toml;
        // The packer writes under temporary names beside the output, so a missing s.exe alone
        // would not show that nothing was left behind.
        EXPECT_EQ(TemporaryFiles(c.dir.Path()), std::vector<std::string>{}) << k.toml;
    }
}

// The pages' files say what is wrong with them, named by the build file's
// key (and its line) or by the option that gave them.
TEST(ActionChecks, PagesThatAreNoTextSayWhy) {
    const struct {
        // Relative to the scratch folder. The constructor makes no none.txt, and dist is the
        // payload folder.
        const char* file;
        // Starts with a blank because it is appended straight to the path.
        const char* problem;  // after the file's path
    } cases[] = {
        {"none.txt", " (no such file)"},
        {"latin1.txt", " is not UTF-8 text"},
        {"empty.txt", " is empty"},
        {"bell.txt", " holds a control character other than a tab, a line break or a form feed"},
        {"dist", " is a folder, not a text file"},
    };
    Checks c;
    for (const auto& k : cases) {
        const std::string path = c.Path(k.file);
        // A missing file is worded the other way round, with "cannot read" before the path. The
        // std::string makes == compare the text; two const char pointers would compare addresses.
        const std::string shown = std::string(k.file) == "none.txt" ? "cannot read " + path : path;
        // Five files, each given by key and by option, make ten runs.
        for (const bool option : {false, true}) {
            // With the option the build file is empty, so the page is the one thing left to
            // refuse. In the key's form the path stands in single quotes, where TOML leaves a
            // Windows path's backslashes alone.
            const Result r =
                option ? c.Build("", {"--info-file", path}) : c.Build("[product]\nlicense_file = '" + path + "'\n");
            // The + binds tighter than ?:, so ":2" belongs to the build file only; an option has
            // no line to name.
            const std::string where = option ? "--info-file" : c.Path("bad.toml") + ":2";
            EXPECT_EQ(r.status, 2) << k.file << "\n" << r.err;
            // For none.txt by option this is "ostrel-pack build: --info-file: cannot read", the
            // path, then " (no such file)".
            EXPECT_NE(r.err.find("ostrel-pack build: " + where + ": " + shown + k.problem), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(c.dir / "s.exe"));
        }
    }
}

// The setup's entries travel in the solid payload only.
TEST(ActionChecks, TheOlderFormatCannotCarryThem) {
    Checks c;
    // One table, one switch and one page: each asks for something the setup must carry, and it is
    // the compression chosen below that gets them refused.
    for (const std::string toml : {"[[registry]]\nroot = \"HKCU\"\nkey = \"a\"\n", "[product]\napp_paths = true\n",
                                   "[product]\nlicense_file = \"licence.txt\"\n"}) {
        // Without this option build writes the solid LZMA2 payload; zlib selects the older block
        // archive.
        const Result r = c.Build(toml, {"--compression", "zlib"});
        EXPECT_EQ(r.status, 2) << toml;
        // The match starts in mid-sentence, so the words before "need" are left open.
        EXPECT_NE(r.err.find("need --compression lzma2: setup files of the older format cannot carry them"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(c.dir / "s.exe"));
    }
}
