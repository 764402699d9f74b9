// The product a setup file describes: its metadata's text, the build
// options that give it, what list shows of it, and the TOML build file.
#include "tests/unit/pack/PackSupport.h"

#include "archive/format/Metadata.h"
#include "archive/read/Solid.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// A payload with a program and a help file of the given names, and a stub.
struct Product : Payload {
    std::string stub = Stub();
    std::string program;
    explicit Product(const std::string& exe = "Quill.exe", const std::string& hlp = "Quill.hlp") {
        ForceDirectories(dir / "app");
        WriteFileBytes(dir / ("app\\" + exe), {'M', 'Z'});
        if (!hlp.empty()) {
            if (hlp.find('\\') != std::string::npos) ForceDirectories(dir / ("app\\" + hlp.substr(0, hlp.rfind('\\'))));
            WriteFileBytes(dir / ("app\\" + hlp), TextBytes("help"));
        }
        program = Path("app");
    }
    Bytes Built(const std::string& name) const { return ReadFileBytes(dir / name); }
};

}  // namespace

TEST(ProductMetadata, EveryValueComesBackInAnyScript) {
    format::TProductInfo info;
    info.Name = "Кириллица 日本語 ✍️";
    info.Publisher = "Ostrel & Söhne";
    info.Version = "2.0.1";
    info.Url = "https://example.org/?a=b";
    info.Program = "Кириллица.exe";
    // Set but empty, which differs from a field left unset: list shows it as "help_file": "" where
    // an unset field is absent. Comparing the whole struct below catches a round trip that loses
    // the difference.
    info.Help = "";
    info.Folder = "{programfiles}\\日本語";
    format::TProductInfo back;
    std::string why;
    ASSERT_TRUE(format::ParseProductInfo(format::ProductInfoText(info), back, why)) << why;
    EXPECT_EQ(back, info);
    // Keys a later writer adds are passed over.
    ASSERT_TRUE(format::ParseProductInfo("colour=blue\nname=Q\n", back, why)) << why;
    // back still holds the first parse's values here, so an unset Publisher shows that parsing
    // replaces the old contents instead of merging into them.
    EXPECT_EQ(back.Name, "Q");
    EXPECT_FALSE(back.Publisher);
}

// The licence and the description follow the product's keys; the setup
// program's reading passes over them and takes the same product.
TEST(ProductMetadata, TheCatalogsKeysAreTheirOwn) {
    format::TProductInfo info;
    info.Name = "Quillpad";
    info.Version = "2.0";
    format::TCatalogInfo catalog;
    catalog.License = "MIT";
    catalog.Description = "A notepad that keeps every page — 日本語 too";
    const std::string text = format::ProductInfoText(info) + format::CatalogInfoText(catalog);
    EXPECT_EQ(text, "name=Quillpad\nversion=2.0\nlicense=MIT\ndescription=" + *catalog.Description + "\n");
    format::TProductInfo back;
    format::TCatalogInfo catalogBack;
    std::string why;
    ASSERT_TRUE(format::ParseProductInfo(text, back, why)) << why;
    EXPECT_EQ(back, info);
    ASSERT_TRUE(format::ParseCatalogInfo(text, catalogBack, why)) << why;
    EXPECT_EQ(catalogBack, catalog);
    EXPECT_FALSE(format::ParseCatalogInfo("license=MIT\nlicense=GPL\n", catalogBack, why));
    EXPECT_NE(why.find("license is given twice"), std::string::npos) << why;
    // Keys that merely begin alike are not its keys.
    ASSERT_TRUE(format::ParseCatalogInfo("licenses=x\ndescriptions=y\n", catalogBack, why)) << why;
    EXPECT_EQ(catalogBack, format::TCatalogInfo());
}

