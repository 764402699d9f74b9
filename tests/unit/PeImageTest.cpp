// Where a setup file's trailer ends: before the certificate table that a
// signing tool appends, when the file's PE header names one that ends the
// file; at the end of the file otherwise, and whatever a hostile header says.
#include <gtest/gtest.h>

#include "archive/pe/PeImage.h"
#include "platform/Classes.h"
#include "tests/support/PeImage.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Puts the bytes in a memory stream and passes the stream's own size as the limit. The result is
// an offset from the start of the file, so without a usable table it equals file.size().
int64_t TrailerEndOf(const std::vector<uint8_t>& file) {
    TMemoryStream stream;
    stream.SetData(file);
    return format::TrailerEnd(stream, stream.Size());
}

// A signed image whose table ends the file exactly: 0x400 + 0x100 = 0x500. The cases start from
// this layout and change it; 0x400 as the result means that the table was accepted.
TPeImage Signed(uint16_t magic) {
    TPeImage pe;
    pe.Magic = magic;
    pe.Size = 0x500;
    pe.TableOffset = 0x400;
    pe.TableSize = 0x100;
    return pe;
}

}  // namespace

TEST(SetupFileTrailer, WhereTheHeaderPutsIt) {
    struct Case {
        const char* what;
        TPeImage image;
        int64_t expected;
    };
    // Takes the image by value, so a case changes its own copy and pe32 and pe64 stay as they are.
    auto with = [](TPeImage pe, auto change) {
        change(pe);
        return pe;
    };
    const TPeImage pe32 = Signed(TPeImage::kPe32);
    const TPeImage pe64 = Signed(TPeImage::kPe32Plus);
    // With the PE header at 0x80 the optional header starts at 0x98, and in PE32+ the table's
    // entry lies 0x90 into it, at 0x128. A file cut at 0x120, or an optional header of 0x90 bytes,
    // therefore ends before the entry. In the wrapping case the sum is 0x100000500, whose low 32
    // bits equal the file size 0x500: only a wider sum tells it from a table that ends the file.
    const Case cases[] = {
        {"unsigned PE32+", TPeImage{}, 0x200},
        {"unsigned PE32", with(TPeImage{}, [](TPeImage& p) { p.Magic = TPeImage::kPe32; }), 0x200},
        {"signed PE32", pe32, 0x400},
        {"signed PE32+", pe64, 0x400},
        {"signed, header far in", with(pe64, [](TPeImage& p) { p.PeOffset = 0x300; }), 0x400},
        {"table not at the end", with(pe64, [](TPeImage& p) { p.Size = 0x600; }), 0x600},
        {"table past the end", with(pe64, [](TPeImage& p) { p.TableSize = 0x200; }), 0x500},
        {"table offset + size wraps 32 bits",
         with(pe64, [](TPeImage& p) { p.TableOffset = 0xFFFFFF00, p.TableSize = 0x600; }), 0x500},
        {"table inside the headers", with(pe64, [](TPeImage& p) { p.TableOffset = 0x10, p.TableSize = 0x500 - 0x10; }),
         0x500},
        {"empty table", with(pe64, [](TPeImage& p) { p.TableOffset = 0x500, p.TableSize = 0; }), 0x500},
        {"four directories only", with(pe64, [](TPeImage& p) { p.DirectoryCount = 4; }), 0x500},
        {"optional header too short for the entry", with(pe64, [](TPeImage& p) { p.OptionalSize = 0x90; }), 0x500},
        {"unknown optional header magic", with(pe64, [](TPeImage& p) { p.Magic = 0x107; }), 0x500},
        {"e_lfanew past the end", with(pe64, [](TPeImage& p) { p.PeOffset = 0x4F0; }), 0x500},
        {"e_lfanew 0xFFFFFFFF", with(pe64, [](TPeImage& p) { p.PeOffset = 0xFFFFFFFF; }), 0x500},
        {"e_lfanew 0x80000000", with(pe64, [](TPeImage& p) { p.PeOffset = 0x80000000; }), 0x500},
        {"file cut inside the PE header", with(pe64, [](TPeImage& p) { p.Size = 0x90; }), 0x90},
        {"file cut inside the directories", with(pe64, [](TPeImage& p) { p.Size = 0x120; }), 0x120},
        {"file cut inside the DOS header", with(pe64, [](TPeImage& p) { p.Size = 40; }), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrailerEndOf(c.image.Build()), c.expected);
    }
}

TEST(SetupFileTrailer, OnlyAFileThatBeginsWithThePeHeadersHasATable) {
    // The entry at the other kind's place is not read as the table.
    std::vector<uint8_t> file = Signed(TPeImage::kPe32Plus).Build();
    file[0x80 + 24] = 0x0B, file[0x80 + 25] = 0x01;  // now PE32: its entry 16 bytes earlier
    EXPECT_EQ(TrailerEndOf(file), 0x500);
    std::vector<uint8_t> noMz = Signed(TPeImage::kPe32).Build();
    noMz[0] = 'Z';
    EXPECT_EQ(TrailerEndOf(noMz), 0x500);
    std::vector<uint8_t> noPe = Signed(TPeImage::kPe32).Build();
    noPe[0x81] = 'X';
    EXPECT_EQ(TrailerEndOf(noPe), 0x500);
    EXPECT_EQ(TrailerEndOf({}), 0);
    // Two bytes are too few to reach e_lfanew at 0x3C, so the size itself comes back.
    EXPECT_EQ(TrailerEndOf({'M', 'Z'}), 2);
}
