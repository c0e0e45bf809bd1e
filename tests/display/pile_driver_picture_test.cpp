// The pluck ANALOG family's pile driver: rams on their piles, the ground's rings and pebbles,
// drop streaks, ghost, winch, the strike bursts, broken values, and the picture written as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/pile_driver_picture.h"
#include "display/pictures/prism_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace pile_driver_picture_test {

using test::EngineInkGrid;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A rig at rest: the main ram resting on pile 5, nothing struck.
LineFrame rig() {
    // Fields not set here keep the LineFrame defaults. The drop starts and ends where the ram
    // stands (dropX 5 and dropFrom 0 equal hammer and lift), so no streak is due, and macros[1] of
    // 0.2 stands for a ratio of 0.5 + 2.5 * 0.2 = 1. The tests start from this frame and change a
    // few fields, so a new value here moves their baselines.
    LineFrame f;
    f.macros = {0.5f, 0.2f, 0, 0};
    f.visibility = 1;
    f.pitch = 60;
    f.hammer = f.trolley = 5;
    f.lift = 0;
    f.dropX = 5;
    f.dropFrom = 0;
    f.headScale = 1;
    f.oscB = 1;
    f.cutoff = f.trackCutoff = 20000;
    return f;
}

// Each call draws into a fresh grid, so two results can be compared pixel by pixel. The canvas
// ends with the call; the grid goes to the caller with the ink in it.
std::unique_ptr<EngineInkGrid> drawn(const LineFrame& f) {
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    drawPluckFamily(*canvas, f);
    return g;
}

TEST(PileDriver, AtRestOnlyTheWinchAndTheGlowMove) {
    const auto base = drawn(rig());
    // Both frames differ just in the two rotors, master and air, so a pixel that changes can be
    // put down to one of these.
    LineFrame turned = rig();
    turned.rotorA = 0.37f;
    turned.rotorB = 0.61f;
    turned.master = 0.5f;
    turned.air = 4;
    const auto moved = drawn(turned);
    int winch = 0, elsewhere = 0;
    for (int ink = 0; ink < kInkCount; ++ink)
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 480; ++x) {
                // Inks are compared one by one, so a pixel that differs in two inks counts twice.
                // x 112 parts the winch from the piles, the first of which stands at x 172; a
                // single changed pixel to the right of it fails the test.
                if (base->at(ink, x, y) == moved->at(ink, x, y)) continue;
                (x < 112 ? winch : elsewhere) += 1;
            }
    EXPECT_GT(winch, 20) << "the drum and the motor pulley turn";
    EXPECT_EQ(elsewhere, 0);
    LineFrame glowing = rig();
    // Pile 7 stands at 172 + 24 * 7 = 340, so the box below takes x 337 to 343 around its upper
    // part.
    glowing.pitchLevels[7] = 0.8f;
    const auto glow = drawn(glowing);
    EXPECT_GT(glow->lit(5, 172 + 24 * 7 - 3, 125, 172 + 24 * 7 + 3, 140, 0.5f), 10) << "pile 7 glows";
}

TEST(PileDriver, NoiseKicksUpToSixtyFourPebbles) {
    // The strip lies just above y 146, the height of the ring centres, and takes in the piles from
    // x 172 to 436. Ink it holds without noise is counted in none as well, so the margins of 10
    // measure added pebbles.
    const auto pebbles = [](float noise) {
        LineFrame f = rig();
        f.noise = noise;
        return drawn(f)->lit(6, 156, 142, 456, 144, 0.3f);
    };
    const int none = pebbles(0), half = pebbles(0.5f / 7), full = pebbles(1.0f / 7), most = pebbles(1);
    EXPECT_GT(half, none + 10);
    EXPECT_GT(full, half + 10);
    EXPECT_EQ(most, full) << "noise past 1/7 adds no pebble";
}

TEST(PileDriver, GroundRingsStayNearTheSurface) {
    // The radius grows by 170 px per second of age, hence the ages written as radius / 170. The
    // ring's centre is at (172, 146), on pile 0.
    const auto ring = [](float age) {
        LineFrame f = rig();
        f.puffAge[0] = age;
        f.puffVelocity[0] = 1;
        f.puffPitch[0] = 0;  // pile 0 at x 172
        f.oscB = 0;
        f.macros[0] = 0;  // a sine: few sparks
        return drawn(f);
    };
    const auto small = ring(15.0f / 170);  // radius 15: the whole lower half circle
    EXPECT_GT(small->near(6, 172, 161, 1), 0.05f);
    const auto large = ring(60.0f / 170);  // radius 60: only the pieces within 20 px of the ground
    // A point 10 px below the centre on a circle of radius 60 has sin = 10 / 60, which gives x
    // 231.2 and y 156. That is within the 20 px band, so this piece is still drawn.
    EXPECT_GT(large->near(6, 172 + 60 * std::cos(std::asin(10.0f / 60)), 156, 1), 0.02f);
    EXPECT_EQ(large->near(6, 172, 206, 2), 0.0f);
    // At 0.7 rad the circle is 60 * sin(0.7) = 38.7 px below its centre, and at its lowest point
    // 60 px. Both are deeper than 20 px and must stay blank.
    EXPECT_EQ(large->near(6, 172 + 60 * std::cos(0.7f), 146 + 60 * std::sin(0.7f), 1), 0.0f);
}

