// The Drums picture's drawing: the Pads' layout across the baseline, pitch sizes, the shown Pad
// on top in the knob inks, hit rings, baseline flashes and level meters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/canvas.h"
#include "display/drum_ink_grid.h"
#include "display/pictures/drums_picture.h"

namespace kelvo::display::visuals::line {
namespace drum_pads_test {

using test::DrumInkGrid;

struct Picture {
    std::unique_ptr<DrumInkGrid> grid = std::make_unique<DrumInkGrid>();
    Canvas canvas;
    Picture() { test::attach(canvas, *grid); }
};

DrumFrame kit(int model, float pitch = 0) {
    DrumFrame f;
    for (DrumFrame::Pad& p : f.pads) {
        p.model = static_cast<std::uint8_t>(model);
        p.pitch = pitch;
    }
    return f;
}

// The plain ink 6 draws every Pad's body; ink 0 the baseline and meter ticks.
TEST(DrumPads, EightKicksStillFillThirtySixToFourForty) {
    Picture pic;
    drawPads(pic.canvas, kit(0));
    const auto b = pic.grid->bounds(6, 0.1f);
    const float k = 323.2f / 464;
    // The kick's legs reach 28 of its 29 units.
    EXPECT_NEAR(b[0], 36 + 1 * k, 1.5f);
    EXPECT_NEAR(b[2], 440 - 1 * k, 1.5f);
    // A line one unit wide on a whole row lights the two rows it straddles by half.
    EXPECT_GT(pic.grid->most(0, 24, 145, 30, 147), 0.45f);
    EXPECT_GT(pic.grid->most(0, 446, 145, 452, 147), 0.45f);
    EXPECT_EQ(pic.grid->most(0, 0, 145, 22, 147), 0.0f);
}

TEST(DrumPads, EightShakersTakeTheCappedScaleAndWideGaps) {
    Picture pic;
    DrumFrame f = kit(8);
    f.shownPad = 7;
    drawPads(pic.canvas, f);
    // Egg of Pad 0: centre 36 + 11 x 1.2, x radius 10.5 x 1.2.
    const float x0 = 36 + 11 * 1.2f;
    EXPECT_GT(pic.grid->most(6, static_cast<int>(x0 + 12.6f) - 1, 90, static_cast<int>(x0 + 12.6f) + 2, 100), 0.3f);
    // Between Pad 0 and Pad 1 lies an empty gap of about 27.5 units.
    const float gapFrom = 36 + 22 * 1.2f + 2, gapTo = gapFrom + 27.543f - 4;
    EXPECT_EQ(pic.grid->count(6, static_cast<int>(gapFrom), 40, static_cast<int>(gapTo), 145), 0);
}

TEST(DrumPads, HigherPitchDrawsASmallerDrumWithoutMovingTheLayout) {
    float height[2];
    float centre[2];
    const float pitches[2] = {0, 24};
    for (int i = 0; i < 2; ++i) {
        Picture pic;
        DrumFrame f = kit(5);
        f.pads[2].pitch = pitches[i];
        f.shownPad = 2;
        drawPads(pic.canvas, f);
        const auto b = pic.grid->bounds(1, 0.2f);  // the tom's top rim, in the PITCH ink
        height[i] = 146 - static_cast<float>(b[1]);
        centre[i] = (b[0] + b[2]) / 2.0f;
    }
    const float k = std::min(323.2f / (8 * 34), 1.2f);
    EXPECT_NEAR(height[0], 52 * k, 2.0f);
    EXPECT_NEAR(height[1] / height[0], 0.812f, 0.04f);
    EXPECT_NEAR(centre[0], centre[1], 1.0f);
}

TEST(DrumPads, OnlyTheShownPadUsesTheKnobInks) {
    Picture pic;
    DrumFrame f = kit(1);
    f.shownPad = 5;
    drawPads(pic.canvas, f);
    const auto b = pic.grid->bounds(1, 0.05f);
    ASSERT_GE(b[0], 0);
    const float k = std::min(323.2f / (8 * 42), 1.2f), g = (404 - 8 * 42 * k) / 7;
    const float centre = 36 + 21 * k + 5 * (42 * k + g);
    EXPECT_NEAR((b[0] + b[2]) / 2.0f, centre, 1.5f);
    EXPECT_GT(pic.grid->most(2), 0.2f);  // its faint rings
    EXPECT_GT(pic.grid->most(3), 0.5f);  // its stick
}

TEST(DrumPads, InactivePadsDrawDimmerButTheShownPadKeepsItsFaintRings) {
    Picture pic;
    DrumFrame f = kit(0);
    for (DrumFrame::Pad& p : f.pads) p.active = false;
    f.shownPad = 7;
    drawPads(pic.canvas, f);
    EXPECT_NEAR(pic.grid->most(1), 0.45f, 0.03f);
    EXPECT_NEAR(pic.grid->most(2), 0.32f, 0.03f);
    // Pad 0's body lines at 0.225.
    EXPECT_NEAR(pic.grid->most(6, 30, 60, 70, 145), 0.225f, 0.02f);
}

// With the default decay 0.5 the shown Pad rings twice; 0.24 once, 0.25 twice, 0.75 three times.
TEST(DrumPads, DecaySetsHowManyRingsShow) {
    const struct {
        float decay;
        int rings;
    } cases[] = {{0.24f, 1}, {0.25f, 2}, {0.75f, 3}, {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const auto& c : cases) {
        Picture pic;
        DrumFrame f = kit(8);
        f.pads[0].decay = c.decay;
        drawPads(pic.canvas, f);
        const float x = 36 + 11 * 1.2f, y = 146 - 41 * 1.2f;
        int seen = 0;
        for (int n = 0; n < 4; ++n) {
            const float r = 1.2f * (14.5f + 3.6f * n);
            if (pic.grid->most(2, static_cast<int>(x + r) - 1, static_cast<int>(y) - 1, static_cast<int>(x + r) + 2,
                               static_cast<int>(y) + 2) > 0.05f)
                ++seen;
        }
        EXPECT_EQ(seen, c.rings) << c.decay;
    }
}

TEST(DrumPads, AHitFlashesTheBaselineForAboutHalfASecond) {
    for (float age : {0.05f, 0.5f, 0.6f}) {
        Picture pic;
        DrumFrame f = kit(0);
        f.shownPad = 7;
        f.pads[0].age = age;
        f.pads[0].velocity = 1;
        drawPads(pic.canvas, f);
        const float lit = pic.grid->most(5, 30, 145, 60, 148);
        // The 1.5 wide line on a whole row covers each of its two rows by three quarters.
        if (age < 0.553f) EXPECT_NEAR(lit, 0.75f * std::exp(-age / 0.12f), 0.02f) << age;
        else EXPECT_EQ(lit, 0.0f) << age;
    }
}

TEST(DrumPads, TheMeterShowsTheSetLevelAndTheLivePeak) {
    Picture pic;
    DrumFrame f = kit(0);
    f.shownPad = 0;
    f.pads[0].level = 0.5f;
    f.pads[1].peak = 1;
    drawPads(pic.canvas, f);
    const float k = 323.2f / 464, g = (404 - 323.2f) / 7;
    const int x0 = static_cast<int>(36 + 29 * k);
    const auto tick = [&](int ink, int x, int i) {
        const int y = static_cast<int>(std::lround(153 + (4 - i) * 3.2f));
        return pic.grid->most(ink, x - 2, y - 1, x + 3, y + 1);
    };
    EXPECT_NEAR(tick(4, x0, 0), 0.55f, 0.03f);
    EXPECT_NEAR(tick(4, x0, 1), 0.55f, 0.03f);
    EXPECT_NEAR(tick(4, x0, 2), 0.275f, 0.03f);
    EXPECT_EQ(tick(4, x0, 3), 0.0f);
    EXPECT_GT(tick(0, x0, 4), 0.7f);
    // Another Pad's peak lights all five ticks in the plain ink.
    const int x1 = static_cast<int>(36 + 29 * k + 58 * k + g);
    for (int i = 0; i < 5; ++i) EXPECT_GT(tick(6, x1, i), 0.7f) << i;
}

TEST(DrumPads, HostileFramesStayInsideTheTarget) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f};
    for (float v : values) {
        Picture pic;
        DrumFrame f;
        f.shownPad = 1000;
        for (int i = 0; i < 8; ++i) {
            DrumFrame::Pad& p = f.pads[i];
            p.model = static_cast<std::uint8_t>(i * 37);
            p.pitch = p.decay = p.tone = p.level = p.age = p.velocity = p.ring = p.peak = p.drive = v;
        }
        drawPads(pic.canvas, f);
        pic.canvas.scale = 1e6f;
        drawPads(pic.canvas, f);
        SUCCEED();
    }
}

TEST(DrumPads, TheOutputStripDrawsTheTrace) {
    Picture pic;
    float trace[120];
    for (int i = 0; i < 120; ++i) trace[i] = std::sin(i * 0.4f);
    DrumFrame f;
    drawDrumScope(pic.canvas, f, 8, 472, 222, 10, 8);
    const int baselineOnly = pic.grid->count(6);
    f.trace = trace;
    drawDrumScope(pic.canvas, f, 8, 472, 222, 10, 8);
    EXPECT_GT(pic.grid->count(6, 8, 212, 472, 232), baselineOnly + 100);
}

}  // namespace drum_pads_test
}  // namespace kelvo::display::visuals::line
