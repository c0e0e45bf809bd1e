// The grey surface: nibble packing, clipping, lines, rings, polygons, the clip rules and text layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "display/core/surface.h"

namespace kelvo::display {
namespace surface_test {

// A surface over its own buffer, with guard bytes on both sides to catch stray writes.
struct Grey {
    // Writes up to this many bytes before or after the picture are noticed. The two nibbles of
    // 0xA5 differ, so a byte filled with a single level cannot pass for it.
    static constexpr int kGuard = 256;
    std::vector<std::uint8_t> memory;
    // Its pixel pointer leads into memory, so the buffer must not be resized, and a copied Grey
    // would still draw into the first one's buffer.
    Surface s;

    // Two pixels share a byte and odd widths round up: 61 pixels take 31 bytes a row. All bytes
    // start as guard bytes, then the middle is cleared.
    Grey(int w, int h, int scale = 1) : memory(kGuard + static_cast<std::size_t>((w + 1) / 2) * h + kGuard, 0xA5) {
        std::fill(memory.begin() + kGuard, memory.end() - kGuard, 0);
        s.pixels = memory.data() + kGuard;
        s.width = w;
        s.height = h;
        s.stride = (w + 1) / 2;
        // Clip and bounds both start as the whole picture; the left and top edges keep the
        // defaults of Surface.
        s.clipX1 = s.boundsX1 = w;
        s.clipY1 = s.boundsY1 = h;
        // Scale 1 leaves the surface unscaled, so the plain path is tested. Otherwise the line
        // width is set to the scale, since it counts in pixels: at 2 a line one unit wide is 2
        // pixels.
        if (scale != 1) {
            s.scaled = true;
            s.scale = static_cast<float>(scale);
            s.lineWidth = static_cast<float>(scale);
        }
    }

    // The even pixel of a pair sits in the high nibble: x = 3 reads the low nibble of byte 1.
    int at(int x, int y) const { return (s.pixels[y * s.stride + x / 2] >> ((x & 1) ? 0 : 4)) & 15; }
    std::uint8_t byte(int i) const { return s.pixels[i]; }

    // Counts pixels, not brightness, so drawing with level 0 goes unseen here.
    int lit() const {
        int n = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) n += at(x, y) != 0;
        return n;
    }

    bool guardsIntact() const {
        // One index walks both guards at once, from the outer ends inward.
        for (int i = 0; i < kGuard; ++i)
            if (memory[i] != 0xA5 || memory[memory.size() - 1 - i] != 0xA5) return false;
        return true;
    }

