// The setup file's resources: the version information and the vendor's icon
// that build writes into the stub's resource section, read back from setup
// files made with the real stubs (both architectures); the image still a
// consistent PE program whose code and data are the stub's, byte for byte;
// bad icons and stubs that cannot take resources refused with nothing
// written.
#include <array>
#include <cstring>

#include "archive/format/SetupOptions.h"
#include "archive/pe/PeResources.h"
#include "tests/support/IconFile.h"
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

uint32_t U16(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}
uint32_t U32(const Bytes& b, size_t at) {
    return U16(b, at) | U16(b, at + 2) << 16;
}

std::string RealStubsDir() {
#ifdef OSTREL_STUBS_DIR
    return OSTREL_STUBS_DIR;
#else
    return "";
#endif
}

std::string RealStub(const char* arch) {
    return RealStubsDir().empty() ? std::string() : RealStubsDir() + "/ostrel-stub-" + arch + ".exe";
}

#define NEED_REAL_STUBS()                                                     \
    if (RealStub("x86").empty()) GTEST_SKIP() << "this build makes no stubs"; \
    static_assert(true)

struct TSection {
    std::string Name;
    uint32_t VirtualSize, Va, RawSize, RawAt;
};

// The headers as the loader sees them, and the checks it makes: sections in
// order, aligned, not overlapping; SizeOfImage covering the last; the
// resource and relocation directories inside their sections; the image's
// data ending at imageEnd.
struct TImage {
    uint32_t FileAlign = 0, SectionAlign = 0, SizeOfImage = 0, SizeOfHeaders = 0, CheckSum = 0;
    size_t Optional = 0, Dirs = 0;
    std::vector<TSection> Sections;

    explicit TImage(const Bytes& b) {
        const size_t pe = U32(b, 0x3C);
        Optional = pe + 24;
        const bool plus = U16(b, Optional) == 0x20B;
        SectionAlign = U32(b, Optional + 32);
        FileAlign = U32(b, Optional + 36);
        SizeOfImage = U32(b, Optional + 56);
        SizeOfHeaders = U32(b, Optional + 60);
        CheckSum = U32(b, Optional + 64);
        Dirs = Optional + (plus ? 112 : 96);
        const size_t table = Optional + U16(b, pe + 20);
        for (uint32_t i = 0; i < U16(b, pe + 6); ++i) {
            const size_t s = table + 40 * i;
            Sections.push_back(
                {std::string(reinterpret_cast<const char*>(&b[s]), strnlen(reinterpret_cast<const char*>(&b[s]), 8)),
                 U32(b, s + 8), U32(b, s + 12), U32(b, s + 16), U32(b, s + 20)});
        }
    }
    const TSection& Named(const std::string& name) const {
        for (const auto& s : Sections)
            if (s.Name == name) return s;
        throw std::runtime_error("no section " + name);
    }
    static uint32_t Up(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

    void ExpectConsistent(const Bytes& b, size_t imageEnd) const {
        uint32_t va = Up(SizeOfHeaders, SectionAlign);
        uint32_t raw = SizeOfHeaders;
        for (const TSection& s : Sections) {
            SCOPED_TRACE(s.Name);
            EXPECT_EQ(s.Va, va);
            EXPECT_EQ(s.RawSize % FileAlign, 0u);
            if (s.RawSize) {
                EXPECT_EQ(s.RawAt, raw);
                raw = s.RawAt + s.RawSize;
            }
            va = Up(s.Va + std::max(s.VirtualSize, s.RawSize), SectionAlign);
        }
        EXPECT_EQ(SizeOfImage, va);
        EXPECT_EQ(raw, imageEnd);
        for (int dir : {2, 5}) {
            SCOPED_TRACE(dir);
            const uint32_t at = U32(b, Dirs + 8 * dir), size = U32(b, Dirs + 8 * dir + 4);
            bool inside = false;
            for (const TSection& s : Sections) inside = inside || (at >= s.Va && at + size <= s.Va + s.VirtualSize);
            EXPECT_TRUE(inside);
        }
    }
};

struct TIconFixture {
    Bytes File = IconFile({16, 32, 48});
};

}  // namespace

