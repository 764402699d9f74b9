// extract: names that would land on one file, code pages, links.
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

#ifndef _WIN32
TEST(PackFailures, ExtractNeverWritesThroughALink) {
    Payload p;
    ASSERT_EQ(Pack({"create", "-t", "L", "-o", p.Path("l.arc"), "-q", p.src}).status, 0);
    ForceDirectories(p.dir / "x");
    WriteFileBytes(p.dir / "victim", TextBytes("keep me"));
    TFileStream(p.dir / "victim", fmOpenWrite).SetFileDate(kOldDate);
    fs::create_symlink(p.Path("victim"), p.Path("x/a.txt"));
    auto r = Pack({"extract", p.Path("l.arc"), "-d", p.Path("x")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ostrel-pack: " + p.Path("x/a.txt") + ": is a symbolic link; nothing is written through it\n");
    EXPECT_EQ(ReadFileBytes(p.dir / "victim"), TextBytes("keep me"));
    EXPECT_EQ(FileAge(p.dir / "victim"), kOldDate);
}
#endif

// extract: two entries that would land on one name without --full-path stop
// the run before anything is written, naming both.
TEST(PackExtract, TwoEntriesOfOneLastNameStopTheRun) {
    Payload p;
    MakeFiles(p.Path("two"), {"a/x.txt", "b/x.txt", "c/y.txt"});
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", p.Path("two.arc"), p.Path("two")}).status, 0);
    ArchiveBuilder bare;  // no file list: found by passing over the entries
    bare.Header("B", 2, 2).Entry("c:\\a\\x.txt", 0, {'1'}).Entry("c:\\b\\x.txt", 0, {'2'}).End();
    WriteFileBytes(p.dir / "bare.arc", bare.Data());
    for (const char* name : {"two.arc", "bare.arc"}) {
        SCOPED_TRACE(name);
        const std::string target = p.Path(std::string("out-") + name);
        auto r = Pack({"extract", p.Path(name), "-d", target});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("c:\\a\\x.txt and c:\\b\\x.txt would both be restored as"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(Under(target, "x.txt")));
        r = Pack({"extract", p.Path(name), "-d", target, "--full-path", "-q"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(FileExists(Under(target, "b/x.txt")));
    }
}

#ifndef _WIN32
// extract --codepage: names stored in another code page come out right.
TEST(PackExtract, TakesTheCodePageAsListDoes) {
    Payload p;
    const std::string name = "\xD0\xBC\xD0\xB8\xD1\x80.txt";  // мир.txt
    MakeFiles(p.Path("cyr"), {name});
    ASSERT_EQ(Pack({"create", "-t", "T", "-o", p.Path("c.arc"), "--codepage", "1251", p.Path("cyr")}).status, 0);
    auto r = Pack({"extract", p.Path("c.arc"), "-d", p.Path("x"), "--codepage", "1251"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesIn(p.Path("x")), std::vector<std::string>{name});
    // The overwrite rules look at the converted name.
    r = Pack({"extract", p.Path("c.arc"), "-d", p.Path("x"), "--codepage", "1251", "--mode", "no-overwrite"});
    EXPECT_NE(r.out.find("0 files restored into " + p.Path("x") + ", 1 skipped"), std::string::npos) << r.out;
}
#endif