    // Copies the picture without its guards, so two drawings can be compared byte for byte.
    std::vector<std::uint8_t> pixels() const { return {memory.begin() + kGuard, memory.end() - kGuard}; }
};

TEST(SurfaceFill, OddAndEvenEdgesWriteOnlyTheirNibbles) {
    Grey g(16, 2);
    // The background of 3 shows whether a half-written byte keeps its other nibble; on black a
    // lost neighbour would look the same.
    g.s.fillRect(0, 0, 16, 2, 3);
    g.s.fillRect(1, 0, 4, 1, 9);  // pixels 1..4: low nibble of byte 0, byte 1, high nibble of byte 2
    EXPECT_EQ(g.byte(0), 0x39);
    EXPECT_EQ(g.byte(1), 0x99);
    EXPECT_EQ(g.byte(2), 0x93);
    EXPECT_EQ(g.byte(3), 0x33);
    EXPECT_EQ(g.byte(8), 0x33);  // the second row is untouched
}

TEST(SurfaceFill, LevelsClampAndEmptyOrOutsideRectanglesDrawNothing) {
    Grey g(8, 4);
    g.s.fillRect(0, 0, 2, 1, 20);
    EXPECT_EQ(g.byte(0), 0xFF);
    g.s.fillRect(0, 0, 2, 1, -3);
    EXPECT_EQ(g.byte(0), 0x00);
    g.s.fillRect(2, 2, -1, 3, 9);
    g.s.fillRect(2, 2, 3, -1, 9);
    g.s.fillRect(-100, -100, 50, 50, 9);
    // x plus width exceeds the largest int; if the sum wrapped, the rectangle could end up at a
    // wrong place.
    g.s.fillRect(2147483000, 0, 2000, 2, 9);
    EXPECT_EQ(g.lit(), 0);
    g.s.fillRect(-5, -5, 7, 7, 9);  // clipped to the corner
    // The rectangle ends at -5 + 7 = 2 on both axes, which leaves columns and rows 0 and 1.
    EXPECT_EQ(g.lit(), 4);
    EXPECT_TRUE(g.guardsIntact());
}

TEST(SurfaceFill, ScaledFillRoundsItsEdgesAndKeepsAtLeastOnePixel) {
    Grey g(40, 40, 2);
    // The offset is in pixels and is added after scaling: the left edge becomes 1 * 2 + 0.5.
    g.s.offsetX = 0.5f;
    g.s.fill(1, 1, 2, 0.1f, 7);  // columns round(2.5)=3 .. round(6.5)=7, rows 2 .. 2 raised to 3
    for (int x = 0; x < 10; ++x) EXPECT_EQ(g.at(x, 2), (x >= 3 && x < 7) ? 7 : 0) << x;
    EXPECT_EQ(g.lit(), 4);
    // Raising to one pixel is for positive sizes only. Empty or negative sizes, a start far
    // outside and a NaN add nothing, so the count stays at 4.
    g.s.fill(1, 1, 0, 3, 7);
    g.s.fill(1, 1, 3, -1, 7);
    g.s.fill(600000, 1, 3, 3, 7);
    g.s.fill(std::numeric_limits<float>::quiet_NaN(), 1, 3, 3, 7);
    EXPECT_EQ(g.lit(), 4);
}

TEST(SurfacePixels, SetReplacesAndBlendMovesTowardTheLevel) {
    Grey g(8, 8);
    g.s.set(3, 3, 12);
    g.s.set(3, 3, 5);
    // The later level wins even when it is darker; set does not keep the brighter of the two.
    EXPECT_EQ(g.at(3, 3), 5);
    g.s.set(-1, 3, 5);
    // Column 8 and row 8 are the first ones outside an 8 x 8 surface.
    g.s.set(8, 3, 5);
    g.s.set(3, 8, 5);
    EXPECT_EQ(g.lit(), 1);
    g.s.blend(4, 4, 15, 0.5f);  // trunc(0.5 * 15 + 0.5) = 8
    EXPECT_EQ(g.at(4, 4), 8);
    g.s.blend(4, 4, 0, 0.25f);  // trunc(0.25 * -8 + 8 + 0.5) = 6
    EXPECT_EQ(g.at(4, 4), 6);
    // An amount of 0, below 0 or NaN leaves the pixel at 6.
    g.s.blend(4, 4, 15, 0.0f);
    g.s.blend(4, 4, 15, -1.0f);
    g.s.blend(4, 4, 15, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(g.at(4, 4), 6);
    g.s.blend(4, 4, 15, 9.0f);  // above 1 counts as 1
    EXPECT_EQ(g.at(4, 4), 15);

    Grey big(20, 20, 2);
    big.s.blend(2, 3, 10, 1.0f);  // a 2 x 2 block at (4, 6)
    EXPECT_EQ(big.lit(), 4);
    EXPECT_EQ(big.at(4, 6), 10);
    EXPECT_EQ(big.at(5, 7), 10);
}

TEST(SurfaceLine, CoincidentEndsSetOnePixelAndNonFiniteEndsDrawNothing) {
    Grey g(32, 32);
    // A grey background lets the count catch any touched pixel, also one that is made darker.
    g.s.fillRect(0, 0, 32, 32, 5);
    g.s.line(7.7f, 9.2f, 7.7f, 9.2f, 9);
    int changed = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) changed += g.at(x, y) != 5;
    EXPECT_EQ(changed, 1);
    // The coordinates are cut off, not rounded: 7.7 becomes column 7.
    EXPECT_EQ(g.at(7, 9), 9);  // set, not blended

    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // Each bad value takes each of the four places in turn, since checking only one end would let
    // the others through.
    for (float b : bad) {
        g.s.line(b, 1, 10, 10, 15);
        g.s.line(1, b, 10, 10, 15);
        g.s.line(1, 1, b, 10, 15);
        g.s.line(1, 1, 10, b, 15);
    }
    changed = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) changed += g.at(x, y) != 5;
    // Still the one pixel from the line above, so the bad lines left no trace.
    EXPECT_EQ(changed, 1);
}