TEST(SetupResources, VersionNumbers) {
    const struct {
        const char* text;
        std::array<uint16_t, 4> numbers;
    } good[] = {{"", {0, 0, 0, 0}}, {"7", {7, 0, 0, 0}}, {"1.2", {1, 2, 0, 0}}, {"65535.0.10.4", {65535, 0, 10, 4}}};
    for (const auto& g : good) EXPECT_EQ(format::ParseVersionNumbers(g.text), g.numbers) << g.text;
    for (const char* bad : {"1.2.3.4.5", "1..2", "1.", ".1", "v1", "65536", "1.2-beta", " 1", "1,2", "-1", "0000001"})
        EXPECT_THROW(format::ParseVersionNumbers(bad), format::EResourceError) << bad;
}

// Any script, as UTF-16 with surrogate pairs, and the layout that Windows'
// own reader walks (checked under Wine by the Windows tests).
TEST(SetupResources, VersionTextsInAnyScriptReadBack) {
    format::TVersionInfo v;
    v.ProductName = "Кириллица 日本語 🦊";
    v.ProductVersion = "2.10.0.7";
    v.FileVersion = "3.1";
    v.Company = "株式会社 Ostrel 🚀";
    v.FileDescription = "Кириллица Setup";
    v.Copyright = "© 2026";
    v.OriginalFilename = "日本語-setup.exe";
    const Bytes data = format::VersionResource(v);
    EXPECT_EQ(U16(data, 0), data.size());
    const format::TVersionRead r = format::ParseVersionResource(data);
    EXPECT_EQ(r.FileVersion, (std::array<uint16_t, 4>{3, 1, 0, 0}));
    EXPECT_EQ(r.ProductVersion, (std::array<uint16_t, 4>{2, 10, 0, 7}));
    EXPECT_EQ(r.Table, "040904B0");
    EXPECT_EQ(r.Translations, std::vector<uint32_t>{0x04B00409});
    const std::map<std::string, std::string> expected = {
        {"CompanyName", v.Company},      {"FileDescription", v.FileDescription},
        {"FileVersion", "3.1"},          {"InternalName", v.OriginalFilename},
        {"LegalCopyright", v.Copyright}, {"OriginalFilename", v.OriginalFilename},
        {"ProductName", v.ProductName},  {"ProductVersion", v.ProductVersion}};
    EXPECT_EQ(r.Strings, expected);

    // No version and no copyright: those texts are left out, the numbers 0.
    format::TVersionInfo bare;
    bare.ProductName = "App";
    const format::TVersionRead b = format::ParseVersionResource(format::VersionResource(bare));
    EXPECT_EQ(b.Strings, (std::map<std::string, std::string>{{"ProductName", "App"}}));
    EXPECT_EQ(b.FileVersion, (std::array<uint16_t, 4>{}));

    v.ProductName = "bad \xC3";
    EXPECT_THROW(format::VersionResource(v), format::EResourceError);
    v.ProductName = "surrogate \xED\xA0\x80";
    EXPECT_THROW(format::VersionResource(v), format::EResourceError);
}

