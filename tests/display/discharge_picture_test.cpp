// The discharge ANALOG family's tesla coil: the rail heights, the lightning paths, the arc tree
// to the rail, the sync teeth, the second oscillator, landings, broken values and a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/discharge_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace discharge_picture_test {

using test::EngineInkGrid;

// Fills LineFrames by hand, draws them into an ink grid and asks how much ink lies near chosen
// points. coil() gives the frame without notes, sound() puts a chord on it and drawn() paints it.
// railY and arcPath are checked directly by their numbers, and the picture tests then use railY to
// know where a landing should be. This quiet NaN stands in for broken input in the rail, level and
// macro tests.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

LineFrame coil() {
    LineFrame f;
    f.macros = {0.3f, 0.4f, 0, 0};
    f.visibility = 1;
    f.energy = 0.5f;
    f.oscB = 0;
    f.attack = 0.002f;
    f.liveCutoff = 8000;
    return f;
}

// Sets noteCount back to zero first, so a second call on the same frame replaces the chord instead
// of adding to it. The list must fit in f.notes; the longest used here has six pitches.
void sound(LineFrame& f, std::initializer_list<float> pitches, float age = 0.6f, float level = 0.8f) {
    f.noteCount = 0;
    for (float p : pitches) f.notes[f.noteCount++] = {p, level, 0.9f, age};
}

// Makes a new grid for each call, so two pictures can be compared without ink left from the
// earlier one.
std::unique_ptr<EngineInkGrid> drawn(const LineFrame& f) {
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    drawDischargeFamily(*canvas, f);
    return g;
}

TEST(DischargeRail, PitchesLandTwentyUnitsAnOctave) {
    struct Case {
        // The height is 187 - pitch * 20 / 12, held between 47 and 187: pitch 60 gives 187 - 100 =
        // 87. Pitch 127 would land at about -25 and is held at 47, while negative and NaN pitches
        // take the bottom end.
        float pitch, y;
    } cases[] = {{24, 147}, {36, 127}, {60, 87}, {84, 47}, {127, 47}, {0, 187}, {-3, 187}, {kNaN, 187}};
    for (const Case& c : cases) EXPECT_NEAR(railY(c.pitch), c.y, 1e-4f) << c.pitch;
}

TEST(DischargePaths, PointCountsEndsAndSoftLimits) {
    ArcPoint p[kArcPathPoints];
    const ArcStyle plain{0.8f, 0.5f, 0, 0};
    for (int levels : {1, 3, 5}) {
        const int n = arcPath(7, plain, levels, p, 120, 76, 409, 147, 20);
        // A level splits each segment in two, so 1, 3 and 5 levels give 3, 9 and 33 points.
        EXPECT_EQ(n, (1 << levels) + 1);
        EXPECT_EQ(p[0].x, 120);
        EXPECT_EQ(p[0].y, 76);
        EXPECT_EQ(p[n - 1].x, 409);
        EXPECT_EQ(p[n - 1].y, 147) << "the ends stay where they are";
        // The first and last points are left out because they are fixed by the caller; the limits
        // on y concern the points between them.
        for (int j = 1; j + 1 < n; ++j) {
            EXPECT_GT(p[j].y, 40);
            EXPECT_LT(p[j].y, 150);
        }
    }
    EXPECT_EQ(arcPath(7, plain, 0, p, 0, 0, 10, 0, 0), 3) << "levels held to 1..5";
    EXPECT_EQ(arcPath(7, plain, 9, p, 0, 0, 10, 0, 0), 33);
    const ArcStyle stairs{0.8f, 0.5f, 1, 0};
    const int n = arcPath(7, stairs, 5, p, 120, 80, 409, 120, 0);
    // Five levels make 32 segments, and a corner inside each one makes 64, hence 65 points. A
    // buffer passed to arcPath must have room for this doubled count.
    EXPECT_EQ(n, 65) << "a kink doubles the segments";
    for (int j = 1; j + 1 < n; j += 2) {
        // Odd indices are the added corners. One coordinate must equal the previous point's
        // exactly, so the comparison has no tolerance.
        const bool flat = p[j].y == p[j - 1].y || p[j].x == p[j - 1].x;
        EXPECT_TRUE(flat) << "right-angled steps " << j;
    }
}

