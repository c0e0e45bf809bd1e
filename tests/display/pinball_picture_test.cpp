// The pinball table picture: bumpers at rest without a matching motion, the SHAPE outlines, the
// orbit ring in SYNC, flashes of struck bumpers, traces and balls; the page written as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/canvas.h"
#include "display/display_fixtures.h"
#include "display/engine_ink_grid.h"
#include "display/motion/pinball_solvers.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/pinball_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace pinball_picture_test {

using test::EngineInkGrid;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Neither project nor pinball is set here, so drawing falls back to the five bumper layout at rest
// until a test supplies them. macros[1] of 0.2 is a ratio of 1.
LineFrame table() {
    LineFrame f;
    f.macros = {0, 0.2f, 0, 0};
    f.visibility = 1;
    f.cutoff = 2000;
    f.liveCutoff = 2000;
    f.trackCutoff = 2000;
    f.oscB = 1;
    f.track = 1;
    return f;
}

std::unique_ptr<EngineInkGrid> drawn(const LineFrame& f) {
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    drawPinballFamily(*canvas, f);
    return g;
}

// A motion built for the frame's layout, with one ball in flight and one just struck bumper.
std::unique_ptr<VisualMotion::Pinball> motionFor(const LineFrame& f) {
    // The leg starts at 9.8 and lasts 0.3, so at clock 10 the ball is 0.2 into its flight with 0.1
    // to go. The fields are written after applyPinballLayout, so nothing it sets can undo them.
    // Its signature comes from the frame's own project, track and transpose; change one of these
    // afterwards and the motion no longer matches.
    auto p = std::make_unique<VisualMotion::Pinball>();
    const PinballLayout l = pinballLayout(f.project, f.track, f.transpose);
    applyPinballLayout(*p, l, layoutSignature(l));
    p->clock = 10;
    p->morphAt = -1e9;
    p->legs[0] = {9.8, 0.3f, l.x[0], l.y[0] - 30, 200, -300, 2048, 1, 1};
    p->balls[0].leg = 0;
    p->bumpers[1].age = 0.02f;
    p->bumpers[1].velocity = 1;
    p->bumpers[1].ring = 0.8f;
    return p;
}

TEST(PinballPicture, WithoutMotionTheLayoutStandsAtRest) {
    const LineFrame f = table();
    const PinballLayout l = pinballLayout(nullptr, 1, 0);
    const auto g = drawn(f);
    ASSERT_EQ(l.count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(g->near(1, l.x[i], l.y[i] - l.r[i], 1), 0.5f) << "rim of bumper " << i;
        EXPECT_GT(g->near(6, l.x[i], l.y[i], 1), 0.5f) << "core of bumper " << i;
    }
    EXPECT_EQ(g->lit(5), 0) << "no flash, no traces, no glow without a ring";
    // Bumper cores use ink 6 as well, so balls can be ruled out just in the top rows, where no
    // bumper stands.
    EXPECT_EQ(g->lit(6, 0, 0, 479, 30), 0) << "no balls";
}

TEST(PinballPicture, ShapeOutlines) {
    // At 45 degrees the outlines for 1 and 3 follow a superellipse: exponent 1.25 pulls the edge
    // in from 1.18 to about 0.96, exponent 5 pushes it out from 0.93 to about 1.145. A blend
    // between two shapes mixes their factors linearly, so 0.5 at angle 0 gives 0.5 * 1 + 0.5 *
    // 1.18 = 1.09.
    struct Case {
        float blend, a, factor;
    } cases[] = {
        {0, 0.3f, 1},
        {1, 0, 1.18f},
        {1, kPi / 4, 1.18f / std::pow(2 * std::pow(std::sqrt(0.5f), 1.25f), 0.8f)},
        {2, 0, 0.9f},
        {2, kPi / 9, 0.9f + 0.2f * 0.5f},
        {3, 0, 0.93f},
        {3, kPi / 4, 0.93f / std::pow(2 * std::pow(std::sqrt(0.5f), 5.0f), 0.2f)},
        {0.5f, 0, 0.5f + 0.5f * 1.18f},
    };
    for (const Case& c : cases) EXPECT_NEAR(bumperProfile(c.blend, c.a), c.factor, 1e-4f) << c.blend << " " << c.a;
}