TEST(SurfaceLine, HorizontalLinesSplitAcrossRowsByTheirFraction) {
    Grey g(40, 30);
    // Row 10 and row 11 each get half of the level: trunc(0.5 * 15 + 0.5) = 8.
    g.s.line(5, 10.5f, 30, 10.5f, 15);
    for (int x = 5; x <= 30; ++x) {
        EXPECT_EQ(g.at(x, 10), 8) << x;
        EXPECT_EQ(g.at(x, 11), 8) << x;
        EXPECT_EQ(g.at(x, 9), 0) << x;
        EXPECT_EQ(g.at(x, 12), 0) << x;
    }
    Grey h(40, 30);
    h.s.line(5, 10.0f, 30, 10.0f, 15);
    for (int x = 5; x <= 30; ++x) EXPECT_EQ(h.at(x, 10), 15) << x;
    // Both ends are drawn, so columns 5 to 30 make 26 pixels, and the neighbouring row gets
    // nothing when y is whole.
    EXPECT_EQ(h.lit(), 26);
}

TEST(SurfaceLine, WideLinesAreParallelOnePixelLines) {
    Grey wide(64, 64), three(64, 64);
    wide.s.lineWidth = 3.0f;
    wide.s.line(10, 20, 50, 30, 12);
    // A wide line changes the surface while it draws; the marker and the width have to be back
    // afterwards, or the next line would come out wrong.
    EXPECT_FALSE(wide.s.inThickLine);
    EXPECT_FLOAT_EQ(wide.s.lineWidth, 3.0f);
    const float len = std::hypot(40.0f, 10.0f);
    // The unit normal of the direction (40, 10), about (-0.24, 0.97), so neighbouring lines lie
    // exactly one pixel apart across the line.
    const float nx = -10.0f / len, ny = 40.0f / len;
    // Width 3 means offsets -1, 0 and 1. The order matters for an exact match, because overlapping
    // blends round after each step.
    for (int k = -1; k <= 1; ++k) three.s.line(10 + nx * k, 20 + ny * k, 50 + nx * k, 30 + ny * k, 12);
    EXPECT_EQ(wide.pixels(), three.pixels());

    // On a scaled surface the parallel lines are drawn in pixels and the scale comes back.
    Grey scaled(64, 64, 2), manual(64, 64);
    scaled.s.lineWidth = 2.0f;
    scaled.s.line(5, 10, 25, 10, 12);
    EXPECT_TRUE(scaled.s.scaled);
    // At scale 2 the line runs along y = 20 from x = 10 to 50; two pixels of width put the
    // parallels half a pixel above and below.
    manual.s.line(10, 19.5f, 50, 19.5f, 12);
    manual.s.line(10, 20.5f, 50, 20.5f, 12);
    EXPECT_EQ(scaled.pixels(), manual.pixels());
}

TEST(SurfaceLine, ClipsToTheClipButDrawsTheNeighbourBelowTheEdge) {
    Grey g(40, 40);
    // The arguments are a corner and a size, so columns and rows 10 to 29 remain.
    g.s.clip(10, 10, 20, 20);
    g.s.line(0, 9.5f, 39, 9.5f, 15);  // half on row 9 (outside), half on row 10 (inside)
    for (int x = 10; x < 30; ++x) EXPECT_EQ(g.at(x, 10), 8) << x;
    EXPECT_EQ(g.at(9, 10), 0);
    EXPECT_EQ(g.at(30, 10), 0);
    // One row of 20 columns: the half on row 9 is dropped, yet its partner on row 10 must survive.
    EXPECT_EQ(g.lit(), 20);
    g.s.line(-1e5f, -1e5f, 1e5f, 1e5f, 15);  // a long diagonal is clipped before it is sampled
    EXPECT_GT(g.lit(), 20 + 19);
    EXPECT_GT(g.at(20, 20), 0);
    // At this distance only the guards are checked, not what becomes visible.
    g.s.line(-1e30f, -1e30f, 1e30f, 1e30f, 15);
    EXPECT_TRUE(g.guardsIntact());
}

