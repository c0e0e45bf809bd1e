// Ink targets: colour and mono blending, the highlight mask, ink numbers past 8, grey nibbles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/core/ink.h"
#include "display/core/surface.h"

namespace kelvo::display {
namespace ink_test {

// Paints spans into small pixel buffers and compares the resulting bytes or grey levels with
// blends worked out by hand or by a reference formula. The weight is coverage / 4096 times
// strength, and a pixel moves that share of the way from its old value to the ink. The colour
// target writes three of every four bytes, while the grey target packs two pixels into a byte,
// which is why odd starts and shared bytes get so much attention. Grey targets also follow their
// surface's clip as it changes, so several tests alter it between spans.
struct RgbCase {
    const char* what;
    std::uint8_t ink;
    std::uint16_t coverage;
    float strength;
    ScreenInk screenInk;
    std::uint8_t highlight;
    std::array<std::uint8_t, 3> expected;  // over a black pixel
};

TEST(InkRgbTarget, BlendsOnePixelAsSpecified) {
    // Highlight bit n - 1 belongs to ink n: 0b100 lifts ink 3 and 0b001 leaves it alone. In mono,
    // half of ink 2 is level 9 of 15, or 153 of 255, halved to 76.5 and rounded to 77.
    const RgbCase cases[] = {
        {"half of ink 2 in colour", 2, 2048, 1.0f, ScreenInk::COLOUR, 0, {62, 98, 53}},
        {"half of ink 2 in mono", 2, 2048, 1.0f, ScreenInk::MONO, 0, {77, 77, 77}},
        {"ink 3 highlighted by bit 2", 3, 4096, 1.0f, ScreenInk::COLOUR, 0b100, {244, 240, 230}},
        {"ink 3 with only bit 0 set", 3, 4096, 1.0f, ScreenInk::COLOUR, 0b001, {217, 194, 74}},
        {"ink 12 paints as ink 8", 12, 4096, 1.0f, ScreenInk::COLOUR, 0, {255, 69, 59}},
        {"ink 5 is never highlighted further", 5, 4096, 1.0f, ScreenInk::COLOUR, 0xFF, {244, 240, 230}},
        {"an unknown screen ink paints in colour", 1, 4096, 1.0f, static_cast<ScreenInk>(7), 0, {79, 184, 216}},
        {"weights above 1 count as 1", 4, 4096, 3.0f, ScreenInk::COLOUR, 0, {224, 108, 154}},
        {"mono ink 8 is full white", 8, 4096, 1.0f, ScreenInk::MONO, 0, {255, 255, 255}},
        {"a negative strength changes nothing", 1, 4096, -1.0f, ScreenInk::COLOUR, 0, {0, 0, 0}},
    };
    for (const RgbCase& c : cases) {
        std::vector<std::uint8_t> buffer(4 * 4, 0);
        RgbTarget target(buffer.data(), 4, 1, 16, c.screenInk, c.highlight);
        const std::uint16_t coverage[1] = {c.coverage};
        // Pixel 1 owns bytes 4 to 7, so the colour lands in 4 to 6 and byte 7 must stay 0 like its
        // neighbours.
        target.span(0, 1, 2, coverage, c.ink, c.strength);
        EXPECT_EQ(buffer[4], c.expected[0]) << c.what;
        EXPECT_EQ(buffer[5], c.expected[1]) << c.what;
        EXPECT_EQ(buffer[6], c.expected[2]) << c.what;
        for (int i : {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15}) EXPECT_EQ(buffer[i], 0) << c.what << " byte " << i;
    }
}

TEST(InkRgbTarget, LeavesUncoveredPixelsAndTheFourthByteAlone) {
    std::vector<std::uint8_t> buffer(4 * 16);
    // The factor 7 is odd, so all 64 bytes differ even after wrapping at 256, and a stray write or
    // a copy from another pixel shows up.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(7 * i + 1);
    const std::vector<std::uint8_t> before = buffer;
    RgbTarget target(buffer.data(), 16, 1, 64, ScreenInk::COLOUR);
    std::array<std::uint16_t, 16> zero{};
    target.span(0, 0, 16, zero.data(), 1, 1.0f);
    EXPECT_EQ(buffer, before);

    std::array<std::uint16_t, 16> full;
    full.fill(4096);
    full[5] = 0;
    target.span(0, 0, 16, full.data(), 1, 1.0f);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(buffer[4 * x + 3], before[4 * x + 3]) << x;
        if (x == 5) {
            EXPECT_EQ(buffer[4 * x], before[4 * x]);
        } else {
            EXPECT_EQ(buffer[4 * x], 79);
            EXPECT_EQ(buffer[4 * x + 2], 216);
        }
    }
}

TEST(InkRgbTarget, PartialBlendMovesFromTheOldColour) {
    std::vector<std::uint8_t> buffer = {200, 100, 50, 9};
    RgbTarget target(buffer.data(), 1, 1, 4, ScreenInk::COLOUR);
    const std::uint16_t quarter[1] = {1024};
    target.span(0, 0, 1, quarter, 7, 1.0f);  // black at w = 0.25
    // Each channel keeps three quarters: 200 gives 150, 100 gives 75, and 50 gives 37.5, which
    // rounds up to 38.
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{150, 75, 38, 9}));
}

