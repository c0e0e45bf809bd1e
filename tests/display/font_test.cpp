// The screen faces: metrics, the advances that fix the layout, and the integrity of every glyph.
#include <gtest/gtest.h>

#include <string>

#include "display/core/fonts.h"
#include "display/core/surface.h"

#include <vector>

namespace kelvo::display {
namespace font_test {

struct FaceRow {
    const char* name;
    const Face* one;
    const Face* two;
    std::uint32_t oneNibbles, twoNibbles;
    int size, lineHeight, third, size2, lineHeight2, third2;
    int advances[7];  // space . 0 A M W ?
};

const FaceRow kFaces[] = {
    {"header",
     &typeface::header,
     &typeface2x::header,
     typeface::headerNibbles,
     typeface2x::headerNibbles,
     10,
     15,
     5,
     20,
     29,
     9,
     {17, 18, 39, 39, 52, 53, 35}},
    {"small",
     &typeface::small,
     &typeface2x::small,
     typeface::smallNibbles,
     typeface2x::smallNibbles,
     8,
     12,
     4,
     16,
     23,
     7,
     {14, 15, 32, 31, 42, 43, 29}},
    {"value",
     &typeface::value,
     &typeface2x::value,
     typeface::valueNibbles,
     typeface2x::valueNibbles,
     16,
     23,
     7,
     32,
     45,
     14,
     {24, 25, 59, 58, 80, 81, 54}},
    {"large",
     &typeface::large,
     &typeface2x::large,
     typeface::largeNibbles,
     typeface2x::largeNibbles,
     26,
     37,
     11,
     52,
     73,
     22,
     {38, 39, 95, 94, 129, 131, 86}},
};
constexpr char kFixed[7] = {' ', '.', '0', 'A', 'M', 'W', '?'};

int nibble(const Face& f, std::uint32_t i) { return (f.coverage[i / 2] >> ((i & 1) ? 0 : 4)) & 15; }

TEST(FontMetrics, FacesCarryTheirSizesAndPairing) {
    for (const FaceRow& r : kFaces) {
        EXPECT_EQ(r.one->size, r.size) << r.name;
        EXPECT_EQ(r.one->lineHeight, r.lineHeight) << r.name;
        EXPECT_EQ(r.one->third, r.third) << r.name;
        EXPECT_EQ(r.two->size, r.size2) << r.name;
        EXPECT_EQ(r.two->lineHeight, r.lineHeight2) << r.name;
        EXPECT_EQ(r.two->third, r.third2) << r.name;
        EXPECT_EQ(face2x(*r.one), r.two) << r.name;
        EXPECT_EQ(face2x(*r.two), nullptr) << r.name;
    }
}

TEST(FontMetrics, AdvancesFixTheLayoutAndTheTwoTimesFacesHaveNone) {
    for (const FaceRow& r : kFaces) {
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ(advanceOf(*r.one, kFixed[k]), r.advances[k]) << r.name << " " << kFixed[k];
        for (int c = 32; c <= 126; ++c) {
            EXPECT_GT(r.one->glyphs[c - 32].advance, 0) << r.name << " " << static_cast<char>(c);
            EXPECT_EQ(r.two->glyphs[c - 32].advance, 0) << r.name << " " << static_cast<char>(c);
        }
    }
}

// Every glyph lies inside its face's coverage data, glyphs follow one another, only the space
// is blank, and no glyph rises above the text's top or spills far into its neighbours.
TEST(FontGlyphs, EveryGlyphIsWellFormed) {
    for (const FaceRow& r : kFaces) {
        for (const Face* f : {r.one, r.two}) {
            const bool twice = f == r.two;
            const std::uint32_t total = twice ? r.twoNibbles : r.oneNibbles;
            std::uint32_t expectedOffset = 0;
            for (int c = 32; c <= 126; ++c) {
                const Glyph& g = f->glyphs[c - 32];
                const std::string what = std::string(r.name) + (twice ? " 2x '" : " '") + static_cast<char>(c) + "'";
                EXPECT_EQ(g.offset, expectedOffset) << what;
                expectedOffset = g.offset + static_cast<std::uint32_t>(g.width) * g.height;
                EXPECT_LE(expectedOffset, total) << what;
                EXPECT_EQ(g.pad[0] | g.pad[1] | g.pad[2], 0) << what;
                if (c == ' ') {
                    EXPECT_EQ(g.height, 0) << what;
                    continue;
                }
                ASSERT_GT(g.width, 0) << what;
                ASSERT_GT(g.height, 0) << what;
                EXPECT_LE(g.top, f->size) << what;
                EXPECT_LE(g.height - g.top, f->third + 1) << what;  // descenders stay within the line
                // Ink in the first and last row and column: the bitmaps are cropped to their ink.
                bool firstRow = false, lastRow = false, firstCol = false, lastCol = false;
                for (int i = 0; i < g.width; ++i) {
                    firstRow = firstRow || nibble(*f, g.offset + i) != 0;
                    lastRow = lastRow || nibble(*f, g.offset + (g.height - 1) * g.width + i) != 0;
                }
                for (int j = 0; j < g.height; ++j) {
                    firstCol = firstCol || nibble(*f, g.offset + j * g.width) != 0;
                    lastCol = lastCol || nibble(*f, g.offset + j * g.width + g.width - 1) != 0;
                }
                EXPECT_TRUE(firstRow && lastRow && firstCol && lastCol) << what;
                // The ink stays within the advance, give or take a pixel of overhang.
                const int advancePixels = r.one->glyphs[c - 32].advance * (twice ? 2 : 1) / 4;
                EXPECT_GE(g.xOffset, twice ? -4 : -2) << what;
                EXPECT_LE(g.xOffset + g.width, advancePixels + 2) << what;
            }
            EXPECT_EQ(expectedOffset, total) << r.name;
        }
    }
}

// The 2x glyph is the 1x glyph drawn at twice the size.
TEST(FontGlyphs, TwoTimesGlyphsAreTwiceTheSize) {
    for (const FaceRow& r : kFaces) {
        for (int c = 33; c <= 126; ++c) {
            const Glyph& a = r.one->glyphs[c - 32];
            const Glyph& b = r.two->glyphs[c - 32];
            const std::string what = std::string(r.name) + " '" + static_cast<char>(c) + "'";
            EXPECT_NEAR(b.width, 2 * a.width, 3) << what;
            EXPECT_NEAR(b.height, 2 * a.height, 3) << what;
            EXPECT_NEAR(b.top, 2 * a.top, 3) << what;
        }
    }
}

// Each glyph drawn alone lands where its record says: its box starts xOffset columns right of
// the pen and `top` rows above the baseline, at 1x and (on a surface scaled by 2) at 2x.
TEST(FontGlyphs, EveryGlyphDrawsWhereItsMetricsSay) {
    for (const FaceRow& r : kFaces) {
        for (int scale : {1, 2}) {
            const Face& drawnFace = scale == 1 ? *r.one : *r.two;
            for (int c = 33; c <= 126; ++c) {
                std::vector<std::uint8_t> pixels(static_cast<std::size_t>(240 * scale) * 240 * scale, 0);
                Surface s = screenSurface(pixels.data(), scale);
                const char text[2] = {static_cast<char>(c), '\0'};
                s.fitText(*r.one, 40, 20, text, 15, 400);
                int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
                for (int y = 0; y < s.height; ++y)
                    for (int x = 0; x < s.width; ++x)
                        if ((pixels[y * s.stride + x / 2] >> ((x & 1) ? 0 : 4)) & 15) {
                            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                        }
                const Glyph& g = drawnFace.glyphs[c - 32];
                const std::string what =
                    std::string(r.name) + " " + std::to_string(scale) + "x '" + static_cast<char>(c) + "'";
                ASSERT_GE(x1, 0) << what << " drew nothing";
                const int baseline = (20 + r.one->size) * scale;
                EXPECT_EQ(x0, 40 * scale + g.xOffset) << what;
                EXPECT_EQ(y0, baseline - g.top) << what;
                // Faint edge nibbles may round away at the far sides; never beyond the box.
                EXPECT_LE(x1, 40 * scale + g.xOffset + g.width - 1) << what;
                EXPECT_LE(y1, baseline - g.top + g.height - 1) << what;
            }
        }
    }
}

TEST(FontText, WidthIsTheSumOfAdvancesInWholePixelsHalvesUp) {
    EXPECT_EQ(textWidth(typeface::small, ""), 0);
    EXPECT_EQ(textWidth(typeface::small, "A"), 8);      // (31 + 2) / 4
    EXPECT_EQ(textWidth(typeface::small, "."), 4);      // (15 + 2) / 4: 3.75 rounds up
    EXPECT_EQ(textWidth(typeface::small, "  "), 7);     // 28 quarters
    EXPECT_EQ(textWidth(typeface::header, "W W"), 31);  // (53 + 17 + 53 + 2) / 4
    EXPECT_EQ(textWidth(typeface::large, "0000"), 95);
    // Control codes, DEL and bytes above 127 measure as "?".
    EXPECT_EQ(textWidth(typeface::value, std::string("\x01\x7F\xC8", 3)), textWidth(typeface::value, "???"));
    EXPECT_EQ(textWidth(typeface::value, std::string(1, '\0')), textWidth(typeface::value, "?"));
    EXPECT_EQ(glyphIndex('A'), 33);
    EXPECT_EQ(glyphIndex(200), '?' - 32);
    EXPECT_EQ(glyphIndex(31), '?' - 32);
    EXPECT_EQ(glyphIndex(127), '?' - 32);
    EXPECT_EQ(glyphIndex(126), 94);
}

}  // namespace font_test
}  // namespace kelvo::display