TEST(SurfaceCircle, RingsAndDiscs) {
    Grey g(40, 40);
    g.s.circle(20, 20, 6, 15, true);
    EXPECT_EQ(g.at(20, 20), 15);
    // At distance 5 the coverage would be 6 + 0.5 - 5 = 1.5 and is limited to 1, so the inside has
    // the full level.
    EXPECT_EQ(g.at(25, 20), 15);
    EXPECT_EQ(g.at(26, 20), 8);  // r + 0.5 - d = 0.5
    EXPECT_EQ(g.at(27, 20), 0);
    Grey r(40, 40);
    r.s.circle(20, 20, 6, 15, false);
    EXPECT_EQ(r.at(20, 20), 0);
    EXPECT_EQ(r.at(26, 20), 15);
    EXPECT_EQ(r.at(20, 14), 15);
    // Distance 4 lies well inside the ring of radius 6, so nothing is drawn there.
    EXPECT_EQ(r.at(24, 20), 0);
    // Huge and negative radii and centres stay inside the buffer.
    r.s.circle(20, 20, -5, 15, true);
    // Centre minus radius and similar sums do not fit a 32-bit int here. The checks ask only that
    // no write leaves the buffer.
    r.s.circle(2147483647, -2147483647, 2147483647, 15, false);
    r.s.circle(-2147483647, 20, 2147483647, 15, true);
    EXPECT_TRUE(r.guardsIntact());
    Grey sc(40, 40, 2);
    sc.s.circle(10, 10, 3, 15, true);  // centre (20, 20), radius 6 in pixels
    EXPECT_EQ(sc.at(25, 20), 15);
    // Column 27 is 7 pixels from the centre, beyond radius 6 plus the half pixel of soft edge.
    EXPECT_EQ(sc.at(27, 20), 0);
    sc.s.circle(1000000, 10, 3, 15, true);
    EXPECT_TRUE(sc.guardsIntact());
}

TEST(SurfacePolygon, EvenOddRowsWithSoftEnds) {
    Grey g(16, 16);
    // Points are x, y pairs. The square from 2 to 6 covers pixels 2 to 5, so a shape starting at 6
    // would not overlap it.
    const float square[8] = {2, 2, 6, 2, 6, 6, 2, 6};
    g.s.fillPolygon(square, 4, 15);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(g.at(x, y), (x >= 2 && x < 6 && y >= 2 && y < 6) ? 15 : 0) << x << "," << y;
    Grey h(16, 16);
    const float soft[8] = {2.5f, 2, 6.5f, 2, 6.5f, 3, 2.5f, 3};
    h.s.fillPolygon(soft, 4, 15);
    // The edge at 2.5 covers half of pixel 2 and the one at 6.5 half of pixel 6, which gives 8
    // each.
    EXPECT_EQ(h.at(2, 2), 8);
    EXPECT_EQ(h.at(3, 2), 15);
    EXPECT_EQ(h.at(6, 2), 8);
    EXPECT_EQ(h.at(7, 2), 0);
    // Counts outside 3..32, non-finite or far points draw nothing.
    Grey none(16, 16);
    float many[66];
    for (int i = 0; i < 33; ++i) {
        // Steps of 0.19 over 33 points make almost one full turn of radius 6 around the middle of
        // the surface.
        many[2 * i] = 8 + 6 * std::cos(i * 0.19f);
        many[2 * i + 1] = 8 + 6 * std::sin(i * 0.19f);
    }
    // One point above the limit and one point below the minimum are both refused as a whole; the
    // polygon is not shortened to fit.
    none.s.fillPolygon(many, 33, 15);
    none.s.fillPolygon(many, 2, 15);
    const float far[6] = {1, 1, 2000000.0f, 4, 3, 9};
    none.s.fillPolygon(far, 3, 15);
    const float nan[6] = {1, 1, std::numeric_limits<float>::quiet_NaN(), 4, 3, 9};
    none.s.fillPolygon(nan, 3, 15);
    EXPECT_EQ(none.lit(), 0);
    // The same points drawn with 32 do appear, which shows that the count and not the shape kept
    // the first call dark.
    none.s.fillPolygon(many, 32, 15);
    EXPECT_GT(none.lit(), 50);
}

