// The drive ANALOG family's lead organ: harmonic levels, the lit tubes, the louvre, the needle,
// the speaker, the smoke, broken values, and the picture written as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/drive_picture.h"
#include "display/pictures/line_visuals.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace drive_picture_test {

using test::EngineInkGrid;

// NaN compares false with every number, so a clamp built from plain comparisons can let it
// through; the tests below feed it in to pin down the fallback.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Base frame that the tests change one field at a time: a sine (macros[0] at 0), no detune
// (macros[2] at 0), oscillator B sounding and a note half a second old. A new default here shifts
// the starting point of most tests below.
LineFrame organ() {
    LineFrame f;
    f.macros = {0, 0.3f, 0, 0.3f};
    f.visibility = 1;
    f.energy = 0.5f;
    f.note = 52;
    f.oscB = 0.6f;
    f.noteAge = 0.5f;
    f.noteVelocity = 0.9f;
    f.cutoff = 4000;
    return f;
}

// Each call draws into its own fresh grid, so two frames can be compared without ink left over
// from the other. The canvas ends with this call; the grid goes to the caller.
std::unique_ptr<EngineInkGrid> drawn(const LineFrame& f) {
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    drawDriveFamily(*canvas, f);
    return g;
}

// The bright column of tube i, a little above its mouth.
float column(const EngineInkGrid& g, int i) { return g.near(5, kDriveTubeX[i], 118, 1); }

TEST(DriveHarmonics, LevelsOnAThirtyDecibelScale) {
    struct Case {
        int n;
        float shape, level;
    } cases[] = {
        {1, 0, 1},    {2, 0, 0},  {1, 0.5f, 1},          {3, 1, 0.682f},        {5, 1, 0.534f},
        {2, 1, 0},    {4, 1, 0},  {2, 2.0f / 3, 0.799f}, {6, 2.0f / 3, 0.481f}, {3, 1.0f / 3, 0.3638f},
        {2, kNaN, 0}, {2, -1, 0}, {3, 5, 0.682f},
    };
    // The expected levels are 1 + 20 log10(a) / 30 for a partial of amplitude a. A square's third
    // harmonic has a = 1/3, or -9.54 dB, which gives 0.682; a triangle's (shape 1/3) has 1/9 and
    // gives 0.364. Shape 5 reads as 1, while NaN and -1 leave the second harmonic silent as a sine
    // does.
    for (const Case& c : cases) EXPECT_NEAR(harmonicLevel(c.n, c.shape), c.level, 0.001f) << c.n << " " << c.shape;
    EXPECT_NEAR(levelOf30dB(1), 1, 1e-6f);
    // 0.03 is -30.5 dB, just under the floor, so the result must be exactly 0 and not a small
    // negative level.
    EXPECT_EQ(levelOf30dB(0.03f), 0) << "below -30 dB";
    EXPECT_EQ(levelOf30dB(kNaN), 0);
}

TEST(DrivePicture, TheShapeLightsItsHarmonicTubes) {
    LineFrame f = organ();
    f.macros[0] = 0;  // sine
    auto sine = drawn(f);
    EXPECT_GT(column(*sine, 1), 0.3f) << "the fundamental";
    // Tubes 0 and 2 are left out because they belong to oscillator B and the detune voice, not to
    // the shape.
    for (int i : {3, 4, 5, 6, 7}) EXPECT_LT(column(*sine, i), 0.05f) << i;
    f.macros[0] = 1;  // square
    auto square = drawn(f);
    // From tube 3 on, tube i carries harmonic i - 1, so tubes 4 and 6 are harmonics 3 and 5, and
    // tubes 3, 5 and 7 are the even ones.
    for (int i : {4, 6}) EXPECT_GT(column(*square, i), 0.3f) << "odd harmonics " << i;
    for (int i : {3, 5, 7}) EXPECT_LT(column(*square, i), 0.05f) << "even harmonics " << i;
}

TEST(DrivePicture, AForeignEngineLightsByItsTilt) {
    LineFrame f = organ();
    f.scene = 1;
    // macros[0] is still 0, which on the drive family's own scene leaves tubes 3 to 7 dark, so the
    // light found here has to come from the tilt.
    f.tilt = 1;
    auto g = drawn(f);
    for (int i : {3, 4, 5, 6, 7}) EXPECT_GT(column(*g, i), 0.2f) << i;
}

TEST(DrivePicture, TheDetuneTubeShowsFromItsKnob) {
    LineFrame f = organ();
    auto off = drawn(f);
    EXPECT_EQ(off->near(3, kDriveTubeX[2], 130, 2), 0) << "DETUNE 0 hides the detune tube";
    f.macros[2] = 0.15f;
    auto on = drawn(f);
    EXPECT_GT(on->near(3, kDriveTubeX[2], 130, 2), 0.3f);
}

TEST(DrivePicture, OscillatorBStandsUnlitWhenOff) {
    LineFrame f = organ();
    f.oscB = 0;
    auto g = drawn(f);
    // Ink 2 shows the tube itself and ink 5 its light, so a tube can be present while its column
    // stays dark. A hidden detune tube, by contrast, leaves no ink at all.
    EXPECT_GT(g->near(2, kDriveTubeX[0], 130, 6), 0.2f) << "drawn at strength 0.35";
    EXPECT_LT(column(*g, 0), 0.05f) << "unlit";
}