TEST(DischargePaths, APositiveBowLiftsTheMiddle) {
    ArcPoint p[kArcPathPoints];
    const ArcStyle straight{0, 0, 0, 0};
    // Run to the right and to the left, because a sideways offset taken from the path's direction
    // would change sign with it and bend the leftward arc down. Up is the smaller y, so a bow of
    // 10 brings the middle from 100 to 90.
    for (float ex : {409.0f, -200.0f}) {
        arcPath(3, straight, 2, p, 100, 100, ex, 100, 10);
        EXPECT_NEAR(p[2].y, 90, 1e-3f) << ex;
    }
    // Start and end coincide here, so dividing by the length would turn the points into NaN.
    arcPath(3, straight, 2, p, 100, 100, 100, 100, 10);
    EXPECT_TRUE(std::isfinite(p[2].x) && std::isfinite(p[2].y)) << "a path of no length";
}

TEST(DischargePicture, NoNoteDrawsTheCoilButNoArcs) {
    LineFrame f = coil();
    auto g = drawn(f);
    EXPECT_GT(g->near(6, 419, 100, 1), 0.5f) << "the mast";
    EXPECT_GT(g->near(6, 410, 100, 0), 0.5f) << "the rail";
    EXPECT_GT(g->near(1, 100 + 32, 76, 1), 0.5f) << "the top-load's rim";
    EXPECT_EQ(g->near(5, 409, 87, 6), 0) << "no landing";
    EXPECT_EQ(g->near(5, 250, 90, 30), 0) << "no arc across";
}

TEST(DischargePicture, OneNoteArcsFromTheTopLoadToItsPitch) {
    LineFrame f = coil();
    sound(f, {60});
    auto g = drawn(f);
    EXPECT_GT(g->near(5, 409, railY(60), 1), 0.8f) << "the landing dot";
    EXPECT_GT(g->near(1, 409, railY(60), 4), 0.1f) << "the glow reaches the rail";
    EXPECT_EQ(g->near(5, 409, railY(36), 2), 0) << "nothing lands elsewhere";
}

TEST(DischargePicture, SixNotesLandEachOnItsOwnHeight) {
    LineFrame f = coil();
    sound(f, {36, 43, 50, 57, 64, 71});
    auto g = drawn(f);
    // Neighbouring pitches are seven semitones apart, about 11.7 units on the rail, so a probe
    // this tight cannot pick up the next note's dot.
    for (float p : {36.0f, 43.0f, 50.0f, 57.0f, 64.0f, 71.0f}) EXPECT_GT(g->near(5, 409, railY(p), 1), 0.8f) << p;
}

TEST(DischargePicture, QuietNotesAndBrokenLevelsDrawNoArc) {
    LineFrame f = coil();
    sound(f, {60}, 0.6f, 0.01f);
    EXPECT_EQ(drawn(f)->near(5, 409, railY(60), 1), 0) << "strength below 0.02";
    sound(f, {60}, 0.6f, kNaN);
    EXPECT_EQ(drawn(f)->near(5, 409, railY(60), 1), 0);
}