TEST(SurfaceClip, UnscaledAndScaledRules) {
    Grey g(100, 50);
    // The right edge is -5 + 30 = 25, and 10 + 100 is cut to the height of 50.
    g.s.clip(-5, 10, 30, 100);
    EXPECT_EQ(g.s.clipX0, 0);
    EXPECT_EQ(g.s.clipY0, 10);
    EXPECT_EQ(g.s.clipX1, 25);
    EXPECT_EQ(g.s.clipY1, 50);
    // A negative size gives an empty clip at its own corner, never one whose end lies before its
    // start.
    g.s.clip(40, 20, -7, -1);
    EXPECT_EQ(g.s.clipX1, 40);
    EXPECT_EQ(g.s.clipY1, 20);
    // Start plus width overflows an int; the result must be an empty clip at the right edge, not
    // one that wraps to the left.
    g.s.clip(2147483647, 5, 2147483647, 5);
    EXPECT_EQ(g.s.clipX0, 100);
    EXPECT_EQ(g.s.clipX1, 100);

    Grey sc(200, 100, 2);
    sc.s.boundsX0 = 10;
    sc.s.boundsY0 = 12;
    sc.s.boundsX1 = 150;
    sc.s.boundsY1 = 80;
    sc.s.clip(0, 0, 480, 240);  // a picture-unit clip never leaves the bounds
    EXPECT_EQ(sc.s.clipX0, 10);
    EXPECT_EQ(sc.s.clipY0, 12);
    EXPECT_EQ(sc.s.clipX1, 150);
    EXPECT_EQ(sc.s.clipY1, 80);
    sc.s.offsetX = 0.5f;
    // Edges round outward, so pixels that are only partly covered stay drawable. With no vertical
    // offset the rows are exactly 20 to 30.
    sc.s.clip(10, 10, 20, 5);  // floor(20.5), ceil(60.5)
    EXPECT_EQ(sc.s.clipX0, 20);
    EXPECT_EQ(sc.s.clipX1, 61);
    EXPECT_EQ(sc.s.clipY0, 20);
    EXPECT_EQ(sc.s.clipY1, 30);
    sc.s.clip(-2147483647, 2147483647, 2147483647, 2147483647);
    EXPECT_LE(sc.s.clipX1, 150);
    EXPECT_GE(sc.s.clipX0, 10);
    // Even when the request lies wholly outside, the start may not pass the end, because the
    // drawing loops rely on that order.
    EXPECT_LE(sc.s.clipY0, sc.s.clipY1);
}

TEST(SurfaceClip, HostileInputNeverWritesOutsideTheBufferOrTheClip) {
    Grey g(61, 33);  // odd width: the last byte of a row holds one pixel
    // The fixed seed repeats the same sequence with the same standard library, so a failing round
    // can be run again.
    std::mt19937 rng(11);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e9f,
                              -1e9f,
                              999999.0f,
                              -999999.0f,
                              0.0f,
                              60.9f,
                              32.5f,
                              -0.5f,
                              3e38f};
    std::uniform_real_distribution<float> coord(-30.0f, 90.0f);
    std::uniform_int_distribution<int> pick(0, 15);
    const auto value = [&]() {
        // Picks 0 to 11 take a special value and 12 to 15 an ordinary coordinate, so about three
        // quarters of the inputs are extreme.
        const int k = pick(rng);
        return k < 12 ? specials[k] : coord(rng);
    };
    const auto integer = [&]() {
        const float v = value();
        // Casting a float outside the int range is undefined, so the value is clamped first; NaN
        // and infinities become the largest int.
        return std::isfinite(v) ? static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f)) : 2147483647;
    };
    const std::string texts[] = {"HELLO", "250 MS", "-", "\x01\xC8\x7F", std::string(300, 'W'), "", "1.5.5 DB"};
    for (int round = 0; round < 500; ++round) {
        // The settings change at intervals of 3, 7, 5, 4 and 9 rounds, so over the run they meet
        // in many combinations.
        g.s.scaled = round % 3 != 0;
        // Scale 2 and scale 1.25 lead text through different glyph paths; each seventh round may
        // bring a NaN or an infinity instead.
        g.s.scale = round % 7 == 0 ? value() : (round % 2 ? 2.0f : 1.25f);
        g.s.offsetX = round % 5 == 0 ? value() : 0.0f;
        g.s.lineWidth = round % 4 == 0 ? value() : 1.0f;
        g.s.noText = round % 9 == 0;
        // Set after scale and offset, because the clip is turned into pixels with the values in
        // force at the call.
        g.s.clip(integer(), integer(), integer(), integer());
        ASSERT_GE(g.s.clipX0, 0);
        ASSERT_LE(g.s.clipX1, 61);
        ASSERT_GE(g.s.clipY0, 0);
        ASSERT_LE(g.s.clipY1, 33);
        const int x0 = g.s.clipX0, y0 = g.s.clipY0, x1 = g.s.clipX1, y1 = g.s.clipY1;
        // Earlier rounds leave their drawing in place, so the picture is kept here and compared
        // instead of being expected black.
        const std::vector<std::uint8_t> before = g.pixels();
        g.s.fillRect(integer(), integer(), integer(), integer(), integer());
        g.s.fill(value(), value(), value(), value(), integer());
        g.s.set(integer(), integer(), integer());
        g.s.blend(integer(), integer(), integer(), value());
        g.s.line(value(), value(), value(), value(), integer());
        g.s.circle(integer(), integer(), integer(), integer(), round % 2 == 0);
        float pts[12];
        for (float& p : pts) p = value();
        // Three to six points, as pts holds twelve floats.
        g.s.fillPolygon(pts, 3 + round % 4, integer());
        const std::string& t = texts[round % 7];
        g.s.fitText(typeface::large, integer(), integer(), t, integer(), integer());
        g.s.valueText(integer(), integer(), t, integer(), integer(), value());
        g.s.sizedText(integer(), integer(), t, integer(), integer(), value());
        ASSERT_TRUE(g.guardsIntact()) << round;
        ASSERT_FALSE(g.s.inThickLine);
        const std::vector<std::uint8_t> after = g.pixels();
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 61; ++x) {
                // Inside the clip anything may change; each pixel outside it has to be exactly
                // what it was.
                if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
                const int b = y * g.s.stride + x / 2, sh = (x & 1) ? 0 : 4;
                ASSERT_EQ((before[b] >> sh) & 15, (after[b] >> sh) & 15)
                    << "round " << round << " at " << x << "," << y;
            }
        // The spare low nibble of an odd-width row is never touched either.
        for (int y = 0; y < 33; ++y) ASSERT_EQ(after[y * g.s.stride + 30] & 15, before[y * g.s.stride + 30] & 15);
    }
}