TEST(PileDriver, DropStreaksFollowAFreshDrop) {
    struct Case {
        const char* what;
        float age, dropX, dropFrom;
        bool streaks;
    } cases[] = {
        {"a fresh drop from the hoisted height", 0.03f, 3, 1, true},
        {"0.09 s after", 0.095f, 3, 1, false},
        {"start and end in one place", 0.03f, 8, 0, false},
    };
    // The ram stands on pile 8 at x 364 and the first two drops start over pile 3 at x 244, so the
    // box from 262 to 336 lies on the way between them. The second case changes nothing but the
    // age; the third starts at the ram's own place and height.
    for (const Case& c : cases) {
        LineFrame f = rig();
        f.hammer = f.trolley = 8;
        f.noteAge = c.age;
        f.noteVelocity = 1;
        f.dropX = c.dropX;
        f.dropFrom = c.dropFrom;
        f.oscB = 0;
        f.macros[0] = 0;
        const auto g = drawn(f);
        EXPECT_EQ(g->lit(6, 262, 55, 336, 112, 0.05f) > 20, c.streaks) << c.what;
    }
}

TEST(PileDriver, AChordRamSpansItsPilesAndRestsOnTheHighest) {
    LineFrame f = rig();
    const PileLayout l;
    HammerInput single;
    single.x = 3.5f;
    single.lift = 0;
    single.age = 9;
    HammerInput chord = single;
    chord.lo = 2;
    chord.hi = 5;
    const HammerGeometry a = hammerGeometry(f, l, single), b = hammerGeometry(f, l, chord);
    // A chord from pile 2 to pile 5 spans three steps of 24 px, so each width grows by 72. x 3.5
    // is the middle of that span and is the same for both rams.
    EXPECT_NEAR(b.strikerWidth - a.strikerWidth, 72, 1e-4f);
    EXPECT_NEAR(b.finWidth - a.finWidth, 72, 1e-4f);
    EXPECT_NEAR(b.bodyWidth - a.bodyWidth, 72, 1e-4f);
    EXPECT_NEAR(b.bottom, 120, 1e-4f) << "the white piles stand highest";
    // A full sink lowers a white pile by 14, from 120 to 134. The ram rests on the smallest y in
    // its span, so the undriven black pile at 126 now carries it.
    f.sink[2] = f.sink[4] = f.sink[5] = 1;  // drive the white ones down
    EXPECT_NEAR(hammerGeometry(f, l, chord).bottom, 126, 1e-4f) << "now the black pile 3";
    EXPECT_NEAR(pileTop(f, l, chord), 126, 1e-4f);
    // A single ram between piles 3 (black, 126) and 4 (driven, 134).
    EXPECT_NEAR(pileTop(f, l, single), 130, 1e-4f);
    // Hoisted, the ram's top hangs at y 52.
    single.lift = 1;
    // Fully hoisted, the top edge is fixed and the bottom follows from the ram's height. That is
    // why the check subtracts height() instead of testing bottom.
    const HammerGeometry up = hammerGeometry(f, l, single);
    EXPECT_NEAR(up.bottom - up.height(), 52, 1e-4f);
}

TEST(PileDriver, RatioAndSyncSizeTheMotorPulley) {
    // The winch is drawn alone, so nothing else in the picture can light the sampled point. The
    // pulley's centre is at x 76: x 90 is 14 px away, the drum's radius, and macros[1] of 1 is a
    // ratio of 3, hence 14 / 3.
    const auto rim = [](float ratio, float mode, float x) {
        LineFrame f = rig();
        f.macros[1] = ratio;
        f.mode = mode;
        auto g = std::make_unique<EngineInkGrid>();
        auto canvas = test::canvasFor(*g);
        drawWinch(*canvas, f, PileLayout{});
        return g->near(2, x, 116, 0);
    };
    EXPECT_GT(rim(1, 0, 76 + 14.0f / 3), 0.5f) << "RATIO 1: radius 14/3";
    EXPECT_EQ(rim(1, 0, 90), 0.0f);
    EXPECT_GT(rim(1, 1, 90), 0.5f) << "synced: the drum's radius";
}

