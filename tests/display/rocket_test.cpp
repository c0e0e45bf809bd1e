// The sweep family's rocket: its flight to the swept height, the blast launch, the parachute
// return and the trail; and its picture: flames against the ground, boosters, nose, blast phases,
// the shake, the parachute, broken values and the page written as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/motion/rocket_motion.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/rocket_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display {
namespace rocket_test {

using test::EngineInkGrid;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A note held at 60 Hz in a range of 48 to 84. The launch flag isn't set here, so each test raises
// it for the first step itself and usually lowers it again after that.
RocketInput held(float pitch) {
    RocketInput in;
    in.dt = 1.0f / 60;
    in.gate = true;
    in.thrust = 0.5f;
    in.velocity = 0.8f;
    in.envelope = 0.8f;
    in.pitch = pitch;
    in.low = 48;
    in.high = 84;
    return in;
}

// Smaller y is higher on the page: the ceiling is 79.1 and the pad 130.7, a span of 51.6. Pitch 66
// is (66 - 48) / 36 = 0.5 of the range, so the rocket must rest 25.8 above the pad, at 104.9.
TEST(RocketFlight, TheNoteSetsTheHeight) {
    struct Case {
        const char* what;
        float pitch, y;
    } cases[] = {{"the top of the range: the ceiling", 84, 79.1f},
                 {"the bottom: hovering at the pad", 48, 130.7f},
                 {"half way", 66, 130.7f - 25.8f}};
    for (const Case& c : cases) {
        VisualMotion::Rocket r;
        RocketInput in = held(c.pitch);
        in.launch = true;
        flyRocket(r, in);
        in.launch = false;
        // 180 steps of 1/60 s give the flight three seconds to settle before the height is read.
        for (int i = 0; i < 180; ++i) flyRocket(r, in);
        EXPECT_NEAR(r.y, c.y, 0.6f) << c.what;
        EXPECT_EQ(r.mode, 1) << c.what;
        EXPECT_GE(r.y, 79.1f) << c.what;
    }
}

TEST(RocketFlight, APluckLaunchesWithABlast) {
    VisualMotion::Rocket r;
    RocketInput in = held(70);
    // With no time passing, the checks read the values exactly as the launch sets them, before any
    // ageing, drag or gravity could alter them.
    in.dt = 0;
    in.launch = true;
    in.punch = 0.8f;
    flyRocket(r, in);
    int puffs = 0, grit = 0, left = 0, right = 0;
    for (const auto& p : r.puffs) {
        puffs += p.kind != 0;
        grit += p.kind == 2;
        // Picks out the pieces thrown upwards and fast to the side, sorted by direction. The six
        // exhaust puffs must not match, or the counts of 6 and 6 would be exceeded.
        if (p.kind != 0 && p.vy < 0 && std::fabs(p.vx) > 200) (p.vx < 0 ? left : right) += 1;
    }
    EXPECT_EQ(puffs, 18) << "6 exhaust puffs and 12 pieces";
    EXPECT_EQ(grit, 4);
    EXPECT_EQ(left, 6);
    EXPECT_EQ(right, 6);
    // For a punch of 0.8 this is -560 - 700 = -1260, and negative is upwards. The shock power
    // below comes to 0.36 + 0.55 = 0.91.
    EXPECT_LE(r.vy, -700 * 0.8f - 700);
    EXPECT_EQ(r.shock, 0);
    EXPECT_NEAR(r.shockPower, 0.45f * 0.8f + 0.55f, 1e-6f);
    EXPECT_EQ(r.flame, 1.4f);
    // A soft note launches without one.
    VisualMotion::Rocket soft;
    // The input still has dt 0 and the launch flag set, so the punch of 0.3 is the one difference
    // from the hard launch. A fresh rocket is used because the first one already carries a blast;
    // a shock of 9 means none was started.
    in.punch = 0.3f;
    flyRocket(soft, in);
    EXPECT_EQ(soft.shock, 9);
    EXPECT_EQ(soft.vy, 0);
}

TEST(RocketFlight, ReleasedHighItParachutesBackToThePad) {
    VisualMotion::Rocket r;
    RocketInput in = held(84);
    in.arc = 1;
    in.launch = true;
    for (int i = 0; i < 90; ++i) {
        // Over the 90 steps the envelope falls from 0.8 to 0.355, which is what carries the rocket
        // sideways before the release.
        in.envelope = 0.8f - 0.005f * i;  // fading: the flight arcs right
        flyRocket(r, in);
        in.launch = false;
    }
    EXPECT_GT(r.x, 230) << "drifted off the pad";
    in.gate = false;
    in.pitch = -1;
    bool opened = false;
    // At most 20 seconds of flight. The loop ends early on mode 0, so a rocket that never lands
    // fails the mode check below instead of hanging the test.
    for (int i = 0; i < 60 * 20 && r.mode != 0; ++i) {
        flyRocket(r, in);
        opened = opened || r.mode == 3;
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(r.mode, 0) << "landed";
    EXPECT_LE(std::fabs(r.x - kPadX), 4.0f);
    // 32.3 is the distance from the rocket's y to its foot: the resting height 130.7 + 32.3 gives
    // 163, the ground.
    EXPECT_NEAR(r.y + 32.3f, 163, 0.5f) << "on the pad";
}

TEST(RocketFlight, TrailMarksEvery25Milliseconds) {
    for (float level : {0.0f, 1.0f}) {
        VisualMotion::Rocket r;
        RocketInput in = held(70);
        in.trailLevel = level;
        in.launch = true;
        for (int i = 0; i < 30; ++i) {  // 0.5 s
            flyRocket(r, in);
            in.launch = false;
        }
        int marks = 0;
        // An age below 1 marks a live entry. The count of 0 at level 0 also relies on unused
        // entries starting at 1 or more.
        for (const auto& t : r.trail) marks += t.age < 1;
        if (level == 0) EXPECT_EQ(marks, 0);
        else EXPECT_NEAR(marks, 15, 1) << "one every other 60 Hz frame";  // 0.025 s rounds up to 2 frames
    }
}

// Pitch, thrust and the low end of the range are NaN together, on top of a full blast, so one
// unguarded value would spread into the position within a step or two.
TEST(RocketFlight, BrokenInputStaysOnThePicture) {
    VisualMotion::Rocket r;
    RocketInput in = held(kNaN);
    in.thrust = kNaN;
    in.low = kNaN;
    in.launch = true;
    in.punch = 1;
    for (int i = 0; i < 120; ++i) {
        flyRocket(r, in);
        in.launch = false;
        // Set after the step, so it applies to the next one: steps 1, 8, 15 and so on get a jump
        // of half a second, as after a stalled screen.
        in.dt = i % 7 == 0 ? 0.5f : 1.0f / 60;
    }
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.heading));
    EXPECT_GE(r.y, 79.1f);
}

}  // namespace rocket_test
}  // namespace kelvo::display