// Level of pixel x in a one-row surface.
int levelAt(const std::vector<std::uint8_t>& row, int x) { return (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15; }

TEST(InkGrayTarget, BlendsLevelsAndClampsToTheSurfaceClip) {
    std::vector<std::uint8_t> row(8, 0);
    Surface s;
    s.pixels = row.data();
    s.width = 16;
    s.height = 1;
    s.stride = 8;
    s.clipX1 = 16;
    s.clipY1 = 1;
    row[1] = 0xF0;  // pixel 2 at level 15
    GrayTarget target(s);
    EXPECT_EQ(target.width, 16);
    EXPECT_EQ(target.clipX1, 16);
    std::array<std::uint16_t, 4> full{4096, 4096, 4096, 4096};
    target.span(0, 0, 4, full.data(), 1, 0.5f);  // ink 1 is level 12
    EXPECT_EQ(levelAt(row, 0), 6);
    EXPECT_EQ(levelAt(row, 1), 6);
    // Halfway from 15 down to 12 is 13.5, rounded to 14; the neighbours went from 0 to 6.
    EXPECT_EQ(levelAt(row, 2), 14);
    EXPECT_EQ(levelAt(row, 3), 6);

    target.span(0, 4, 8, full.data(), 12, 1.0f);  // ink 12 draws as ink 8, level 15; even pair whole bytes
    EXPECT_EQ(row[2], 0xFF);
    EXPECT_EQ(row[3], 0xFF);

    // The surface's own clip is honoured even when the span reaches past it.
    s.clipX0 = 9;
    s.clipX1 = 11;
    std::array<std::uint16_t, 8> many;
    many.fill(4096);
    // Only pixels 9 and 10 are inside the clip. Each shares its byte with a clipped neighbour, so
    // just one nibble of that byte may change.
    target.span(0, 8, 16, many.data(), 3, 1.0f);  // level 6
    EXPECT_EQ(levelAt(row, 8), 0);
    EXPECT_EQ(levelAt(row, 9), 6);
    EXPECT_EQ(levelAt(row, 10), 6);
    EXPECT_EQ(levelAt(row, 11), 0);
    // Rows outside the clip rows change nothing; coverage 0 changes nothing.
    const std::vector<std::uint8_t> before = row;
    target.span(1, 0, 8, many.data(), 4, 1.0f);
    target.span(-1, 0, 8, many.data(), 4, 1.0f);
    std::array<std::uint16_t, 8> none{};
    s.clipX0 = 0;
    // The clip is opened again so that the zero coverage, not the clip, is what leaves the row
    // unchanged.
    s.clipX1 = 16;
    target.span(0, 0, 8, none.data(), 4, 1.0f);
    EXPECT_EQ(row, before);
}

// Spans of every start parity and length, over a patterned row, with runs of no coverage, full
// coverage and partial values: each pixel gets the blend of its own coverage, as if alone.
TEST(InkGrayTarget, EverySpanShapeBlendsEachPixelOnItsOwn) {
    // The furthest span ends at 17 + 40 = 57, which leaves pixels beyond it to reveal an overrun.
    constexpr int kWidth = 64;
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits matters because, modulo 2 to the 32, the lowest bits of such a
        // generator repeat after very few steps. The fixed seed makes a failing case come back on
        // every run.
        return seed >> 8;
    };
    // Strength 3 reaches full weight from coverage 1366 upwards, 0.0009 is too weak to move a
    // level after rounding, and -1 must paint nothing.
    const float strengths[] = {1.0f, 0.37f, 3.0f, 0.0009f, -1.0f};
    for (const float strength : strengths) {
        for (int x0 = 0; x0 < 18; ++x0) {
            for (int length = 0; length < 41; ++length) {
                std::vector<std::uint8_t> row(kWidth / 2);
                for (std::uint8_t& b : row) b = static_cast<std::uint8_t>(next());
                std::vector<std::uint16_t> coverage(static_cast<std::size_t>(length));
                for (int i = 0; i < length; ++i) {
                    const std::uint32_t r = next() % 8;
                    // Three in eight pixels get no coverage, two get full coverage, and the rest
                    // draw a value from 0 to 4096 inclusive.
                    coverage[i] = r < 3 ? 0 : (r < 5 ? 4096 : static_cast<std::uint16_t>(next() % 4097));
                }
                if (length > 20)
                    for (int i = 2; i < 19; ++i) coverage[i] = 0;  // a run wide enough to be skipped whole
                Surface s;
                s.pixels = row.data();
                s.width = kWidth;
                s.height = 1;
                s.stride = kWidth / 2;
                s.clipX1 = kWidth;
                s.clipY1 = 1;
                const std::vector<std::uint8_t> before = row;
                GrayTarget target(s);
                target.span(0, x0, x0 + length, coverage.data(), 2, strength);  // ink 2 is level 9
                for (int x = 0; x < kWidth; ++x) {
                    const int old = levelAt(before, x);
                    int want = old;
                    if (x >= x0 && x < x0 + length) {
                        // The reference blend for one pixel. Adding 0.5 before the cast rounds to
                        // the nearest level: from old level 4 at weight 0.5, 2.5 + 4 + 0.5 gives
                        // 7. A weight of 1 or more takes the ink's level directly.
                        const float w = static_cast<float>(coverage[x - x0]) * (strength / 4096.0f);
                        if (w >= 1.0f) want = 9;
                        else if (w > 0.0f)
                            want = std::clamp(
                                static_cast<int>(w * static_cast<float>(9 - old) + static_cast<float>(old) + 0.5f), 0,
                                15);
                    }
                    ASSERT_EQ(levelAt(row, x), want)
                        << "strength " << strength << " span " << x0 << "+" << length << " pixel " << x;
                }
            }
        }
    }
}

