// The drum painters: the pen's squash and turn, the hit curves, the shared parts and the
// thirteen drawings, checked at the drawings' own geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/drum_ink_grid.h"
#include "display/pictures/drum_painters.h"

namespace kelvo::display::visuals::line {
namespace drum_painters_test {

using test::DrumInkGrid;

// Draws drums into an in-memory ink grid and reads the paint back at known points, so a failure
// names a piece of geometry. A test usually makes a Picture, builds a pad with padOf and a style
// with shownStyle, calls drawDrumModel at (kX, kY), then asks the grid for the strongest paint,
// bounds, count or total of one ink. Points are given in the drum's own units: y runs negative
// upwards from the ground line at kY, and one unit is `size` pixels. The pen's mapping and the hit
// curves are checked by plain numbers, without pixels.
constexpr float kX = 240, kY = 220;

// The grid is declared before the canvas, so it is built first and destroyed last, and the canvas
// never outlives what it is attached to. Tests that compare two drawings make two of these, or the
// paint of both would land in one grid.
struct Picture {
    std::unique_ptr<DrumInkGrid> grid = std::make_unique<DrumInkGrid>();
    Canvas canvas;
    Picture() { test::attach(canvas, *grid); }
};

// Fixes the ink numbers that the tests read back: they look for rims in ink 1, for beaters and
// tone parts in ink 3 and for drive in ink 4.
DrumStyle shownStyle() {
    DrumStyle s;
    s.inks = {6, 1, 2, 3, 4, 4};
    s.selected = true;
    return s;
}

// The defaults give a drum at rest: an age of 9 seconds lies far past 1.2, where the hit curves
// have ended. A hit needs a small age and a velocity together, as in padOf(0, 0.5f, 0, 1).
DrumFrame::Pad padOf(int model, float tone = 0.5f, float age = 9, float velocity = 0) {
    DrumFrame::Pad p;
    p.model = static_cast<std::uint8_t>(model);
    p.tone = tone;
    p.age = age;
    p.velocity = velocity;
    return p;
}

// Paint of an ink near a local point of a drum drawn at (kX, kY) with `size`.
float near(const DrumInkGrid& g, int ink, float size, float lx, float ly, int reach = 1) {
    // With size 3 the local point (6, -49.6) becomes pixel (258, 71): 240 + 18, and 220 - 148.8
    // rounded down. A reach of 1 then searches the 3 x 3 pixels around it, which absorbs rounding.
    const int x = static_cast<int>(std::floor(kX + size * lx)), y = static_cast<int>(std::floor(kY + size * ly));
    return g.most(ink, x - reach, y - reach, x + reach + 1, y + reach + 1);
}

// Separate blobs of an ink, four-connected.
int blobs(const DrumInkGrid& g, int ink, float min) {
    std::vector<char> seen(static_cast<std::size_t>(g.width) * g.height, 0);
    int n = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            if (seen[y * g.width + x] || g.at(ink, x, y) < min) continue;
            ++n;
            std::vector<int> stack{y * g.width + x};
            // A pixel is marked when it is pushed, not when it is popped, so two neighbours can't
            // both push it.
            seen[y * g.width + x] = 1;
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                const int cx = i % g.width, cy = i / g.width;
                const int next[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
                for (const auto& q : next) {
                    // This must come before the index is formed: one step right of the last column
                    // would otherwise give the first pixel of the next row and join blobs across
                    // the picture's edge.
                    if (q[0] < 0 || q[1] < 0 || q[0] >= g.width || q[1] >= g.height) continue;
                    const int j = q[1] * g.width + q[0];
                    if (seen[j] || g.at(ink, q[0], q[1]) < min) continue;
                    seen[j] = 1;
                    stack.push_back(j);
                }
            }
        }
    return n;
}

// The squash halves the distance to the pivot: -20 lies 10 above -10 and moves to -15, which at
// size 2 is 100 - 30 = 70.
TEST(DrumPen, SquashActsFirstAboutThePivotThenTheTurn) {
    Picture pic;
    DrumPen pen{.canvas = pic.canvas, .x = 100, .y = 100, .size = 2};
    pen.pivotY = -10;
    pen.scaleY = 0.5f;
    float X, Y;
    pen.map(0, -20, X, Y);
    EXPECT_FLOAT_EQ(X, 100);
    EXPECT_FLOAT_EQ(Y, 70);
    // Without the reset the squash would still act: (10, 0) would become (10, -5) before the turn
    // and X would come out as 110 instead of 100.
    pen.reset();
    pen.angle = 3.14159265f / 2;  // clockwise on screen: right turns to down
    pen.map(10, 0, X, Y);
    EXPECT_NEAR(X, 100, 1e-4f);
    EXPECT_NEAR(Y, 120, 1e-4f);
    // A point at the centre of the turn stays put, so only the size moves it: 100 + 2 x 10 = 120.
    pen.turnX = 10;
    pen.map(10, 0, X, Y);
    EXPECT_NEAR(X, 120, 1e-4f);
    EXPECT_NEAR(Y, 100, 1e-4f);
}

TEST(DrumCurves, PunchPeaksAtTheVelocityAboutFortyFourMillisecondsAfterTheHit) {
    float best = 0, at = 0;
    // Scans the first 0.3 seconds in steps of 0.1 ms, much finer than the 2 ms allowed for the
    // peak's place.
    for (int i = 0; i < 3000; ++i) {
        const float age = i * 0.0001f;
        if (drumPunch(age, 1) > best) best = drumPunch(age, 1), at = age;
    }
    EXPECT_NEAR(best, 1.0f, 1e-3f);
    EXPECT_NEAR(at, 0.044f, 0.002f);
    EXPECT_NEAR(drumPunch(at, 0.5f), 0.5f, 1e-3f);
    EXPECT_EQ(drumPunch(3, 1), 0.0f);
    EXPECT_EQ(drumPunch(-0.1f, 1), 0.0f);
    // The shell's squash at that moment.
    EXPECT_NEAR(1 - 0.08f * best * drumFade(at), 0.92f, 1e-3f);
}

// The fade holds 1 up to 0.85 s and reaches 0 at 1.2 s, so 1.025 s, halfway between, gives 0.5.
// The swing goes the other way: it is 0 at the hit and ends at its rest angle, already within
// 0.0001 of it at 1.19 s, so nothing jumps when the motion stops.
TEST(DrumCurves, FadeSwingFlashAndRingEndByOnePointTwoSeconds) {
    EXPECT_EQ(drumFade(0.85f), 1.0f);
    EXPECT_NEAR(drumFade(1.025f), 0.5f, 1e-5f);
    EXPECT_EQ(drumFade(1.2f), 0.0f);
    EXPECT_EQ(drumSwing(0, 0.36f), 0.0f);
    EXPECT_FLOAT_EQ(drumSwing(1.2f, 0.36f), -0.36f);
    EXPECT_NEAR(drumSwing(1.19f, 0.36f), -0.36f, 1e-4f);
    EXPECT_FLOAT_EQ(drumFlash(0, 0.8f, 0.1f), 0.8f);
    EXPECT_EQ(drumFlash(1.2f, 1, 10), 0.0f);
    EXPECT_EQ(drumRing(0, 1, 20, 3), 0.0f);
    EXPECT_EQ(drumRing(1.2f, 1, 20, 3), 0.0f);
    EXPECT_NE(drumRing(0.05f, 1, 20, 3), 0.0f);
}

TEST(DrumPainters, EveryModelDrawsItsBodyAndPitchPartsWithinItsExtent) {
    // Height and half width of each model at the short stands of the PERC picture.
    const float extents[13][2] = {{57, 29}, {75, 28}, {61, 25}, {63, 31}, {63, 31}, {79, 26}, {58, 26},
                                  {67, 30}, {61, 21}, {68, 40}, {72, 15}, {89, 26}, {57, 18}};
    for (int model = 0; model < 13; ++model) {
        Picture pic;
        DrumStyle style = shownStyle();
        style.dotScale = 1.4f;
        style.standScale = 0.45f;
        drawDrumModel(pic.canvas, padOf(model), style, kX, kY, 2);
        EXPECT_GT(pic.grid->most(1), 0.5f) << model;
        EXPECT_GT(pic.grid->most(3), 0.4f) << model;
        EXPECT_EQ(pic.grid->most(4), 0.0f) << model;  // no drive
        // An empty box turned inside out: the left and top start at the far edges and the right
        // and bottom at 0, so the first ink found replaces them all.
        std::array<int, 4> box{480, 240, 0, 0};
        for (int ink : {1, 3, 6}) {
            const auto b = pic.grid->bounds(ink, 0.2f);
            if (b[0] < 0) continue;
            box = {std::min(box[0], b[0]), std::min(box[1], b[1]), std::max(box[2], b[2]), std::max(box[3], b[3])};
        }
        // Halved because the drum is drawn at size 2, which brings pixels back to the units of the
        // table. Model 0, with extents 57 and 29, must then be between 34.2 and 59 high and
        // between 13.05 and 31 to its wider side.
        const float height = (kY - box[1]) / 2, half = std::max(kX - box[0], box[2] - kX) / 2;
        // The fitting extents leave room for the hit's motion; at rest the drum lies inside.
        EXPECT_LE(height, extents[model][0] + 2) << model;
        EXPECT_LE(half, extents[model][1] + 2) << model;
        EXPECT_GT(height, 0.6f * extents[model][0]) << model;
        EXPECT_GT(half, 0.45f * extents[model][1]) << model;
        EXPECT_LE(box[3], kY + 2) << model;
    }
}

TEST(DrumPainters, ModelsAboveTwelveDrawTheNoiseCabinet) {
    Picture a, b;
    drawDrumModel(a.canvas, padOf(12), shownStyle(), kX, kY, 2);
    drawDrumModel(b.canvas, padOf(255), shownStyle(), kX, kY, 2);
    // Two blank pictures would also have equal totals, so this rules them out first.
    EXPECT_GT(a.grid->total(), 0);
    EXPECT_EQ(a.grid->total(), b.grid->total());
}

TEST(DrumPainters, SizeScalesTheDrawingButNotTheLineWidths) {
    Picture a, b;
    drawDrumModel(a.canvas, padOf(5), shownStyle(), kX, kY, 1);
    drawDrumModel(b.canvas, padOf(5), shownStyle(), kX, kY, 2);
    const auto ba = a.grid->bounds(6, 0.2f), bb = b.grid->bounds(6, 0.2f);
    // An edge of fixed width is counted twice when the small drawing's width is doubled, hence the
    // 2 pixels taken off.
    EXPECT_NEAR(bb[2] - bb[0], 2 * (ba[2] - ba[0]) - 2, 3);
    // The top rim (2.5 wide) is as thick at either size.
    const auto rim = [](const DrumInkGrid& g, float size) {
        int rows = 0;
        // Counts the rows of ink 1 down the whole middle column, so any other line of that ink
        // crossing it is included. The sum may differ by one row between the sizes, which leaves
        // room for antialiasing.
        for (int y = 0; y < 240; ++y) rows += g.at(1, static_cast<int>(kX), y) > 0.5f;
        (void)size;
        return rows;
    };
    EXPECT_NEAR(rim(*a.grid, 1), rim(*b.grid, 2), 1);
}

TEST(DrumPainters, AtTheHitBeatersAndSticksTouch) {
    const float size = 3;
    {
        Picture pic;
        drawDrumModel(pic.canvas, padOf(0, 0.5f, 0, 1), shownStyle(), kX, kY, size);
        EXPECT_GT(near(*pic.grid, 3, size, 0, -25), 0.9f);
        Picture rest;
        drawDrumModel(rest.canvas, padOf(0, 0.5f, 9, 0), shownStyle(), kX, kY, size);
        EXPECT_LT(near(*rest.grid, 3, size, 0, -25), 0.5f);
        // At rest the beater leans 0.45 radians to the left on a 24-unit arm about (0, -1), which
        // puts it near (-10.4, -22.6). Upright, the same arm ends at (0, -25), the contact point
        // checked above.
        EXPECT_GT(near(*rest.grid, 3, size, -24 * std::sin(0.45f), -1 - 24 * std::cos(0.45f)), 0.9f);
    }
    Picture snare;
    drawDrumModel(snare.canvas, padOf(1, 0.5f, 0, 1), shownStyle(), kX, kY, size);
    EXPECT_GT(near(*snare.grid, 3, size, 6, -49.6f), 0.9f);
}

// A lower tone must cover more pixels of ink 3, while the summed paint of inks 1 and 6 stays the
// same. A tone that leaked into the body would show up in those sums.
TEST(DrumPainters, ToneChangesOnlyTheToneParts) {
    for (int model : {0, 1, 3, 5, 9}) {
        Picture low, high;
        drawDrumModel(low.canvas, padOf(model, 0), shownStyle(), kX, kY, 2);
        drawDrumModel(high.canvas, padOf(model, 1), shownStyle(), kX, kY, 2);
        EXPECT_GT(low.grid->count(3, 0.5f), high.grid->count(3, 0.5f)) << model;
        for (int ink : {1, 6}) {
            double a = 0, b = 0;
            for (float v : low.grid->inks[ink]) a += v;
            for (float v : high.grid->inks[ink]) b += v;
            EXPECT_NEAR(a, b, 1e-3) << model << " ink " << ink;
        }
    }
    // The clap's right palm narrows from 7.5 units to 2.6.
    Picture wide, narrow;
    drawDrumModel(wide.canvas, padOf(2, 0), shownStyle(), kX, kY, 2);
    drawDrumModel(narrow.canvas, padOf(2, 1), shownStyle(), kX, kY, 2);
    EXPECT_GT(wide.grid->count(3, 0.2f), narrow.grid->count(3, 0.2f));
}

TEST(DrumPainters, ShortStandsLowerTheHatAndCymbalPlates) {
    DrumStyle style = shownStyle();
    style.standScale = 0.45f;
    const float size = 3;
    Picture hat;
    drawDrumModel(hat.canvas, padOf(3), style, kX, kY, size);
    EXPECT_GT(near(*hat.grid, 1, size, -20, -32.4f), 0.5f);  // the lower plate's rim
    EXPECT_GT(near(*hat.grid, 6, size, 0, -8.5f, 2), 0.3f);  // the legs meet the pole
    Picture cymbal;
    drawDrumModel(cymbal.canvas, padOf(9), style, kX, kY, 2);
    const auto b = cymbal.grid->bounds(1, 0.3f);
    // The middle of the ink's top and bottom edges stands for the plate's height: 220 - 86.4 =
    // 133.6, give or take 4 pixels.
    EXPECT_NEAR((b[1] + b[3]) / 2.0f, kY - 2 * 43.2f, 4.0f);
}

TEST(DrumPainters, RimClickAndClapFlashLastAboutAQuarterSecond) {
    for (int model : {6, 2}) {
        Picture early, late;
        drawDrumModel(early.canvas, padOf(model, 0.5f, 0.2f, 1), shownStyle(), kX, kY, 2);
        drawDrumModel(late.canvas, padOf(model, 0.5f, 0.24f, 1), shownStyle(), kX, kY, 2);
        // The rim's click rises above the right end of its shell, whose rim flashes a little longer.
        const int x0 = model == 6 ? static_cast<int>(kX) + 38 : 0, x1 = model == 6 ? x0 + 6 : 480;
        const int y0 = model == 6 ? static_cast<int>(kY) - 85 : 0, y1 = model == 6 ? y0 + 3 : 240;
        EXPECT_GT(early.grid->most(5, x0, y0, x1, y1), 0.01f) << model;
        EXPECT_EQ(late.grid->most(5, x0, y0, x1, y1), 0.0f) << model;
    }
}

TEST(DrumPainters, DriveDrawsZigzagsOnlyAboveTheThreshold) {
    for (float drive : {0.0f, 0.002f}) {
        Picture pic;
        DrumFrame::Pad pad = padOf(1);
        pad.drive = drive;
        drawDrumModel(pic.canvas, pad, shownStyle(), kX, kY, 2);
        EXPECT_EQ(pic.grid->most(4), 0.0f) << drive;
    }
    // A 40-unit head at drive 0.6: eleven teeth 0.9 + 2.04 units above the line.
    Picture pic;
    DrumPen pen{.canvas = pic.canvas, .x = kX, .y = 200, .size = 8};
    DrumFrame::Pad pad = padOf(1);
    pad.drive = 0.6f;
    drawDriveLine(pen, pad, shownStyle(), -20, 0, 20, 0, 0.9f);
    const auto b = pic.grid->bounds(4, 0.3f);
    EXPECT_NEAR(b[1], 200 - 8 * 2.94f, 1.5f);
    EXPECT_NEAR(b[3], 200 - 8 * 0.9f, 1.5f);
    int teeth = 0;
    // The tips lie at y 176.48, so this is row 177, just below them, where the teeth are still
    // apart. Counting the steps from unlit to lit then counts each tooth once.
    const int row = static_cast<int>(200 - 8 * 2.94f) + 1;
    for (int x = 1; x < 480; ++x) teeth += pic.grid->at(4, x, row) > 0.3f && !(pic.grid->at(4, x - 1, row) > 0.3f);
    EXPECT_EQ(teeth, 11);
    EXPECT_NEAR(pic.grid->most(4), 1.0f, 0.01f);  // min(6 x 0.6, 1)
}

// The three cases fit 3 + 4 x tone. Beads that touched would count as one blob, so this also needs
// gaps between them at size 4.
TEST(DrumPainters, ShakerBeadsFollowTheTone) {
    const struct {
        float tone;
        int beads;
    } cases[] = {{0, 3}, {0.5f, 5}, {1, 7}};
    for (const auto& c : cases) {
        Picture pic;
        drawDrumModel(pic.canvas, padOf(8, c.tone), shownStyle(), kX, kY, 4);
        EXPECT_EQ(blobs(*pic.grid, 3, 0.5f), c.beads) << c.tone;
    }
}

// Velocities 0.1 and 0.3 must leave the same paint at the same age, so the lower one is raised to
// 0.3. The idle bolt has to cover fewer pixels, or the equality could hold with no lengthening at
// all.
TEST(DrumPainters, AWeakZapHitLengthensTheBoltAsAVelocityOfPointThree) {
    Picture weak, floor;
    drawDrumModel(weak.canvas, padOf(10, 0.5f, 0.05f, 0.1f), shownStyle(), kX, kY, 2);
    drawDrumModel(floor.canvas, padOf(10, 0.5f, 0.05f, 0.3f), shownStyle(), kX, kY, 2);
    double a = 0, b = 0;
    for (float v : weak.grid->inks[3]) a += v;
    for (float v : floor.grid->inks[3]) b += v;
    EXPECT_NEAR(a, b, 1e-3);
    Picture idle;
    drawDrumModel(idle.canvas, padOf(10, 0.5f, 9, 0), shownStyle(), kX, kY, 2);
    EXPECT_GT(weak.grid->count(3, 0.2f), idle.grid->count(3, 0.2f));
    EXPECT_NEAR(idle.grid->most(3), 0.5f, 0.02f);  // the shown bolt idles at half strength
}

TEST(DrumPainters, NoiseGrilleSlotsSitWhereTheToneSaysSo) {
    Picture pic;
    const float size = 4;
    drawDrumModel(pic.canvas, padOf(12, 0.5f), shownStyle(), kX, kY, size);
    for (float x : {-10.5f, -3.5f, 3.5f, 10.5f}) EXPECT_GT(near(*pic.grid, 3, size, x, -46.5f), 0.55f) << x;
    // A reach of 0 reads the single pixel midway between the two inner slots, which are 14 pixels
    // away on either side.
    EXPECT_LT(near(*pic.grid, 3, size, 0, -46.5f, 0), 0.05f);
}

TEST(DrumPainters, PitchDecayLevelRingAndPeakDoNotReachTheDrawings) {
    for (int model = 0; model < 13; ++model) {
        Picture a, b;
        // The pad is caught 0.1 s into a hit, while its parts are moving, so a stray use of ring
        // or peak in the motion would have a chance to show.
        DrumFrame::Pad p = padOf(model, 0.3f, 0.1f, 0.8f);
        drawDrumModel(a.canvas, p, shownStyle(), kX, kY, 2);
        p.pitch = 20, p.decay = 0.1f, p.level = 0.2f, p.ring = 1, p.peak = 1;
        drawDrumModel(b.canvas, p, shownStyle(), kX, kY, 2);
        EXPECT_EQ(a.grid->total(), b.grid->total()) << model;
    }
}

}  // namespace drum_painters_test
}  // namespace kelvo::display::visuals::line
