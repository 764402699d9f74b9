// The command table: usage errors and their status, the options in every
// spelling, each command's help, and counts in words that agree.
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

// Runs the packer's commands inside the test process through Pack, which returns the exit status
// and the captured standard output and error, and compares these with tables of argument lists.
// The tests that need files make a Payload first: it fills a temporary folder and sets
// SOURCE_DATE_EPOCH for the whole process until it is destroyed, which is what lets two runs be
// compared byte for byte. Within a test the steps share that folder, so later commands read
// archives and setups that earlier ones wrote, and their order matters. Refusals are judged by
// status, by a fragment of the message and by the output file not being there.
TEST(PackUsage, RefusalsWithTheirExitStatus) {
    Payload p;
    const std::string out = p.Path("o.arc"), exe = p.Path("o.exe"), stub = p.Stub();
    // The two names differ only in case and sit in separate folders, so both can exist on a file
    // system that ignores case; they clash only once --flat is given.
    ForceDirectories(p.dir / "dup\\a");
    ForceDirectories(p.dir / "dup\\b");
    WriteFileBytes(p.dir / "dup\\a\\x.txt", {1});
    WriteFileBytes(p.dir / "dup\\b\\X.TXT", {2});
    // This stub exists but starts with PK, so its refusal is about the content; nostub.exe in the
    // table is never created, so that one is about the missing file.
    WriteFileBytes(p.dir / "notmz.exe", TextBytes("PK"));
    struct Case {
        std::vector<std::string> args;
        // 1 stands for an input that is missing or unusable, 2 for a command line that is refused,
        // which includes an output that names a file of the payload.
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
        {{"build", "-t", "T", "-o", exe, "--stub", stub, "--flat", p.Path("dup")}, 1, "X.TXT"},
        {{"create", "-t", "T", "-o", out, p.Path("missing")}, 1, "no such file or folder"},
        {{"create", "-t", "T", "-o", p.Path("src/a.txt"), p.Path("src/a.txt")}, 2, "a file of the payload"},
        {{"list", p.Path("missing.arc")}, 1, "no such file"},
        {{"list"}, 2, "one FILE"},
        {{"extract", out}, 2, "-d DIR"},
        {{"extract", out, "-d", p.Path("x"), "--mode", "sometimes"}, 2, "--mode"},
        {{"create", "-t", "T", "-o", out, "--solid", "--volume-size", "64k", p.src}, 2, "--volume-size"},
        {{"create", "-t", "T", "-o", out, "--dictionary", "1M", p.src}, 2, "--solid"},
        {{"create", "-t", "T", "-o", out, "--solid", "--dictionary", "1k", p.src}, 2, "--dictionary must be"},
        {{"build", "-t", "T", "-o", exe, "--stub", stub, "--compression", "lz4", p.src}, 2, "--compression"},
        {{"build", "-t", "T", "-o", exe, "--stub", stub, "--compression", "zlib", "--dictionary", "1M", p.src},
         2,
         "--compression lzma2"},
    };
    for (const auto& k : cases) {
        std::string shown;
        for (const auto& a : k.args) shown += a + " ";
        SCOPED_TRACE(shown);
        auto r = Pack(k.args);
        EXPECT_EQ(r.status, k.status);
        // The table holds only a fragment, so the rest of the message can be reworded without
        // touching the cases.
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
        // Both paths are shared by the whole table and nothing here creates them beforehand. A
        // file found now was written by a run that should have refused, and it would make the
        // cases after it fail as well.
        EXPECT_FALSE(FileExists(out));
        EXPECT_FALSE(FileExists(exe));
    }
    // The duplicate names are both named.
    auto r = Pack({"build", "-t", "T", "-o", exe, "--stub", stub, "--flat", p.Path("dup")});
    // The search minds case: the table's row looked for X.TXT, and a message with that name alone
    // would not pass here.
    EXPECT_NE(r.err.find("x.txt"), std::string::npos) << r.err;
    EXPECT_EQ(Pack({"--version"}).status, 0);
    EXPECT_EQ(Pack({"extract", "--help"}).status, 0);
}

