// The bass ANALOG family's oil field: wells and paths, the tank, the valve, oil pulses and their
// envelope, specks, broken values, and the picture written as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/pump_jack_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace pump_jack_picture_test {

using test::EngineInkGrid;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A quiet field with three wells, an open filter and no pulses; the tests change single fields of
// it. Pitch 36 matters to the passband test, whose cutoffs are multiples of that note's frequency.
LineFrame field() {
    LineFrame f;
    f.macros = {0.5f, 0.2f, 0, 0};
    f.visibility = 1;
    f.pitch = 36;
    f.cutoff = 20000;
    f.bandCount = 3;
    f.oscB = 1;
    f.crank = 0.3f;
    return f;
}

// Draws into a new grid on each call, so two results can be compared pixel by pixel. The canvas
// ends with the call while the grid is handed to the caller.
std::unique_ptr<EngineInkGrid> drawn(const LineFrame& f) {
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    drawBassFamily(*canvas, f);
    return g;
}

// A pulse in slot i.
void pulse(LineFrame& f, int i, std::uint8_t kind, float age, float velocity, float travel, float longness,
           std::uint8_t branch = 0) {
    f.bulgeKind[i] = kind;
    f.bulgeAge[i] = age;
    f.bulgeVelocity[i] = velocity;
    f.bulgeTravel[i] = travel;
    f.bulgeLongness[i] = longness;
    f.bulgeBranch[i] = branch;
    // Gate and cut are reset on each call, so a test that wants another gate has to set it after
    // calling pulse().
    f.bulgeGate[i] = 0.5f;
    f.bulgeCut[i] = 1000000;
}

TEST(PumpJackField, WellsStandUnderTheTrunkOrSpreadOut) {
    const PumpLayout l;
    LineFrame f = field();
    f.bandCount = 1;
    Wells w = wells(f, l);
    EXPECT_EQ(w.count, 1);
    // A single well stands exactly under the trunk. Its path starts at y 162 and rises 36 to the
    // trunk's foot at 126, so 18 along it is y 144.
    EXPECT_NEAR(w.x[0], 233.2f, 1e-4f);
    EXPECT_EQ(w.direction[0], 0);
    EXPECT_NEAR(branchLength(w, l, 0), 36, 1e-4f) << "a straight rise";
    float x, y;
    branchPoint(w, l, 0, 18, x, y);
    EXPECT_NEAR(x, 233.2f, 1e-4f);
    EXPECT_NEAR(y, 144, 1e-4f);

    f.bandCount = 7;
    w = wells(f, l);
    EXPECT_EQ(w.count, 7);
    // Seven wells share a width of 400 around the trunk: the first is at x 33.2, the fourth at
    // 233.2 and the last at 433.2. The direction is the way to the trunk, 1 to the right and -1 to
    // the left.
    EXPECT_NEAR(w.x[1] - w.x[0], 400.0f / 6, 1e-3f);
    EXPECT_EQ(w.direction[0], 1);
    EXPECT_EQ(w.direction[3], 0);
    EXPECT_EQ(w.direction[6], -1);
    const float length = branchLength(w, l, 0);
    // A side branch rises 36 and runs 200 sideways with two quarter bends of radius 12. The bends
    // take 24 from each of the two and add 12 pi in arc, which leaves 12 + 12 pi + 176, about
    // 225.7.
    EXPECT_NEAR(length, 12 + 12 * kPi + 200 - 24, 1e-3f);
    // The path's end meets the trunk's foot, and the trunk ends at the tank's wall.
    branchPoint(w, l, 0, length, x, y);
    EXPECT_NEAR(x, 233.2f, 1e-3f);
    EXPECT_NEAR(y, 126, 1e-3f);
    // Distances beyond the branch's own length carry on along the trunk, so one number places oil
    // anywhere from the well to the tank.
    branchPoint(w, l, 0, length + trunkLength(w, l), x, y);
    EXPECT_NEAR(x, w.tankLeft, 1e-3f);
    EXPECT_NEAR(y, 111, 1e-3f);
    EXPECT_GT(drawn(f)->lit(6, 25, 158, 45, 166, 0.5f), 5) << "the leftmost well's pipe is drawn";

    // The band count is held to 1..7 at both ends, so there is at least one well.
    f.bandCount = 0;
    EXPECT_EQ(wells(f, l).count, 1);
    f.bandCount = 40;
    EXPECT_EQ(wells(f, l).count, 7);
}

