// Names and titles in any script: a solid payload stores them in UTF-8 and
// says so in its header only when they are not all ASCII; list, test and
// extract read them back whole; the older format keeps its code page; names
// equal ignoring case clash in every script that has capitals.
#include "tests/unit/pack/PackSupport.h"

#include "archive/read/Locate.h"
#include "archive/read/Solid.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The flags of the solid container in a setup file or an archive.
uint8_t SolidFlagsOf(const std::string& file) {
    TFileStream stream(file, fmOpenRead | fmShareDenyNone);
    const format::TLocation where = format::LocateArchive(stream);
    return format::ReadSolidHeader(stream, where.Offset, where.End).Flags;
}

// A relative name as list --json shows it stored: "c:\\dir\\name".
std::string JsonStored(const std::string& relative) {
    std::string out = "\"c:\\\\";
    for (char c : relative) out += c == '/' ? std::string("\\\\") : std::string(1, c);
    return out + "\"";
}

// A file's text, read through the system's wide names on Windows.
std::string TextOf(const std::string& root, const std::string& relative) {
    std::ifstream in(Utf8ToPath(root) / Utf8ToPath(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::string kWarning =
    "ostrel-pack: warning: --codepage applies to the older format (--compression zlib): a solid payload stores "
    "names as UTF-8\n";

}  // namespace

// Build and create --solid, list --json, test and extract: every name and
// the title come back byte for byte, and each file holds what it held.
TEST(Utf8Names, RoundTripInAnyScript) {
    const struct {
        const char* what;
        std::string title;
        std::vector<std::string> names;  // MakeFiles writes each name as its file's text
    } cases[] = {
        {"Cyrillic", "Отчёты", {"Файл.txt", "Папка/отчёт.doc"}},
        {"Japanese", "日本語のテスト", {"日本語.txt", "資料/説明書.txt"}},
        {"emoji", "Party", {"\xF0\x9F\x98\x80.txt", "\xF0\x9F\x8E\x89/ok \xE2\x9C\x8D\xEF\xB8\x8F.bin"}},
    };
    for (const auto& c : cases) {
        for (const bool setup : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (setup ? " build" : " create --solid"));
            Payload p;
            MakeFiles(p.Path("u"), c.names);
            std::vector<std::string> stored = c.names;
            const std::string out = p.Path(setup ? "s.exe" : "s.arc");
            Result r;
            if (setup) {
                MakeFiles(p.Path("program"), {c.title + ".exe", c.title + ".hlp"});
                stored.push_back(c.title + ".exe");
                stored.push_back(c.title + ".hlp");
                r = Pack({"build", "-q", "-t", c.title, "-o", out, "--stub", p.Stub(), "--no-uninstaller", p.Path("u"),
                          p.Path("program")});
            } else {
                r = Pack({"create", "-q", "--solid", "-t", c.title, "-o", out, p.Path("u")});
            }
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_NE(SolidFlagsOf(out) & format::kSolidUtf8Names, 0);

            // --codepage has no say over a payload flagged as UTF-8.
            r = Pack({"list", "--json", "--codepage", "1251", out});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.out.find("{\"title\": \"" + c.title + "\""), std::string::npos) << r.out;
            for (const auto& name : stored)
                EXPECT_NE(r.out.find("{\"name\": " + JsonStored(name) + ","), std::string::npos) << name << "\n"
                                                                                                 << r.out;
            r = Pack({"test", "-q", out});
            EXPECT_EQ(r.status, 0) << r.err;

            r = Pack({"extract", "-q", out, "-d", p.Path("x"), "--full-path", "--codepage", "1253"});
            ASSERT_EQ(r.status, 0) << r.err;
            for (const auto& name : c.names) EXPECT_EQ(TextOf(p.Path("x"), name), name);
            if (setup) {
                EXPECT_EQ(TextOf(p.Path("x"), c.title + ".exe"), c.title + ".exe");
            }
        }
    }
}