TEST(ProductMetadata, DamagedTextIsRefused) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"name=Q", "no end"},
        {"name\n", "no \"=\""},
        {"name=Q\nname=R\n", "twice"},
        {"name=Q\tR\n", "control"},
        {"name=Q\rR\n", "control"},
        {"name=\xC0\xAF\n", "UTF-8"},          // an overlong "/"
        {"name=\xED\xA0\x80\n", "UTF-8"},      // a surrogate
        {"name=\xE6\x97\n", "UTF-8"},          // cut short
        {"name=\xF4\x90\x80\x80\n", "UTF-8"},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        format::TProductInfo info;
        std::string why;
        EXPECT_FALSE(format::ParseProductInfo(c.text, info, why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
}

TEST(ProductBuild, TheDescriptionIsListedAsGiven) {
    Product p;
    auto r = Pack({"build", "-t", "Quill", "-o", p.Path("s.exe"), "--stub", p.stub, "--no-uninstaller",
                   "--product-name", "Quillpad 2.0", "--publisher", "Quill Works", "--product-version", "2.0.1",
                   "--url", "https://quill.example/", "--install-folder", "{programfiles}\\{publisher}\\{name}",
                   p.program});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Pack({"list", "--json", p.Path("s.exe")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The options named neither a program nor a help file, so neither key stands between url and
    // install_folder. {publisher} and {name} are already replaced by their values, while
    // {programfiles} stays as written. Four backslashes in this literal are two in the output,
    // which is JSON's escape for one in the path.
    EXPECT_NE(r.out.find("\"product\": {\"name\": \"Quillpad 2.0\", \"publisher\": \"Quill Works\", \"version\": "
                         "\"2.0.1\", \"url\": \"https://quill.example/\", \"install_folder\": "
                         "\"{programfiles}\\\\Quill Works\\\\Quillpad 2.0\"}"),
              std::string::npos)
        << r.out;
    r = Pack({"list", p.Path("s.exe")});
    EXPECT_NE(r.out.find("Product name: Quillpad 2.0\n"), std::string::npos) << r.out;
    EXPECT_EQ(Pack({"test", p.Path("s.exe")}).status, 0);
    // Without a description, nothing is listed of one.
    ASSERT_EQ(Pack({"build", "-t", "Quill", "-o", p.Path("plain.exe"), "--stub", p.stub, "--no-uninstaller", p.program})
                  .status,
              0);
    r = Pack({"list", "--json", p.Path("plain.exe")});
    EXPECT_EQ(r.out.find("\"product\""), std::string::npos) << r.out;
}

TEST(ProductBuild, TheProgramAndTheHelpFileAreTheProducts) {
    Product p("quill-main.exe", "");
    // The title's program is not there: the product's is.
    auto r = Pack({"build", "-t", "Quill", "-o", p.Path("s.exe"), "--stub", p.stub, "--no-uninstaller", p.program});
    // Status 1 is for a payload that lacks what the build needs; the malformed options and build
    // files tested below give status 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds no Quill.exe"), std::string::npos) << r.err;
    // The case of --program differs from quill-main.exe on purpose: the file is matched ignoring
    // case, and the name is stored as the option spelled it, as the listing below shows.
    r = Pack({"build", "-t", "Quill", "-o", p.Path("s.exe"), "--stub", p.stub, "--no-uninstaller", "--program",
              "QUILL-MAIN.EXE", "--no-help-file", p.program});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    r = Pack({"list", "--json", p.Path("s.exe")});
    EXPECT_NE(r.out.find("\"program\": \"QUILL-MAIN.EXE\", \"help_file\": \"\""), std::string::npos) << r.out;
}

// A described product has a help file only when it names one or the
// payload holds TITLE.hlp: without either it is stored as having none (the
// setup program then makes no help shortcut), and nothing is warned of. A
// help file named and missing is still warned of, as is TITLE.hlp missing
// from a setup file that describes no product, whose setup program makes
// the help shortcut that such files always had.
TEST(ProductBuild, NoHelpFileUnlessThereIsOne) {
    struct Case {
        const char* what;
        const char* hlp;  // the payload's help file, or ""
        std::vector<std::string> options;
        const char* stored;  // the help file in the metadata: a JSON member, or "" for none
        bool described, warned;
    };
    const Case cases[] = {
        {"described, no help file", "", {"--product-version", "1.0"}, "\"help_file\": \"\"", true, false},
        {"described, TITLE.hlp there", "Quill.hlp", {"--product-version", "1.0"}, "", true, false},
        {"described, TITLE.hlp in another case", "QUILL.HLP", {"--product-version", "1.0"}, "", true, false},
        {"described, a help file named",
         "manual.chm",
         {"--help-file", "manual.chm"},
         "\"help_file\": \"manual.chm\"",
         true,
         false},
        {"described, a help file named and missing",
         "",
         {"--help-file", "manual.chm"},
         "\"help_file\": \"manual.chm\"",
         true,
         true},
        {"not described, no help file", "", {}, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Product p("Quill.exe", c.hlp);
        std::vector<std::string> args = {"build",         "-t",     "Quill", "-o",
                                         p.Path("s.exe"), "--stub", p.stub,  "--no-uninstaller"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(p.program);
        auto r = Pack(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("warning: the payload holds no") != std::string::npos, c.warned) << r.err;
        r = Pack({"list", "--json", p.Path("s.exe")});
        EXPECT_EQ(r.out.find("\"product\"") != std::string::npos, c.described) << r.out;
        if (*c.stored)
            EXPECT_NE(r.out.find(c.stored), std::string::npos) << r.out;
        else
            EXPECT_EQ(r.out.find("help_file"), std::string::npos) << r.out;
    }
    // A build file's [product] names one as help_file.
    Product p("Quill.exe", "docs\\guide.chm");
    WriteFileBytes(p.dir / "b.toml", TextBytes("[product]\nversion = \"1.0\"\nhelp_file = 'docs\\guide.chm'\n"));
    auto r = Pack({"build", "-t", "Quill", "-o", p.Path("s.exe"), "--stub", p.stub, "--no-uninstaller", "--config",
                   p.Path("b.toml"), p.program});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    r = Pack({"list", "--json", p.Path("s.exe")});
    EXPECT_NE(r.out.find("\"help_file\": \"docs\\\\guide.chm\""), std::string::npos) << r.out;
}

// --license and --description (license and description in [product])
// describe the product too, alone or with the rest, and list shows them.
TEST(ProductBuild, TheLicenceAndTheDescriptionAreStored) {
    Product p("Quill.exe", "");
    auto r = Pack({"build", "-t", "Quill", "-o", p.Path("s.exe"), "--stub", p.stub, "--no-uninstaller", "--license",
                   "MIT", "--description", "A notepad.", p.program});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;  // a described product: no help file
    r = Pack({"list", "--json", p.Path("s.exe")});
    EXPECT_NE(r.out.find("\"product\": {\"help_file\": \"\", \"license\": \"MIT\", \"description\": \"A notepad.\"}"),
              std::string::npos)
        << r.out;
    r = Pack({"list", p.Path("s.exe")});
    EXPECT_NE(r.out.find("Product license: MIT\nProduct description: A notepad.\n"), std::string::npos) << r.out;

    WriteFileBytes(p.dir / "b.toml",
                   TextBytes("[product]\nversion = \"2.0\"\nlicense = \"Proprietary\"\ndescription = \"Pads.\"\n"));
    r = Pack({"build", "-t", "Quill", "-o", p.Path("f.exe"), "--stub", p.stub, "--no-uninstaller", "--config",
              p.Path("b.toml"), "--license", "MIT", p.program});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Pack({"list", "--json", p.Path("f.exe")});
    EXPECT_NE(r.out.find("\"version\": \"2.0\", \"help_file\": \"\", \"license\": \"MIT\", \"description\": \"Pads.\""),
              std::string::npos)
        << r.out;
    for (const char* option : {"--license", "--description"}) {
        r = Pack({"build", "-t", "Quill", "-o", p.Path("x.exe"), "--stub", p.stub, option, "a\tb", p.program});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_NE(r.err.find(std::string(option) + " holds a control character"), std::string::npos) << r.err;
        r = Pack({"build", "-t", "Quill", "-o", p.Path("x.exe"), "--stub", p.stub, "--compression", "zlib", option, "x",
                  p.program});
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_NE(r.err.find("needs --compression lzma2"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(FileExists(p.Path("x.exe")));
}

TEST(ProductBuild, DescriptionsSetupCannotTakeAreRefusedBeforeWriting) {
    Product p;
    const std::vector<std::vector<std::string>> cases = {
        {"--product-name", "Quill: the pad"},
        {"--product-name", "Quill\tpad"},
        {"--product-name", "con"},
        {"--publisher", ""},
        {"--program", "bin\\Quill.exe", "--flat"},
        {"--program", "c:\\Quill.exe"},
        {"--help-file", "../Quill.hlp"},
        {"--install-folder", "Quill"},
        {"--install-folder", "c:\\a\\..\\b"},
        {"--install-folder", "c:\\a?b"},
        {"--install-folder", "{programfiles}"},
        {"--install-folder", "{programfiles}\\"},
        {"--install-folder", "d:\\{oops}"},
        {"--help-file", "Quill.hlp", "--no-help-file"},
        {"--product-version", "1.0", "--compression", "zlib"},
    };
    // All cases share one folder, and each must leave s.exe unwritten; a case that did write it
    // would also fail the existence check of those after it.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"build", "-t", "Quill", "-o", p.Path("s.exe"), "--stub", p.stub,
                                         "--no-uninstaller"};
        // Every case has at least an option and its value, which the messages below print as c[0]
        // and c[1]. Some add a second option that is the reason for the refusal, such as --flat
        // with a program in a subfolder.
        args.insert(args.end(), c.begin(), c.end());
        args.push_back(p.program);
        const auto r = Pack(args);
        EXPECT_EQ(r.status, 2) << c[0] << " " << c[1] << ": " << r.err;
        EXPECT_FALSE(fs::exists(p.dir / "s.exe")) << c[0] << " " << c[1];
    }
}

TEST(ProductBuildFile, MakesTheSameSetupFileAsTheOptions) {
    Product p;
    // The relative output and payload are taken from the build file's own folder: from-file.exe is
    // read back from p.dir below, and "app" is the folder that p.program names. The TOML text in
    // single quotes keeps its backslashes as they are, so install_folder equals the escaped C++
    // text passed as an option below.
    WriteFileBytes(p.dir / "product.toml", TextBytes(R"(# Quillpad
title = "Quill"
output = "from-file.exe"
payload = ["app"]
no_uninstaller = true
compression = "lzma2"

[product]
name = "Quillpad 2.0"
publisher = "Quill Works"
version = "2.0.1"
help_file = false
install_folder = '{programfiles}\{publisher}\{name}'
)"));
    auto r = Pack({"build", "--config", p.Path("product.toml"), "--stub", p.stub});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Pack({"build", "-t", "Quill", "-o", p.Path("from-options.exe"), "--stub", p.stub, "--no-uninstaller",
              "--product-name", "Quillpad 2.0", "--publisher", "Quill Works", "--product-version", "2.0.1",
              "--no-help-file", "--install-folder", "{programfiles}\\{publisher}\\{name}", p.program});
    ASSERT_EQ(r.status, 0) << r.err;
    // The outputs have different names, so byte equality also requires that the output's name
    // leaves no trace in the file. help_file = false must store the same as --no-help-file.
    EXPECT_EQ(p.Built("from-file.exe"), p.Built("from-options.exe"));

    // The command line wins: its output, its version, its help file, its paths.
    r = Pack({"build", "--config", p.Path("product.toml"), "--stub", p.stub, "-o", p.Path("over.exe"),
              "--product-version", "2.0.2", "--help-file", "Quill.hlp", p.program});
    ASSERT_EQ(r.status, 0) << r.err;
    r = Pack({"list", "--json", p.Path("over.exe")});
    EXPECT_NE(r.out.find("\"version\": \"2.0.2\", \"help_file\": \"Quill.hlp\""), std::string::npos) << r.out;
}

TEST(ProductBuildFile, MistakesNameTheFileAndTheLine) {
    Product p;
    const struct {
        const char* toml;
        const char* message;
    } cases[] = {
        {"title = \"Quill\"\ncolour = \"blue\"\n", ":2: unknown key colour"},
        {"title = \"Quill\"\n\n[product]\nnmae = \"Q\"\n", ":4: unknown key nmae in [product]"},
        {"title = [1]\n", ":1: title must be a text"},
        {"no_uninstaller = \"yes\"\n", ":1: no_uninstaller must be true or false"},
        {"payload = 4\n", ":1: payload must be a path or a list of paths"},
        {"[product]\nhelp_file = true\n", ":2: help_file is a file name, or false for none"},
        {"arch = \"arm\"\n", ":1: unknown --arch arm"},
        {"title = \"Quill\n", ":1: "},
        {"product = 1\n", ":1: product must be a table"},
    };
    // Each message starts with ":" and a line number, so joined to the path it reads like
    // "bad.toml:4: unknown key nmae in [product]"; blank lines count. For the unclosed quote only
    // the position is checked, not the wording.
    for (const auto& c : cases) {
        WriteFileBytes(p.dir / "bad.toml", TextBytes(c.toml));
        const auto r = Pack({"build", "--config", p.Path("bad.toml"), "-o", p.Path("s.exe"), "--stub", p.stub,
                             p.program});
        EXPECT_EQ(r.status, 2) << c.toml;
        EXPECT_NE(r.err.find(p.Path("bad.toml") + c.message), std::string::npos) << c.toml << "\n" << r.err;
        EXPECT_FALSE(fs::exists(p.dir / "s.exe"));
    }
    auto r = Pack({"build", "--config", p.Path("none.toml")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("none.toml: no such build file"), std::string::npos) << r.err;
}

namespace {

// The flags of a solid setup file's container (the trailer gives its offset).
uint8_t SolidFlags(const Bytes& setup) {
    // The last four bytes hold the container's offset, and the flags are the tenth byte from
    // there. The setup file must have at least four bytes, or size() - 4 wraps round; an offset
    // past the end makes at() throw.
    const uint32_t offset = static_cast<uint32_t>(format::GetInt32(&setup[setup.size() - 4]));
    return setup.at(offset + 9);
}

}  // namespace

// Solid setup files keep the payload's folders below the install folder,
// and say so in their header only when there are folders; --flat and the
// older format put every file into it, where names must differ ignoring case.
TEST(ProductFolders, KeptUnlessFlatAndFlaggedOnlyWithFolders) {
    Product p;
    // MakeFiles creates the folders too. The two files named readme.txt are in different folders,
    // so they clash only when the tree is flattened.
    MakeFiles(p.Path("tree"), {"plugins/platforms/qwindows.dll", "docs/readme.txt", "readme.txt"});
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> paths;
        int status;
        // Compared only when status is 0; for the refused cases its value has no effect.
        bool flag;
    } cases[] = {
        {{}, {"tree"}, 0, true},
        {{"--flat"}, {"tree"}, 1, false},             // readme.txt twice in one folder
        {{"--compression", "zlib"}, {"tree"}, 1, false},
        {{}, {"tree/docs"}, 0, false},                 // no folder: no flag
        {{"--program", "plugins\\platforms\\qwindows.dll"}, {"tree"}, 0, true},
        {{"--program", "plugins\\platforms\\qwindows.dll", "--flat"}, {"tree"}, 2, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"build", "-t", "Quill", "-o", p.Path("s.exe"), "--stub", p.stub,
                                         "--no-uninstaller"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(p.program);
        // The paths follow p.program, whose folder supplies Quill.exe and Quill.hlp. In the last
        // case the tree would also clash with status 1, so the expected 2 shows that a program
        // path with --flat is refused as an option error first.
        for (const auto& path : c.paths) args.push_back(p.Path(path));
        const std::string shown = c.options.empty() ? c.paths[0] : c.options[0] + " " + c.paths[0];
        const auto r = Pack(args);
        // A wrong status ends the test here, since the steps below read an s.exe that may not
        // exist.
        ASSERT_EQ(r.status, c.status) << shown << ": " << r.err;
        if (c.status != 0) {
            EXPECT_FALSE(fs::exists(p.dir / "s.exe")) << shown;
            continue;
        }
        EXPECT_EQ((SolidFlags(p.Built("s.exe")) & format::kSolidKeptFolders) != 0, c.flag) << shown;
        const auto listed = Pack({"list", "--json", p.Path("s.exe")});
        if (c.flag) {
            EXPECT_NE(listed.out.find("c:\\\\plugins\\\\platforms\\\\qwindows.dll"), std::string::npos);
        }
        // Without this the next refused case would find the s.exe of this build and fail its check
        // that nothing was written.
        fs::remove(p.dir / "s.exe");
    }
}

// A shortcut holds fewer than 260 characters: a program whose path in the
// default install folder is longer is warned of (setup can install it only
// into a shorter folder), and the setup file is still built.
TEST(ProductBuild, ShortcutTargetsLongerThanAShortcutHoldsAreWarnedOf) {
    const std::string longTitle(116, 'T');
    // The long title makes a program name of 120 characters with its .exe. In d:\q the whole path
    // is 4 + 1 + 120 = 125, so no warning. In the last case the 230 letters, a backslash and
    // Quill.exe make 240 before {programfiles} is even counted.
    const struct {
        std::string title;
        std::vector<std::string> options;
        bool warned;
    } cases[] = {
        {"Quill", {}, false},
        {longTitle, {}, true},
        {longTitle, {"--install-folder", "d:\\q"}, false},
        {"Quill", {"--install-folder", "{programfiles}\\" + std::string(230, 'f')}, true},
    };
    for (const auto& c : cases) {
        // A new payload for each case, because the program's file name must follow the title: no
        // --program is given, so build looks for the title's .exe.
        Product p(c.title + ".exe", "");
        std::vector<std::string> args = {"build", "-q", "-t", c.title, "-o", p.Path("s.exe"), "--stub", p.stub,
                                         "--no-uninstaller", "--no-help-file"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(p.program);
        const auto r = Pack(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Comparing with warned checks both ways: the warning must be there when expected and
        // absent otherwise. It has to appear in spite of -q and leave the status at 0.
        EXPECT_EQ(r.err.find("more than a shortcut holds") != std::string::npos, c.warned)
            << c.title.size() << " " << r.err;
    }
}
