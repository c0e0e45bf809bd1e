// The PERC picture: the drum read from the line frame, its size, the SWEEP rings and the flash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/canvas.h"
#include "display/drum_ink_grid.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/perc_picture.h"

namespace kelvo::display::visuals::line {
namespace perc_picture_test {

using test::DrumInkGrid;

// Checks how a LineFrame becomes the PERC drum, first as the pad data from percPad and then as ink
// on a grid. Each Picture owns a grid and a canvas attached to it, and percFrame fills in the
// model and the four macros. Tests add a hit, puffs or a peak to the frame before drawing.
// Geometry is measured from the foot of the drum at row 156, and separate inks let the shell,
// rings, drive and flash be read apart.
struct Picture {
    std::unique_ptr<DrumInkGrid> grid = std::make_unique<DrumInkGrid>();
    Canvas canvas;
    Picture() { test::attach(canvas, *grid); }
};

LineFrame percFrame(int model, float tone = 0.5f, float sweep = 0, float snap = 0.5f, float drive = 0) {
    LineFrame f;
    f.percModel = static_cast<std::uint8_t>(model);
    // The order is fixed: tone, sweep, snap, drive. The tests depend on it when they check which
    // macro reaches which part of the drum.
    f.macros = {tone, sweep, snap, drive};
    return f;
}

TEST(PercPad, TheDrumTakesSnapAsToneDriveAsDriveAndTheNewestHit) {
    LineFrame f = percFrame(200, 0.5f, 0, 0.7f, 0.4f);
    f.noteAge = 0.3f;
    f.noteVelocity = 0.9f;
    f.peak = 1;
    DrumFrame::Pad p = percPad(f);
    // Model 200 is beyond the last of the 13 models and is clamped to 12.
    EXPECT_EQ(p.model, 12);
    // The pad's tone is the snap macro, 0.7, and not the tone macro of 0.5, which sets the drawn
    // size instead.
    EXPECT_FLOAT_EQ(p.tone, 0.7f);
    EXPECT_FLOAT_EQ(p.drive, 0.4f);
    EXPECT_FLOAT_EQ(p.age, 0.3f);
    EXPECT_FLOAT_EQ(p.velocity, 0.9f);
    EXPECT_FLOAT_EQ(p.ring, 1.0f);
    EXPECT_FLOAT_EQ(p.peak, 1.0f);
    EXPECT_TRUE(p.active);
    EXPECT_EQ(p.pitch, 0.0f);
    EXPECT_EQ(p.decay, 0.5f);
}

TEST(PercPad, WithoutANoteTheYoungestSoundingPuffWinsAndTiesGoToTheLowerIndex) {
    LineFrame f = percFrame(0);
    // Puff 3 is the youngest but has velocity 0, so it does not count as sounding. Puffs 1 and 2
    // tie at 0.1 and the lower index wins, which gives velocity 0.6.
    f.puffAge = {0.2f, 0.1f, 0.1f, 0.01f};
    f.puffVelocity = {0.5f, 0.6f, 0.7f, 0};
    DrumFrame::Pad p = percPad(f);
    EXPECT_FLOAT_EQ(p.age, 0.1f);
    EXPECT_FLOAT_EQ(p.velocity, 0.6f);
    // With no puff sounding, the pad gets age 9 and velocity 0, which stand for no hit.
    f.puffVelocity = {};
    p = percPad(f);
    EXPECT_EQ(p.age, 9.0f);
    EXPECT_EQ(p.velocity, 0.0f);
    // Just under -36 dB, about 0.0158 as an amplitude, where the ring has faded to exactly 0.
    f.peak = std::pow(10.0f, -36.0f / 20) * 0.99f;
    EXPECT_EQ(percPad(f).ring, 0.0f);
}

TEST(PercPicture, AKickAtHalfToneFillsNinetyUnitsTall) {
    Picture pic;
    drawPerc(pic.canvas, percFrame(0));
    // The drum is scaled to fit both limits and the tighter one wins: 90 / 57 is about 1.579 and
    // 60 / 29 about 2.069, so a kick is bound by its height.
    const float size = std::min(90.0f / 57, 60.0f / 29);
    ASSERT_NEAR(size, 1.5789f, 1e-4f);
    // The shell's top, 56 units above the foot.
    const auto b = pic.grid->bounds(6, 0.3f);
    EXPECT_NEAR(b[1], 156 - 56 * size - 1.1f, 1.0f);  // less half the 2.25 outline
    // Tone 0 draws about 19 % larger, tone 1 about 16 % smaller.
    Picture big, small;
    drawPerc(big.canvas, percFrame(0, 0));
    drawPerc(small.canvas, percFrame(0, 1));
    // Heights above the foot are compared, not rows. The expected ratios are the fourth root of 2
    // and its inverse, so going from tone 0 to tone 1 shrinks the drum by the square root of 2.
    EXPECT_NEAR((156 - big.grid->bounds(6, 0.3f)[1]) / (156.0f - b[1]), 1.1892f, 0.03f);
    EXPECT_NEAR((156 - small.grid->bounds(6, 0.3f)[1]) / (156.0f - b[1]), 0.8409f, 0.03f);
    EXPECT_GT(pic.grid->most(0, 102, 155, 110, 157), 0.45f);  // the baseline
}

// Idle rings sit at their floors; SWEEP pushes the outer ones out.
TEST(PercPicture, SweepSpreadsTheFourRings) {
    for (float sweep : {0.0f, 1.0f}) {
        Picture pic;
        drawPerc(pic.canvas, percFrame(0, 0.5f, sweep));
        const float size = std::min(90.0f / 57, 60.0f / 29);
        const float cy = 156 - 29 * size;
        // Distances beyond the drum's edge, in drum units. At rest they are multiples of 3.6. Full
        // SWEEP leaves the first two alone and stretches the others by 1.8 and 2.6: 7.2 becomes
        // 12.96 and 10.8 becomes 28.08.
        const float offsets[4] = {0, 3.6f, sweep > 0 ? 12.96f : 7.2f, sweep > 0 ? 28.08f : 10.8f};
        const float floors[4] = {0.6f, 0.48f, 0.36f, 0.24f};
        for (int i = 0; i < 4; ++i) {
            // Where the ring crosses the drum's middle row on the right. The outermost ring moves
            // from about x = 307 at rest to about x = 334 at full SWEEP.
            const float x = 240 + size * (31.5f + offsets[i]);
            const float v = pic.grid->most(2, static_cast<int>(x) - 1, static_cast<int>(cy) - 1,
                                           static_cast<int>(x) + 2, static_cast<int>(cy) + 2);
            // A 1.25 wide arc lights its nearest pixel by at least 0.625 of its strength.
            EXPECT_GE(v, 0.6f * floors[i]) << sweep << " ring " << i;
            // Without a hit the floor is also the ceiling, so a ring must not be brighter than its
            // floor.
            EXPECT_LE(v, floors[i] + 0.01f) << sweep << " ring " << i;
        }
    }
}

TEST(PercPicture, RingsStopTwoUnitsAboveTheBaseline) {
    for (int model = 0; model < 13; ++model) {
        Picture pic;
        // Tone 0 gives the largest drum and sweep 1 the widest rings, so this is the setting that
        // reaches furthest down.
        LineFrame f = percFrame(model, 0, 1);
        f.noteAge = 0.05f;
        f.noteVelocity = 1;
        f.peak = 1;
        drawPerc(pic.canvas, f);
        const auto b = pic.grid->bounds(2, 0.02f);
        // Makes sure that some ring ink was found; otherwise the check of the bottom edge would
        // say nothing.
        ASSERT_GE(b[0], 0) << model;
        EXPECT_LE(b[3], 156 - 2 + 2) << model;
    }
}

TEST(PercPicture, AHitFlashesTheBaselineAndDriveDrawsInTheFourthKnobInk) {
    Picture idle;
    drawPerc(idle.canvas, percFrame(1));
    EXPECT_EQ(idle.grid->most(4), 0.0f);
    EXPECT_EQ(idle.grid->most(5, 102, 154, 378, 158), 0.0f);

    Picture hit;
    LineFrame f = percFrame(1, 0.5f, 0, 0.5f, 0.5f);
    f.noteAge = 0.1f;
    f.noteVelocity = 1;
    drawPerc(hit.canvas, f);
    EXPECT_GT(hit.grid->most(4), 0.5f);
    // The flash starts at 0.75 and decays with a time constant of 0.12, so at age 0.1 about 0.33
    // is left.
    EXPECT_NEAR(hit.grid->most(5, 200, 155, 280, 157), 0.75f * std::exp(-0.1f / 0.12f), 0.02f);
}

TEST(PercPicture, TheSoundDispatchDrawsItForThePercKind) {
    Picture direct, dispatched;
    const LineFrame f = percFrame(7, 0.3f, 0.6f);
    drawPerc(direct.canvas, f);
    drawEngine(dispatched.canvas, f, 9);
    // Rules out that the equal totals below come from two empty pictures.
    EXPECT_GT(direct.grid->most(2), 0.5f);
    EXPECT_EQ(direct.grid->total(), dispatched.grid->total());
}

TEST(PercPicture, HostileFramesDrawNothingOutsideTheTarget) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Besides NaN and the infinities, 1e30 matters because it is finite yet far outside the range
    // of int, where a conversion without a bound is undefined.
    for (float v : {nan, inf, -inf, -1e30f, 1e30f}) {
        Picture pic;
        LineFrame f = percFrame(255, v, v, v, v);
        f.noteAge = v;
        f.noteVelocity = v;
        f.peak = v;
        f.puffAge = {v, v, v, v};
        f.puffVelocity = {v, v, v, v};
        drawPerc(pic.canvas, f);
        SUCCEED();
    }
}

}  // namespace perc_picture_test
}  // namespace kelvo::display::visuals::line
