// The plain ANALOG families' prism: the family dispatch by weight, the ladder and rows, body,
// lens and ruler, the filter on the rays, broken values, and the picture written as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/prism_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace prism_picture_test {

using test::EngineInkGrid;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Base frame for the tests below, which then overwrite single fields. The macros are stored as
// shape, ratio, detune, stereo, so macros[1] is the ratio. Oscillator B starts silent, and the
// pitch class 0 agrees with pitch 60.
LineFrame plain(float shape, float ratio, float detune, float stereo) {
    LineFrame f;
    f.macros = {shape, ratio, detune, stereo};
    f.visibility = 1;
    f.energy = 0.5f;
    f.pitch = 60;
    f.pitchClass = 0;
    f.cutoff = 20000;
    f.oscB = 0;
    return f;
}

// Screen y of a pitch class row. y grows downwards, so class 0 is the lowest row at 124 and class
// 11 the highest at 124 - 54 = 70; class 4 lies at about 104.4 and class 7 at about 89.6.
float rowY(int pitchClass) { return 124 - 4.909091f * pitchClass; }

// Records the strength of every span of one ink.
struct StrengthTarget final : InkTarget {
    std::uint8_t ink;
    // Whole numbers make the comparison exact where float strengths would differ in their last
    // bits. Being a set, it tells which strengths occurred, not how often.
    std::set<int> strengths;  // per mille
    // Size and clip are set here because the canvas is pointed straight at this target, without
    // test::canvasFor.
    explicit StrengthTarget(std::uint8_t i) : ink(i) {
        width = 480;
        height = 240;
        clipX1 = 480;
        clipY1 = 240;
    }
    void span(int, int, int, const std::uint16_t*, std::uint8_t i, float strength) override {
        if (i == ink) strengths.insert(static_cast<int>(std::lround(strength * 1000)));
    }
};

