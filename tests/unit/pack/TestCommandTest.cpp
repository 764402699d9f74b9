// test (and list) on archives that are not sound: each damage found and
// said once with the file it is in, the run bounded.
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

// The first archive is valid but has no file list, so list has to learn names and sizes from the
// entries themselves. The others are put together field by field, each with one thing wrong, to
// reach states the create command does not produce.
TEST(PackReading, ArchiveWithoutListAndBadArchives) {
    TempDir dir;
    // 20000 bytes make two blocks, one of 16384 and one of 3616, which is why two block lengths
    // are taken off below.
    const Bytes data = Filler(20000, 2, true);
    ArchiveBuilder plain;
    plain.Header("Bare", 20000, 1).Entry("c:\\f.txt", 77, data).End();
    WriteFileBytes(dir / "plain.arc", plain.Data());
    auto r = Pack({"list", "--json", NativePath(dir / "plain.arc")});
    EXPECT_EQ(r.status, 0) << r.err;
    // The blocks' data: all but the header (16 bytes), the entry's name, date
    // and mark (20), two block lengths, the end of blocks and of entries.
    const size_t packed = plain.Data().size() - 16 - 20 - 2 * 4 - 4 - 4;
    // The date 77 is 2 * 32 + 13: in the DOS format that is minute 2 and 13 two-second steps, so
    // 00:02:26. The date half is zero, which gives year 1980 with month and day 0, printed as it
    // stands.
    EXPECT_EQ(r.out,
              "{\"title\": \"Bare\", \"total_size\": 20000, \"file_count\": 1, \"files\": [{\"name\": "
              "\"c:\\\\f.txt\", \"datetime\": 77, \"modified\": \"1980-00-00T00:02:26\", \"size\": 20000, "
              "\"packed_size\": " +
                  std::to_string(packed) + "}]}\n");
    EXPECT_EQ(Pack({"test", NativePath(dir / "plain.arc")}).status, 0);

    // A block whose zlib stream lacks its checksum.
    Bytes z = ZlibCompress(TextBytes("short text"));
    // The last four bytes of a zlib stream are its Adler-32 checksum. All the text can still be
    // inflated, so only a reader that insists on the end of the stream sees the damage.
    z.resize(z.size() - 4);
    ArchiveBuilder cut;
    // The block length is taken after the cut, so the archive's framing is right and the fault
    // lies within the zlib data alone.
    cut.Header("Cut", 10, 1).Text("c:\\f.txt").Int(0).Magic().Int(static_cast<int32_t>(z.size())).Raw(z);
    cut.EndBlocks().End();
    // A file list that disagrees with the entries.
    ArchiveBuilder liar;
    // The list promises 9 bytes for the file, but its entry holds 5.
    liar.Header("Liar", 0, 1).FileList({{"c:\\f.txt", 0, 9}}).Entry("c:\\f.txt", 0, TextBytes("12345")).End();
    // A compressed block with a wrong checksum.
    Bytes bad = ZlibCompress(TextBytes("checked data"));
    // Flipping one bit of the stored checksum leaves the compressed data whole, so the text
    // inflates fully and only the final comparison fails.
    bad.back() ^= 1;
    ArchiveBuilder damaged;
    damaged.Header("Bad", 12, 1).Text("c:\\f.txt").Int(0).Magic().Int(static_cast<int32_t>(bad.size())).Raw(bad);
    damaged.EndBlocks().End();

    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // Cutting 9 bytes takes the two 4-byte end marks and one byte of the last block. The trailer
    // in the setup file case is 0x2710, or 10000, an offset far outside a file of 10 bytes.
    const Case cases[] = {
        {"checksum missing", cut.Data(),
         "c:\\f.txt: damaged data in block 1 (the archive is damaged; nothing is wrong with the disk)"},
        {"list disagrees", liar.Data(), "does not agree"},
        {"checksum wrong", damaged.Data(), "c:\\f.txt: damaged data in block 1 (the archive"},
        {"archive cut short", Bytes(plain.Data().begin(), plain.Data().end() - 9), "ends too early"},
        {"wrong magic",
         ArchiveBuilder().Header("M", 0, 1).Text("c:\\f").Int(0).Raw(TextBytes("EC3")).Int(0).Int(0).End().Data(),
         "Invalid archive type"},
        {"setup file trailer outside", Bytes{'M', 'Z', 1, 2, 3, 4, 0x10, 0x27, 0, 0}, "trailer"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        WriteFileBytes(dir / "bad.arc", k.bytes);
        r = Pack({"test", NativePath(dir / "bad.arc")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    }
    // The loop left its last case in bad.arc, so the damaged archive is written again. Extract
    // reports it in the engine's words, not in those of test.
    WriteFileBytes(dir / "bad.arc", damaged.Data());
    r = Pack({"extract", NativePath(dir / "bad.arc"), "-d", NativePath(dir / "x")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Compression error"), std::string::npos) << r.err;
}

// A volume ends with a switch that names the next one. If a switch could lead to the same or an
// earlier volume, reading would go round for ever, so each must name a later one.
TEST(PackFailures, VolumeSwitchesThatDoNotGoForwardEndAtOnce) {
    TempDir dir;
    // One full block goes in the first volume and 300 bytes in the second; together they are the
    // 16684 bytes the header declares.
    const Bytes data = Filler(16384, 3, true), more = Filler(300, 4, false);
    // clang-format off
    struct Case { const char* what; const char* firstSwitch; Bytes secondEnd; const char* message; } cases[] = {
        {"NEXT:DISK2 with in.002 beside", "NEXT:DISK2",   ArchiveBuilder().End().Data(), "bad volume switch NEXT:DISK2"},
        {"in.002 names itself",           "NEXT:DISK002", ArchiveBuilder().Text("NEXT:DISK002").Data(), "does not name a later volume"},
        {"in.002 names in.arc",           "NEXT:DISK002", ArchiveBuilder().Text("NEXT:DISK001").Data(), "does not name a later volume"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The first case is refused for its form, one digit where three are expected: in.002 is
        // there and ends properly, so nothing is missing. In the other two the first switch is
        // good and the second volume points to itself or back to volume 1.
        SCOPED_TRACE(c.what);
        // The switch text stands where the next entry's name would be, after the end of the
        // blocks.
        WriteFileBytes(dir / "in.arc", ArchiveBuilder()
                                           .Header("V", 16684, 1)
                                           .Text("c:\\r1")
                                           .Int(kOldDate)
                                           .Magic()
                                           .Compressed(data)
                                           .EndBlocks()
                                           .Text(c.firstSwitch)
                                           .Data());
        // A later volume has no header and no file name. It opens with the mark and goes on with
        // the blocks of the entry left open in the first.
        WriteFileBytes(dir / "in.002", ArchiveBuilder().Magic().Stored(more).EndBlocks().Raw(c.secondEnd).Data());
        for (const char* command : {"test", "extract"}) {
            auto r = std::string(command) == "test"
                         ? Pack({"test", NativePath(dir / "in.arc")})
                         : Pack({"extract", NativePath(dir / "in.arc"), "-d", NativePath(dir / "x")});
            EXPECT_EQ(r.status, 1) << command;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            // By the time the bad switch is met, some of r1 has been read. Extract must not leave
            // that part under the final name.
            EXPECT_FALSE(FileExists(dir / "x\\r1")) << command;
        }
        // The folder is checked as a whole, so a partial file left under some other name would be
        // found too.
        EXPECT_EQ(FolderNames(dir / "x"), std::vector<std::string>{});
    }
}

TEST(PackFailures, AMissingVolumeThenASecondRunWithNewer) {
    Payload p;
    // 400000 bytes of noise cannot fit in one volume of 65536, so r1 runs through the volume that
    // is about to be removed.
    WriteFileBytes(p.dir / "src\\r1", Filler(400000, 8, false));
    ASSERT_EQ(Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "65536", "-q", p.src}).status, 0);
    // The volume is kept in memory so that the second run can have the set complete again.
    const Bytes second = ReadFileBytes(p.dir / "v.002");
    RemoveFile(p.dir / "v.002");
    auto r = Pack({"extract", p.Path("v.arc"), "-d", p.Path("x"), "--mode", "newer"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing volume 002"), std::string::npos) << r.err;
    // Such a file would look up to date to the second run, which would then skip it and leave it
    // short for good.
    EXPECT_FALSE(FileExists(p.dir / "x\\r1"));  // never a short r1 with the stored date
    WriteFileBytes(p.dir / "v.002", second);
    r = Pack({"extract", p.Path("v.arc"), "-d", p.Path("x"), "--mode", "newer"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The files of the first run are as new as their stored copies.
    EXPECT_NE(r.out.find(": 2 files restored"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(p.dir / "x\\r1"), Filler(400000, 8, false));
    EXPECT_EQ(FolderNames(p.dir / "x"), (std::vector<std::string>{"a.txt", "b.bin", "empty", "r1"}));
}

// A zero name length is the normal end of the entries, so the reader stops there and never reaches
// the b.txt entry behind it. Only the comparison with the list shows that files are missing.
TEST(PackFailures, AnArchiveThatEndsBeforeTheFilesItsListNames) {
    TempDir dir;
    // Three files listed; a name length of 0 where the second should be.
    WriteFileBytes(dir / "short.arc", ArchiveBuilder()
                                          .Header("S", 3, 3)
                                          .FileList({{"c:\\a.txt", 0, 1}, {"c:\\b.txt", 0, 1}, {"c:\\c.txt", 0, 1}})
                                          .Entry("c:\\a.txt", 0, TextBytes("a"))
                                          .Int(0)
                                          .Entry("c:\\b.txt", 0, TextBytes("b"))
                                          .End()
                                          .Data());
    for (const char* command : {"test", "extract"}) {
        auto r = std::string(command) == "test"
                     ? Pack({"test", NativePath(dir / "short.arc")})
                     : Pack({"extract", NativePath(dir / "short.arc"), "-d", NativePath(dir / "x")});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("ends before 2 of the 3 files"), std::string::npos) << r.err;
        // Each missing file has a line of its own, in the order of the list. b.txt is named
        // although its bytes are in the file, because they come after the end mark.
        EXPECT_NE(r.err.find("\n  c:\\b.txt\n  c:\\c.txt\n"), std::string::npos) << r.err;
    }
    // A file restored whole before the early end was noticed is kept, although the command fails.
    EXPECT_EQ(ReadFileBytes(dir / "x\\a.txt"), TextBytes("a"));
}

TEST(PackFailures, MessagesNameTheFileOnceAndTheReason) {
    Payload p;
    // The noise makes the first archive split, which gives the v.002 used below. m.arc holds the
    // same files in a single volume.
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(200000, 4, false));
    ASSERT_EQ(Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "65536", "-q", p.src}).status, 0);
    ASSERT_EQ(Pack({"create", "-t", "M", "-o", p.Path("m.arc"), "-q", p.src}).status, 0);
    // An ordinary file standing where the target folder, or a parent of it, would have to be, so
    // creating the folder must fail.
    WriteFileBytes(p.dir / "afile", TextBytes("x"));
    // It starts like a program but has 3 bytes, fewer than the 4 a trailer takes.
    WriteFileBytes(p.dir / "bad.exe", {'M', 'Z', 1});
    const std::string later = p.Path("v.002"), bad = p.Path("bad.exe");
    // clang-format off
    struct Case { std::vector<std::string> args; std::string message; } cases[] = {
        {{"list", later},                               "ostrel-pack: " + later + ": this is a later volume of a split archive (volume 002); read it from its first volume: " + p.Path("v.arc") + "\n"},
        {{"extract", later, "-d", p.Path("x")},         "ostrel-pack: " + later + ": this is a later volume of a split archive (volume 002); read it from its first volume: " + p.Path("v.arc") + "\n"},
        {{"list", bad},                                 "ostrel-pack: " + bad + ": not a setup file (no trailer)\n"},
        {{"extract", bad, "-d", p.Path("x")},           "ostrel-pack: " + bad + ": not a setup file (no trailer)\n"},
        {{"extract", p.Path("m.arc"), "-d", p.Path("afile")},     "ostrel-pack: " + p.Path("afile") + ": cannot create the folder ("},
        {{"extract", p.Path("m.arc"), "-d", p.Path("afile/sub")}, "ostrel-pack: " + p.Path("afile/sub") + ": cannot create the folder ("},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        auto r = Pack(c.args);
        EXPECT_EQ(r.status, 1);
        // Only the start is compared: the two folder messages go on with the system's own reason,
        // which differs between systems.
        EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // An archive that cannot be read is refused before the target folder is made.
    EXPECT_FALSE(DirectoryExists(p.dir / "x"));
    EXPECT_EQ(ReadFileBytes(p.dir / "afile"), TextBytes("x"));

    // A file inside the target that cannot be replaced: its path and the
    // system's reason; what stood there keeps its bytes and date.
    ASSERT_EQ(Pack({"extract", p.Path("m.arc"), "-d", p.Path("out"), "-q"}).status, 0);
    WriteFileBytes(p.dir / "out\\a.txt", TextBytes("mine"));
    // The old date differs from the stored one, so a change would show. The stream is a temporary
    // that closes at the end of this statement, and both text and date must be set before write
    // permission is taken away.
    TFileStream(p.dir / "out\\a.txt", fmOpenWrite).SetFileDate(kOldDate);
    fs::permissions(Utf8ToPath(p.Path("out/a.txt")),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto r = Pack({"extract", p.Path("m.arc"), "-d", p.Path("out")});
    EXPECT_EQ(r.status, 1);
#ifdef _WIN32
    const std::string reason = "Access denied";
#else
    const std::string reason = "Permission denied";
#endif
    // The whole error text is compared, so the path can appear only once and nothing may follow
    // the reason.
    EXPECT_EQ(r.err, "ostrel-pack: " + NativePath(p.dir / "out\\a.txt") + ": cannot write (" + reason + ")\n");
    EXPECT_EQ(ReadFileBytes(p.dir / "out\\a.txt"), TextBytes("mine"));
    EXPECT_EQ(FileAge(p.dir / "out\\a.txt"), kOldDate);
    // The names are those of the first extraction, so the failed replacement left no temporary
    // file.
    EXPECT_EQ(FolderNames(p.dir / "out"), (std::vector<std::string>{"a.txt", "b.bin", "empty", "noise.bin"}));
}

// In all three cases the block length matches the payload, so the archive can be followed to its
// end and only the check of the zlib data can fail. Test and extract must agree on that.
TEST(PackFailures, DamagedBlocksFailExtractAsTheyFailTest) {
    TempDir dir;
    const Bytes chunk = Filler(5000, 2, true);
    Bytes cut = ZlibCompress(chunk);
    cut.resize(cut.size() - 4);
    // A block may hold at most 16384 bytes once inflated. This stream is sound in itself but gives
    // 20000.
    Bytes longer = ZlibCompress(Filler(20000, 2, true));
    Bytes trailing = ZlibCompress(chunk);
    // The stream ends properly with a right checksum; the extra byte lies within the block's
    // stated length.
    trailing.push_back(7);
    // clang-format off
    struct Case { const char* what; Bytes payload; } cases[] = {
        {"zlib stream cut short", cut},
        {"inflates past 16384 bytes", longer},
        {"bytes after the stream's end", trailing},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir / "d.arc", ArchiveBuilder()
                                          .Header("D", 5000, 1)
                                          .Text("c:\\f.txt")
                                          .Int(0)
                                          .Magic()
                                          .Int(static_cast<int32_t>(c.payload.size()))
                                          .Raw(c.payload)
                                          .EndBlocks()
                                          .End()
                                          .Data());
        auto r = Pack({"test", NativePath(dir / "d.arc")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ostrel-pack: " + NativePath(dir / "d.arc") +
                             ": c:\\f.txt: damaged data in block 1 (the archive is damaged; nothing is wrong with the "
                             "disk)\n");
        r = Pack({"extract", NativePath(dir / "d.arc"), "-d", NativePath(dir / "x")});
        EXPECT_EQ(r.status, 1);
        // Extract names the target file that was not restored, where test names the entry and the
        // block.
        EXPECT_EQ(r.err, "ostrel-pack: " + NativePath(dir / "d.arc") + ": Compression error (" +
                             NativePath(dir / "x\\f.txt") + " not restored)\n");
        EXPECT_EQ(FolderNames(dir / "x"), std::vector<std::string>{});
    }
}

// A damaged block is named by its entry and its number, counted on across
// the volumes an entry spans; and nothing is blamed on the disk.
TEST(PackFailures, ADamagedBlockIsNamedByItsFileAndNumber) {
    TempDir dir;
    const Bytes good = ZlibCompress(Filler(5000, 2, true));
    Bytes bad = ZlibCompress(Filler(5000, 3, true));
    bad.back() ^= 1;
    // Writes one compressed block as the archive holds it, its length and then its bytes, so that
    // a damaged block can be placed among good ones.
    auto block = [](ArchiveBuilder& b, const Bytes& z) { b.Int(static_cast<int32_t>(z.size())).Raw(z); };
    ArchiveBuilder a;
    // The first entry has a block of its own, so the bad one is the fourth in the archive but the
    // third of its entry. The expected "block 3" shows that counting starts again with each entry.
    a.Header("D", 20000, 2).Entry("c:\\first.txt", 0, TextBytes("sound")).Text("c:\\quillcore.dll").Int(0).Magic();
    block(a, good);
    block(a, good);
    block(a, bad);
    block(a, good);
    a.EndBlocks().End();
    WriteFileBytes(dir / "d.arc", a.Data());
    const auto r = Pack({"test", NativePath(dir / "d.arc")});
    EXPECT_EQ(r.status, 1);
    // A good block follows the bad one, and the comparison is of the whole text, so the damage has
    // to be reported exactly once.
    EXPECT_EQ(r.err, "ostrel-pack: " + NativePath(dir / "d.arc") +
                         ": c:\\quillcore.dll: damaged data in block 3 (the archive is damaged; nothing is wrong "
                         "with the disk)\n");
}

// What is not an archive is said to be so, by list, test and extract alike:
// a folder, a text, a file too short to be one.
TEST(PackFailures, WhatIsNoArchiveIsSaidToBeNone) {
    TempDir dir;
    ForceDirectories(dir / "folder");
    WriteFileBytes(dir / "readme.txt", TextBytes("read me\r\nand me too\r\n"));
    // The tiny and empty files are shorter than a single 4-byte number, so the reader has to cope
    // with a file that ends before its first field.
    WriteFileBytes(dir / "tiny", TextBytes("abc"));
    WriteFileBytes(dir / "empty", {});
    // clang-format off
    struct Case { const char* file; const char* message; } cases[] = {
        {"folder",     "is a folder"},
        {"readme.txt", "not an archive or setup file"},
        {"tiny",       "not an archive or setup file"},
        {"empty",      "not an archive or setup file"},
    };
    // clang-format on
    for (const auto& k : cases)
        for (const char* command : {"list", "test", "extract"}) {
            SCOPED_TRACE(std::string(command) + " " + k.file);
            std::vector<std::string> args = {command, NativePath(dir / k.file)};
            // Only extract is given a target folder.
            if (command == std::string("extract")) args.insert(args.end(), {"-d", NativePath(dir / "out")});
            const auto r = Pack(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "ostrel-pack: " + NativePath(dir / k.file) + ": " + k.message + "\n");
            // The input is judged before the target is touched, so a refused file leaves no empty
            // folder behind.
            EXPECT_FALSE(DirectoryExists(dir / "out"));
        }
}
