// The skin as generated: sizes, names, glyph tables and, in the host tree, the bitmap files the
// generator wrote into the build tree.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/skin_table.h"

namespace sv {
namespace {

// Checks the skin on two levels. The first tests compare the built-in tables of sizes, names and
// glyph edges with each other, for zoom sets 0 to 2. Outside Windows, further tests read the
// bitmap files the tables name and hold their headers and pixels against the same tables. The last
// one runs the generator again and compares its output byte by byte.
TEST(SkinTable, SizesAtTheThreeZoomSets) {
    for (const SkinBaseSize& base : kSkinBaseSizes) {
        const SkinSize s0 = SkinBitmapSize(base.id, 0);
        const SkinSize s1 = SkinBitmapSize(base.id, 1);
        const SkinSize s2 = SkinBitmapSize(base.id, 2);
        EXPECT_EQ(s0.width, base.width);
        EXPECT_EQ(s0.height, base.height);
        // One pixel of tolerance allows for rounding to whole pixels.
        EXPECT_NEAR(s1.width, base.width * 1.35, 1.0) << base.id;
        EXPECT_NEAR(s1.height, base.height * 1.35, 1.0) << base.id;
        // At 200 % only a lower bound holds, as some images are larger than double. The height of
        // 622 below is one: 396 at 1.35 means a base of 293 or 294.
        EXPECT_GE(s2.width, base.width * 2) << base.id;
        EXPECT_GE(s2.height, base.height * 2) << base.id;
    }
    EXPECT_EQ(SkinBitmapSize(BMP_BACK_CHAN_IN_PB, 1).width, 113);
    EXPECT_EQ(SkinBitmapSize(BMP_BACK_CHAN_IN_PB, 1).height, 396);
    EXPECT_EQ(SkinBitmapSize(BMP_BACK_CHAN_IN_PB, 2).width, 168);
    EXPECT_EQ(SkinBitmapSize(BMP_BACK_CHAN_IN_PB, 2).height, 622);
    // An unknown id or a zoom set past the last gives size 0.
    EXPECT_EQ(SkinBitmapSize(1234, 0).width, 0);
    EXPECT_EQ(SkinBitmapSize(BMP_FONTS_ALPHA, 3).width, 0);
}

TEST(SkinTable, NameTablesAgreeOnIdsAndAlpha) {
    for (int z = 0; z < kZoomSets; ++z) {
        for (int row = 0; row < kSkinBitmaps; ++row) {
            // The same row must hold the same id in every table, because SkinRowOf gives one row
            // number that is used with each zoom set.
            EXPECT_EQ(g_BitmapNames[z][row].id, kSkinBaseSizes[row].id);
        }
    }
    // The fonts carry alpha at every size; faders, the reverb slider and the scroll bar only in
    // their 200 % images.
    const int alphaAt200[] = {BMP_FONTS_ALPHA, BMP_FADER_WHITE, BMP_FADER_WHITE_OUT_UNSEL,
                              BMP_SLIDER_REVERB, BMP_SCROLLBAR_HOR};
    int count[kZoomSets] = {};
    for (int z = 0; z < kZoomSets; ++z) {
        for (const BitmapNameRow& row : g_BitmapNames[z])
            count[z] += row.hasAlpha;
    }
    EXPECT_EQ(count[0], 1);
    EXPECT_EQ(count[1], 1);
    // The total equals the length of the list, and each listed id is checked below, so no other
    // bitmap can carry alpha at 200 %.
    EXPECT_EQ(count[2], static_cast<int>(std::size(alphaAt200)));
    for (int id : alphaAt200)
        EXPECT_EQ(g_BitmapNames[2][SkinRowOf(id)].hasAlpha, 1) << id;
    EXPECT_STREQ(g_BitmapNames[2][SkinRowOf(BMP_MATRIX_FIELDS)].name, "MatrixFields2.bmp");
    EXPECT_STREQ(g_BitmapNames[1][SkinRowOf(BMP_FADER_WHITE_OUT_UNSEL)].name,
                 "FaderWhiteOutUnsel135.bmp");
}

TEST(GlyphTables, StartAsDefinedAndFitTheirFontBitmaps) {
    const std::int16_t* tables[kZoomSets] = {g_GlyphTable10, g_GlyphTable13, g_GlyphTable20};
    // Entries are left edges in pixels, starting with the blank, and the next entry ends the
    // glyph. In set 0 the blank covers columns 0 to 4 and the next glyph 5 and 6.
    const std::int16_t starts[kZoomSets][6] = {
        {0, 5, 7, 11, 16, 22}, {0, 5, 7, 11, 19, 25}, {3, 10, 14, 21, 34, 45}};
    for (int z = 0; z < kZoomSets; ++z) {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(tables[z][i], starts[z][i]) << z << " " << i;
        // Equal neighbours are allowed: such a glyph has no width.
        for (int e = 0; e + 1 < kGlyphEntries; ++e) {
            EXPECT_LE(tables[z][e], tables[z][e + 1]) << z << " " << e;
        }
        // The last entry only closes the last glyph, so it may equal the bitmap's width but not
        // pass it.
        EXPECT_LE(tables[z][kGlyphEntries - 1], SkinBitmapSize(BMP_FONTS_ALPHA, z).width);
    }
}

#ifndef _WIN32
// A bitmap file as the generator writes it: BITMAPFILEHEADER, BITMAPINFOHEADER, bottom-up rows.
struct BmpFile {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<unsigned char> bytes;
};

// Reads n bytes, lowest first, by starting at the highest: 2C 01 gives 0x012C, or 300. The caller
// must make sure that they lie inside the vector.
int Le(const std::vector<unsigned char>& b, size_t at, int n) {
    int v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b[at + i];
    return v;
}

bool ReadBmp(const std::string& path, BmpFile& out) {
    std::ifstream in(path, std::ios::binary);
    out.bytes.assign(std::istreambuf_iterator<char>(in), {});
    // The two headers take 14 + 40 = 54 bytes. A file that can't be opened leaves the vector empty
    // and fails here too, and testing the size first keeps the reads below in bounds.
    if (out.bytes.size() < 54 || out.bytes[0] != 'B' || out.bytes[1] != 'M') return false;
    out.width = Le(out.bytes, 18, 4);
    out.height = Le(out.bytes, 22, 4);
    out.bits = Le(out.bytes, 28, 2);
    return true;
}

TEST(GeneratedSkin, EveryBitmapHasItsSizeAndDepth) {
    for (int z = 0; z < kZoomSets; ++z) {
        for (const BitmapNameRow& row : g_BitmapNames[z]) {
            BmpFile bmp;
            ASSERT_TRUE(ReadBmp(std::string(SONVISTA_SKIN_DIR) + "/" + row.name, bmp)) << row.name;
            const SkinSize size = SkinBitmapSize(row.id, z);
            EXPECT_EQ(bmp.width, size.width) << row.name;
            EXPECT_EQ(bmp.height, size.height) << row.name;
            EXPECT_EQ(bmp.bits, row.hasAlpha ? 32 : 24) << row.name;
            if (row.hasAlpha) {
                // Premultiplied: no colour byte above its alpha.
                for (size_t p = 54; p + 3 < bmp.bytes.size(); p += 4) {
                    // Pixels are stored blue, green, red, alpha. Rows of 32-bit pixels need no
                    // padding, so the loop can step through them as one run.
                    const unsigned char a = bmp.bytes[p + 3];
                    ASSERT_LE(bmp.bytes[p], a) << row.name;
                    ASSERT_LE(bmp.bytes[p + 1], a) << row.name;
                    ASSERT_LE(bmp.bytes[p + 2], a) << row.name;
                }
            }
        }
    }
}

TEST(GeneratedSkin, GlyphInkStaysInsideItsTableCell) {
    // Row 0 of the alpha font: every column with ink belongs to a glyph whose advance is not 0,
    // and the blank draws nothing.
    const std::int16_t* tables[kZoomSets] = {g_GlyphTable10, g_GlyphTable13, g_GlyphTable20};
    for (int z = 0; z < kZoomSets; ++z) {
        BmpFile bmp;
        ASSERT_TRUE(ReadBmp(std::string(SONVISTA_SKIN_DIR) + "/" + g_BitmapNames[z][0].name, bmp));
        const int height = kFontHeights[z];
        // One mark per column, set when any pixel of the first font row has alpha above 0.
        std::vector<int> ink(static_cast<size_t>(bmp.width), 0);
        for (int y = 0; y < height; ++y) {
            // Rows are stored bottom-up, so the picture's top row, y = 0, is the last one in the
            // file.
            const size_t row = 54 + static_cast<size_t>(bmp.height - 1 - y) * bmp.width * 4;
            for (int x = 0; x < bmp.width; ++x)
                ink[x] |= bmp.bytes[row + x * 4 + 3] != 0;
        }
        const std::int16_t* t = tables[z];
        for (int x = 0; x < bmp.width; ++x) {
            if (!ink[x]) continue;
            // Finds the last entry at or left of x. With edges 0, 5, 7, column 6 gives entry 1 and
            // column 7 entry 2. A glyph without width is passed over, and ink left of the first
            // edge counts as ink in the blank.
            int e = 0;
            while (e + 1 < kGlyphEntries && t[e + 1] <= x)
                ++e;
            EXPECT_LT(e, kGlyphEntries - 1) << "ink past the last glyph at " << x;
            EXPECT_NE(e, 0) << "ink in the blank at " << x << ", zoom set " << z;
        }
        int letters = 0;
        // The table starts at character 32, so A, 65, spans the columns from entry 33 up to entry
        // 34.
        for (int x = t['A' - 32]; x < t['A' - 31]; ++x)
            letters += ink[x];
        EXPECT_GT(letters, 0) << "no ink for A at zoom set " << z;
    }
}

TEST(GeneratedSkin, GeneratorIsDeterministic) {
    const std::string dir = testing::TempDir() + "skingen_again";
    // The quotes keep paths with blanks whole, and mkdir -p accepts a directory left by an earlier
    // run.
    const std::string cmd = "mkdir -p '" + dir + "' && '" SONVISTA_SKINGEN "' '" + dir +
                            "' '" SONVISTA_PROPORTIONAL_FONT "' '" SONVISTA_FIXED_FONT "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* name :
         {"FontsAlpha2.bmp", "BackChanInPb135.bmp", "FaderWhite2n.bmp", "glyph_tables.cpp"}) {
        BmpFile a, b;
        std::ifstream fa(std::string(SONVISTA_SKIN_DIR) + "/" + name, std::ios::binary);
        std::ifstream fb(dir + "/" + name, std::ios::binary);
        const std::vector<char> ba{std::istreambuf_iterator<char>(fa), {}};
        const std::vector<char> bb{std::istreambuf_iterator<char>(fb), {}};
        // Two files that can't be read would both be empty and compare as equal, so the first must
        // have content.
        EXPECT_FALSE(ba.empty()) << name;
        EXPECT_EQ(ba, bb) << name;
    }
}
#endif

}  // namespace
}  // namespace sv
