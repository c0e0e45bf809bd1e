// The FM drawing machine and its pan field, checked by ink at the picture's geometry.
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/fm_picture.h"

namespace kelvo::display::visuals::line {
namespace fm_picture_test {

using test::EngineInkGrid;

// The macros go in the order TONE, RATIO, SHAPE, FEEDBACK. A note age of 9 puts the last note far
// enough back that no strike effect shows unless a test sets a younger one.
LineFrame fmFrame(float tone, float ratio, float shape, float feedback) {
    LineFrame f;
    f.macros = {tone, ratio, shape, feedback};
    f.noteAge = 9;
    return f;
}

TEST(FmPicture, RatioZeroGivesARimOfRadiusThirteenAndTwoLoops) {
    EngineInkGrid g;
    auto c = test::canvasFor(g);
    drawFm(*c, fmFrame(0.5f, 0, 0, 0));
    // Rim (ink 3) at radius A - Q = 13 around (240, 104), none well inside or outside.
    for (int i = 0; i < 8; ++i) {
        // Steps of 0.785, about an eighth of a turn, go once round the rim. The probes at radius 7
        // and 20 stay clear of the line at 13, so a rim of the wrong size fails on one side or the
        // other.
        const float a = i * 0.785f;
        EXPECT_GT(g.near(3, 240 + 13 * std::cos(a), 104 + 13 * std::sin(a)), 0.3f) << i;
        EXPECT_EQ(g.near(3, 240 + 7 * std::cos(a), 104 + 7 * std::sin(a)), 0) << i;
        EXPECT_EQ(g.near(3, 240 + 20 * std::cos(a), 104 + 20 * std::sin(a)), 0) << i;
    }
    EXPECT_GT(g.near(0, 240, 104), 0.9f) << "centre dot";
    // Carrier 0: the wheel (ink 2) stands straight above the centre at radius A = 26.
    EXPECT_GT(g.near(2, 240, 78), 0.9f);
    EXPECT_GT(g.covered(1), 100) << "trace and arm";
    EXPECT_EQ(g.covered(4), 0) << "no feedback arm at FEEDBACK 0";
    // The drawing may zoom and shift the canvas while it works, but must hand it back as it was,
    // or whatever is drawn next would be displaced.
    EXPECT_EQ(c->scale, 1);
    EXPECT_EQ(c->offsetX, 0);
    EXPECT_EQ(c->offsetY, 0);
}

TEST(FmPicture, MiddleValuesPlaceTheWheelAndFeedbackArm) {
    EngineInkGrid g;
    auto c = test::canvasFor(g);
    drawFm(*c, fmFrame(0.5f, 0.5f, 0.5f, 0.3f));
    // 104 - 32.704 = 71.296, the row where the joint should stand while the carrier is 0.
    EXPECT_GT(g.near(2, 240, 71.30f), 0.9f) << "wheel joint at A = 32.704 above the centre";
    EXPECT_GT(g.covered(4), 0) << "feedback arm and circle";
    EXPECT_GT(g.covered(3), 50);
}

TEST(FmPicture, AQuarterCarrierTurnsTheMachineClockwise) {
    EngineInkGrid g;
    auto c = test::canvasFor(g);
    LineFrame f = fmFrame(0.5f, 0, 0, 0);
    // A quarter turn takes the joint from (240, 78) to (266, 104), since 26 above the centre
    // becomes 26 to its right. Turning the other way would put it at x 214.
    f.carrier = 0.25f;
    drawFm(*c, f);
    EXPECT_GT(g.near(2, 266, 104), 0.9f) << "the wheel joint is right of the centre";
    // The old place must be nearly empty, which shows that the joint moved and wasn't drawn twice.
    EXPECT_LT(g.near(2, 240, 78), 0.1f);
}

TEST(FmPicture, AQuietMachineHasAPlainPenAndANoteStrikesARing) {
    EngineInkGrid quiet;
    auto c = test::canvasFor(quiet);
    drawFm(*c, fmFrame(0.5f, 0, 0, 0));
    // Kept as the yardstick for the struck machine, so the second half needs no fixed pixel count.
    const int penPixels = quiet.covered(5);
    EXPECT_GT(penPixels, 0);
    EXPECT_LT(penPixels, 40) << "only the pen dot, no tail or ring";

    // A grid of its own keeps the quiet pen's pixels out of the second count.
    EngineInkGrid hit;
    auto d = test::canvasFor(hit);
    LineFrame f = fmFrame(0.5f, 0, 0, 0);
    f.noteAge = 0.1f;
    f.noteVelocity = 1;
    f.visibility = 1;
    f.envelope = 1;
    f.energy = 1;
    drawFm(*d, f);
    EXPECT_GT(hit.covered(5), penPixels * 4) << "tail, larger pen and strike ring";
    EXPECT_EQ(d->scale, 1) << "the zoom is undone";
}

TEST(FmPicture, BrokenFramesDrawInsideTheTarget) {
    EngineInkGrid g;
    auto c = test::canvasFor(g);
    // Starting from a scale other than 1 tells restoring the caller's value apart from resetting
    // it to 1.
    c->scale = 2;
    LineFrame f = fmFrame(NAN, INFINITY, -INFINITY, NAN);
    f.carrier = NAN;
    f.noteAge = NAN;
    f.noteVelocity = INFINITY;
    f.energy = NAN;
    f.pan = NAN;
    f.panSwingGate = INFINITY;
    f.panSwing = NAN;
    drawFm(*c, f);
    EXPECT_EQ(c->scale, 2);
}

// Pixels whose colour leans to the blue of knob ink 1.
int bluish(const std::vector<std::uint8_t>& rgba) {
    // The bytes widen to int before 60 is added, so a bright red can't wrap round and pass as
    // blue.
    int n = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i + 2] > rgba[i] + 60 && rgba[i + 2] > rgba[i + 1];
    return n;
}

TEST(FmPicture, AHighlightedToneDrawsTraceAndArmInTheHighlightInk) {
    // Bit 0 of the mask stands for TONE: mask 0 highlights nothing and mask 1 highlights TONE
    // alone. The pixel buffer is new for each mask, so the blue of the first pass can't reach the
    // second.
    for (const std::uint8_t mask : {0, 1}) {
        std::vector<std::uint8_t> rgba(480 * 240 * 4, 0);
        RgbTarget target(rgba.data(), 480, 240, 480 * 4, ScreenInk::COLOUR, mask);
        auto c = test::canvasFor(target);
        drawFm(*c, fmFrame(0.5f, 0.25f, 0.3f, 0));
        if (mask == 0) EXPECT_GT(bluish(rgba), 100) << "TONE's colour";
        else EXPECT_EQ(bluish(rgba), 0) << "TONE highlighted";
    }
}

TEST(PanField, GateLevelAndPanShapeTheSpeakers) {
    LineFrame f;
    {
        EngineInkGrid g;
        auto c = test::canvasFor(g);
        // The gate is nearly shut while the level is full, so the gate alone must hold back every
        // ink.
        drawPanField(*c, f, 240, 104, 0.005f, 1);
        for (int i = 0; i < kInkCount; ++i) EXPECT_EQ(g.covered(i), 0);
    }
    {
        EngineInkGrid g;
        auto c = test::canvasFor(g);
        // Gate open, level 0: the speakers show but send nothing.
        drawPanField(*c, f, 240, 104, 1, 0);
        // Centre pan: both outer cones at 0.625, no waves, the marker at the curve's bottom.
        EXPECT_NEAR(g.near(6, 90, 104 - 17, 2), 0.625f, 0.12f);
        EXPECT_NEAR(g.near(6, 390, 104 + 17, 2), 0.625f, 0.12f);
        EXPECT_EQ(g.near(5, 90 + 24, 104, 2), 0) << "no waves at level 0";
        EXPECT_NEAR(g.near(5, 240, 167, 1), 0.5f, 0.05f);
        EXPECT_GE(g.near(0, 240, 163, 1), 0.45f) << "centre tick";
    }
    {
        EngineInkGrid g;
        auto c = test::canvasFor(g);
        f.pan = 1;
        // The cones stand 150 either side of the centre, at x 90 and 390. With the pan fully
        // right, even a full level may give waves only on the right, and they are looked for on
        // the side facing the centre.
        drawPanField(*c, f, 240, 104, 1, 1);
        EXPECT_NEAR(g.near(6, 90, 104 - 17, 1), 0.3f, 0.06f) << "the left speaker falls silent";
        EXPECT_EQ(g.near(5, 90 + 24, 104, 1), 0);
        EXPECT_GT(g.near(5, 390 - 28, 104, 1), 0.5f) << "the right speaker sends its waves";
    }
    {
        EngineInkGrid g;
        auto c = test::canvasFor(g);
        // The marker follows pan itself, while the range ticks follow panBase and panSwing. 0.9 +
        // 0.3 = 1.2 passes the end of the field, so that tick must stop at 1.
        f.pan = -1;
        f.panBase = 0.9f;
        f.panSwing = 0.3f;
        drawPanField(*c, f, 240, 104, 0.5f, 0);
        // The marker's curve climbs towards its ends: row 167 in the middle, about 134 here.
        EXPECT_GT(g.near(5, 90, 134, 1), 0.2f) << "marker on the left end";
        EXPECT_GT(g.near(6, 390, 130, 1), 0.1f) << "range tick clamped to the right end";
    }
}

}  // namespace fm_picture_test
}  // namespace kelvo::display::visuals::line
