// Whom a setup file installs for and how it meets an earlier install, as
// the packer decides it: the product's id, scope and mutex in its metadata,
// the vendor's close_applications and allow_downgrade in the options block,
// from the build file and the options alike; bad values refused before
// anything is written; all of it read back by list; and a setup file that
// names none of it built as before. The manifest a scope gives the stub:
// ResourcesTest.cpp.
#include "archive/format/Metadata.h"
#include "archive/format/SetupOptions.h"
#include "archive/read/Locate.h"
#include "archive/read/Solid.h"
#include "pack/Source.h"
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

struct Product : Payload {
    std::string stub = Stub();
    std::string program = Program("Quill");
    std::string out = Path("s.exe");

    Result Build(const std::vector<std::string>& options, const std::string& to = "") const {
        std::vector<std::string> args = {
            "build", "-q", "-t", "Quill", "-o", to.empty() ? out : to, "--stub", stub, "--no-uninstaller"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {src, program});
        return Pack(args);
    }
    // The build file's text, with the payload and the stub.
    Result BuildFile(const std::string& toml, const std::string& to = "") const {
        WriteFileBytes(dir / "quill.toml", TextBytes("title = \"Quill\"\nno_uninstaller = true\npayload = [\"src\", "
                                                     "\"program\"]\n" +
                                                     toml));
        return Pack({"build", "-q", "--config", Path("quill.toml"), "--stub", stub, "-o", to.empty() ? out : to});
    }
};

// The metadata section of a setup file, as its container holds it.
std::string MetadataOf(const std::string& file) {
    TFileStream stream(file, fmOpenRead | fmShareDenyNone);
    const format::TLocation where = format::LocateArchive(stream);
    return format::ReadSolidHeader(stream, where.Offset, where.End).Metadata;
}

// The 16 bytes before a setup file's archive, and whether they are the
// options block with these options.
uint32_t OptionsOf(const Bytes& setup) {
    const size_t offset = static_cast<size_t>(format::GetInt32(&setup[setup.size() - 4]));
    uint8_t block[format::kSetupOptionsSize];
    std::copy_n(setup.begin() + static_cast<ptrdiff_t>(offset - sizeof block), sizeof block, block);
    return format::ParseSetupOptions(block);
}

}  // namespace

// Each bad value is wrong usage (exit 2) that says what is wrong, given as
// an option or in the build file (which names its line); the setup file
// that stood there is left as it was.
TEST(ProductScope, BadValuesAreRefusedAndNothingIsWritten) {
    Product p;
    const std::string longName(261, 'm');
    const struct {
        std::vector<std::string> options;
        const char* says;
    } options[] = {
        {{"--scope", "everyone"}, "unknown --scope everyone (machine, user or either)"},
        {{"--scope", "Machine"}, "unknown --scope Machine"},
        {{"--scope", ""}, "unknown --scope"},
        {{"--product-id", ""}, "--product-id is empty"},
        {{"--product-id", "Quill\tPad"}, "--product-id holds a control character"},
        {{"--product-id", "Quill\xC3"}, "--product-id is not UTF-8 text"},
        {{"--product-id", std::string(129, 'q')}, "--product-id is longer than 128 characters (129)"},
        {{"--mutex", ""}, "--mutex is empty"},
        {{"--mutex", "Quill\\Running"}, "--mutex holds a \\ that does not end a leading Global\\ or Local\\"},
        {{"--mutex", "global\\QuillRunning"}, "holds a \\"},
        {{"--mutex", "Global\\Quill\\Running"}, "holds a \\"},
        {{"--mutex", "Local\\"}, "--mutex names no mutex after its prefix"},
        {{"--mutex", "Quill\nRunning"}, "--mutex holds a control character"},
        {{"--mutex", longName}, "--mutex is longer than 260 characters"},
        {{"--scope", "user", "--compression", "zlib"}, "needs --compression lzma2"},
        {{"--product-id", "Quill.Pad", "--compression", "zlib"}, "needs --compression lzma2"},
        {{"--close-applications=yes"}, "option --close-applications takes no value"},
    };
    WriteFileBytes(p.out, TextBytes("earlier"));
    for (const auto& c : options) {
        SCOPED_TRACE(c.options[0] + " " + c.says);
        const auto r = p.Build(c.options);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(p.out), TextBytes("earlier"));
    }
    const struct {
        const char* toml;
        const char* says;
    } files[] = {
        {"[product]\nscope = \"all\"\n", "quill.toml:5: unknown --scope all"},
        {"[product]\nscope = true\n", "quill.toml:5: scope must be a text"},
        {"[product]\nid = \"\"\n", "quill.toml:5: --product-id is empty"},
        {"[product]\nmutex = 'a\\b'\n", "quill.toml:5: --mutex holds a \\"},
        {"close_applications = \"yes\"\n", "quill.toml:4: close_applications must be true or false"},
        {"allow_downgrade = 1\n", "quill.toml:4: allow_downgrade must be true or false"},
        {"scope = \"user\"\n", "quill.toml:4: unknown key scope"},
        {"[product]\nallow_downgrade = true\n", "quill.toml:5: unknown key allow_downgrade in [product]"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.toml);
        const auto r = p.BuildFile(c.toml);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(p.out), TextBytes("earlier"));
    }
}

