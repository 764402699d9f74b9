// manifest --winget: SHA-256, the schemas' rules for identifiers, versions,
// addresses and lengths, the YAML texts, and the command: its values read
// from the setup file, what the options replace, and the refusals, after
// which nothing is written. The manifests against the schemas and against
// what an install writes: tests/winget/winget.sh.
#include "pack/Sha256.h"
#include "pack/Winget.h"
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Hashes data in slices of at most piece bytes, the last one holding what is left: 56 bytes in
// pieces of 55 are added as 55 and 1. Empty data never enters the loop, so Hex is then taken with
// no Add before it. piece must not be 0, or the loop would never move on.
std::string Sha256Of(const std::string& data, size_t piece) {
    pack::TSha256 hash;
    for (size_t at = 0; at < data.size(); at += piece) hash.Add(data.data() + at, std::min(piece, data.size() - at));
    return hash.Hex();
}

// A described product's setup file on a stub with a 64-bit PE header.
struct Described : Payload {
    // Set before the constructor's body runs, and usable there because the Payload base, which
    // gives Path, is built first. Its file name comes back in the heading comment of the version
    // manifest.
    std::string setup = Path("Quill-setup.exe");
    // Makes the stub, then runs the real build command on it, so the tests read a setup file the
    // packer itself wrote. The options given replace the default ones as a whole:
    // Described({"--license", "MIT"}) has neither version nor description. A failed build is
    // reported by EXPECT, as a constructor cannot return early through ASSERT, and the test goes
    // on.
    explicit Described(std::vector<std::string> options = {"--product-version", "2.0.1", "--license", "MIT",
                                                           "--description", "A notepad."}) {
        TPeImage image;
        Bytes stub = image.Build();
        const Bytes mark = TextBytes(format::kStubMarker);
        stub.insert(stub.end(), mark.begin(), mark.end());
        WriteFileBytes(dir / "stub.exe", stub);
        std::vector<std::string> args = {
            "build", "-q", "-t", "Quill", "-o", setup, "--stub", Path("stub.exe"), "--no-uninstaller"};
        // The options go in before the program, which stays last as the payload.
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Program("Quill"));
        const auto r = Pack(args);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Runs manifest with the arguments it cannot do without and writes into the folder m of this
    // object's own directory. The options are added behind them, so a test names just what it
    // varies. Without -q among them the paths written are printed.
    Result Manifest(std::vector<std::string> options) const {
        std::vector<std::string> args = {"manifest",
                                         setup,
                                         "--winget",
                                         "--id",
                                         "QuillWorks.Quillpad",
                                         "--installer-url",
                                         "https://quill.example/q.exe",
                                         "-o",
                                         Path("m")};
        args.insert(args.end(), options.begin(), options.end());
        return Pack(args);
    }
    std::string Read(const std::string& name) const {
        const Bytes b = ReadFileBytes(dir / ("m\\" + name));
        return std::string(b.begin(), b.end());
    }
};

}  // namespace

