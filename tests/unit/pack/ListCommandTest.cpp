// list: what it prints of an archive, as a table and as JSON.
#include "tests/unit/pack/PackSupport.h"

using namespace ostrel;
using namespace ostrel::test;

// list: a file's packed size is the bytes of its blocks, over volumes too;
// --json adds it and the date-time in ISO-8601, as stored.
TEST(PackList, PackedSizesAndIsoDateTimes) {
    TempDir dir;
    const Bytes z = ZlibCompress(TextBytes("compressed text, compressed text"));
    const int32_t dos = (46 << 25) | (12 << 21) | (17 << 16) | (2 << 11) | (35 << 5) | 13;  // 2026-12-17 02:35:26
    ArchiveBuilder a;
    a.Header("P", 0, 2).Text("c:\\mixed").Int(dos).Magic();
    a.Stored(Bytes(100, 'x')).Int(static_cast<int32_t>(z.size())).Raw(z).EndBlocks();
    a.Text("c:\\none").Int(dos).Magic().EndBlocks().End();
    WriteFileBytes(dir / "p.arc", a.Data());
    auto r = Pack({"list", "--json", NativePath(dir / "p.arc")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"name\": \"c:\\\\mixed\", \"datetime\": " + std::to_string(dos) +
                         ", \"modified\": \"2026-12-17T02:35:26\", \"size\": " +
                         std::to_string(100 + std::string("compressed text, compressed text").size()) +
                         ", \"packed_size\": " + std::to_string(100 + z.size()) + "}"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"packed_size\": 0}]}"), std::string::npos) << r.out;

    // A title with a line break, as an older packer may have stored it, is
    // shown escaped on the listing's one title line.
    ArchiveBuilder broken;
    broken.Header("two\nlines\tand a tab", 0, 0).End();
    WriteFileBytes(dir / "t.arc", broken.Data());
    r = Pack({"list", NativePath(dir / "t.arc")});
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Title: two\\nlines\\tand a tab\n") << r.out;

    // Split over volumes: every volume's share of a file is counted once.
    Payload p;
    WriteFileBytes(p.dir / "src\\noise.bin", Filler(200000, 4, false));
    ASSERT_EQ(Pack({"create", "-t", "V", "-o", p.Path("v.arc"), "--volume-size", "64k", p.src}).status, 0);
    r = Pack({"list", "--json", p.Path("v.arc")});
    const std::string noise = "\"c:\\\\noise.bin\", \"datetime\": ";
    const size_t at = r.out.find(noise);
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t packedAt = r.out.find("\"packed_size\": ", at) + 15;
    const int64_t packed = std::stoll(r.out.substr(packedAt));
    // Stored where compressing does not pay, with one block cut at each
    // volume's end: within a few bytes of its size.
    EXPECT_GE(packed, 200000);
    EXPECT_LE(packed, 200000 + 64);
}