// Every solid payload says that its names are UTF-8, all ASCII or not: the
// flag is what makes the setup program handle every name in UTF-8, the
// system's own folders included.
TEST(Utf8Names, EverySolidPayloadIsFlagged) {
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"an archive, all ASCII", {"create", "-q", "--solid"}},
        {"a setup file, all ASCII", {"build", "-q", "--no-uninstaller"}},
        {"a setup file with a description", {"build", "-q", "--no-uninstaller", "--product-name", "Plain Name"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Payload p;
        MakeFiles(p.Path("u"), {"Plain.exe", "Plain.hlp", "sub/data.bin"});
        std::vector<std::string> args = c.args;
        if (args[0] == "build") args.insert(args.end(), {"--stub", p.Stub()});
        args.insert(args.end(), {"-t", "Plain", "-o", p.Path("s.out"), p.Path("u")});
        ASSERT_EQ(Pack(args).status, 0);
        EXPECT_NE(SolidFlagsOf(p.Path("s.out")) & format::kSolidUtf8Names, 0);
    }
}

// The older format is as it was: names and title in the code page, a name it
// cannot hold refused, no warning; --codepage with a solid payload is warned
// of and the payload built in UTF-8.
TEST(Utf8Names, TheOlderFormatKeepsItsCodePage) {
    Payload p;
    MakeFiles(p.Path("u"), {"мир.txt"});
    MakeFiles(p.Path("program"), {"Тест.exe", "Тест.hlp"});
    const std::string out = p.Path("z.exe");
    auto r = Pack({"build", "-q", "-t", "Тест", "-o", out, "--stub", p.Stub(), "--no-uninstaller", "--compression",
                   "zlib", "--codepage", "1251", p.Path("u"), p.Path("program")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The archive the trailer points at, as the engine reads it.
    {
        // Closed before the packer reads the file: Windows would not share it.
        const Bytes setupFile = ReadFileBytes(out);
        TFileStream stream(out, fmOpenRead);
        stream.Seek(format::GetInt32(&setupFile[setupFile.size() - 4]), TSeekOrigin::soBeginning);
        TBackupFile backup;
        TStringList files;
        std::string title;
        backup.ReadContentsFromStream(&stream, &files, title);
        EXPECT_EQ(title, "\xD2\xE5\xF1\xF2");  // Тест in Windows-1251
        ASSERT_EQ(files.Count(), 3);
        EXPECT_EQ(files[0].substr(0, 11), "c:\\\xEC\xE8\xF0.txt\t");  // мир.txt
    }
    r = Pack({"list", "--json", "--codepage", "1251", out});
    EXPECT_NE(r.out.find("{\"title\": \"Тест\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(JsonStored("мир.txt")), std::string::npos) << r.out;

    MakeFiles(p.Path("j"), {"日本.txt"});
    r = Pack({"create", "-t", "T", "-o", p.Path("j.arc"), p.Path("j")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(Under(p.Path("j"), "日本.txt") + ": the name cannot be written in code page 1252"),
              std::string::npos)
        << r.err;

    const struct {
        std::vector<std::string> args;
        std::string warning;
    } runs[] = {
        {{"build", "--stub", p.Stub(), "--no-uninstaller", "--codepage", "1251"}, kWarning},
        {{"build", "--stub", p.Stub(), "--no-uninstaller", "--compression", "zlib", "--codepage", "1251"}, ""},
        {{"create", "--solid", "--codepage", "1251"},
         "ostrel-pack: warning: --codepage applies to the older format (an archive without --solid): a solid "
         "payload stores names as UTF-8\n"},
        {{"create", "--codepage", "1251"}, ""},
    };
    for (const auto& run : runs) {
        std::vector<std::string> args = run.args;
        SCOPED_TRACE(args[0] + " " + args[1]);
        const std::string built = p.Path(args[0] == "build" ? "w.exe" : "w.arc");
        for (const char* more : {"-q", "-t", "Тест", "-o", built.c_str()}) args.push_back(more);
        args.push_back(p.Path("u"));
        args.push_back(p.Path("program"));
        r = Pack(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, run.warning);
        r = Pack({"list", "--json", "--codepage", "1251", built});  // taken by the older format only
        EXPECT_NE(r.out.find("{\"title\": \"Тест\""), std::string::npos) << r.out;
        RemoveFile(built);
    }
}

// Names that differ only in case clash as they would on NTFS, in any script
// with capitals; characters without case, or only alike, do not.
TEST(Utf8Names, EqualIgnoringCaseInEveryScript) {
    const struct {
        const char *a, *b;
        bool same;
    } pairs[] = {
        {"Файл.txt", "файл.TXT", true},
        {"ЁЖИК", "ёжик", true},
        {"Ѣ.txt", "ѣ.txt", true},        // old Cyrillic, paired capital first
        {"ΑΒΓ.txt", "αβγ.txt", true},
        {"ΣΟΦΟΣ", "σοφος", true},        // final sigma
        {"Ärger.txt", "ärger.txt", true},
        {"Œuvre", "œuvre", true},
        {"Ǆ", "ǆ", true},                // a capital, a title case and a small letter: one name
        {"Ａ.txt", "ａ.txt", true},       // fullwidth
        {"日本.txt", "日本.TXT", true},
        {"Файл.txt", "Фаил.txt", false},  // й and и are two letters
        {"日本.txt", "本日.txt", false},
        {"\xF0\x9F\x98\x80.txt", "\xF0\x9F\x98\x83.txt", false},
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false},  // Deseret: beyond the plane Windows' table covers
        {"ss", "ß", false},
    };
    for (const auto& c : pairs) EXPECT_EQ(pack::SameNameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;

    // Through the command: two folder arguments whose files would meet.
    Payload p;
    MakeFiles(p.Path("a"), {"Папка/Файл.txt"});
    MakeFiles(p.Path("b"), {"папка/файл.TXT"});
    for (const std::string mode : {"create", "build"}) {
        SCOPED_TRACE(mode);
        const std::string out = p.Path("o.out");
        auto r = mode == "build" ? Pack({"build", "-t", "T", "-o", out, "--stub", p.Stub(), "-q", p.Path("a"),
                                         p.Path("b"), p.Program("T")})
                                 : Pack({"create", "--solid", "-t", "T", "-o", out, "-q", p.Path("a"), p.Path("b")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(Under(p.Path("b"), "папка") + ": the same name, ignoring case, as " +
                             Under(p.Path("a"), "Папка")),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(FileExists(out));
    }
}

// A setup's title names a folder: the check is on bytes, so a title in any
// script passes as it does in any code page, and the reserved names are
// still found.
TEST(Utf8Names, TitlesInAnyScriptNameAFolder) {
    for (const char* good : {"Отчёты", "日本語のテスト", "Party \xF0\x9F\x8E\x89", "Caf\xE9", "Ωmega 2"})
        EXPECT_EQ(pack::TitleProblem(good), "") << good;
    for (const char* bad : {"COM\xC2\xB9", "lpt\xC2\xB3.ext", "Отчёт.", "日本 ", "日本/x"})
        EXPECT_NE(pack::TitleProblem(bad), "") << bad;
}

// What is not UTF-8 cannot be stored as UTF-8: the title and a name are
// refused, the name with its file.
TEST(Utf8Names, TextThatIsNotUtf8IsRefused) {
    Payload p;
    MakeFiles(p.Path("u"), {"a.txt"});
    for (const char* title : {"Caf\xE9", "\xC0\xAF", "\xED\xA0\x80", "\xE6\x97"}) {
        const auto r = Pack({"create", "--solid", "-t", title, "-o", p.Path("t.arc"), p.Path("u")});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("the title is not UTF-8 text"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(p.Path("t.arc")));
    }
#ifndef _WIN32
    // Only a system whose names are bytes holds such a name.
    MakeFiles(p.Path("u"), {"caf\xE9.txt"});
    const auto r = Pack({"create", "--solid", "-t", "T", "-o", p.Path("t.arc"), p.Path("u")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(Under(p.Path("u"), "caf\xE9.txt") + ": the name is not UTF-8 text"), std::string::npos)
        << r.err;
#endif
}