TEST(AnalogFamilies, EachPlainFamilyIsDrawnOnceAtItsWeight) {
    struct Case {
        const char* what;
        std::array<float, 10> weights;
        std::set<int> strengths;  // of the body outline, ink 1 at full strength
    } cases[] = {
        {"0.3 and 0.7, a weight below 0.001 skipped", {0.3f, 0, 0.0005f, 0.7f}, {300, 700}},
        {"plain and slow attack", {0.6f, 0, 0.4f, 0}, {400, 600}},
        {"a weight above 1 draws at 1", {1.5f}, {1000}},
        {"a broken weight is not skipped", {kNaN}, {1000}},
        {"no weight at all", {0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        StrengthTarget target(1);
        auto canvas = std::make_unique<Canvas>();
        canvas->target = &target;
        LineFrame f = plain(0.3f, 0.2f, 0, 0);
        // Weights missing from a case's list are zero. In the first case 0.3 and 0.7 must show up
        // as 300 and 700; if the family at 0.0005 were drawn, its strength would add a further
        // entry to the set.
        f.families = c.weights;
        drawEngine(*canvas, f, 0);
        EXPECT_EQ(target.strengths, c.strengths) << c.what;
        // The weight must not stay behind on the canvas, or whatever is drawn next would be dimmed
        // by it.
        EXPECT_EQ(canvas->opacity, 1.0f) << c.what;
    }
}

TEST(PlainShapeValues, EngineValuesShapeBodyAndOscillators) {
    struct Case {
        float shape, ratio, taper, pulse, freeRatio, sync;
    } cases[] = {
        {0, 0, 0, 0, 0.5f, 1},        {1, 1, 1, 1, 3, 8},          {0.31f, 0.5f, 0.5f, 0, 1.75f, 4.5f},
        {0.85f, 0, 1, 0.5f, 0.5f, 1}, {kNaN, kInf, 0, 0, 0.5f, 1}, {-1, -1, 0, 0, 0.5f, 1},
    };
    // The ratio cases lie on straight lines: 0.5 gives a free ratio of 0.5 + 2.5 x 0.5 = 1.75 and
    // a sync harmonic of 1 + 7 x 0.5 = 4.5. Shape 0.85 is half way from 0.7 to 1, hence pulse 0.5.
    // Values below 0 count as 0, and so does an infinite ratio, which does not go to the upper
    // end.
    for (const Case& c : cases) {
        LineFrame f = plain(c.shape, c.ratio, 0, 0);
        const PlainShape s = plainShape(f);
        EXPECT_NEAR(s.taper, c.taper, 1e-5f) << c.shape;
        EXPECT_NEAR(s.pulse, c.pulse, 1e-5f) << c.shape;
        EXPECT_NEAR(s.freeRatio, c.freeRatio, 1e-5f) << c.ratio;
        EXPECT_NEAR(s.syncHarmonic, c.sync, 1e-5f) << c.ratio;
    }
    LineFrame f = plain(0, 0, 1, 0.5f);
    f.beat = 0.5f;
    EXPECT_NEAR(plainShape(f).tiltAngle, -0.55f, 1e-5f) << "detune swings with the beat";
    EXPECT_NEAR(plainShape(f).stereo, 0.5f, 1e-6f);
}

TEST(PlainShapeValues, SpectrumFollowsShapeOrTheMeasuredTilt) {
    struct Case {
        const char* what;
        float shape;
        std::uint8_t scene;
        float tilt;
        // a[n] is the strength of harmonic n + 1, relative to the fundamental.
        std::array<float, 8> a;
    } cases[] = {
        {"sine", 0, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"triangle", 1.0f / 3, 0, 0, {1, 0, 1.0f / 9, 0, 1.0f / 25, 0, 1.0f / 49, 0}},
        {"saw", 2.0f / 3, 0, 0, {1, 0.5f, 1.0f / 3, 0.25f, 0.2f, 1.0f / 6, 1.0f / 7, 0.125f}},
        {"square: odd harmonics only", 1, 0, 0, {1, 0, 1.0f / 3, 0, 0.2f, 0, 1.0f / 7, 0}},
        {"half way sine to triangle", 1.0f / 6, 0, 0, {1, 0, 1.0f / 18, 0, 1.0f / 50, 0, 1.0f / 98, 0}},
        {"broken shape is a sine", kNaN, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"another engine: tilt 1", 0, 1, 1, {1, 0.5f, 1.0f / 3, 0.25f, 0.2f, 1.0f / 6, 1.0f / 7, 0.125f}},
    };
    // Sine, triangle, saw and square sit at shape 0, 1/3, 2/3 and 1, with linear blending checked
    // between the first two: at 1/6 the third harmonic is half of 1/9, which is 1/18. The last
    // case keeps shape 0, so its 1/n series can only come from the tilt and shows that scene 1
    // ignores the shape.
    for (const Case& c : cases) {
        LineFrame f = plain(c.shape, 0, 0, 0);
        f.scene = c.scene;
        f.tilt = c.tilt;
        float a[8];
        harmonicSpectrum(f, a);
        for (int n = 0; n < 8; ++n) EXPECT_NEAR(a[n], c.a[n], 1e-5f) << c.what << " harmonic " << n + 1;
    }
}

TEST(PlainShapeValues, FilterPassAtAHarmonic) {
    struct Case {
        const char* what;
        std::uint8_t type;
        float resonance, ratio, pass, overshoot;
    } cases[] = {
        {"lowpass far below the cutoff", 1, 0, 0.25f, 1, 0},
        {"lowpass at the cutoff", 1, 0, 1, 0.70710678f, 0},
        {"lowpass an octave above", 0, 0, 2, 0.0623783f, 0},
        {"ladder resonance peaks at the cutoff", 0, 1, 1, 1, 0.6f},
        {"highpass an octave below", 2, 0, 0.5f, 0.0623783f, 0},
        {"notch at the cutoff", 4, 0, 1, 0.1f, 0},
        {"notch an octave away is open", 4, 0, 2, 1, 0},
        {"bandpass resonance 1, an octave off", 3, 1, 2, 0.0012726f, 0},
        {"bandpass at the cutoff", 3, 0, 1, 1, 0},
        {"a type above 4 is a notch", 9, 0, 1, 0.1f, 0},
        {"ratio 0 counts as 0.001", 1, 0, 0, 1, 0},
    };
    // The ratio is 1 at the cutoff and 2 an octave above it. 0.7071 is 1 / sqrt(2), and 0.0623783
    // is 1 / sqrt(1 + 2^8), the gain of a fourth-order Butterworth filter one octave into its
    // stopband. The highpass at ratio 0.5 must mirror the lowpass at 2.
    for (const Case& c : cases) {
        const FilterPass p = filterPass(c.type, c.resonance, c.ratio);
        EXPECT_NEAR(p.pass, c.pass, 1e-4f) << c.what;
        EXPECT_NEAR(p.overshoot, c.overshoot, 1e-4f) << c.what;
    }
}

TEST(PlainBodies, ShapeAndStereoMakeBodyAndLens) {
    struct Case {
        const char* what;
        float shape, stereo, topHalfWidth, capWidth, gap;
    } cases[] = {
        {"trapezoid, oval lens", 0, 0, 24, 7, 0},
        {"triangle", 1, 0, 1, 7, 0},
        {"wide stereo turns the lens sides in", 0, 1, 24, -5, 6},
    };
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        const LineFrame f = plain(c.shape, 0, 0, c.stereo);
        // Draws the bodies and returns their geometry, so the numbers and the pixels can be
        // checked against each other. With the default layout the body is centred on x 148 and the
        // lens on x 262.
        const PrismShape s = drawPlainBodies(*canvas, f, plainShape(f), PrismLayout{}, 1, 1);
        EXPECT_NEAR(s.topHalfWidth, c.topHalfWidth, 1e-5f) << c.what;
        EXPECT_NEAR(s.bottomHalfWidth, 30, 1e-5f) << c.what;
        EXPECT_NEAR(s.topY, 58, 1e-5f) << c.what;
        EXPECT_NEAR(s.bottomY, 142, 1e-5f) << c.what;
        EXPECT_NEAR(s.capWidth, c.capWidth, 1e-5f) << c.what;
        EXPECT_NEAR(s.gap, c.gap, 1e-5f) << c.what;
        EXPECT_GT(g.near(1, 148 - c.topHalfWidth, 58), 0.5f) << c.what << ": the body's top corner";
        // y 100 is half way between 58 and 142. A negative cap width turns the sides round: for
        // stereo 1 the left side is expected at 262 - 6 + 5 = 261 and the right one at 263,
        // against 255 and 269 for the oval lens.
        EXPECT_GT(g.near(4, 262 - c.gap - c.capWidth, 100), 0.5f) << c.what << ": the lens's left side";
        EXPECT_GT(g.near(4, 262 + c.gap + c.capWidth, 100), 0.5f) << c.what << ": the lens's right side";
    }
    // Teeth on the right edge only where SHAPE is past 0.7.
    const auto teeth = [](float shape) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        const LineFrame f = plain(shape, 0, 0, 0);
        const PrismShape s = drawPlainBodies(*canvas, f, plainShape(f), PrismLayout{}, 1, 1);
        // Walks down the slanted right edge to 3/7 of its height and then 3.2 outwards, so that
        // ink 1 found there belongs to a tooth and not to the outline. For shape 1 that is about x
        // 164.6, y 92.9.
        const float x = 148 + s.topHalfWidth + (s.bottomHalfWidth - s.topHalfWidth) * 3 / 7 + 3.2f;
        return g.near(1, x, 58 + 84 * 3.0f / 7 - 1.1f, 0);
    };
    EXPECT_GT(teeth(1), 0.5f);
    EXPECT_EQ(teeth(0.6f), 0.0f);
}