TEST(PinballPicture, SyncDashesTheOrbitRingAtTwoThirdsOfTheRadius) {
    const PinballLayout l = pinballLayout(nullptr, 1, 0);
    LineFrame f = table();
    f.mode = 1;
    f.macros[1] = 1;
    const auto g = drawn(f);
    const float r = l.r[2] * 0.66f;
    EXPECT_GT(g->near(2, l.x[2] + r, l.y[2], 1), 0.3f);
    f.mode = 0;
    f.macros[1] = 0.2f;  // a RATIO of 1 draws the same radius
    const auto solid = drawn(f);
    EXPECT_GT(solid->near(2, l.x[2] + r, l.y[2], 1), 0.3f);
    // Both rings have the same radius, so the lower coverage has to come from gaps in the line.
    // The single point sampled above would not tell a dashed ring from a solid one.
    EXPECT_LT(g->covered(2, 0.5f), solid->covered(2, 0.5f) * 0.8f) << "dashed";
    // This is the knob at 1, a ratio of 3, and not the ratio of 1 drawn just before; the ring
    // therefore leaves the sampled radius.
    f.macros[1] = 1;
    const auto small = drawn(f);
    EXPECT_LT(small->near(2, l.x[2] + r, l.y[2], 1), 0.05f) << "RATIO 1 draws a smaller ring";
}

TEST(PinballPicture, AMatchingMotionDrawsStrikesTracesAndBalls) {
    LineFrame f = table();
    auto p = motionFor(f);
    // The frame holds a plain pointer, so p has to outlive each drawing of f.
    f.pinball = p.get();
    const auto g = drawn(f);
    const PinballLayout l = pinballLayout(nullptr, 1, 0);
    EXPECT_GT(g->near(5, l.x[1], l.y[1], 2), 0.9f) << "the struck bumper flashes";
    EXPECT_LT(g->near(5, l.x[3], l.y[3], 2), 0.05f);
    float bx, by;
    kelvo::display::pinballLegAt(p->legs[0], p->clock, bx, by);
    EXPECT_GT(g->near(6, bx, by, 1), 0.9f) << "the ball";
    EXPECT_GT(g->lit(5, 0, 0, 479, 239), 20) << "its trace";
    // A motion for another layout: bumpers at rest, the ball still flies.
    p->set ^= 1;
    // The clock and the leg are untouched, so the ball is expected at the same bx and by as
    // before.
    const auto other = drawn(f);
    EXPECT_LT(other->near(5, l.x[1], l.y[1], 2), 0.05f);
    EXPECT_GT(other->near(6, bx, by, 1), 0.9f);
}

TEST(PinballPicture, BrokenValuesDrawWithinTheFrame) {
    LineFrame f = table();
    f.macros = {kNaN, kNaN, kNaN, kNaN};
    f.cutoff = kNaN;
    f.liveCutoff = kNaN;
    f.oscB = kNaN;
    f.mode = kNaN;
    f.transpose = kNaN;
    // The motion is built after transpose became NaN. pinballLayout reads NaN as no shift, so the
    // signatures still agree and the broken bumper and ball reach the drawing.
    auto p = motionFor(f);
    p->bumpers[0].age = kNaN;
    p->balls[0].snx = kNaN;
    f.pinball = p.get();
    const auto g = drawn(f);
    EXPECT_GT(g->lit(1), 50) << "the rims still stand";
}

TEST(PinballPicture, DrawingAllocatesNothing) {
    LineFrame f = table();
    auto p = motionFor(f);
    f.pinball = p.get();
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    kelvo::test::AllocationScope scope;
    drawPinballFamily(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(PinballPicture, WrittenAsAPng) {
    auto project = test::newSong();
    for (int i = 0; i < 7; ++i) test::putNote(*project, 1, 2 * i, 45 + 5 * i);
    LineFrame f = table();
    // The project must be set before motionFor, which lays out the bumpers from it. The seven
    // pitches, 45 to 75 in steps of 5, stay below the limit of eight bumpers, so none are merged.
    f.project = project.get();
    f.macros = {0.5f, 0.4f, 0.5f, 0.6f};
    auto p = motionFor(f);
    f.pinball = p.get();
    test::ColourPage page;
    drawPinballFamily(page.canvas, f);
    EXPECT_GT(page.write("sound_analog_pinball.png"), page.kPixels / 50);
}

}  // namespace pinball_picture_test
}  // namespace kelvo::display::visuals::line