// --- text ---

std::vector<std::uint8_t> drawn(void (*draw)(Surface&), int w = 200, int h = 60, int scale = 1) {
    // The callback is a plain function pointer, so only lambdas without captures can be passed.
    Grey g(w, h, scale);
    draw(g.s);
    return g.pixels();
}

TEST(SurfaceText, TooWideTextKeepsAPrefixAndTwoDots) {
    // Header "A" advances 39 quarters, "." 18: dots = 9. With maxWidth 30 "AA" fits before "..".
    const auto cut = drawn([](Surface& s) { s.fitText(typeface::header, 10, 5, "AAAAAAA", 15, 30); });
    // Two A's take 78 quarters or 19.5 pixels, and with the dots 28.5 fit into 30; a third A would
    // need 38.25. The dots start at the rounded advance, 10 + 20.
    const auto made = drawn([](Surface& s) {
        s.fitText(typeface::header, 10, 5, "AA", 15, 1000);
        s.fitText(typeface::header, 30, 5, "..", 15, 1000);
    });
    EXPECT_EQ(cut, made);
    // Even a negative width leaves the two dots, so cut text never vanishes without a sign.
    const auto dotsOnly = drawn([](Surface& s) { s.fitText(typeface::header, 10, 5, "AAAA", 15, -1); });
    const auto dots = drawn([](Surface& s) { s.fitText(typeface::header, 10, 5, "..", 15, 1000); });
    EXPECT_EQ(dotsOnly, dots);
    // Seven A's advance 273 quarters, 68.25 pixels, which counts as 68 and therefore just fits.
    const auto fits = drawn([](Surface& s) { s.fitText(typeface::header, 10, 5, "AAAAAAA", 15, 68); });
    const auto whole = drawn([](Surface& s) { s.fitText(typeface::header, 10, 5, "AAAAAAA", 15, 1000); });
    EXPECT_EQ(fits, whole);
    const auto empty = drawn([](Surface& s) { s.fitText(typeface::header, 10, 5, "", 15, 0); });
    EXPECT_EQ(empty, std::vector<std::uint8_t>(empty.size(), 0));
}

TEST(SurfaceText, OtherBytesDrawAndAdvanceAsQuestionMarks) {
    const auto odd = drawn([](Surface& s) {
        // The literal is split because a hex escape takes in all hex digits that follow, and the A
        // would become part of it.
        s.fitText(typeface::value, 4, 4,
                  "\xC8"
                  "A\x09",
                  15, 1000);
    });
    const auto ask = drawn([](Surface& s) { s.fitText(typeface::value, 4, 4, "?A?", 15, 1000); });
    EXPECT_EQ(odd, ask);
    const auto lower = drawn([](Surface& s) { s.fitText(typeface::value, 4, 4, "abc", 15, 1000); });
    const auto upper = drawn([](Surface& s) { s.fitText(typeface::value, 4, 4, "ABC", 15, 1000); });
    EXPECT_NE(lower, upper);  // nothing is folded to upper case
}