namespace kelvo::display::visuals::line {
namespace rocket_test {

using display::rocket_test::kNaN;
using test::EngineInkGrid;

// A quiet site with no note: pitch -1 and no rocket motion attached. Tests copy it and change just
// the fields they are about.
LineFrame site() {
    LineFrame f;
    f.macros = {0.3f, 0.2f, 0, 0};
    f.visibility = 1;
    f.energy = 0.5f;
    f.rangeLow = 48;
    f.rangeHigh = 84;
    f.rangePitch = -1;
    f.liveCutoff = 2000;
    f.oscB = 1;
    return f;
}

// The canvas is gone when this returns, while the grid with the recorded ink lives on with the
// caller.
std::unique_ptr<EngineInkGrid> drawn(const LineFrame& f) {
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    drawSweepFamily(*canvas, f);
    return g;
}

TEST(RocketPicture, WithoutMotionTheRocketStandsOnThePad) {
    const auto quiet = drawn(site());
    EXPECT_EQ(quiet->lit(1, 190, 166, 202, 168, 0.05f), 0) << "no flame";
    // One rocket unit is 1.7 page units, measured from the axis at x 196 and the ground at y 163.
    // This point is (203.5, 129), on the side of the hull.
    EXPECT_GT(quiet->near(6, 196 + 4.4f * 1.7f, 163 - 20 * 1.7f, 1), 0.5f) << "the hull";
    LineFrame f = site();
    f.envelopeStage = 2;
    const auto lit = drawn(f);
    EXPECT_GT(lit->lit(1, 190, 164, 202, 167, 0.05f), 5) << "a held note lights the motor";
}

TEST(RocketPicture, TheFlameStopsAtTheDeflector) {
    for (float stereo : {0.0f, 1.0f}) {
        LineFrame f = site();
        f.macros[3] = stereo;
        f.envelopeStage = 2;
        const auto g = drawn(f);
        // The fourth macro lowers the deflector from 168 to 172. Ink must be present 1.5 above
        // that edge and fully absent 1.2 below it, so the flame has to move with the edge.
        const float top = 168 + 4 * stereo;
        EXPECT_GT(g->near(1, 196, top - 1.5f, 0), 0.05f) << stereo;
        EXPECT_EQ(g->near(1, 196, top + 1.2f, 0), 0.0f) << stereo;
    }
}

TEST(RocketPicture, FlameAndNoseFollowShape) {
    EXPECT_NEAR(noseLength(0), 8, 1e-5f);
    EXPECT_NEAR(noseLength(1), 11.5f, 1e-5f);
    EXPECT_NEAR(noseLength(2), 15, 1e-5f);
    EXPECT_NEAR(noseLength(3), 10, 1e-5f);
    // Between whole shapes the length is interpolated: half way from 8 to 11.5 is 9.75.
    EXPECT_NEAR(noseLength(0.5f), 9.75f, 1e-5f);
    struct Case {
        float a, X, w;
    } cases[] = {
        {0, 0, 1.25f * std::pow(std::sin(0.18f * kPi), 0.8f)},
        {1, 0.5f, 1.05f * std::pow(0.5f, 0.75f)},
        {2, 0.5f, 0.5f},
        {3, 1.0f / 3, std::pow(2.0f / 3, 0.45f)},
        {3, 1, 0},
    };
    // X runs along the flame from 0 to 1. Shape 1 at the middle gives 1.05 x 0.5^0.75 = 0.624, and
    // shape 3 closes to nothing at X = 1.
    for (const Case& c : cases) EXPECT_NEAR(flameHalfWidth(c.a, 1, c.X), c.w, 1e-4f) << c.a << " " << c.X;
}

TEST(RocketPicture, BoostersShowOscillatorB) {
    const auto boosters = [](float oscB) {
        LineFrame f = site();
        f.oscB = oscB;
        f.envelopeStage = 2;
        return drawn(f);
    };
    const auto off = boosters(0), on = boosters(0.25f);
    EXPECT_LE(off->peak(2, 0, 0, 479, 239), 0.36f) << "drawn at 0.35";
    EXPECT_GT(on->peak(2, 0, 0, 479, 239), 0.95f);
    // Booster flames hang below the booster nozzles (side 6.8 rocket units off the axis).
    EXPECT_EQ(off->lit(2, 206, 166, 210, 168, 0.05f), 0);
    // 6.8 rocket units are 11.6 page units, which puts the right booster's axis at x 207.6, inside
    // the 206 to 210 window. The main flame uses another ink and can't satisfy this check.
    EXPECT_GT(on->lit(2, 206, 166, 210, 168, 0.05f), 0);
}

TEST(RocketPicture, BlastPhasesAndTheShake) {
    VisualMotion::Rocket r;
    r.x = 196;
    r.y = 130.7f;
    r.shockX = 196;
    r.shockPower = 1;
    LineFrame f = site();
    f.rocket = &r;
    // The frame points at r, so setting the shock here is enough to change the next drawing.
    const auto blastAt = [&](float shock) {
        r.shock = shock;
        return drawn(f)->lit(5, 100, 60, 300, 172, 0.05f);
    };
    EXPECT_GT(blastAt(0.1f), 200) << "flash, ring, rays and waves";
    EXPECT_GT(blastAt(0.3f), 10) << "the waves";
    EXPECT_EQ(blastAt(1.3f), 0);
    // The shaken frame gives the canvas back as it was.
    r.shock = 0.05f;
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // Unusual values on purpose: a drawing that reset the canvas to 0, 0 and 1 after the shake,
    // instead of restoring it, would fail.
    canvas->offsetX = 3.25f;
    canvas->offsetY = -1.5f;
    canvas->scale = 1.5f;
    drawSweepFamily(*canvas, f);
    EXPECT_EQ(canvas->offsetX, 3.25f);
    EXPECT_EQ(canvas->offsetY, -1.5f);
    EXPECT_EQ(canvas->scale, 1.5f);
}

TEST(RocketPicture, TheParachuteStaysBelowTheTop) {
    VisualMotion::Rocket r;
    r.x = 300;
    // noseLength(0.9) is 11.15, so y becomes 60 + 64.9 - 32.3 = 92.6. The nose length must match
    // the one drawn for the first macro of site(), or the crown moves off y 40.
    r.y = 60 + 1.7f * (27 + noseLength(0.9f)) - 32.3f;  // the nose tip at y 60
    LineFrame f = site();
    f.rocket = &r;
    r.chute = 0.01f;
    const auto none = drawn(f);
    r.chute = 1;
    const auto open = drawn(f);
    EXPECT_GT(open->lit(6, 270, 36, 330, 44, 0.3f), 5);
    EXPECT_EQ(open->lit(6, 270, 20, 330, 37, 0.05f), 0) << "the crown at y 40";
    EXPECT_EQ(none->lit(6, 270, 36, 330, 50, 0.05f), 0);
}

TEST(RocketPicture, BrokenValuesDrawWithinTheFrame) {
    VisualMotion::Rocket r;
    r.x = kNaN;
    r.y = 100;
    r.heading = kNaN;
    r.flame = kNaN;
    // An age at which the blast still shakes the canvas, so the NaN power takes part in the shake
    // too.
    r.shock = 0.05f;
    r.shockPower = kNaN;
    r.chute = kNaN;
    for (auto& p : r.puffs) p = {kNaN, 100, 0, 0, 0.1f, kNaN, kNaN, 1};
    for (auto& t : r.trail) t = {kNaN, 100, kNaN, 0, 0.1f, kNaN};
    LineFrame f = site();
    f.macros = {kNaN, kNaN, kNaN, kNaN};
    f.rangeLow = kNaN;
    f.rangePitch = kNaN;
    f.liveCutoff = kNaN;
    f.energy = kNaN;
    f.rocket = &r;
    drawn(f);
    // The second drawing takes the path without motion, where the flame depends on the broken
    // frame values alone.
    f.rocket = nullptr;
    f.envelopeStage = 2;
    drawn(f);
}

// Flies 12 steps, 0.2 s into a hard launch, so that trail, puffs and flame are all in play. The
// returned frame keeps a pointer to r, which must outlive it.
LineFrame flight(VisualMotion::Rocket& r) {
    RocketInput in = RocketInput{};
    in.dt = 1.0f / 60;
    in.gate = true;
    in.thrust = 0.6f;
    in.velocity = 1;
    in.envelope = 1;
    in.pitch = 70;
    in.trailLevel = 0.6f;
    in.punch = 0.9f;
    in.noise = 0.5f;
    in.launch = true;
    for (int i = 0; i < 12; ++i) {
        in.beat = 0.05f * i;
        flyRocket(r, in);
        in.launch = false;
    }
    LineFrame f = site();
    f.macros = {0.8f, 0.4f, 0.5f, 0.5f};
    f.rocket = &r;
    f.rangePitch = 70;
    f.envelopeStage = 2;
    f.noteVelocity = 1;
    return f;
}

TEST(RocketPicture, DrawingAllocatesNothing) {
    VisualMotion::Rocket r;
    const LineFrame f = flight(r);
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // Opened after the flight, the grid and the canvas are made, because those may allocate; just
    // the drawing is counted.
    kelvo::test::AllocationScope scope;
    drawSweepFamily(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(RocketPicture, WrittenAsAPng) {
    test::ColourPage page;
    Canvas* c = &page.canvas;
    VisualMotion::Rocket r;
    drawSweepFamily(*c, flight(r));
    EXPECT_GT(page.write("sound_analog_rocket.png"), page.kPixels / 50);
}

}  // namespace rocket_test
}  // namespace kelvo::display::visuals::line