TEST(InkGrayTarget, HighlightMaskDoesNotApplyAndStrayClipsStayInsideTheRows) {
    std::vector<std::uint8_t> rows(4 * 2, 0);
    Surface s;
    s.pixels = rows.data();
    s.width = 8;
    s.height = 2;
    s.stride = 4;
    // A clip reaching past the surface must not let a span write outside the buffer.
    s.clipX0 = -100;
    s.clipY0 = -100;
    s.clipX1 = 100;
    s.clipY1 = 100;
    GrayTarget target(s);
    std::array<std::uint16_t, 300> full;
    full.fill(4096);
    // Row 5 passes the stray clip but not the surface's height of 2; with a stride of 4 it would
    // start at byte 20 of an 8-byte buffer.
    target.span(5, -50, 250, full.data(), 2, 1.0f);
    target.span(1, -50, 250, full.data(), 2, 1.0f);
    EXPECT_EQ(rows[0], 0);
    // Row 1 is bytes 4 to 7, and each holds two pixels at level 9.
    for (int i = 4; i < 8; ++i) EXPECT_EQ(rows[i], 0x99);
}

TEST(InkTables, LevelsAndColours) {
    EXPECT_EQ(inkLevels[0], 3);
    EXPECT_EQ(inkLevels[1], 12);
    EXPECT_EQ(inkLevels[6], 10);
    EXPECT_EQ(inkLevels[8], 15);
    EXPECT_EQ(inkColours[4].g, 108);
    EXPECT_EQ(inkColours[8].r, 255);
    EXPECT_EQ(drawnInk(9), 8);
    // Numbers past the last ink are held at 8, so any byte value gives a valid table index.
    EXPECT_EQ(drawnInk(255), 8);
    EXPECT_EQ(drawnInk(7), 7);
}

}  // namespace ink_test
}  // namespace kelvo::display

namespace kelvo::display {
namespace ink_test {

// A picture inset narrows the surface's clip after its GrayTarget was made: the target follows
// the surface, so the Canvas's wider copy of the clip never paints outside the inset.
TEST(InkGrayTarget, FollowsTheSurfaceClipSetAfterItWasMade) {
    std::vector<std::uint8_t> pixels(240 * 240, 0);
    Surface s = screenSurface(pixels.data());
    GrayTarget target(s);
    // The order is the point of the test: the target already exists when the clip shrinks to
    // columns 100 to 119 and rows 50 to 59.
    s.clip(100, 50, 20, 10);
    auto canvas = std::make_unique<Canvas>();
    canvas->target = &target;
    // Four corners covering the whole screen, so nothing but the clip limits the fill.
    const float all[8] = {0, 0, 480, 0, 480, 240, 0, 240};
    canvas->fill(all, 4, 6, 1.0f);
    int lit = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 480; ++x) {
            const int v = (pixels[y * 240 + x / 2] >> ((x & 1) ? 0 : 4)) & 15;
            const bool inside = x >= 100 && x < 120 && y >= 50 && y < 60;
            EXPECT_EQ(v, inside ? 10 : 0) << x << "," << y;
            lit += v != 0;
        }
    // 20 columns by 10 rows.
    EXPECT_EQ(lit, 200);
}

}  // namespace ink_test
}  // namespace kelvo::display