TEST(PlainFamilies, TheRootRowRestsWhenNothingSounds) {
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    LineFrame f = plain(0.3f, 0, 0, 0);
    // No pitch level is set, so the root class alone decides which row rests. Class 7 rather than
    // plain()'s 0 shows that the row follows the field.
    f.pitchClass = 7;
    drawPlainFamilies(*canvas, f);
    EXPECT_NEAR(g->near(6, 80, rowY(7), 0), 0.35f, 0.03f) << "the root row's feed line";
    EXPECT_EQ(g->near(6, 80, rowY(0), 0), 0.0f) << "no other row";
    EXPECT_EQ(g->lit(5, 45, 60, 140, 130, 0.01f), 0) << "no beads on a resting row";
    // A sounding pitch class replaces it, with beads.
    f.pitchLevels[4] = 0.8f;
    f.rotorA = 0.1f;
    // A new grid keeps the first frame's ink out of the second count. Assigning it destroys the
    // old grid, so the canvas has to be made again before the next draw.
    g = std::make_unique<EngineInkGrid>();
    canvas = test::canvasFor(*g);
    drawPlainFamilies(*canvas, f);
    EXPECT_GT(g->near(6, 80, rowY(4), 0), 0.95f);
    // The root class is still 7, yet its resting row must vanish as soon as another class sounds.
    EXPECT_EQ(g->near(6, 80, rowY(7), 0), 0.0f);
    // The box takes in two pixels above and below the row, y 102 to 106, and beads there must
    // reach half strength.
    EXPECT_GT(g->lit(5, 45, static_cast<int>(rowY(4)) - 2, 120, static_cast<int>(rowY(4)) + 2, 0.5f), 0);
}