// The values at their limits are taken: an id of 128 characters in any
// script (characters, not bytes), a mutex in either namespace, blanks and
// all.
TEST(ProductScope, ValuesAtTheirLimitsAreTaken) {
    Product p;
    std::string id;
    for (int i = 0; i < 128; ++i) id += "日";
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--product-id", id},
                                                    {"--mutex", "Global\\Quill Running"},
                                                    {"--mutex", "Local\\" + std::string(254, 'm')},
                                                    {"--mutex", "Quill:Running/1"}}) {
        SCOPED_TRACE(options[1]);
        const auto r = p.Build(options);
        ASSERT_EQ(r.status, 0) << r.err;
        format::TProductInfo info;
        std::string why;
        ASSERT_TRUE(format::ParseProductInfo(MetadataOf(p.out), info, why)) << why;
        EXPECT_EQ(options[0] == "--mutex" ? info.Mutex : info.Id, options[1]);
    }
}

// The keys and the options make the same setup file, and list (text and
// JSON) shows each value and each option by its build file name; the
// command line wins over the build file.
TEST(ProductScope, TheKeysAndOptionsComeBackThroughList) {
    Product p;
    auto r = p.BuildFile(R"(close_applications = true
allow_downgrade = true
allow_existing_files = true

[product]
version = "2.0"
id = "QuillWorks.Quillpad"
scope = "machine"
mutex = 'Global\QuillpadRunning'
)",
                         p.Path("from-file.exe"));
    ASSERT_EQ(r.status, 0) << r.err;
    r = p.Build({"--product-version", "2.0", "--product-id", "QuillWorks.Quillpad", "--scope", "machine", "--mutex",
                 "Global\\QuillpadRunning", "--close-applications", "--allow-downgrade", "--allow-existing-files"},
                p.Path("from-options.exe"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(p.dir / "from-file.exe"), ReadFileBytes(p.dir / "from-options.exe"));

    r = Pack({"list", "--json", p.Path("from-file.exe")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"product\": {\"version\": \"2.0\", \"id\": \"QuillWorks.Quillpad\", \"scope\": \"machine\", "
                         "\"mutex\": \"Global\\\\QuillpadRunning\"}, \"options\": [\"allow_existing_files\", "
                         "\"close_applications\", \"allow_downgrade\"], \"files\": ["),
              std::string::npos)
        << r.out;
    r = Pack({"list", p.Path("from-file.exe")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"\nProduct id: QuillWorks.Quillpad\n", "\nProduct scope: machine\n",
                             "\nProduct mutex: Global\\QuillpadRunning\n",
                             "\nOptions: allow_existing_files, close_applications, allow_downgrade\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(Pack({"test", "-q", p.Path("from-file.exe")}).status, 0);

    // The command line's scope and id over the file's.
    ASSERT_EQ(Pack({"build", "-q", "--config", p.Path("quill.toml"), "--stub", p.stub, "-o", p.Path("over.exe"),
                    "--scope", "machine", "--product-id", "Quill.Other"})
                  .status,
              0);
    r = Pack({"list", "--json", p.Path("over.exe")});
    EXPECT_NE(r.out.find("\"id\": \"Quill.Other\", \"scope\": \"machine\""), std::string::npos) << r.out;
}

// Each of the vendor's options sets its own bit of the block right before
// the archive, where the setup program reads it; with none there is no
// block. A setup file of the older format takes them too.
TEST(ProductScope, EachOptionIsItsBitOfTheBlock) {
    Product p;
    const Bytes stub = ReadFileBytes(p.stub);
    const struct {
        std::vector<std::string> options;
        uint32_t flags;
        const char* listed;
    } cases[] = {
        {{}, 0, nullptr},
        {{"--close-applications"}, format::soCloseApplications, "[\"close_applications\"]"},
        {{"--allow-downgrade"}, format::soAllowDowngrade, "[\"allow_downgrade\"]"},
        {{"--allow-existing-files", "--allow-downgrade"},
         format::soAllowExistingFiles | format::soAllowDowngrade,
         "[\"allow_existing_files\", \"allow_downgrade\"]"},
        {{"--close-applications", "--compression", "zlib"}, format::soCloseApplications, "[\"close_applications\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed ? c.listed : "none");
        const auto r = p.Build(c.options);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes b = ReadFileBytes(p.out);
        const int32_t offset = format::GetInt32(&b[b.size() - 4]);
        EXPECT_EQ(offset, static_cast<int32_t>(stub.size()) + (c.flags ? format::kSetupOptionsSize : 0));
        EXPECT_EQ(OptionsOf(b), c.flags);
        const auto listed = Pack({"list", "--json", p.out});
        ASSERT_EQ(listed.status, 0) << listed.err;
        if (c.listed) {
            EXPECT_NE(listed.out.find(std::string("\"options\": ") + c.listed), std::string::npos) << listed.out;
        } else {
            EXPECT_EQ(listed.out.find("\"options\""), std::string::npos) << listed.out;
        }
    }
    // An option a later packer adds is listed by its bit.
    EXPECT_EQ(pack::SetupOptionNames(format::soCloseApplications | 0x10),
              (std::vector<std::string>{"close_applications", "0x10"}));
}

// A setup file that names none of the new keys is built as before: its
// metadata the product's keys only, no options block (the archive right
// after the stub), and the stub's bytes as they are. A product without a
// version is told that --allow-downgrade changes nothing for it.
TEST(ProductScope, WithoutTheNewKeysNothingChanges) {
    Product p;
    auto r = p.Build({"--product-name", "Quillpad", "--product-version", "2.0", "--no-help-file"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(MetadataOf(p.out), "name=Quillpad\nversion=2.0\nhelp=\n");
    const Bytes b = ReadFileBytes(p.out);
    const Bytes stub = ReadFileBytes(p.stub);
    EXPECT_EQ(format::GetInt32(&b[b.size() - 4]), static_cast<int32_t>(stub.size()));
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), b.begin()));

    r = p.Build({"--allow-downgrade"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: --allow-downgrade: the product names no version"), std::string::npos) << r.err;
    // The new keys follow the folder, as the setup program's reader and a
    // reader of the section written before them both take it.
    r = p.Build({"--mutex", "M", "--scope", "machine", "--product-id", "I", "--install-folder", "d:\\Q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(MetadataOf(p.out), "folder=d:\\Q\nid=I\nscope=machine\nmutex=M\n");
}

// A user's install has no rights below Program Files, so the setup program
// puts it below the user's own programs: an install folder there is warned
// of for a user's product (built all the same), not for either scope,
// whose installs for everyone take it.
TEST(ProductScope, AUsersFolderBelowProgramFilesIsWarnedOf) {
#ifndef OSTREL_STUBS_DIR
    GTEST_SKIP() << "this build makes no stubs";
#else
    Product p;
    p.stub = std::string(OSTREL_STUBS_DIR) + "/ostrel-stub-x86.exe";
    const struct {
        const char* scope;
        std::vector<std::string> folder;
        bool warned;
    } cases[] = {
        {"user", {"--install-folder", "{programfiles}\\{publisher}"}, true},
        {"user", {"--install-folder", "d:\\Apps\\Quill"}, false},
        {"user", {}, false},
        {"either", {"--install-folder", "{programfiles}\\Quill"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + (c.folder.empty() ? "" : " " + c.folder[1]));
        std::vector<std::string> options = {"--scope", c.scope, "--product-name", "Quillpad"};
        options.insert(options.end(), c.folder.begin(), c.folder.end());
        const auto r = p.Build(options);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("ostrel-pack: warning: --scope user: setup installs for the user below "
                             "{localappdata}\\Programs\\Quillpad, not into --install-folder {programfiles}\\Ostrel "
                             "Computers Ltd, which is below Program Files\n") != std::string::npos,
                  c.warned)
            << r.err;
        if (!c.warned) {
            EXPECT_EQ(r.err, "");
        }
    }
#endif
}