TEST(SurfaceText, GlyphsSitOnTheBaselineAtSizeBelowTheTop) {
    Grey g(60, 40);
    g.s.fitText(typeface::header, 5, 7, "H", 15, 100);
    // The glyph table starts at the space, character 32.
    const Glyph& h = typeface::header.glyphs['H' - 32];
    // The start values lie outside the picture, so a glyph that drew nothing fails both checks
    // below.
    int top = 40, bottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (g.at(x, y) != 0) top = std::min(top, y), bottom = std::max(bottom, y);
    // The y given to fitText is the top: the baseline lies one face size of 10 lower, at 17, and
    // the glyph rises h.top rows from there.
    EXPECT_EQ(top, 7 + 10 - h.top);
    EXPECT_EQ(bottom, 7 + 10 - 1);  // capitals end on the row above the baseline
}

TEST(SurfaceText, NoTextLaysOutButDrawsNoGlyph) {
    Grey g(200, 60);
    g.s.noText = true;
    g.s.fitText(typeface::large, 0, 0, "HELLO", 15, 200);
    g.s.valueText(0, 0, "250 MS", 100, 15, 26.0f);
    g.s.sizedText(0, 0, "OFF", 100, 15, 26.0f);
    EXPECT_EQ(g.lit(), 0);
    g.s.fillRect(0, 0, 2, 2, 15);
    g.s.line(0, 10, 20, 10, 15);
    g.s.circle(50, 30, 5, 15, true);
    // Shapes ignore noText: 4 pixels of the square, 21 of the line and more than 60 of the disc,
    // whose area is about 78.
    EXPECT_GT(g.lit(), 4 + 21 + 60);
}

TEST(SurfaceText, ValueTextPutsTheUnitSmallOnTheSameBaseline) {
    const auto value = drawn([](Surface& s) { s.valueText(10, 5, "250 MS", 105, 15, 15.0f); });
    const int head = textWidth(typeface::header, "250");
    // Static, because the lambda below may capture nothing and can still read a static local.
    static int headWidth;
    headWidth = head;
    const auto made = drawn([](Surface& s) {
        // Baseline 5 + 15 = 20; each face starts its own size above it, 10 for the head and 8 for
        // the unit, so both stand on one line.
        s.fitText(typeface::header, 10, 5 + 15 - 10, "250", 15, 105);
        // The unit follows 3 pixels after the head, is dimmer at level 10 and gets only the width
        // that is left.
        s.fitText(typeface::small, 10 + headWidth + 3, 5 + 15 - 8, "MS", 10, 105 - headWidth - 3);
    });
    EXPECT_EQ(value, made);

    // A lone "-" is a numeric head; "OFF" goes whole to sizedText.
    const auto dash = drawn([](Surface& s) { s.valueText(10, 5, "-", 105, 15, 30.0f); });
    const auto dashLarge = drawn([](Surface& s) { s.fitText(typeface::large, 10, 5 + 30 - 26, "-", 15, 105); });
    EXPECT_EQ(dash, dashLarge);
    const auto off = drawn([](Surface& s) { s.valueText(10, 5, "OFF", 105, 15, 30.0f); });
    const auto offSized = drawn([](Surface& s) { s.sizedText(10, 5, "OFF", 105, 15, 30.0f); });
    EXPECT_EQ(off, offSized);
}

TEST(SurfaceText, ValueTextShrinksTheHeadToTheRoomLeft) {
    // Large would be allowed at size 30, but "12345" in large (5 x 95 quarters) needs 119 pixels.
    const auto v = drawn([](Surface& s) { s.valueText(0, 0, "12345 HZ", 110, 15, 30.0f); }, 200, 60);
    const auto made = drawn([](Surface& s) {
        // Room for the head is the full width less the unit and 4 pixels of gap, while the unit is
        // drawn only 3 pixels behind the head.
        const int room = 110 - textWidth(typeface::small, "HZ") - 4;
        // These two confirm that width alone forces the step down: large is too wide and the next
        // face fits. A failed ASSERT leaves just this lambda, which is allowed because it returns
        // nothing.
        ASSERT_GT(textWidth(typeface::large, "12345"), room);
        ASSERT_LE(textWidth(typeface::value, "12345"), room);
        s.fitText(typeface::value, 0, 30 - 16, "12345", 15, 110);
        const int hw = textWidth(typeface::value, "12345");
        s.fitText(typeface::small, hw + 3, 30 - 8, "HZ", 10, 110 - hw - 3);
    });
    EXPECT_EQ(v, made);
    // A NaN size picks the small face and puts the baseline at the top.
    const auto nan =
        drawn([](Surface& s) { s.valueText(0, 20, "7", 50, 15, std::numeric_limits<float>::quiet_NaN()); });
    // The size counts as 0, so the baseline is y = 20 itself and the small face starts 8 rows
    // above.
    const auto small = drawn([](Surface& s) { s.fitText(typeface::small, 0, 20 - 8, "7", 15, 50); });
    EXPECT_EQ(nan, small);
}

