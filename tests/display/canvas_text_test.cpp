// Canvas text: the face chosen for the scale, widths in picture units, alignment and placement.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "display/canvas_recorder.h"
#include "display/core/canvas.h"

namespace kelvo::display {
namespace canvas_text_test {

using test::Recorder;

// Sets widthScale along with scale, so line widths would grow with the picture. The target must
// outlive the canvas.
std::unique_ptr<Canvas> heapCanvas(InkTarget& target, float scale = 1.0f) {
    auto canvas = std::make_unique<Canvas>();
    canvas->target = &target;
    canvas->scale = scale;
    canvas->widthScale = scale;
    return canvas;
}

TEST(CanvasText, PicksTheFaceNearestInPixelSize) {
    struct Case {
        const Face* asked;
        float scale;
        const Face* chosen;
        bool doubled;
    };
    // When two faces are equally near, as in both tie cases, the 2x face wins.
    const Case cases[] = {
        {&typeface::header, 1.0f, &typeface::header, false},
        {&typeface::header, 2.0f, &typeface2x::header, true},
        {&typeface::header, 1.6f, &typeface2x::small, true},  // s = 16: small 2x and value 1x tie at 0.75
        {&typeface::small, 1.0f, &typeface::small, false},
        {&typeface::large, 2.0f, &typeface2x::large, true},
        {&typeface::large, 0.5f, &typeface2x::small, true},  // s = 13: small 2x and header 1x tie at 3.75
        {&typeface::value, 3.0f, &typeface2x::large, true},
        {&typeface2x::value, 1.0f, &typeface2x::value, true},  // a 2x face asked for directly
    };
    for (const Case& c : cases) {
        // The flag is an output that tells the caller the chosen face is a 2x one. It is reset for
        // each case so that no earlier answer can carry over.
        bool doubled = false;
        // The result is compared by address, since canvasFace() returns a reference to one of the
        // shared faces.
        const Face& f = canvasFace(*c.asked, c.scale, doubled);
        EXPECT_EQ(&f, c.chosen) << c.asked->size << " at " << c.scale;
        EXPECT_EQ(doubled, c.doubled) << c.asked->size << " at " << c.scale;
    }
}

TEST(CanvasText, WidthIsInPictureUnits) {
    Recorder r(10, 10);
    auto one = heapCanvas(r, 1.0f);
    // Advances are stored in quarter pixels, so the 39 of this "A" is 9.75 pixels.
    EXPECT_FLOAT_EQ(one->textWidth(typeface::header, "A"), 39 / 4.0f);
    EXPECT_FLOAT_EQ(one->textWidth(typeface::header, ""), 0.0f);
    EXPECT_FLOAT_EQ(one->textWidth(typeface::header, nullptr), 0.0f);
    auto two = heapCanvas(r, 2.0f);
    // A 2x face is measured with the 1x advances doubled: 91 * 2 / 4 = 45.5 pixels. Dividing by
    // the scale gives 22.75 picture units.
    EXPECT_FLOAT_EQ(two->textWidth(typeface::header, "AM"), (39 + 52) * 2 / 4.0f / 2.0f);
    auto odd = heapCanvas(r, 1.6f);  // small 2x: small advances doubled
    EXPECT_FLOAT_EQ(odd->textWidth(typeface::header, "A"), 31 * 2 / 4.0f / 1.6f);
    // Tabs and bytes above 126 measure as "?".
    EXPECT_FLOAT_EQ(one->textWidth(typeface::value, "\t\xC8"), one->textWidth(typeface::value, "??"));
}

// Rows and columns a recorder saw ink on.
struct Extent {
    // The start values describe an empty area the wrong way round, so the first inked pixel
    // replaces all four. With no ink they stay as they are.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Extent extentOf(const Recorder& r) {
    Extent e;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.at(x, y) != 0)
                e.x0 = std::min(e.x0, x), e.y0 = std::min(e.y0, y), e.x1 = std::max(e.x1, x), e.y1 = std::max(e.y1, y);
    return e;
}

TEST(CanvasText, GlyphRowsHangFromTheTopAndCoverageIsTwelveBits) {
    Recorder r(60, 40);
    auto c = heapCanvas(r);
    c->text(typeface::header, "H", 5, 0, 4.4f, 6.6f, 0.75f);
    // The glyph table starts at the space, code 32.
    const Glyph& h = typeface::header.glyphs['H' - 32];
    const Extent e = extentOf(r);
    EXPECT_EQ(e.y0, 7 + 10 - h.top);  // round(6.6) + size - top
    EXPECT_EQ(e.y1, 7 + 10 - h.top + h.height - 1);
    // The start point is rounded to a whole pixel before glyphs are placed, 4.4 to 4 and 6.6 to 7,
    // so glyph bitmaps are never resampled.
    EXPECT_EQ(e.x0, 4 + h.xOffset);
    EXPECT_EQ(r.lastInk, 5);
    EXPECT_FLOAT_EQ(r.lastStrength, 0.75f);
    int full = 0;
    for (std::uint16_t v : r.grid) {
        // Text coverage tops out at 4095, one less than the 4096 of a fully covered pixel in a
        // stroke or fill.
        EXPECT_LE(v, 4095);
        full += v == 4095;
    }
    EXPECT_GT(full, 10);  // the stems are solid
}

TEST(CanvasText, AlignmentMovesTheStartByTheWidth) {
    Recorder left(200, 40), centre(200, 40), right(200, 40);
    // Each call here uses a fresh canvas at the same scale, so the measured width fits all of
    // them. The drawn pixels stay in the recorders.
    const float w = heapCanvas(left)->textWidth(typeface::value, "MID");
    heapCanvas(left)->text(typeface::value, "MID", 1, 0, 100.0f - w, 5, 1.0f);
    heapCanvas(right)->text(typeface::value, "MID", 1, 2, 100.0f, 5, 1.0f);
    // Left text starting at 100 - w must match right-aligned text at 100 pixel for pixel, which
    // shows that alignment only moves the start.
    EXPECT_EQ(left.grid, right.grid);
    Recorder other(200, 40);
    heapCanvas(other)->text(typeface::value, "MID", 1, 7, 100.0f, 5, 1.0f);  // any other value: right
    EXPECT_EQ(other.grid, right.grid);
    heapCanvas(centre)->text(typeface::value, "MID", 1, 1, 100.0f, 5, 1.0f);
    Recorder byHand(200, 40);
    heapCanvas(byHand)->text(typeface::value, "MID", 1, 0, 100.0f - w / 2, 5, 1.0f);
    EXPECT_EQ(centre.grid, byHand.grid);
    const Extent e = extentOf(right);
    EXPECT_LE(e.x1, 100);
    // The ink may stop a little short of x = 100 because of rounding and the space after the last
    // letter.
    EXPECT_GE(e.x1, 97);
}

TEST(CanvasText, TwiceScaledTextUsesTheTwoTimesGlyphsAndDoubledAdvances) {
    Recorder r(200, 80);
    auto c = heapCanvas(r, 2.0f);
    c->offsetX = 1.0f;
    c->text(typeface::header, "AA", 6, 0, 10, 10, 1.0f);
    const Glyph& a2 = typeface2x::header.glyphs['A' - 32];
    const Extent e = extentOf(r);
    EXPECT_EQ(e.y0, 20 + 20 - a2.top);
    EXPECT_EQ(e.x0, 21 + a2.xOffset);
    // The start is 10 * 2 + 1 = 21. The doubled advance of 78 quarters is 19.5 pixels, and 40.5
    // rounds up to 41.
    EXPECT_EQ(e.x1, 41 + a2.xOffset + a2.width - 1);  // the second A at round(21 + 78 / 4)
}

TEST(CanvasText, FaintEmptyOrFarTextDrawsNothingAndOpacityDoesNotApply) {
    Recorder r(100, 40);
    auto c = heapCanvas(r);
    // Each of these six calls must return before writing a span: too faint, empty, null, not
    // finite, and too far away on either axis.
    c->text(typeface::small, "A", 1, 0, 10, 10, 0.002f);
    c->text(typeface::small, "", 1, 0, 10, 10, 1.0f);
    c->text(typeface::small, nullptr, 1, 0, 10, 10, 1.0f);
    c->text(typeface::small, "A", 1, 0, std::numeric_limits<float>::quiet_NaN(), 10, 1.0f);
    c->text(typeface::small, "A", 1, 0, 10, 2000000.0f, 1.0f);
    c->text(typeface::small, "A", 1, 0, -5000000.0f, 10, 1.0f);
    EXPECT_EQ(r.spans, 0);
    c->opacity = 0.1f;
    c->text(typeface::small, "A", 1, 0, 10, 10, 3.0f);
    // The strength of 3 is clamped to 1. The canvas opacity of 0.1 plays no part, unlike in
    // stroke().
    EXPECT_FLOAT_EQ(r.lastStrength, 1.0f);
}

TEST(CanvasText, GlyphsAreCutToTheClip) {
    Recorder r(100, 40);
    r.clipX0 = 12;
    r.clipX1 = 20;
    r.clipY0 = 14;
    r.clipY1 = 16;
    auto c = heapCanvas(r);
    // The text starts left of the clip, so glyphs must be cut at its sides as well as above and
    // below.
    c->text(typeface::large, "WWWWWWWWWWWW", 1, 0, -20, 0, 1.0f);  // the recorder checks every span
    const Extent e = extentOf(r);
    EXPECT_GE(e.x0, 12);
    EXPECT_LE(e.x1, 19);
    EXPECT_GE(e.y0, 14);
    EXPECT_LE(e.y1, 15);
    // An extent without ink would pass all four checks above, so this one proves that something
    // was drawn.
    EXPECT_GT(r.spans, 0);
}

}  // namespace canvas_text_test
}  // namespace kelvo::display