TEST(DrivePicture, TubesStandShorterForHigherPitches) {
    LineFrame f = organ();
    f.note = 40;
    auto low = drawn(f);
    f.note = 70;
    auto high = drawn(f);
    // The fundamental's top: 100 units tall at pitch 40, 57.5 at 70.
    EXPECT_GT(low->near(1, kDriveTubeX[1], 44, 2), 0.2f);
    EXPECT_EQ(high->near(1, kDriveTubeX[1], 44, 2), 0);
    // With the top at y 44 for a height of 100, the foot stands at y 144. At pitch 70 the top is
    // then 144 - 57.5 = 86.5, so y 90 lies just inside the tube and y 44 well above it.
    EXPECT_GT(high->near(1, kDriveTubeX[1], 90, 2), 0.2f);
}

TEST(DrivePicture, TheNeedleLeansWithTheBend) {
    LineFrame f = organ();
    f.energy = 1;
    f.bend = 2;
    // -0.05 rad at full drive: the needle's middle stands level to the right of the hub.
    auto bent = drawn(f);
    // Four units out from a hub at y 134, the angle moves the needle by 4 x sin(-0.05) = -0.2, so
    // the probe sits at y 133.8.
    EXPECT_GT(bent->near(6, 109, 134 + 4 * std::sin(-0.05f), 0), 0.5f);
    f.bend = kNaN;
    auto none = drawn(f);
    EXPECT_LT(none->near(6, 109, 134 + 4 * std::sin(-0.05f), 0), 0.5f) << "a NaN bend draws no needle";
}

TEST(DrivePicture, TheLouvreOpensWithTheFilter) {
    // A blade's end: far from the centre line when closed (steep), near it when open.
    const auto steep = [](const EngineInkGrid& g) { return g.near(6, 270, 68.1667f - 6.5f, 1); };
    LineFrame f = organ();
    f.filterType = 4;  // NOTCH: always 0.85 open
    // Both filters get the same low cutoff, so a difference between the two pictures can come only
    // from the filter type.
    f.cutoff = 20;
    auto notch = drawn(f);
    f.filterType = 1;
    f.cutoff = 20;  // LOWPASS far below the lead: shut
    auto shut = drawn(f);
    EXPECT_GT(steep(*shut), 0.3f);
    EXPECT_LT(steep(*notch), 0.05f);
    f.cutoff = 20000;  // 5 octaves above: fully open
    auto open = drawn(f);
    // An open blade lies almost flat: its end swings from 6.5 above the centre line to 6.5 beside
    // x 270, and the probe moves with it.
    EXPECT_GT(open->near(6, 276.5f, 69.4f, 1), 0.3f);
}

TEST(DrivePicture, SparksSmokeAndANullPoolDrawsNone) {
    VisualMotion::Particle pool[48] = {};
    pool[0] = {290, 100, 0, -90, 0.2f, 0.8f, 12, 1, 13};
    pool[1] = {290, 150, 0, -90, 0.2f, 0.8f, 12, 1, 4};  // a VOICE particle: not smoke
    LineFrame f = organ();
    f.energy = 0;
    f.particles = pool;
    auto smoke = drawn(f);
    // Smoke is slowed by drag with a time constant of 0.12 s, so its path is speed x 0.12 x (1 -
    // exp(-age / 0.12)). At age 0.2 that makes k 0.097, and a speed of -90 has lifted the puff by
    // about 8.8 units.
    const float k = 0.12f * (1 - std::exp(-0.2f / 0.12f));
    EXPECT_GT(smoke->near(6, 290, 100 - 90 * k - 0.4f, 2), 0.2f);
    EXPECT_EQ(smoke->near(6, 290, 150 - 90 * k - 0.4f, 2), 0);
    f.particles = nullptr;
    auto none = drawn(f);
    EXPECT_EQ(none->near(6, 290, 100 - 90 * k - 0.4f, 2), 0);
}

TEST(DrivePicture, BrokenValuesStayOnTheCanvas) {
    LineFrame f = organ();
    f.macros = {kNaN, kNaN, kNaN, kNaN};
    f.bend = kNaN;
    f.note = kNaN;
    f.energy = kNaN;
    f.attack = kNaN;
    f.cutoff = kNaN;
    f.filterType = 200;
    auto g = drawn(f);
    // Bad numbers must not blank the picture either, so a minimum of plain ink is required besides
    // getting through the call.
    EXPECT_GT(g->covered(6), 100);
}

TEST(DrivePicture, DrawingAllocatesNothing) {
    LineFrame f = organ();
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // The scope opens after the grid and canvas are built, so their own allocations are not
    // counted.
    kelvo::test::AllocationScope scope;
    drawDriveFamily(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(DrivePicture, WrittenAsAPng) {
    static VisualMotion::Particle pool[48] = {};
    // Ages run from 0 to 0.5 s against a life of 0.85 s, so all six particles are still alive when
    // the page is drawn.
    for (int i = 0; i < 6; ++i) pool[i] = {kDriveTubeX[i + 1], 70 + 4.0f * i, 4, -100, 0.1f * i, 0.85f, 12, 0.8f, 13};
    LineFrame f = organ();
    f.macros = {0.7f, 0.3f, 0.4f, 0.6f};
    f.resonance = 0.5f;
    f.noise = 0.2f;
    f.particles = pool;
    f.air = 12.3f;
    test::ColourPage page;
    drawDriveFamily(page.canvas, f);
    EXPECT_GT(page.write("sound_analog_lead_organ.png"), page.kPixels / 50);
}

}  // namespace drive_picture_test
}  // namespace kelvo::display::visuals::line