// Every spelling of the options makes the same archive; "--" ends them.
TEST(PackOptions, LongNamesAttachedValuesAndTheEndOfOptions) {
    Payload p;
    const std::string out = p.Path("o.arc");
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", out, "-j", "2", "-q", p.src}).status, 0);
    // Reference bytes for the spellings below. They can be equal only because the payload's dates
    // are capped by SOURCE_DATE_EPOCH and do not follow the clock.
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
        // Without this, a run that exits 0 but writes nothing would be compared with the archive
        // of the form before it and pass.
        RemoveFile(out);
        auto r = Pack(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFileBytes(out), expected);
    }
    // After "--" a name that begins with a dash is a path.
    const fs::path here = fs::current_path();
    // The argument itself has to begin with a dash, which a full path never does, so the run needs
    // the payload's folder as its working directory.
    fs::current_path(Utf8ToPath(NativePath(p.dir.Path())));
    WriteFileBytes(p.dir / "-q", TextBytes("dash"));
    auto r = Pack({"create", "-t", "T", "-o", "dash.arc", "--", "-q"});
    // The working directory belongs to the whole process. It is put back before the ASSERT, which
    // returns from the test on failure and would leave later tests in a temporary folder.
    fs::current_path(here);
    ASSERT_EQ(r.status, 0) << r.err;
    // The four bytes are the text "dash". That the line is printed at all also shows that -q was
    // not taken as the quiet option.
    EXPECT_EQ(r.out, "dash.arc: 1 file, 4 bytes\n");
    r = Pack({"list", "--json", p.Path("dash.arc")});
    // Unescaped from C++ this looks for "c:\\-q", which is how JSON writes the stored name c:\-q.
    EXPECT_NE(r.out.find("\"name\": \"c:\\\\-q\""), std::string::npos) << r.out;

    // --quiet: nothing on standard output from any command that went well.
    const std::string setup = p.Path("s.exe");
    // The order counts: build makes the setup that the last row extracts, and the archive read by
    // the rows between is the one left by the last spelling above.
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
    // Quiet must not mean idle, so the extracted data is checked against the same Filler call that
    // Payload used. The file was src\sub\b.bin and lands directly in x, as --full-path was not
    // given.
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
         {"-t, --title TITLE", "-o, --output OUT.exe", "--arch auto|x86|x64", "--stub FILE", "-j, --jobs N", "--codepage CP",
          "--no-uninstaller", "--allow-existing-files", "--close-applications", "--allow-downgrade",
          "--product-id ID", "--scope machine|user|either", "--mutex NAME", "--sign-command CMD", "-q, --quiet",
          "-h, --help"}},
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
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // blank after the command keeps a longer name from matching.
        EXPECT_EQ(help.out.rfind(std::string("usage: ostrel-pack ") + k.command + " ", 0), 0u) << help.out;
        EXPECT_NE(help.out.find(std::string("Example:\n  ostrel-pack ") + k.command + " "), std::string::npos);
        for (const auto& o : k.options) {
            // The names, then at least one blank, then the meaning (on the
            // next line after names too long for the column).
            size_t at = help.out.find("  " + o + " ");
            if (at == std::string::npos) at = help.out.find("  " + o + "\n      ");
            EXPECT_NE(at, std::string::npos) << o << "\n" << help.out;
        }
        EXPECT_EQ(Pack({"help", k.command}).out, help.out);
        EXPECT_EQ(Pack({k.command, "-h"}).out, help.out);
    }
    // The option a value belongs to is not a request for help; "--" ends them.
    EXPECT_EQ(Pack({"list", "--codepage", "--help"}).status, 2);
    // Here --help is the name of an archive to test. It is expected not to exist in the working
    // directory, hence 1 and not the 0 of a help request.
    EXPECT_EQ(Pack({"test", "--", "--help"}).status, 1);
    EXPECT_EQ(Pack({"help"}).status, 0);
    auto r = Pack({"help", "frobnicate"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown command frobnicate"), std::string::npos);
    // An unknown command: one line that points at the help, not the help.
    r = Pack({"frobnicate", "-q"});
    EXPECT_EQ(r.status, 2);
    // The whole text is compared, so an extra line, such as the usage, would fail.
    EXPECT_EQ(r.err, "ostrel-pack: unknown command 'frobnicate'; see ostrel-pack --help\n");
    EXPECT_EQ(r.out, "");
}

// Refusals that come before the payload is looked at: exit 2, and nothing
// written; a missing PATH shows the payload was not looked at.
TEST(PackUsage, OutputsTitlesAndSizesRefused) {
    Payload p;
    // Nothing creates missing. With acceptable options create answers such a path with status 1,
    // as the first table shows, so a 2 here means that the title was refused first.
    const std::string out = p.Path("o.arc"), exe = p.Path("o.exe"), stub = p.Stub(), missing = p.Path("missing");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Sizes are tried on both sides of the limits: 63k is 64512 and refused, 64k is accepted
    // below; 2G is refused, 1M accepted. A control character is shown escaped in the message, and
    // a reserved name is refused in any case of letters tried and also with an extension, as in
    // lpt9.app. In -qj2 the text after q counts as its value, not as further options.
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
        EXPECT_FALSE(FileExists(out));
        EXPECT_FALSE(FileExists(exe));
        EXPECT_FALSE(FileExists(p.Path("-")));
    }
    // Sizes in powers of 1024: 64k is 65536.
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", p.Path("k.arc"), "--volume-size", "64k", p.src}).status, 0);
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", p.Path("n.arc"), "--volume-size", "65536", p.src}).status, 0);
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
    // The second total is a.txt with 5 bytes, b.bin with 40000 and empty with 0, so an empty file
    // adds to the files but not to the bytes.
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
        // The blanks before and the line end after pin the total to the end of a line, so "1 byte"
        // cannot match inside "1 bytes".
        EXPECT_NE(r.out.find("  " + said + "\n"), std::string::npos) << r.out;
        r = Pack({"extract", arc, "-d", p.Path("x"), "--full-path"});
        EXPECT_EQ(r.out, arc + ": " + k.files + " restored into " + p.Path("x") + ", 0 skipped\n");
        // The same files were restored a moment ago, so none in the archive is newer and all are
        // skipped. This also covers the plural for zero.
        r = Pack({"extract", arc, "-d", p.Path("x"), "--full-path", "--mode", "newer"});
        // Takes the count from its first digit, "3 files" giving 3, so a case in this table must
        // have fewer than ten files.
        EXPECT_EQ(r.out, arc + ": 0 files restored into " + p.Path("x") + ", " + std::to_string(k.files[0] - '0') +
                             " skipped\n");
        r = Pack({"build", "-t", "T", "-o", p.Path("s.exe"), "--stub", p.Stub(), "--no-uninstaller", k.folder,
                  p.Program("T")});
        const int64_t extra = 2 + 4;  // T.exe and T.hlp
        const int files = (k.files[0] - '0') + 2;
        // stoll stops at the blank: "40005 bytes" gives 40005, and with the 6 bytes of the program
        // files 40011, in 5 files. The one-byte case gives 7 bytes in 3 files, so this message is
        // plural for both.
        const int64_t bytes = std::stoll(k.bytes) + extra;
        EXPECT_EQ(r.out,
                  p.Path("s.exe") + ": " + std::to_string(files) + " files, " + std::to_string(bytes) + " bytes\n");
    }
    // Volumes, counted the same way.
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(100000, 4, false));
    auto r = Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "64k", p.src});
    EXPECT_EQ(r.out, p.Path("v.arc") + ": 4 files, 140005 bytes, 3 volumes\n");
}