TEST(SurfaceText, SizedTextTakesTheLargestFaceThatFits) {
    struct Case {
        float size;
        int width;
        const Face* face;
    };
    // Widths are measured, not written out, so each case sits exactly at a limit: at the measured
    // width the face is taken, one pixel less gives the next smaller one. Width 3 still ends at
    // the small face, which fitText then shortens. The size limit lies half below the face: 25.5
    // takes large, 25.4 does not.
    const int large = textWidth(typeface::large, "OFF"), value = textWidth(typeface::value, "OFF");
    const int header = textWidth(typeface::header, "OFF");
    const Case cases[] = {
        {26.0f, large, &typeface::large},      {25.5f, 200, &typeface::large},
        {25.4f, 200, &typeface::value},        {26.0f, large - 1, &typeface::value},
        {26.0f, value - 1, &typeface::header}, {16.0f, header, &typeface::header},
        {16.0f, header - 1, &typeface::small}, {12.0f, 3, &typeface::small},
        {9.0f, 200, &typeface::small},
    };
    for (const Case& c : cases) {
        Grey a(240, 60), b(240, 60);
        a.s.sizedText(2, 1, "OFF", c.width, 15, c.size);
        // The size is cut to a whole number for the position: 25.5 counts as 25, so the large face
        // of size 26 starts at 1 + 25 - 26 = 0.
        b.s.fitText(*c.face, 2, 1 + static_cast<int>(c.size) - c.face->size, "OFF", 15, c.width);
        EXPECT_EQ(a.pixels(), b.pixels()) << c.size << " " << c.width;
    }
}

TEST(SurfaceText, TwiceScaledTextComesFromTheTwoTimesFacesPixelForPixel) {
    Grey g(120, 80, 2);
    g.s.fitText(typeface::header, 10, 5, "H", 15, 100);
    const Glyph& big = typeface2x::header.glyphs['H' - 32];
    // Origin (20, 30) in pixels: x * 2, baseline (5 + 10) * 2.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            // Column and row within the glyph, counted from its left offset and from big.top rows
            // above the baseline.
            const int c = x - 20 - big.xOffset, j = y - 30 + big.top;
            int expected = 0;
            if (c >= 0 && c < big.width && j >= 0 && j < big.height) {
                // Coverage is one unbroken run of nibbles: rows are not padded to whole bytes, so
                // an odd width shifts the nibble order from row to row.
                const std::uint32_t n = big.offset + static_cast<std::uint32_t>(j * big.width + c);
                const int v = (typeface2x::header.coverage[n / 2] >> ((n & 1) ? 0 : 4)) & 15;
                // Level 15 on black turns each coverage value into the same level, so the picture
                // shows the table directly.
                expected = static_cast<int>(v / 15.0f * 15 + 0.5f);
            }
            ASSERT_EQ(g.at(x, y), expected) << x << "," << y;
        }
    // Below 1.5 the 1x glyph is stretched: each glyph pixel becomes a rectangle.
    Grey one(120, 80), stretched(120, 80);
    one.s.fitText(typeface::header, 4, 4, "H", 15, 100);
    // Set by hand, as the constructor of Grey takes whole scales only.
    stretched.s.scaled = true;
    stretched.s.scale = 1.25f;
    stretched.s.fitText(typeface::header, 4, 4, "H", 15, 100);
    // Stretching by 1.25 both ways multiplies the area by about 1.56, hence the limits of one and
    // a half and two times.
    EXPECT_GT(stretched.lit(), one.lit() * 3 / 2);
    EXPECT_LT(stretched.lit(), one.lit() * 2);
}

}  // namespace surface_test
}  // namespace kelvo::display