TEST(PumpJackField, StereoWidensAndLowersTheTank) {
    struct Case {
        float stereo, swell, flash, width, height;
    } cases[] = {
        {0, 0, 0, 46, 71.73913f},        {1, 0, 0, 92, 35.869565f},    {kNaN, 0, 0, 46, 71.73913f},
        {0, 0.5f, 0, 66.7f, 50.217391f}, {0, 0, 1, 48.3f, 75.326087f},
    };
    // Stereo keeps width times height at 3300: 46 x 71.739 and 92 x 35.870. A swell of 0.5 makes
    // the tank 1.45 times as wide and 0.7 times as high, and a full flash enlarges both by 5 %. A
    // NaN stereo counts as 0.
    for (const Case& c : cases) {
        LineFrame f = field();
        f.macros[3] = c.stereo;
        f.tankSwell = c.swell;
        f.tankFlash = c.flash;
        const TankSize t = tankSize(f);
        EXPECT_NEAR(t.width, c.width, 1e-3f) << c.stereo << " " << c.swell << " " << c.flash;
        EXPECT_NEAR(t.height, c.height, 1e-3f) << c.stereo << " " << c.swell << " " << c.flash;
    }
    const auto g = drawn(field());
    EXPECT_GT(g->near(4, 410 - 23, 100, 1), 0.5f) << "the tank's left wall";
    // The tank stands on y 118 around x 410. The dome adds 0.13 of the width, so its top is at
    // about y 40.3.
    EXPECT_GT(g->near(4, 410, 118 - 71.74f - 0.13f * 46, 1), 0.5f) << "the dome's top";
}

TEST(PumpJackField, PassbandOfEachFilter) {
    struct Case {
        std::uint8_t type;
        float cutoff, p;
    } cases[] = {
        {1, 65.406f * 8, 0.6f},  {0, 65.406f * 32, 1},         {1, 65.406f, 0}, {2, 65.406f * 4, 0.5f}, {2, 65.406f, 1},
        {3, 65.406f * 4, 0.85f}, {3, 65.406f * 64, 0.85f * 0}, {4, 100, 0.85f}, {9, 100, 0.85f},
    };
    // 65.406 Hz is the frequency of pitch 36, so the cutoffs are whole octaves above the note. A
    // lowpass opens by a fifth per octave: 8 times is three octaves and gives 0.6, 32 times is
    // five and gives 1. The highpass runs the other way, fully open at the note and half open two
    // octaves up.
    for (const Case& c : cases) {
        LineFrame f = field();
        f.filterType = c.type;
        f.cutoff = c.cutoff;
        EXPECT_NEAR(passband(f), c.p, 1e-3f) << int{c.type} << " at " << c.cutoff;
    }
    LineFrame f = field();
    f.cutoff = kNaN;
    EXPECT_EQ(passband(f), 0.0f);
}

TEST(PumpJackField, AClosedFilterPinchesTheSurfacePipe) {
    // The pipe's inside (ink 7, its half width less 0.75) under the valve.
    const auto inside = [](float cutoff) {
        LineFrame f = field();
        f.cutoff = cutoff;
        // The pipe's axis is at y 111, so this point is 1.4 off it. A half width of 0.39 / 0.15 =
        // 2.6 leaves an inside of 1.85 when open, which covers the point; pinched to 0.39 it is
        // less than the 0.75 taken off, and no inside remains.
        return drawn(f)->near(7, 305, 112.4f, 0);
    };
    EXPECT_GT(inside(20000), 0.5f);
    EXPECT_EQ(inside(20), 0.0f) << "15 % of its half width: 0.39";
}

TEST(PumpJackField, EnvelopeOfAStream) {
    // Attack 0.1, decay 0.2, sustain 0.5, release 0.3. The decay nears the sustain level
    // exponentially, with 1/e of the way left after one decay time. After a release as long as its
    // 0.3 s the level is down to e^-3, about 5 %. An offset is added to the time: 0.05 + 0.05
    // reaches the peak at 0.1.
    const PulseEnvelope e{0.1f, 0.2f, 0.5f, 0.3f};
    struct Case {
        const char* what;
        float t, gate, offset, limit, level;
    } cases[] = {
        {"half way up the attack", 0.05f, 1, 0, 10, 0.5f},
        {"the peak", 0.1f, 1, 0, 10, 1},
        {"one decay time on", 0.3f, 1, 0, 10, 0.5f + 0.5f * std::exp(-1.0f)},
        {"entered late", 0.05f, 1, 0.05f, 10, 1},
        {"released at its peak", 0.4f, 0.1f, 0, 10, std::exp(-3.0f)},
        {"before it began", -0.01f, 1, 0, 10, 0},
        {"at its limit", 0.5f, 1, 0, 0.5f, 0},
        {"fading into its limit", 0.46f, 1, 0, 0.5f, 0.5f * (0.5f + 0.5f * std::exp(-2.0f))},
    };
    for (const Case& c : cases) EXPECT_NEAR(envelopeLevel(e, c.t, c.gate, c.offset, c.limit), c.level, 1e-4f) << c.what;
    // 0.001 s is half of the shortest attack, hence 0.5; the NaN offset must count as 0 for that
    // to come out.
    EXPECT_NEAR(envelopeLevel(PulseEnvelope{kNaN, kInf, -1, kNaN}, 0.001f, 1, kNaN, 10), 0.5f, 1e-4f)
        << "a broken attack is the shortest, 0.002 s";
}