// build with the real stubs: the version resource and the icon read back,
// the stub's other resources, code and data unchanged, the image consistent,
// and the setup file still tests and lists.
TEST(SetupResources, BuildWritesThemIntoTheRealStubs) {
    NEED_REAL_STUBS();
    Payload p;
    const TIconFixture icon;
    WriteFileBytes(p.dir / "app.ico", icon.File);
    const std::string title = "Кириллица";
    for (const char* arch : {"x86", "x64"}) {
        SCOPED_TRACE(arch);
        const Bytes stub = ReadFileBytes(RealStub(arch));
        const std::string out = p.Path(std::string("setup-") + arch + ".exe");
        auto r = Pack({"build", "-q", "-t", title, "-o", out, "--stub", RealStub(arch), "--icon", p.Path("app.ico"),
                       "--no-uninstaller", p.src, p.Program(title)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Bytes setup = ReadFileBytes(out);
        const size_t imageEnd = static_cast<size_t>(format::GetInt32(&setup[setup.size() - 4]));
        const Bytes image(setup.begin(), setup.begin() + static_cast<ptrdiff_t>(imageEnd));

        const TImage before(stub), after(image);
        after.ExpectConsistent(image, imageEnd);
        // The checksum is the whole setup file's.
        EXPECT_NE(after.CheckSum, 0u);
        EXPECT_EQ(after.CheckSum, format::PeChecksum(setup));
        EXPECT_EQ(after.Sections.back().Name, ".reloc");
        // Code and data are the stub's: every byte before the resources, past
        // the headers, and the relocations, moved.
        const TSection& rsrc = before.Named(".rsrc");
        EXPECT_TRUE(std::equal(stub.begin() + before.SizeOfHeaders, stub.begin() + rsrc.RawAt,
                               image.begin() + before.SizeOfHeaders));
        const TSection &relocBefore = before.Named(".reloc"), &relocAfter = after.Named(".reloc");
        EXPECT_TRUE(std::equal(stub.begin() + relocBefore.RawAt, stub.begin() + relocBefore.RawAt + relocBefore.RawSize,
                               image.begin() + relocAfter.RawAt));

        const auto resources = format::ReadResources(setup);
        const auto version = format::ParseVersionResource([&] {
            for (const auto& res : resources)
                if (res.Type.Id == format::kRtVersion && res.Type.Name.empty()) return res.Data;
            return Bytes{};
        }());
        EXPECT_EQ(version.Strings.at("ProductName"), title);
        EXPECT_EQ(version.Strings.at("FileDescription"), title + " Setup");
        EXPECT_EQ(version.Strings.at("CompanyName"), "Ostrel Computers Ltd");
        EXPECT_EQ(version.Strings.at("OriginalFilename"), std::string("setup-") + arch + ".exe");
        EXPECT_EQ(version.Strings.count("ProductVersion"), 0u);
        EXPECT_EQ(version.ProductVersion, (std::array<uint16_t, 4>{}));

        const auto images = format::FirstIconGroup(resources);
        const auto expected = format::ReadIconFile(icon.File);
        ASSERT_EQ(images.size(), 3u);
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i].Width, expected[i].Width);
            EXPECT_EQ(images[i].BitCount, 32);
            EXPECT_EQ(images[i].Data, expected[i].Data);
        }
        // The stub's own resources (its manifest, its pictures) are all there.
        const auto own = format::ReadResources(stub);
        for (const auto& res : own) {
            const auto same = std::find_if(resources.begin(), resources.end(), [&](const format::TResource& x) {
                return x.Type == res.Type && x.Name == res.Name && x.Language == res.Language;
            });
            ASSERT_NE(same, resources.end());
            EXPECT_EQ(same->Data, res.Data);
        }
        EXPECT_EQ(resources.size(), own.size() + 1 + 1 + 3);

        EXPECT_EQ(Pack({"test", "-q", out}).status, 0);
        r = Pack({"list", out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Title: " + title + "\n"), std::string::npos) << r.out;
    }
}

// The resources written twice (a setup file's stub taken as a stub again)
// come out the same, and any script goes into the real stub's section.
// A setup file that describes its product: the version information names
// the product, its version (texts and numbers) and its publisher, in any
// script.
TEST(SetupResources, TheDescribedProductIsTheVersionInformation) {
    NEED_REAL_STUBS();
    Payload p;
    const std::string out = p.Path("setup.exe");
    auto r = Pack({"build", "-q", "-t", "Quill", "-o", out, "--stub", RealStub("x86"), "--no-uninstaller",
                   "--product-name", "Quillpad 日本語 2.0", "--publisher", "Кириллица Works", "--product-version",
                   "2.0.1.7", p.src, p.Program("Quill")});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto resources = format::ReadResources(ReadFileBytes(out));
    const auto version = format::ParseVersionResource([&] {
        for (const auto& res : resources)
            if (res.Type.Id == format::kRtVersion && res.Type.Name.empty()) return res.Data;
        return Bytes{};
    }());
    EXPECT_EQ(version.Strings.at("ProductName"), "Quillpad 日本語 2.0");
    EXPECT_EQ(version.Strings.at("FileDescription"), "Quillpad 日本語 2.0 Setup");
    EXPECT_EQ(version.Strings.at("CompanyName"), "Кириллица Works");
    EXPECT_EQ(version.Strings.at("ProductVersion"), "2.0.1.7");
    EXPECT_EQ(version.ProductVersion, (std::array<uint16_t, 4>{2, 0, 1, 7}));
    EXPECT_EQ(Pack({"test", "-q", out}).status, 0);
}

TEST(SetupResources, RewritingIsStable) {
    NEED_REAL_STUBS();
    const Bytes stub = ReadFileBytes(RealStub("x64"));
    format::TVersionInfo v;
    v.ProductName = "日本語 🦊";
    v.ProductVersion = "1.2.3";
    const Bytes icon = IconFile({16});
    const Bytes once = format::WithResources(stub, &v, &icon);
    const Bytes twice = format::WithResources(once, &v, &icon);
    EXPECT_EQ(once, twice);
    const auto resources = format::ReadResources(once);
    for (const auto& res : resources) {
        if (res.Type.Id == format::kRtVersion) {
            EXPECT_EQ(format::ParseVersionResource(res.Data).Strings.at("ProductName"), v.ProductName);
        }
    }
    // Without an icon the icon group stays as it was.
    const Bytes versionOnly = format::WithResources(once, &v, nullptr);
    EXPECT_EQ(format::FirstIconGroup(format::ReadResources(versionOnly))[0].Data, format::ReadIconFile(icon)[0].Data);
}

TEST(SetupResources, BadIconsAreRefusedAndNothingIsWritten) {
    Payload p;
    const Bytes good = IconFile({16});
    auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "shorter than its 6-byte header"},
        {"a bitmap", Bytes{'B', 'M', 0x36, 0, 0, 0, 0, 0}, "not that of an icon"},
        {"a cursor", with([](Bytes& b) { b[2] = 2; }), "not that of an icon"},
        {"reserved not 0", with([](Bytes& b) { b[0] = 1; }), "not that of an icon"},
        {"no image", Bytes{0, 0, 1, 0, 0, 0}, "holds no image"},
        {"directory cut short", with([](Bytes& b) {
             b[4] = 2;
             b.resize(6 + 20);
         }),
         "cut short"},
        {"image past the end", with([](Bytes& b) { b[6 + 12] = 0xF0, b[6 + 13] = 0xFF; }), "outside the file"},
        {"image larger than the file", with([](Bytes& b) { b[6 + 10] = 0x7F; }), "outside the file"},
        {"image inside the directory", with([](Bytes& b) { b[6 + 12] = 4; }), "outside the file"},
        {"image too small", with([](Bytes& b) { b[6 + 8] = 8, b[6 + 9] = 0; }), "too small"},
        {"neither bitmap nor PNG", with([](Bytes& b) { b[22] = 41; }), "neither a bitmap nor a PNG"},
    };
    const std::string out = p.Path("setup.exe");
    WriteFileBytes(out, TextBytes("earlier"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(p.dir / "bad.ico", c.file);
        auto r = Pack(
            {"build", "-t", "T", "-o", out, "--stub", p.Stub(), "--icon", p.Path("bad.ico"), p.src, p.Program("T")});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(p.Path("bad.ico") + ": not an icon file ("), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(ReadFileBytes(out), TextBytes("earlier"));
    }
    auto r =
        Pack({"build", "-t", "T", "-o", out, "--stub", p.Stub(), "--icon", p.Path("none.ico"), p.src, p.Program("T")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("none.ico"), std::string::npos) << r.err;
    // A stand-in stub that is no PE program cannot take an icon.
    WriteFileBytes(p.dir / "good.ico", good);
    r = Pack({"build", "-t", "T", "-o", out, "--stub", p.Stub(), "--icon", p.Path("good.ico"), p.src, p.Program("T")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no PE program"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(out), TextBytes("earlier"));
}

// Stubs whose resource section cannot grow in place, signed ones and ones
// with bytes after their image are named and refused; nothing is written.
TEST(SetupResources, StubsThatCannotTakeResourcesAreRefused) {
    NEED_REAL_STUBS();
    Payload p;
    const Bytes stub = ReadFileBytes(RealStub("x64"));
    const TImage image(stub);
    const struct {
        const char* what;
        std::function<void(Bytes&)> change;
        const char* reason;
    } cases[] = {
        {"signed", [](Bytes& b) { AppendCertificateTable(b, 0x208); }, "is signed"},
        {"bytes after the image", [](Bytes& b) { b.resize(b.size() + 512, 0); }, "bytes follow its image"},
        // With no relocation directory the .reloc section is just a section
        // after the resources.
        {"resources not last", [&](Bytes& b) { std::fill_n(b.begin() + image.Dirs + 5 * 8, 8, 0); },
         "not its last section"},
        {"resources not a section's start",
         [&](Bytes& b) { TPeImage::Put32(b, image.Dirs + 2 * 8, image.Named(".rsrc").Va + 16); },
         "do not begin a section"},
        {"a loop in the tree",
         [&](Bytes& b) {
             // The first type's entry points back at the root.
             TPeImage::Put32(b, image.Named(".rsrc").RawAt + 20, 0x80000000u);
         },
         "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = stub;
        c.change(bad);
        WriteFileBytes(p.dir / "bad-stub.exe", bad);
        auto r =
            Pack({"build", "-t", "T", "-o", p.Path("s.exe"), "--stub", p.Path("bad-stub.exe"), p.src, p.Program("T")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(p.Path("bad-stub.exe") + ": the stub: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(p.dir / "s.exe"));
    }
    // A PE stub without resources goes in as it is, said on standard error;
    // an icon it cannot take.
    WriteFileBytes(p.dir / "pe.exe", TPeImage{}.Build());
    auto r = Pack({"build", "-t", "T", "-o", p.Path("s.exe"), "--stub", p.Path("pe.exe"), p.src, p.Program("T")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no version information"), std::string::npos) << r.err;
    WriteFileBytes(p.dir / "i.ico", IconFile({16}));
    r = Pack({"build", "-t", "T", "-o", p.Path("s2.exe"), "--stub", p.Path("pe.exe"), "--icon", p.Path("i.ico"), p.src,
              p.Program("T")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no resources"), std::string::npos) << r.err;
}

// The editor reads a program's headers through the one reading that finds
// a signed setup file's trailer: what holds no program, or none it can
// rewrite, is named, and is no PE program.
TEST(SetupResources, HeadersThatHoldNoProgramAreNamed) {
    auto image = [](const std::function<void(TPeImage&)>& change) {
        TPeImage pe;
        change(pe);
        return pe.Build();
    };
    Bytes noMz = TPeImage{}.Build();
    noMz[0] = 'X';
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"no MZ", noMz, "(no MZ header)"},
        {"shorter than a DOS header", Bytes{'M', 'Z', 0, 0}, "(no MZ header)"},
        {"the PE header past the end", image([](TPeImage& pe) { pe.PeOffset = 0x1000; }), "(no PE header)"},
        {"the PE header cut short", image([](TPeImage& pe) { pe.Size = pe.PeOffset + 20; }), "(no PE header)"},
        {"neither PE32 nor PE32+", image([](TPeImage& pe) { pe.Magic = 0x107; }), "neither a PE32 nor a PE32+"},
        {"the optional header too short", image([](TPeImage& pe) { pe.OptionalSize = 64; }),
         "optional header is cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            format::ReadResources(c.file);
            ADD_FAILURE() << "read as a program";
        } catch (const format::EResourceError& e) {
            EXPECT_NE(e.Message().find("the program: "), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.Message();
        }
        EXPECT_FALSE(format::IsPeProgram(c.file));
        EXPECT_EQ(format::PeChecksumAt(c.file), -1);
    }
    EXPECT_TRUE(format::IsPeProgram(TPeImage{}.Build()));
}

TEST(SetupResources, ChecksumOfAFile) {
    // The PE checksum: 16-bit words summed with their carries, the field
    // itself left out, plus the length.
    Bytes b = TPeImage{}.Build();
    const size_t field = 0x80 + 24 + 64;
    b[10] = 0xFF, b[11] = 0xFF, b[12] = 0x02;
    const uint32_t sum = format::PeChecksum(b);
    TPeImage::Put32(b, field, 0x12345678);
    EXPECT_EQ(format::PeChecksum(b), sum);
    uint64_t words = 0;
    for (size_t i = 0; i < b.size(); i += 2)
        if (i != field && i != field + 2) words += U16(b, i);
    while (words >> 16) words = (words & 0xFFFF) + (words >> 16);
    EXPECT_EQ(sum, words + b.size());
}

// The execution level of an application manifest, found as XML is read
// (comments, sections, prefixes, either quote) and set with every other
// byte kept; manifests that name none, or two, are refused.
TEST(SetupResources, TheManifestsExecutionLevelIsFoundAndSetAlone) {
    const struct {
        const char* what;
        std::string manifest, level, asInvoker;
    } good[] = {
        {"the stub's spelling",
         R"(<trustInfo><security><requestedPrivileges><requestedExecutionLevel level="requireAdministrator" uiAccess="false"/></requestedPrivileges></security></trustInfo>)",
         "requireAdministrator",
         R"(<trustInfo><security><requestedPrivileges><requestedExecutionLevel level="asInvoker" uiAccess="false"/></requestedPrivileges></security></trustInfo>)"},
        {"a prefix, single quotes, the level last, an end tag",
         "<v3:requestedExecutionLevel uiAccess='false'\r\n  level = 'highestAvailable'></v3:requestedExecutionLevel>",
         "highestAvailable",
         "<v3:requestedExecutionLevel uiAccess='false'\r\n  level = 'asInvoker'></v3:requestedExecutionLevel>"},
        {"one in a comment and a section, a > in a value",
         "<?xml version=\"1.0\"?><!-- <requestedExecutionLevel level=\"x\"/> --><a "
         "b=\"1>2\"><![CDATA[<requestedExecutionLevel "
         "level=\"y\"/>]]></a><requestedExecutionLevel level=\"requireAdministrator\"/>",
         "requireAdministrator",
         "<?xml version=\"1.0\"?><!-- <requestedExecutionLevel level=\"x\"/> --><a "
         "b=\"1>2\"><![CDATA[<requestedExecutionLevel "
         "level=\"y\"/>]]></a><requestedExecutionLevel level=\"asInvoker\"/>"},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.what);
        const Bytes manifest = TextBytes(g.manifest);
        EXPECT_EQ(format::ManifestExecutionLevel(manifest), g.level);
        EXPECT_EQ(format::WithExecutionLevel(manifest, "asInvoker"), TextBytes(g.asInvoker));
    }
    const struct {
        const char* manifest;
        const char* reason;
    } bad[] = {
        {"<assembly><!-- <requestedExecutionLevel level=\"asInvoker\"/> --></assembly>", "no requestedExecutionLevel"},
        {"<requestedExecutionLevel level=\"asInvoker\"/><requestedExecutionLevel level=\"asInvoker\"/>",
         "more than one"},
        {"<requestedExecutionLevel uiAccess=\"false\"/>", "no level"},
        {"<requestedExecutionLevel level=\"asInvoker\"", "a tag without its end"},
        {"<requestedExecutionLevel level=asInvoker/>", "unquoted"},
        {"<a><!-- <requestedExecutionLevel level=\"asInvoker\"/>", "without its end"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.manifest);
        try {
            format::ManifestExecutionLevel(TextBytes(b.manifest));
            ADD_FAILURE() << "taken";
        } catch (const format::EResourceError& e) {
            EXPECT_NE(e.Message().find(b.reason), std::string::npos) << e.Message();
        }
        EXPECT_THROW(format::WithExecutionLevel(TextBytes(b.manifest), "asInvoker"), format::EResourceError);
    }
}

namespace {

// The stub part of a setup file: the bytes before its archive (and the
// vendor's options).
Bytes ImageOf(const Bytes& setup) {
    size_t end = static_cast<size_t>(format::GetInt32(&setup[setup.size() - 4]));
    uint8_t block[format::kSetupOptionsSize];
    std::copy_n(setup.begin() + static_cast<ptrdiff_t>(end - sizeof block), sizeof block, block);
    if (format::ParseSetupOptions(block) != 0) end -= sizeof block;
    return Bytes(setup.begin(), setup.begin() + static_cast<ptrdiff_t>(end));
}

}  // namespace

// A product for one user, or for the user's choice, gets the manifest that
// asks for no rights (asInvoker); one for the machine, and one that says
// nothing of its scope, the stub's own (requireAdministrator), byte for byte:
// a setup file without a scope has the very stub image it always had. Only
// the level changes: every other resource, and the manifest's other bytes.
TEST(SetupResources, TheScopeSetsTheManifestsExecutionLevel) {
    NEED_REAL_STUBS();
    Payload p;
    for (const char* arch : {"x86", "x64"}) {
        SCOPED_TRACE(arch);
        const Bytes stub = ReadFileBytes(RealStub(arch));
        const auto own = format::ReadResources(stub);
        const Bytes ownManifest = format::ApplicationManifest(own);
        ASSERT_EQ(format::ManifestExecutionLevel(ownManifest), "requireAdministrator");
        const struct {
            const char* scope;
            const char* level;
        } cases[] = {{nullptr, "requireAdministrator"},
                     {"machine", "requireAdministrator"},
                     {"user", "asInvoker"},
                     {"either", "asInvoker"}};
        Bytes unscoped;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.scope ? c.scope : "no scope");
            // One name for all: the version information names the file.
            const std::string out = p.Path(std::string("setup-") + arch + ".exe");
            std::vector<std::string> args = {"build",
                                             "-q",
                                             "-t",
                                             "Quill",
                                             "-o",
                                             out,
                                             "--stub",
                                             RealStub(arch),
                                             "--no-uninstaller",
                                             "--product-version",
                                             "2.0",
                                             "--close-applications"};
            if (c.scope) args.insert(args.end(), {"--scope", c.scope});
            args.insert(args.end(), {p.src, p.Program("Quill")});
            const auto r = Pack(args);
            ASSERT_EQ(r.status, 0) << r.err;
            const Bytes setup = ReadFileBytes(out);
            const Bytes image = ImageOf(setup);
            TImage(image).ExpectConsistent(image, image.size());
            const auto resources = format::ReadResources(setup);
            const Bytes manifest = format::ApplicationManifest(resources);
            EXPECT_EQ(format::ManifestExecutionLevel(manifest), c.level);
            EXPECT_EQ(manifest, std::string(c.level) == "asInvoker" ? format::WithExecutionLevel(ownManifest, c.level)
                                                                    : ownManifest);
            ASSERT_EQ(resources.size(), own.size() + 1);  // and the version information
            for (const auto& res : own) {
                if (res.Type.Id == format::kRtVersion || res.Type.Id == format::kRtManifest) continue;
                const auto same = std::find_if(resources.begin(), resources.end(), [&](const format::TResource& x) {
                    return x.Type == res.Type && x.Name == res.Name && x.Language == res.Language;
                });
                ASSERT_NE(same, resources.end());
                EXPECT_EQ(same->Data, res.Data);
            }
            // The same image but for its checksum, which is the whole file's.
            Bytes unsummed = image;
            std::fill_n(unsummed.begin() + format::PeChecksumAt(image), 4, 0);
            if (!c.scope) unscoped = unsummed;
            if (c.scope && std::string(c.scope) == "machine") {
                EXPECT_EQ(unsummed, unscoped);
            }
            EXPECT_EQ(Pack({"test", "-q", out}).status, 0);
        }
    }
}

// The uninstaller the payload carries asks for what the setup file asks
// for: a user's product is removed with the user's rights (the uninstaller
// raises its own for a product installed for everyone); a product for the
// machine, or of no scope, keeps the uninstaller's own manifest.
TEST(SetupResources, TheUninstallersManifestFollowsTheScope) {
    NEED_REAL_STUBS();
    Payload p;
    for (const char* arch : {"x86", "x64"}) {
        SCOPED_TRACE(arch);
        const Bytes own = ReadFileBytes(RealStubsDir() + "/ostrel-unist-" + arch + ".exe");
        const Bytes ownManifest = format::ApplicationManifest(format::ReadResources(own));
        ASSERT_EQ(format::ManifestExecutionLevel(ownManifest), "requireAdministrator");
        const struct {
            const char* scope;
            const char* level;
        } cases[] = {{nullptr, "requireAdministrator"},
                     {"machine", "requireAdministrator"},
                     {"user", "asInvoker"},
                     {"either", "asInvoker"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.scope ? c.scope : "no scope");
            const std::string out = p.Path("setup.exe");
            const std::string into = std::string("x-") + arch + "-" + (c.scope ? c.scope : "none");
            std::vector<std::string> args = {"build", "-q", "-t", "Quill", "-o", out, "--stub", RealStub(arch)};
            if (c.scope) args.insert(args.end(), {"--scope", c.scope, "--product-version", "2.0"});
            args.insert(args.end(), {p.src, p.Program("Quill")});
            // The packer as installed beside the real uninstallers.
            std::ostringstream o, e;
            pack::TPackIo io{o, e, false, RealStubsDir() + "/ostrel-pack", nullptr, {}};
            ASSERT_EQ(pack::PackMain(args, io), 0) << e.str();
            ASSERT_EQ(Pack({"extract", "-q", out, "-d", p.Path(into)}).status, 0);
            const Bytes unist = ReadFileBytes(p.Path(into + "\\unist.exe"));
            const Bytes manifest = format::ApplicationManifest(format::ReadResources(unist));
            EXPECT_EQ(format::ManifestExecutionLevel(manifest), c.level);
            EXPECT_EQ(manifest, std::string(c.level) == "asInvoker" ? format::WithExecutionLevel(ownManifest, c.level)
                                                                    : ownManifest);
        }
    }
}

// A stub that cannot carry the per-user manifest (no PE program, no
// manifest among its resources) fails the build of a user's setup file;
// nothing is written.
TEST(SetupResources, AStubWithoutAManifestTakesNoScopeOfAUser) {
    NEED_REAL_STUBS();
    Payload p;
    Bytes noManifest = ReadFileBytes(RealStub("x64"));
    {
        // The manifest's type in the root directory renamed: type 24 is 0xF0.
        const TImage image(noManifest);
        const size_t root = image.Named(".rsrc").RawAt;
        const uint32_t count = U16(noManifest, root + 12) + U16(noManifest, root + 14);
        bool renamed = false;
        for (uint32_t i = 0; i < count; ++i)
            if (U32(noManifest, root + 16 + 8 * i) == format::kRtManifest) {
                TPeImage::Put32(noManifest, root + 16 + 8 * i, 0xF0);
                renamed = true;
            }
        ASSERT_TRUE(renamed);
    }
    WriteFileBytes(p.dir / "no-manifest.exe", noManifest);
    const struct {
        std::string stub;
        const char* reason;
    } cases[] = {
        {p.Path("no-manifest.exe"), "no application manifest"},
        {p.Stub(), "no PE program, so it cannot carry the manifest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stub);
        for (const char* scope : {"user", "either"}) {
            const auto r = Pack({"build", "-t", "Quill", "-o", p.Path("s.exe"), "--stub", c.stub, "--scope", scope,
                                 p.src, p.Program("Quill")});
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_FALSE(FileExists(p.dir / "s.exe"));
        }
    }
    // For the machine it keeps the stub's manifest, whatever that is.
    EXPECT_EQ(Pack({"build", "-q", "-t", "Quill", "-o", p.Path("s.exe"), "--stub", p.Path("no-manifest.exe"), "--scope",
                    "machine", p.src, p.Program("Quill")})
                  .status,
              0);
}