TEST(PileDriver, DetuneShowsAGhostRam) {
    // The peak is taken over the whole screen, so the 0 at a detune of 0.01 also shows that the
    // resting rig puts nothing else into ink 3. A new use of that ink would break the test.
    const auto ghost = [](float detune) {
        LineFrame f = rig();
        f.macros[2] = detune;
        return drawn(f)->peak(3, 0, 0, 479, 239);
    };
    EXPECT_EQ(ghost(0.01f), 0.0f);
    EXPECT_GT(ghost(0.1f), 0.3f);
    EXPECT_NEAR(ghost(0.25f), 0.9f, 0.03f) << "full strength from 0.25";
    EXPECT_NEAR(ghost(1), 0.9f, 0.03f);
}

TEST(StrikeBurst, EchoesFollowTheSendAndItsFeedback) {
    // With a delay of 0.25 s the echoes start at 0.25, 0.5 and 0.75. Ages 0.3 and 0.55 look 0.05 s
    // into the first and the second; at 1.2 a fourth would have started at 1.0. The count of 0
    // without a send shows that the strike's own flash has left the box by 0.3.
    const auto echoes = [](float send, float feedback, float age) {
        LineFrame f = rig();
        f.send1 = send;
        f.delayTime = 0.25f;
        f.delayFeedback = feedback;
        auto g = std::make_unique<EngineInkGrid>();
        auto canvas = test::canvasFor(*g);
        StrikeBurst b;
        b.canvas = canvas.get();
        b.frame = &f;  // spectrum all 0: no sparks
        drawStrike(b, 240, 120, age, 1, 261.6f, 10, 12);
        return g->lit(5, 200, 90, 280, 130, 0.01f);
    };
    EXPECT_EQ(echoes(0.005f, 0.5f, 0.3f), 0) << "no echo without a send";
    EXPECT_GT(echoes(0.5f, 0.5f, 0.3f), 10) << "the first echo";
    EXPECT_GT(echoes(0.5f, 0.5f, 0.55f), 10) << "the second";
    EXPECT_EQ(echoes(0.5f, 0, 0.55f), 0) << "feedback 0 leaves only the first";
    EXPECT_GT(echoes(0.5f, 0, 0.3f), 10);
    EXPECT_EQ(echoes(0.5f, 0.5f, 1.2f), 0) << "three echoes at most";
}

TEST(StrikeBurst, OscillatorBSparksEndPastTheEighthHarmonic) {
    // ratioB is 2.8 for 0.92 and 2.9 for 0.96. The third multiple is 8.4 in one case and 8.7 in
    // the other, and the cut-off lies between them.
    const auto sparks = [](float ratio) {
        LineFrame f = rig();
        f.macros[1] = ratio;
        f.oscB = 1;
        auto g = std::make_unique<EngineInkGrid>();
        auto canvas = test::canvasFor(*g);
        StrikeBurst b;
        b.canvas = canvas.get();
        b.frame = &f;
        b.ratioB = 0.5f + 2.5f * ratio;
        for (int n = 0; n < 8; ++n) b.spectrum[n] = 1.0f / (n + 1);
        drawStrike(b, 240, 150, 0.2f, 1, 130.8f, 10, 12);
        return g->lit(2, 0, 0, 479, 239, 0.05f);
    };
    const int three = sparks(0.92f);  // harmonic positions 2.8, 5.6, 8.4
    const int two = sparks(0.96f);    // 2.9, 5.8, then 8.7 ends them
    EXPECT_GT(two, 10);
    // The sparks also shift a little with the ratio, so a third harmonic has to add more than a
    // sixth of the lit points, not just one.
    EXPECT_GT(three, two + two / 6);
}

TEST(PileDriver, ABlowFlashesAndThrowsSparks) {
    LineFrame f = rig();
    f.puffAge[0] = 0.03f;
    f.puffVelocity[0] = 1;
    f.puffPitch[0] = 5;
    f.noteAge = 0.03f;
    f.noteVelocity = 1;
    f.envelopeStage = 2;
    f.macros[0] = 0.67f;  // a saw: every harmonic
    const auto g = drawn(f);
    const auto rest = drawn(rig());
    // Pile 5 stands at x 292. The same box is empty in the resting rig, so what is lit here comes
    // from the blow.
    EXPECT_GT(g->lit(5, 172 + 24 * 5 - 40, 60, 172 + 24 * 5 + 40, 125, 0.1f), 40);
    EXPECT_EQ(rest->lit(5, 172 + 24 * 5 - 40, 60, 172 + 24 * 5 + 40, 125, 0.1f), 0);
}