TEST(PumpJackPulses, EmptySlotsAddNothing) {
    const PumpLayout l;
    LineFrame f = field();
    pulse(f, 0, 1, 0.3f, 0.005f, 1, 0);  // too quiet
    pulse(f, 1, 0, 0.3f, 1, 1, 0);       // free
    Pulse out[16];
    EXPECT_EQ(pulses(f, l, wells(f, l), out), 0);
    // Comparing whole ink planes shows that such slots leave no mark in the picture either, not
    // merely that pulses() does not list them.
    const auto with = drawn(f), without = drawn(field());
    for (int ink = 0; ink < kInkCount; ++ink) EXPECT_EQ(with->inks[ink], without->inks[ink]) << ink;
}

TEST(PumpJackPulses, APopSwellsTheFootOfItsWellAndFades) {
    const PumpLayout l;
    const auto pop = [&](float age) {
        LineFrame f = field();
        pulse(f, 0, 3, age, 1, 1, 0, 1);
        Pulse out[16];
        const int n = pulses(f, l, wells(f, l), out);
        // out[0] is read when pulses() reports at least one entry; otherwise a default Pulse
        // stands in.
        return std::make_pair(n, n ? out[0] : Pulse{});
    };
    const auto [n, p] = pop(0.02f);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(p.slug, 8);
    EXPECT_GT(oilLevel(field(), &p, 1, 1, 8, 1), 4);
    EXPECT_LT(oilLevel(field(), &p, 1, 1, 30, 1), 0.01f) << "only the first units";
    EXPECT_EQ(oilLevel(field(), &p, 1, 0, 8, 1), 0.0f) << "only its own well";
    EXPECT_EQ(pop(0.41f).first, 0) << "gone by 0.4 s";
}

TEST(PumpJackPulses, ASlugTravelsToArriveAtItsTime) {
    const PumpLayout l;
    LineFrame f = field();
    f.bandCount = 1;
    const Wells w = wells(f, l);
    const float L = branchLength(w, l, 0) + trunkLength(w, l);
    // The time a slug needs for the path: its length at 650 units per second plus 0.3 s. It leaves
    // at age travel - run, so that it reaches the tank at age 2.
    const float run = L / 650 + 0.3f;
    const auto slugAt = [&](float age) {
        LineFrame g = f;
        pulse(g, 0, 1, age, 0.8f, 2, 0);
        Pulse out[16];
        const int n = pulses(g, l, w, out);
        return n ? out[0].slug : -1.0f;
    };
    EXPECT_EQ(slugAt(2 - run - 0.01f), -1.0f) << "not yet left";
    EXPECT_NEAR(slugAt(2 - run), 6, 1e-3f);
    // Three tenths into the run it has covered 0.09 / 0.51, about 18 % of the way from 6 to L, so
    // it sets off slower than its average speed.
    EXPECT_NEAR(slugAt(2 - 0.7f * run), 6 + (L - 6) * 0.09f / 0.51f, 1e-2f);
    EXPECT_GT(slugAt(2 - 0.01f), L - 15);
    EXPECT_EQ(slugAt(2.01f), -1.0f) << "arrived";
}

TEST(PumpJackField, NoiseShowsUpToTwentyEightSpecks) {
    const auto specks = [](float noise) {
        LineFrame f = field();
        f.noise = noise;
        // The box lies inside the tank, just above its floor at y 118. From a noise of 1/6 upwards
        // the number of specks no longer grows, which is why a noise of 1 must light exactly as
        // many pixels.
        return drawn(f)->lit(6, 392, 112, 428, 116, 0.3f);
    };
    const int none = specks(0), some = specks(0.5f / 6), full = specks(1.0f / 6), more = specks(1);
    EXPECT_EQ(none, 0);
    EXPECT_GT(some, 3);
    EXPECT_GT(full, some);
    EXPECT_EQ(more, full);
}