TEST(DischargePicture, SyncTicksTheBallAndDropsTheSecondArcs) {
    LineFrame f = coil();
    f.oscB = 1;
    sound(f, {60});
    auto free = drawn(f);
    // RATIO 0.4 from coil() gives a factor of 0.5 + 2.5 * 0.4 = 1.5, about 7 semitones up. The
    // second landing is therefore near pitch 67, at y of about 75.3 against 87 for the note
    // itself.
    const float second = railY(60 + 12 * std::log2(0.5f + 2.5f * 0.4f));
    EXPECT_GT(free->near(5, 409, second, 1), 0.5f) << "oscillator B lands at its ratio's pitch";
    // oscB stays at 1, so the missing arcs can only come from the mode.
    f.mode = 1;
    auto sync = drawn(f);
    EXPECT_EQ(sync->near(5, 409, second, 1), 0) << "SYNC removes the oscillator B arcs";
    // The ball is fixed at kappa 0.78; RATIO 0.4 stands four ticks on its top, the second at
    // 100 - 0.75 Bw + 0.5 Bw.
    const float h0 = 9 + (6.5f - 9) * 0.9f;
    const float Bw = 16 * 0.78f, Bh = 4.5f * std::sqrt(0.78f);
    // With Bw = 12.48 and Bh about 3.97 the probe stands near (96.9, 53.3).
    const float x = 100 - 0.25f * Bw, y = 70 - h0 - 2 * Bh - 2;
    EXPECT_GT(sync->near(2, x, y, 0), 0.3f);
    EXPECT_EQ(free->near(2, x, y, 0), 0);
}

TEST(DischargePicture, AStrikeFlashesOnlyForInstantAttacks) {
    LineFrame f = coil();
    sound(f, {60}, 0.05f);
    auto instant = drawn(f);
    // The age stays at 0.05, so the two pictures differ in the attack time alone.
    f.attack = 0.2f;
    auto soft = drawn(f);
    // The shock ring 3 + 64 x 0.05 = 6.2 units round the landing.
    EXPECT_GT(instant->near(5, 409, railY(60) - 6.2f, 1), 0.2f);
    EXPECT_EQ(soft->near(5, 409, railY(60) - 6.2f, 0), 0);
}

TEST(DischargePicture, BrokenValuesStayOnTheCanvas) {
    LineFrame f = coil();
    f.macros = {kNaN, kNaN, kNaN, kNaN};
    f.drive = kNaN;
    f.energy = kNaN;
    f.attack = kNaN;
    f.liveCutoff = kNaN;
    // On the rail the NaN and -5 fall to the bottom end and 200 to the top. The cover check then
    // shows that the coil is still drawn although its macros are NaN as well.
    sound(f, {kNaN, 200, -5});
    auto g = drawn(f);
    EXPECT_GT(g->covered(6), 100);
}

TEST(DischargePicture, DrawingAllocatesNothing) {
    LineFrame f = coil();
    sound(f, {36, 43, 50, 57, 64, 71}, 0.1f);
    f.macros = {1, 1, 0.5f, 1};
    f.mode = 1;
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // Opened after the grid and canvas exist, since making the grid allocates and would be counted
    // too.
    kelvo::test::AllocationScope scope;
    drawDischargeFamily(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(DischargePicture, WrittenAsAPng) {
    LineFrame f = coil();
    f.macros = {0.45f, 0.4f, 0.3f, 0.8f};
    f.oscB = 0.7f;
    f.drive = 0.5f;
    f.resonance = 0.3f;
    f.noise = 0.1f;
    f.energy = 0.8f;
    f.rotorA = 0.3f;
    f.beat = 0.2f;
    f.air = 7.3f;
    // The frame keeps only a pointer to these samples, so the array has to outlive the draw call.
    static float trace[120];
    for (int i = 0; i < 120; ++i) trace[i] = std::sin(0.4f * static_cast<float>(i));
    f.trace = trace;
    sound(f, {48, 60, 67}, 0.12f);
    f.puffAge[0] = 0.1f;
    f.puffVelocity[0] = 0.9f;
    f.arcLand[0] = 60;
    test::ColourPage page;
    drawDischargeFamily(page.canvas, f);
    EXPECT_GT(page.write("sound_analog_tesla_coil.png"), page.kPixels / 50);
}

}  // namespace discharge_picture_test
}  // namespace kelvo::display::visuals::line