TEST(PileDriver, BrokenValuesDrawWithinTheFrame) {
    LineFrame f = rig();
    f.macros = {kNaN, kInf, -kInf, kNaN};
    f.hammer = kNaN;
    f.trolley = kInf;
    f.lift = kNaN;
    f.dropX = -kInf;
    f.dropFrom = kNaN;
    f.headScale = kNaN;
    f.noteAge = kNaN;
    f.noteVelocity = kInf;
    f.pitch = kNaN;
    f.cutoff = kNaN;
    f.trackCutoff = -1;
    f.resonance = kInf;
    f.decay = kNaN;
    f.send1 = f.send2 = kInf;
    f.delayTime = kNaN;
    f.delayFeedback = kInf;
    f.noise = kInf;
    f.energy = kNaN;
    f.envelope = kInf;
    f.rotorA = f.rotorB = f.beat = kNaN;
    f.sink.fill(kNaN);
    f.pitchLevels.fill(kInf);
    // The ages stay finite and small, so these puffs are recent and their bad values are not
    // passed over as long gone. Pitches 200 to 203 lie far beyond the twelve piles, and the
    // velocity is NaN in just one slot, so the others test the pitch with a normal strength.
    for (int i = 0; i < 4; ++i) {
        f.puffAge[i] = 0.01f * i;
        f.puffVelocity[i] = i == 0 ? kNaN : 1;
        f.puffPitch[i] = static_cast<std::uint8_t>(200 + i);
        f.heads[i] = {kNaN, kInf, kNaN, 0.02f, kInf, kNaN, kInf, kNaN, 250, 255, 1, 1, 1};
    }
    for (std::uint8_t scene : {0, 1}) {
        f.scene = scene;
        f.tilt = kNaN;
        drawn(f);  // the grid asserts every span lies in the clip with a strength 0..1
    }
}

TEST(PileDriver, DrawingAllocatesNothing) {
    // Pebbles, three puffs, a head, echoes, the ghost and resonance are switched on together, so
    // their drawing paths run inside the counted scope. The grid and the canvas are made before it
    // because they may allocate.
    LineFrame f = rig();
    f.noise = 1;
    f.puffAge = {0.02f, 0.1f, 0.3f, 9};
    f.puffVelocity = {1, 0.8f, 0.6f, 0};
    f.puffPitch = {2, 5, 9, 0};
    f.heads[0] = {2, 2, 0, 0.05f, 0.9f, 1, 2, 0, 2, 4, 1, 1, 1};
    f.send1 = 0.5f;
    f.macros[2] = 0.5f;
    f.resonance = 0.7f;
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    kelvo::test::AllocationScope scope;
    drawPluckFamily(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(PileDriver, WrittenAsAPng) {
    test::ColourPage page;
    Canvas* c = &page.canvas;
    LineFrame f = rig();
    f.macros = {0.45f, 0.3f, 0.3f, 0.4f};
    f.hammer = 7.3f;
    f.trolley = 7.6f;
    f.lift = 0.02f;
    f.noteAge = 0.04f;
    f.noteVelocity = 0.9f;
    f.envelopeStage = 2;
    f.envelope = 0.7f;
    f.energy = 0.6f;
    f.dropX = 4;
    f.dropFrom = 0.9f;
    f.resonance = 0.5f;
    f.cutoff = 3000;
    f.noise = 0.1f;
    f.send1 = 0.4f;
    // The newest puff is 0.04 old, so with a delay of 0.03 its first echo is 0.01 old and can show
    // in the still picture.
    f.delayTime = 0.03f;
    f.delayFeedback = 0.5f;
    f.rotorA = 0.2f;
    f.rotorB = 0.7f;
    f.pitchLevels[7] = 0.9f;
    f.pitchLevels[0] = 0.5f;
    f.pitchLevels[4] = 0.5f;
    f.sink = {0.3f, 0, 0.1f, 0, 0.5f, 0, 0, 0.7f, 0, 0.2f, 0, 0};
    f.puffAge = {0.04f, 0.2f, 9, 9};
    f.puffVelocity = {0.9f, 0.6f, 0, 0};
    f.puffPitch = {7, 0, 0, 0};
    f.heads[0] = {1, 1.2f, 0.6f, 0.2f, 0.6f, 1, 1, 0, 0, 4, 1, 1, 0};
    drawPluckFamily(*c, f);
    // This is a coarse guard: the result of write must exceed a fiftieth of kPixels. It says
    // nothing about how the picture looks.
    EXPECT_GT(page.write("sound_analog_pile_driver.png"), page.kPixels / 50);
}

}  // namespace pile_driver_picture_test
}  // namespace kelvo::display::visuals::line