TEST(PumpJackField, TheCrankNodsTheBeam) {
    const auto rod = [](float crank) {
        LineFrame f = field();
        f.crank = crank;
        const auto g = drawn(f);
        // Takes the topmost lit pixel of the column as the bar's height. A result of 60 would mean
        // the bar touches the start of the scan and -1 that it was not found; the tests for more
        // than 60 rule out both.
        for (int y = 60; y < 100; ++y)
            if (g->at(6, 238, y) > 0.5f) return y;  // the carrier bar, right of the horse head
        return -1;
    };
    const int a = rod(0), b = rod(0.5f);
    EXPECT_GT(a, 60);
    EXPECT_GT(b, 60);
    EXPECT_GT(std::abs(a - b), 4) << "the horse head rises and falls";
}

TEST(PumpJackField, BrokenValuesDrawWithinTheFrame) {
    LineFrame f = field();
    f.macros = {kNaN, kInf, -kInf, kNaN};
    f.crank = kNaN;
    f.tankSwell = kInf;
    f.tankFlash = kNaN;
    f.tankFill = kInf;
    f.pitch = kNaN;
    f.transpose = kInf;
    f.cutoff = kNaN;
    f.resonance = kInf;
    f.noise = kNaN;
    f.mode = kInf;
    f.oscB = kNaN;
    f.energy = kInf;
    f.beat = kNaN;
    f.attack = f.decay = f.sustain = f.release = kNaN;
    f.bandCount = -3;
    for (int i = 0; i < 16; ++i) {
        // i % 6 runs through the free kind 0 and the kinds 1 to 5, while NaN ages and infinite
        // velocities alternate on other periods, so the kinds meet them in different mixes. Branch
        // 250 lies far beyond the seven wells.
        f.bulgeKind[i] = static_cast<std::uint8_t>(i % 6);
        f.bulgeAge[i] = i % 2 ? kNaN : 0.1f * i;
        f.bulgeVelocity[i] = i % 3 ? 1 : kInf;
        f.bulgeTravel[i] = kNaN;
        f.bulgeGate[i] = kInf;
        f.bulgeLongness[i] = kNaN;
        f.bulgeEnvStart[i] = -kInf;
        f.bulgeCut[i] = kNaN;
        f.bulgeBranch[i] = 250;
    }
    drawn(f);  // the grid asserts every span lies in the clip with a strength 0..1
}

// One frame with four kinds of pulse on four of its five wells, shared by the allocation test and
// the PNG so that both go through the oil drawing too.
LineFrame busy() {
    LineFrame f = field();
    f.macros = {0.4f, 0.3f, 0.4f, 0.3f};
    f.bandCount = 5;
    f.resonance = 0.6f;
    f.cutoff = 400;
    f.noise = 0.1f;
    f.tankSwell = 0.2f;
    f.tankFlash = 0.4f;
    f.tankFill = 0.6f;
    f.energy = 0.7f;
    f.beat = 0.3f;
    f.attack = 0.01f;
    f.decay = 0.4f;
    f.sustain = 0.6f;
    f.release = 0.3f;
    pulse(f, 0, 1, 0.5f, 0.9f, 1.2f, 0, 0);
    pulse(f, 1, 4, 1.4f, 0.8f, 0.9f, 0.8f, 3);
    // At age 1.4 the pulse would be past the gate of 0.5 that pulse() sets; a gate of 2 keeps it
    // held.
    f.bulgeGate[1] = 2;
    pulse(f, 2, 3, 0.1f, 0.7f, 1, 0, 2);
    pulse(f, 3, 5, 0.6f, 0.7f, 0.8f, 0.9f, 4);
    f.bulgeGate[3] = 1000000;
    return f;
}

TEST(PumpJackField, DrawingAllocatesNothing) {
    const LineFrame f = busy();
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // The frame, grid and canvas exist before the scope opens, so what is counted is the drawing
    // with its pulses.
    kelvo::test::AllocationScope scope;
    drawBassFamily(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(PumpJackField, WrittenAsAPng) {
    test::ColourPage page;
    Canvas* c = &page.canvas;
    drawBassFamily(*c, busy());
    EXPECT_GT(page.write("sound_analog_pump_jack.png"), page.kPixels / 50);
}

}  // namespace pump_jack_picture_test
}  // namespace kelvo::display::visuals::line
