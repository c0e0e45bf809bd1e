// The page pictures' shared helpers: knob inks, dots, circles, curves and frames.
#include <gtest/gtest.h>

#include <cmath>

#include "display/page_picture_fixtures.h"
#include "display/pages/page_toolkit.h"

namespace kelvo::display::visuals {
namespace page_picture_toolkit_test {

using test::canvasOver;
using test::InkRecorder;

// Pins down the small drawing helpers that the page pictures share. Some tests check returned
// values, such as inks, point counts, frame points and layout scales. Others draw on an
// InkRecorder through canvasOver and read back the alpha per ink. Shapes on one recorder use
// different inks, so a check on one does not pick up another, and unusable input is given an ink
// of its own that must stay empty.
TEST(PagePictureToolkit, KnobInksFollowTheMasksAndTheFocus) {
    struct Case {
        std::uint8_t colour, highlight;
        std::int8_t focus;
        std::array<int, 4> ink;
        std::array<float, 4> strength;
        int focusOut;
    };
    // Bit i of the colour mask gives knob i ink i + 1 at strength 1; a clear bit gives ink 6 at
    // 0.55. A highlight bit wins over both with ink 5 at strength 1. A focus from 0 to 3
    // multiplies the other knobs by 0.35: in the third row knob 0 drops to 0.35, knob 1 to 0.55 *
    // 0.35 = 0.1925, and knob 2 keeps 0.55. A focus of -1 or 4 is no focus: it reads back as 255
    // and dims nothing.
    const Case cases[] = {
        {15, 0, -1, {1, 2, 3, 4}, {1, 1, 1, 1}, 255},
        {0, 0, -1, {6, 6, 6, 6}, {0.55f, 0.55f, 0.55f, 0.55f}, 255},
        {1, 1, 2, {5, 6, 6, 6}, {0.35f, 0.55f * 0.35f, 0.55f, 0.55f * 0.35f}, 2},
        {0, 4, 2, {6, 6, 5, 6}, {0.55f * 0.35f, 0.55f * 0.35f, 1, 0.55f * 0.35f}, 2},
        {10, 0, 4, {6, 2, 6, 4}, {0.55f, 1, 0.55f, 1}, 255},
        {10, 0, static_cast<std::int8_t>(-1), {6, 2, 6, 4}, {0.55f, 1, 0.55f, 1}, 255},
    };
    Canvas* none = nullptr;
    for (const Case& c : cases) {
        State s;
        s.colourMask = c.colour;
        s.highlightMask = c.highlight;
        s.focusedKnob = c.focus;
        auto canvas = std::make_unique<Canvas>();
        none = canvas.get();
        const KnobInks k = knobInks(s, *canvas);
        EXPECT_EQ(k.canvas, none);
        EXPECT_EQ(k.focus, c.focusOut);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(k.ink[i], c.ink[i]) << int(c.colour) << " " << i;
            EXPECT_NEAR(k.strength[i], c.strength[i], 1e-6) << int(c.colour) << " " << i;
        }
    }
}

TEST(PagePictureToolkit, BezierSegmentCounts) {
    InkRecorder r;
    auto c = canvasOver(r);
    // A limit of n segments can yield n + 1 points of two floats each, so 60 segments need room
    // for 61 points.
    float out[2 * 61];
    // The return value counts points, not segments. Even a curve without length gets the minimum
    // of 4 segments, hence 5 points.
    EXPECT_EQ(bezier(*c, out, 60, 5, 5, 5, 5, 5, 5, 5, 5), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[2 * i], 5);
    // The control polygon is 400 + 200 + 400 = 1000 long, far more than 60 segments would serve,
    // so the limit decides and 61 points come back.
    const int n = bezier(*c, out, 60, 0, 0, 400, 0, 400, 200, 0, 200);
    EXPECT_EQ(n, 61);
    EXPECT_FLOAT_EQ(out[0], 0);
    EXPECT_FLOAT_EQ(out[2 * 60 + 1], 200);
    // A short curve: m = trunc(30 / 4) = 7 gives 9 segments; a limit below 4 counts as 4.
    EXPECT_EQ(bezier(*c, out, 60, 0, 0, 10, 0, 20, 0, 30, 0), 10);
    EXPECT_EQ(bezier(*c, out, 2, 0, 0, 10, 0, 20, 0, 30, 0), 5);
    // A NaN control point must not reach an integer conversion.
    EXPECT_EQ(bezier(*c, out, 8, 0, 0, NAN, 0, 20, 0, 30, 0), 9);
}

TEST(PagePictureToolkit, DotsCoverTheirRadiusAndFadeBelowAPixel) {
    InkRecorder r(40, 40);
    auto c = canvasOver(r);
    dot(*c, 10.5f, 10.5f, 0.2f, 6, 1);
    EXPECT_NEAR(r.at(6, 10.5f, 10.5f), 0.2f, 0.03f);  // half width 0, thin-line alpha 0.4
    EXPECT_EQ(r.at(6, 12.5f, 10.5f), 0);
    dot(*c, 25.5f, 25.5f, 3, 1, 1);
    for (float dx = -2; dx <= 2; dx += 1) EXPECT_NEAR(r.at(1, 25.5f + dx, 25.5f), 1, 0.01f);
    EXPECT_EQ(r.at(1, 25.5f + 5, 25.5f), 0);
    // Neither a NaN radius nor a strength of 0.001 may leave a trace. Both use ink 2, and a
    // threshold of 0 counts even the faintest pixel.
    dot(*c, 5, 5, NAN, 2, 1);
    dot(*c, 5, 5, 2, 2, 0.001f);
    EXPECT_EQ(r.count(2, 0), 0);
}

TEST(PagePictureToolkit, CirclesAndTheGlowMarker) {
    InkRecorder r(80, 80);
    auto c = canvasOver(r);
    circle(*c, 40, 40, 10, 3, 1, 1);
    EXPECT_GT(r.near(3, 50, 40, 0.8f), 0.4f);
    EXPECT_GT(r.near(3, 40, 30, 0.8f), 0.4f);
    // The centre stays empty because a circle is an outline, not a disc.
    EXPECT_EQ(r.at(3, 40, 40), 0);
    circle(*c, 20, 20, 0, 4, 1, 1);  // radius 0: a point at the centre
    EXPECT_GT(r.near(4, 20, 20, 1), 0);
    // An infinite radius must be dropped, not turned into pixel positions.
    circle(*c, 20, 20, INFINITY, 2, 1, 1);
    EXPECT_EQ(r.count(2, 0), 0);
    glowMarker(*c, 60, 60, 1);
    EXPECT_NEAR(r.at(5, 60, 60), 1, 0.01f);
    // The marker is solid in the middle with two faint rings around it, sampled 8 and 13 pixels
    // out; the outer one must be the weaker.
    const float inner = r.near(5, 68, 60, 1), outer = r.near(5, 73, 60, 1);
    EXPECT_GT(inner, 0.12f);
    EXPECT_LE(inner, 0.25f);
    EXPECT_GT(outer, 0.04f);
    EXPECT_LE(outer, 0.1f);
}

TEST(PagePictureToolkit, SelectionFrameRoundsItsCorners) {
    // Twenty points as x, y pairs.
    float p[40];
    selectionFrame(10, 20, 30, 20, p);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < 20; ++i) {
        minX = std::min(minX, p[2 * i]), maxX = std::max(maxX, p[2 * i]);
        // The exact comparisons below work because the outermost points have to lie precisely on
        // the edges at 10, 40, 20 and 40.
        minY = std::min(minY, p[2 * i + 1]), maxY = std::max(maxY, p[2 * i + 1]);
        // No point sits on a sharp corner.
        const bool cornerX = p[2 * i] == 10 || p[2 * i] == 40, cornerY = p[2 * i + 1] == 20 || p[2 * i + 1] == 40;
        EXPECT_FALSE(cornerX && cornerY) << i;
        // Each point lies 3 from its corner's centre.
        const float cx = p[2 * i] < 25 ? 13 : 37, cy = p[2 * i + 1] < 30 ? 23 : 37;
        EXPECT_NEAR(std::hypot(p[2 * i] - cx, p[2 * i + 1] - cy), 3, 0.01f) << i;
    }
    EXPECT_EQ(minX, 10);
    EXPECT_EQ(maxX, 40);
    EXPECT_EQ(minY, 20);
    EXPECT_EQ(maxY, 40);
}

TEST(PagePictureToolkit, AnUnusableRegionFallsBackToTheWholePicture) {
    // One NaN in the box discards all of it, so 480 maps to 480 and not to the 100 of its width.
    const Layout l = layoutOf(Box{NAN, 0, 100, 100});
    EXPECT_EQ(l.px(480), 480);
    const Layout inset = layoutOf(Box{12, 38, 456, 153});
    // The full picture is squeezed into the box: its right edge lands on 12 + 456 = 468 and its
    // bottom edge on 38 + 153 = 191.
    EXPECT_FLOAT_EQ(inset.px(480), 468);
    EXPECT_FLOAT_EQ(inset.py(240), 191);
}

}  // namespace page_picture_toolkit_test
}  // namespace kelvo::display::visuals