// The 56-byte text is one byte too long to be padded within a single 64-byte block, as the padding
// needs at least 9 bytes, so it takes a second one. The million bytes are exactly 15625 blocks, so
// their padding is a block of its own.
TEST(Sha256, TheStandardsVectorsInPiecesOfAnySize) {
    const std::string million(1000000, 'a');
    const struct {
        std::string data;
        const char* digest;
    } cases[] = {
        {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
        {million, "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    for (const auto& c : cases)
        for (size_t piece : {size_t{1}, size_t{55}, size_t{64}, size_t{1000}})
            EXPECT_EQ(Sha256Of(c.data, piece), c.digest) << c.data.size() << " in pieces of " << piece;
}

TEST(WingetValues, WhatTheSchemasTake) {
    const struct {
        // Returns what is wrong with the value, or an empty string when it is taken.
        std::string (*check)(const std::string&);
        std::string value;
        bool taken;
    } cases[] = {
        {pack::PackageIdProblem, "QuillWorks.Quillpad", true},
        {pack::PackageIdProblem, "Quill.Works.Pad.2", true},
        {pack::PackageIdProblem, "Ünïcödé.Päd", true},
        {pack::PackageIdProblem, "Quillpad", false},
        {pack::PackageIdProblem, "Quill Works.Pad", false},
        {pack::PackageIdProblem, "Quill\xC2\xA0Works.Pad", false},  // a no-break space
        {pack::PackageIdProblem, "Quill..Pad", false},
        {pack::PackageIdProblem, ".Pad", false},
        {pack::PackageIdProblem, "Quill/Works.Pad", false},
        {pack::PackageIdProblem, "a.b.c.d.e.f.g.h", true},
        {pack::PackageIdProblem, "a.b.c.d.e.f.g.h.i", false},
        {pack::PackageIdProblem, std::string(32, 'q') + ".Pad", true},
        {pack::PackageIdProblem, std::string(33, 'q') + ".Pad", false},
        {pack::PackageIdProblem,
         std::string(32, 'q') + "." + std::string(32, 'q') + "." + std::string(32, 'q') + "." + std::string(32, 'q'),
         false},  // 131 characters
        {pack::PackageVersionProblem, "2.0.1", true},
        {pack::PackageVersionProblem, "2.0 beta 3", true},
        {pack::PackageVersionProblem, "", false},
        {pack::PackageVersionProblem, "2.0/1", false},
        {pack::PackageVersionProblem, "v2:1", false},
        {pack::PackageVersionProblem, std::string(128, '1'), true},
        {pack::PackageVersionProblem, std::string(129, '1'), false},
        {pack::UrlProblem, "https://quill.example/q.exe", true},
        {pack::UrlProblem, "HTTP://quill.example", true},
        {pack::UrlProblem, "ftp://quill.example/q.exe", false},
        {pack::UrlProblem, "https://", false},
        {pack::UrlProblem, "quill.example/q.exe", false},
        {pack::UrlProblem, "https://q/" + std::string(2038, 'a'), true},
        {pack::UrlProblem, "https://q/" + std::string(2039, 'a'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.check(c.value).empty(), c.taken) << c.value;
    // Characters, not bytes.
    EXPECT_EQ(pack::LengthProblem("日本", 2, 2), "");
    // The bounds are the fewest and the most characters, both still allowed: two characters pass
    // for 2 to 2 above, although they are six bytes in UTF-8. Here two are fewer than 3, and in
    // the next line three are more than 2.
    EXPECT_NE(pack::LengthProblem("MI", 3, 512), "");
    EXPECT_NE(pack::LengthProblem("日本語", 1, 2), "");
}

TEST(WingetValues, EveryTextIsAQuotedYamlString) {
    // Unquoted, "yes" could be read as a boolean and "#" would start a comment. Inside the quotes
    // the quote and the backslash are escaped, and so are control characters and the line breaks
    // beyond ASCII, while other letters stay as UTF-8. The literal with the line separator is in
    // two pieces because "b" is a hex digit and would be taken into the escape before it.
    const struct {
        const char* text;
        const char* yaml;
    } cases[] = {
        {"2.0", "\"2.0\""},  // a number unless quoted
        {"yes", "\"yes\""},
        {"Quill \"Pad\" C:\\x", "\"Quill \\\"Pad\\\" C:\\\\x\""},
        {"# not a comment: really", "\"# not a comment: really\""},
        {"Кириллица 日本語", "\"Кириллица 日本語\""},
        {"a\xE2\x80\xA8"
         "b",
         "\"a\\u2028b\""},  // a line separator
        {"\xC2\x85", "\"\\u0085\""},
        {"\x7F", "\"\\u007F\""},
    };
    for (const auto& c : cases) EXPECT_EQ(pack::YamlString(c.text), c.yaml) << c.text;
}

// The manifests say what the setup file holds and does; --license and
// --short-description replace the setup file's own.
TEST(ManifestCommand, TheValuesComeFromTheSetupFile) {
    // The product name differs from the title "Quill" on purpose: the display name must follow the
    // product name, while the product code is still made from the title.
    Described d({"--product-name", "Quillpad 2.0", "--publisher", "Quill Works", "--product-version", "2.0.1", "--url",
                 "https://quill.example/", "--license", "MIT", "--description", "A notepad."});
    auto r = d.Manifest({});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output is compared: the three paths, one to a line, in the order version,
    // installer, locale, and nothing else.
    EXPECT_EQ(r.out, d.Path("m\\QuillWorks.Quillpad.yaml") + "\n" + d.Path("m\\QuillWorks.Quillpad.installer.yaml") +
                         "\n" + d.Path("m\\QuillWorks.Quillpad.locale.en-US.yaml") + "\n");
    const std::string installer = d.Read("QuillWorks.Quillpad.installer.yaml");
    // The leading line break ties a fragment to the start of a line, so its indentation, and with
    // it its place in the YAML, is checked too. The x64 comes from the 64-bit header of the stub
    // Described makes.
    for (const char* line :
         {"\nPackageVersion: \"2.0.1\"\n", "\nInstallerType: exe\n", "\nScope: machine\n", "\n  Silent: \"/S\"\n",
          "\n  InstallLocation: \"/D=<INSTALLPATH>\"\n", "\n  Log: \"/LOG=<LOGPATH>\"\n",
          "\nProductCode: \"Quill Uninstall\"\n",
          "\n- DisplayName: \"Quillpad 2.0\"\n  Publisher: \"Quill Works\"\n  DisplayVersion: "
          "\"2.0.1\"\n  ProductCode: \"Quill Uninstall\"\n",
          "\nElevationRequirement: elevationRequired\n", "\n- Architecture: x64\n",
          "\n  InstallerUrl: \"https://quill.example/q.exe\"\n", "\n  InstallerSha256: \"" /* then the digest */})
        EXPECT_NE(installer.find(line), std::string::npos) << line << "\n" << installer;
    // The digest is worked out afresh from the finished file on disk, since it has to match what a
    // user downloads.
    EXPECT_NE(installer.find(pack::FileSha256(Utf8ToPath(d.setup))), std::string::npos) << installer;
    const std::string locale = d.Read("QuillWorks.Quillpad.locale.en-US.yaml");
    for (const char* line :
         {"\nPublisher: \"Quill Works\"\n", "\nPackageName: \"Quillpad 2.0\"\n",
          "\nPackageUrl: \"https://quill.example/\"\n", "\nLicense: \"MIT\"\n", "\nShortDescription: \"A notepad.\"\n"})
        EXPECT_NE(locale.find(line), std::string::npos) << line << "\n" << locale;

    // The options win; the setup file's defaults fill in what it leaves out.
    Described plain({"--product-version", "3"});
    // This setup file has no licence and no description, so both must come from the options. The
    // publisher falls back to a default and the package name to the title.
    r = plain.Manifest({"--license", "Proprietary", "--short-description", "Pads for all."});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string plainLocale = plain.Read("QuillWorks.Quillpad.locale.en-US.yaml");
    for (const char* line : {"\nPublisher: \"Ostrel Computers Ltd\"\n", "\nPackageName: \"Quill\"\n",
                             "\nLicense: \"Proprietary\"\n", "\nShortDescription: \"Pads for all.\"\n"})
        EXPECT_NE(plainLocale.find(line), std::string::npos) << line << "\n" << plainLocale;
    // With no address in the setup file the key is left out altogether, not written empty.
    EXPECT_EQ(plainLocale.find("PackageUrl"), std::string::npos) << plainLocale;
    EXPECT_NE(plain.Read("QuillWorks.Quillpad.installer.yaml").find("\n- DisplayName: \"Quill\"\n"), std::string::npos);
}

// What cannot make a manifest a catalog takes is refused, and nothing is
// written: wrong usage with 2, a setup file that cannot give what is needed
// with 1.
TEST(ManifestCommand, RefusalsWriteNothing) {
    Described d;
    // Described but for its version. No option of manifest stands in for that, so it ends with 1,
    // unlike a missing licence or description, which an option can give and which ends with 2.
    Described unversioned({"--license", "MIT"});
    Payload archive;
    ASSERT_EQ(Pack({"create", "-q", "-t", "A", "-o", archive.Path("a.arc"), archive.src}).status, 0);
    // A damaged setup file: a byte of its payload changed.
    Bytes damaged = ReadFileBytes(d.setup);
    // XOR with a value other than 0 changes the byte whatever it was, and the file keeps its
    // length.
    damaged[damaged.size() - 40] ^= 0x55;
    WriteFileBytes(d.dir / "damaged.exe", damaged);
    const std::string url = "https://quill.example/q.exe";
    const struct {
        std::vector<std::string> args;
        int status;
        // A part of the error text. The unversioned setup file is listed twice because its message
        // must name both the lack and the build option that mends it.
        std::string says;
    } cases[] = {
        {{"manifest", d.setup, "--id", "Q.P", "--installer-url", url}, 2, "give --winget"},
        {{"manifest", d.setup, "--winget", "--installer-url", url}, 2, "--id Publisher.Name"},
        {{"manifest", d.setup, "--winget", "--id", "Quillpad", "--installer-url", url}, 2, "--id must have two"},
        {{"manifest", d.setup, "--winget", "--id", "Q.P"}, 2, "--installer-url URL"},
        {{"manifest", d.setup, "--winget", "--id", "Q.P", "--installer-url", "file:///q.exe"}, 2, "not an http"},
        {{"manifest", d.setup, "--winget", "--id", "Q.P", "--installer-url", url, "--license", "MI"},
         2,
         "the licence is shorter than 3"},
        {{"manifest", d.setup, "--winget", "--id", "Q.P", "--installer-url", url, "--short-description", "a\tb"},
         2,
         "--short-description holds a control character"},
        {{"manifest", unversioned.setup, "--winget", "--id", "Q.P", "--installer-url", url},
         1,
         "names no product version"},
        {{"manifest", unversioned.setup, "--winget", "--id", "Q.P", "--installer-url", url}, 1, "--product-version"},
        {{"manifest", archive.Path("a.arc"), "--winget", "--id", "Q.P", "--installer-url", url},
         1,
         "is an archive, not a setup file"},
        {{"manifest", d.Path("damaged.exe"), "--winget", "--id", "Q.P", "--installer-url", url}, 1, "damaged"},
        {{"manifest", d.Path("none.exe"), "--winget", "--id", "Q.P", "--installer-url", url}, 1, "no such file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Added here so that all cases aim at the same folder, which must still be missing after
        // each run.
        args.insert(args.end(), {"-o", d.Path("m")});
        SCOPED_TRACE(args[1] + " " + c.says);
        const auto r = Pack(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(d.dir / "m")) << "written";
    }
    // A licence and a description are needed, from the setup file or given.
    Described bare({"--product-version", "1.0"});
    auto r = bare.Manifest({"--short-description", "Pads."});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("names no licence: give --license NAME"), std::string::npos) << r.err;
    r = bare.Manifest({"--license", "MIT"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no description: give --short-description TEXT"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(bare.dir / "m"));
}

// Manifests there before are replaced whole; nothing else in the folder
// is touched, and no temporary file stays.
TEST(ManifestCommand, ReplacesEarlierManifestsAndLeavesTheRest) {
    Described d;
    ForceDirectories(d.dir / "m");
    WriteFileBytes(d.dir / "m\\QuillWorks.Quillpad.yaml", TextBytes("old"));
    WriteFileBytes(d.dir / "m\\notes.txt", TextBytes("mine"));
    ASSERT_EQ(d.Manifest({"-q"}).status, 0);
    // rfind with position 0 looks at the start alone, so this asks whether the text begins with
    // the heading; "old" is gone from there.
    EXPECT_EQ(d.Read("QuillWorks.Quillpad.yaml").rfind("# Version manifest of Quill-setup.exe", 0), 0u);
    EXPECT_EQ(d.Read("notes.txt"), "mine");
    // The full list of names is compared, so a leftover temporary file would show up as one name
    // too many.
    EXPECT_EQ(FolderNames(d.dir / "m"),
              (std::vector<std::string>{"QuillWorks.Quillpad.installer.yaml", "QuillWorks.Quillpad.locale.en-US.yaml",
                                        "QuillWorks.Quillpad.yaml", "notes.txt"}));
}

// Whom the setup file installs for, from its product's scope: a user's
// product is a user's installer that asks for no rights (no
// ElevationRequirement); one for either scope is two installer entries,
// each chosen by its switch, the machine's raising its own rights; without
// a scope, and for the machine, as before. On the real stub, whose
// manifest the scope changes.
TEST(ManifestCommand, TheScopeIsTheInstallersScope) {
#ifndef OSTREL_STUBS_DIR
    GTEST_SKIP() << "this build makes no stubs";
#else
    Payload p;
    const std::string stub = std::string(OSTREL_STUBS_DIR) + "/ostrel-stub-x64.exe";
    // Each installer entry: its own lines between its address and digest
    // and after them.
    struct TEntry {
        std::string before, after;
    };
    // head must be found somewhere in the manifest; beforeInstallers is what stands directly
    // before "Installers:". For "either" the head runs from InstallerType straight to
    // InstallModes, leaving no room for a scope between them. For "user" the indented
    // InstallerType is followed at once by the installers, leaving none for an
    // ElevationRequirement.
    const struct {
        const char* scope;
        std::string head, beforeInstallers;
        std::vector<TEntry> entries;
    } cases[] = {
        {"machine", "\nScope: machine\n", "\nElevationRequirement: elevationRequired\n", {{"", ""}}},
        {"user", "\nScope: user\n", "  InstallerType: exe\n", {{"", ""}}},
        {"either",
         "\nInstallerType: exe\nInstallModes:\n",
         "  InstallerType: exe\n",
         {{"  Scope: machine\n",
           "  InstallerSwitches:\n    Custom: \"/ALLUSERS\"\n  ElevationRequirement: elevatesSelf\n"},
          {"  Scope: user\n", "  InstallerSwitches:\n    Custom: \"/CURRENTUSER\"\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        // The setup file and the manifest folder are both named after the scope, as the cases
        // share one Payload.
        const std::string setup = p.Path(std::string("quill-") + c.scope + ".exe");
        auto r =
            Pack({"build", "-q", "-t", "Quill", "-o", setup, "--stub", stub, "--no-uninstaller", "--scope", c.scope,
                  "--product-version", "2.0", "--license", "MIT", "--description", "A notepad.", p.Program("Quill")});
        ASSERT_EQ(r.status, 0) << r.err;
        r = Pack({"manifest", setup, "--winget", "--id", "QuillWorks.Quillpad", "--installer-url", "https://q.example/",
                  "-q", "-o", p.Path(c.scope)});
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes bytes = ReadFileBytes(p.dir / (std::string(c.scope) + "\\QuillWorks.Quillpad.installer.yaml"));
        const std::string installer(bytes.begin(), bytes.end());
        // Built as one block up to ManifestType, so a single search checks the order of the lines,
        // the number of entries and that no other line stands among them. For "either" the address
        // and digest appear twice, since both entries are the same file run with different
        // switches.
        std::string installers = c.beforeInstallers + "Installers:\n";
        for (const TEntry& e : c.entries)
            installers += "- Architecture: x64\n" + e.before + "  InstallerUrl: \"https://q.example/\"\n" +
                          "  InstallerSha256: \"" + pack::FileSha256(Utf8ToPath(setup)) + "\"\n" + e.after;
        installers += "ManifestType: installer\n";
        EXPECT_NE(installer.find(c.head), std::string::npos) << installer;
        EXPECT_NE(installer.find(installers), std::string::npos) << installers << "\n---\n" << installer;
        // The line break finds just a Scope at the top level, not the indented ones of the
        // entries, so "either" must have none. ElevationRequirement below is searched without one,
        // at any depth: "user" must not have it anywhere.
        EXPECT_EQ(installer.find("\nScope:") != std::string::npos, std::string(c.scope) != "either") << installer;
        EXPECT_EQ(installer.find("ElevationRequirement") != std::string::npos, std::string(c.scope) != "user")
            << installer;
        EXPECT_NE(installer.find("\nUpgradeBehavior: install\n"), std::string::npos) << installer;
    }
#endif
}