TEST(PlainFamilies, RingsOnlyWhileTheNoteIsFresh) {
    struct Case {
        float age;
        bool ringAt3, ringAt8;
    } cases[] = {{0, true, false}, {0.125f, false, true}, {0.3f, false, false}, {2, false, false}};
    // The ring is sampled 3 and 8 below the row: it passes the first point at age 0 and the second
    // at 0.125, and is gone by 0.3. Row 0 is the lowest, so no other row's line crosses these
    // points.
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = plain(0.3f, 0, 0, 0);
        f.pitchLevels[0] = 1;
        f.noteAge = c.age;
        f.noteVelocity = 1;
        drawPlainFamilies(*canvas, f);
        // Below the row, away from the ladder tick: only the ring draws ink 5 there.
        EXPECT_EQ(g.near(5, 40, rowY(0) + 3, 0) > 0.2f, c.ringAt3) << c.age;
        EXPECT_EQ(g.near(5, 40, rowY(0) + 8, 0) > 0.2f, c.ringAt8) << c.age;
    }
}

TEST(PlainFamilies, RatioSetsSpokesAndChevron) {
    const auto draw = [](float ratio) {
        auto g = std::make_unique<EngineInkGrid>();
        auto canvas = test::canvasFor(*g);
        LineFrame f = plain(0.3f, ratio, 0, 0);
        // Both pictures use the same mode and differ in the ratio alone.
        f.mode = 1;
        drawPlainFamilies(*canvas, f);
        return g;
    };
    // Spokes of a wheel turned by 0: angle 2 pi j / k, from radius 6 to 10 around (56, 100).
    const auto spokes = [](const EngineInkGrid& g) {
        int n = 0;
        // Sixteen angles at radius 8, the middle of a spoke, are twice as dense as the largest
        // wheel expected here. One spoke is hit at j = 0; eight spokes are hit at the even j,
        // while the odd j fall between them and must stay dark. The count is right for spoke
        // numbers that divide 16.
        for (int j = 0; j < 16; ++j) {
            const float a = 2 * kPi * j / 16;
            n += g.near(2, 56 + 8 * std::cos(a), 100 + 8 * std::sin(a), 0) > 0.5f;
        }
        return n;
    };
    const auto low = draw(0), high = draw(1);
    EXPECT_EQ(spokes(*low), 1);
    EXPECT_EQ(spokes(*high), 8);
    // Ruler y of harmonic H at breathing 1: 100 - 0.42 x 44 + (H - 1) x 0.125 x (138 - 81.52).
    const auto y = [](float h) { return 81.52f + (h - 1) * 7.06f; };
    // 248: the lens centre less the cap width of 7 that stereo 0 gives, less a further 7. The
    // chevron is looked for 13 to the left of it, at x 235.
    const float xr = 262 - 7 - 7;
    EXPECT_GT(low->near(2, xr - 13, y(1), 1), 0.5f) << "the chevron at harmonic 1";
    // Ratio 1 means sync harmonic 8, whose height is 81.52 + 7 x 7.06 = 130.94.
    EXPECT_GT(high->near(2, xr - 13, y(8), 2), 0.5f) << "the chevron at harmonic 8";
    EXPECT_EQ(low->near(2, xr - 13, y(8), 1), 0.0f);
}

TEST(PlainFamilies, OscillatorBTicksShowWhileItsRaysNeedALevel) {
    const auto draw = [](float oscB) {
        auto g = std::make_unique<EngineInkGrid>();
        auto canvas = test::canvasFor(*g);
        // Ratio 0.2 makes the free ratio 0.5 + 2.5 x 0.2 = 1, so B's first harmonic falls on the
        // height of the fundamental. Shape 0.6 lies between triangle and saw and so gives several
        // harmonics.
        LineFrame f = plain(0.6f, 0.2f, 0, 0);
        f.energy = 0;  // the lens at rest
        f.oscB = oscB;
        f.pitchLevels[0] = 1;
        drawPlainFamilies(*canvas, f);
        return g;
    };
    const auto silent = draw(0), loud = draw(1);
    const float xr = 262 - 7 - 7;
    // Oscillator B's first harmonic at ratio 1: the fundamental's ruler height.
    EXPECT_NEAR(silent->near(2, xr - 6, 81.52f, 0), 0.3f, 0.05f) << "ticks stay at 0.3";
    EXPECT_GT(loud->near(2, xr - 6, 81.52f, 0), 0.9f);
    // The box lies to the right of the lens at x 262, where the rays have already passed through
    // it.
    EXPECT_EQ(silent->lit(2, 300, 60, 400, 140, 0.01f), 0) << "no B rays without level";
    EXPECT_GT(loud->lit(2, 300, 60, 400, 140, 0.1f), 30);
}

TEST(PlainFamilies, StereoBendsTheOscillatorsApart) {
    // Finds the height at which one oscillator's ray crosses column 330: ink 6 belongs to A, ink 2
    // to B. Shape 0 is a sine, so each oscillator has its fundamental alone and the brightest
    // pixel is that ray. The first of equally bright pixels wins, and -1 means the column holds
    // none of this ink.
    const auto rayAt330 = [](float stereo, int ink) {
        auto g = std::make_unique<EngineInkGrid>();
        auto canvas = test::canvasFor(*g);
        LineFrame f = plain(0, 0, 0, stereo);
        f.oscB = 1;
        f.mode = 0;
        f.macros[1] = 0.2f;  // oscillator B on the fundamental too
        f.pitchLevels[0] = 1;
        f.energy = 0;
        drawPlainFamilies(*canvas, f);
        float best = 0, at = -1;
        for (int y = 60; y < 140; ++y)
            if (g->at(ink, 330, y) > best) best = g->at(ink, 330, y), at = static_cast<float>(y);
        return at;
    };
    const float a = rayAt330(0, 6), b = rayAt330(0, 2);
    const float a1 = rayAt330(1, 6), b1 = rayAt330(1, 2);
    EXPECT_NEAR(a, b, 1.5f) << "no stereo: both on one path";
    // A smaller y is higher on the screen, so A must pass more than 4 pixels above B.
    EXPECT_LT(a1, b1 - 4) << "A bends up, B down";
}

TEST(PlainFamilies, BrokenValuesDrawWithinTheFrame) {
    LineFrame f = plain(kNaN, kInf, -kInf, kNaN);
    f.visibility = kNaN;
    f.energy = kInf;
    f.noteAge = kNaN;
    f.noteVelocity = kInf;
    f.change = -1;
    f.changeVelocity = kNaN;
    f.pitch = kNaN;
    f.cutoff = kNaN;
    f.resonance = kInf;
    f.oscB = kNaN;
    f.mode = kInf;
    f.rotorA = f.rotorB = f.master = f.beat = kNaN;
    // 99 lies outside the twelve rows and 200 above the highest filter type, so neither may be
    // used as an index as it stands.
    f.pitchClass = 99;
    f.filterType = 200;
    f.tilt = kNaN;
    f.pitchLevels.fill(kInf);
    // Scene 0 takes its spectrum from the shape and scene 1 from the tilt, so both passes are
    // needed to bring each of the two NaN values into use.
    for (std::uint8_t scene : {0, 1}) {
        f.scene = scene;
        EngineInkGrid g;  // asserts every span lies in the clip with a strength 0..1
        auto canvas = test::canvasFor(g);
        drawPlainFamilies(*canvas, f);
    }
}

TEST(PlainFamilies, DrawingAllocatesNothing) {
    LineFrame f = plain(0.5f, 0.4f, 0.5f, 0.5f);
    f.pitchLevels = {1, 0, 0, 0, 0.7f, 0, 0, 0.5f, 0, 0, 0, 0.3f};
    f.oscB = 0.8f;
    f.mode = 1;
    f.noise = 0.4f;
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // Counting starts here, after the frame, grid and canvas have been made, so the expected zero
    // applies to the drawing alone. Several sounding rows, oscillator B and noise are switched on
    // to bring many branches into the count.
    kelvo::test::AllocationScope scope;
    drawPlainFamilies(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(PlainFamilies, WrittenAsAPng) {
    test::ColourPage page;
    Canvas* c = &page.canvas;
    LineFrame f = plain(0.55f, 0.35f, 0.4f, 0.35f);
    f.pitchLevels = {0.9f, 0, 0, 0, 0.6f, 0, 0, 0.7f, 0, 0, 0, 0};
    f.oscB = 0.6f;
    f.mode = 1;
    f.noteAge = 0.08f;
    f.noteVelocity = 0.9f;
    f.cutoff = 2400;
    f.resonance = 0.5f;
    f.noise = 0.2f;
    f.air = 3.3f;
    f.rotorA = 0.3f;
    f.rotorB = 0.6f;
    f.beat = 0.2f;
    f.energy = 0.7f;
    drawPlainFamilies(*c, f);
    // write() must return more than 2 % of the page's pixel count.
    EXPECT_GT(page.write("sound_analog_prism.png"), page.kPixels / 50);
}

}  // namespace prism_picture_test
}  // namespace kelvo::display::visuals::line
