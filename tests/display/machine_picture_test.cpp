// The MACHINE forge: strike x, the squashed and dented workpiece, sparks, rings, anvil, grinder,
// hammer and strike effects, broken values, and the picture written as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/machine_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace machine_picture_test {

using test::EngineInkGrid;

// Builds LineFrames by hand, passes them to the forge's layout and drawing functions, and compares
// the returned geometry or the inked pixels with numbers worked out in the tests. forgeStrike()
// has to run before the parts that touch the bar, because its result carries the bar's ends,
// thickness and dent to the outline, workpiece, hammer, strike effects and grinder. The closing
// tests draw the whole machine with drawMachine() to check the second plate, allocations, broken
// values and a PNG.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The common starting point: fully visible, full energy, hammer and trolley at pitch 60. The
// macros are stored in the order metal, scrape, strike, stereo, and the tests then change only the
// fields they are about.
LineFrame forge(float metal, float scrape, float strike, float stereo) {
    LineFrame f;
    f.macros = {metal, scrape, strike, stereo};
    f.visibility = 1;
    f.energy = 1;
    f.forgeHammer = f.forgeTrolley = 60;
    // An age of 9 keeps the grinder's bursts out of the picture; 0.6 already counts as old.
    f.burstAge.fill(9);
    return f;
}

// Pitches 24 to 96 run from x 250 down to 124, which is 1.75 pixels a semitone: pitch 60 gives 250
// - 36 * 1.75 = 187. Outside that range the ends hold, and a pitch that is not finite, plus
// infinity included, takes the low end at 250.
TEST(ForgeLayoutValues, StrikeXFollowsThePitchScale) {
    struct Case {
        float pitch, x;
    } cases[] = {{24, 250}, {12, 250},   {0, 250},    {96, 124},   {130, 124},
                 {60, 187}, {kNaN, 250}, {kInf, 250}, {-kInf, 250}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(forgeStrikeX(c.pitch), c.x) << c.pitch;
}

// Squash decays with a time constant of 0.3 s and the dent, 4 deep at first, with 0.6 s. A fade
// multiplies both from 1.4 s on and reaches zero at 2 s, so at 1.7 s half is left. METAL 1
// suppresses both, and so does a velocity of 0.01.
TEST(ForgeLayoutValues, TheLastStrikeSquashesAndDentsSoftMetalOnly) {
    struct Case {
        const char* what;
        float metal, blow, velocity, squash, dent;
    } cases[] = {
        {"silence", 0, 9, 0, 0, 0},
        {"fresh strike on soft metal", 0, 0, 1, 1, 4},
        {"steel does not give", 1, 0, 1, 0, 0},
        {"1.4 s: the fade has not begun", 0, 1.4f, 1, std::exp(-1.4f / 0.3f), 4 * std::exp(-1.4f / 0.6f)},
        {"1.7 s: half faded", 0, 1.7f, 1, 0.5f * std::exp(-1.7f / 0.3f), 2 * std::exp(-1.7f / 0.6f)},
        {"2 s: gone", 0, 2, 1, 0, 0},
        {"a slow attack strikes nothing", 0, 0, 0.01f, 0, 0},
    };
    for (const Case& c : cases) {
        LineFrame f = forge(c.metal, 0, 0.4f, 0);
        f.blow = c.blow;
        f.blowVelocity = c.velocity;
        const ForgeStrike s = forgeStrike(f, 200);
        // The bar rests between x 114 and 318 and each end moves out by 3 at full squash, so the
        // squash can be read back from the right end: 321 gives 1.
        const float q = (s.barRight - 318) / 3;
        EXPECT_NEAR(q, c.squash, 1e-4f) << c.what;
        EXPECT_NEAR(s.barLeft, 114 - 3 * c.squash, 1e-4f) << c.what;
        EXPECT_NEAR(s.dent, c.dent, 1e-4f) << c.what;
        // The bar is 9 thick when soft and 7 as steel, and full squash takes off a fifth: 9 * 0.8
        // = 7.2 for the fresh strike on soft metal.
        EXPECT_NEAR(s.thickness, (9 - 2 * c.metal) * (1 - 0.2f * c.squash), 1e-4f) << c.what;
        // STRIKE 0.4 narrows the dent by 2 from the 11.5 of STRIKE 0; a harder head leaves a
        // narrower mark.
        EXPECT_NEAR(s.dentWidth, 11.5f - 2, 1e-5f) << c.what;
        EXPECT_EQ(s.dentX, 200) << c.what;
    }
    // Broken input falls back to a bar without a strike: NaN STRIKE gives the width for 0, the
    // endless velocity makes no dent, and a NaN position goes to 250.
    LineFrame broken = forge(kNaN, 0, kNaN, 0);
    broken.blow = kNaN;
    broken.blowVelocity = kInf;
    const ForgeStrike s = forgeStrike(broken, kNaN);
    EXPECT_EQ(s.dentWidth, 11.5f);
    EXPECT_EQ(s.dent, 0);
    EXPECT_EQ(s.dentX, 250);
}

TEST(ForgeLayoutValues, TheOutlineLiesOnTheFaceAndSagsBeyondTheHeel) {
    const ForgeLayout l;
    LineFrame f = forge(0.5f, 0, 0, 0);
    const ForgeStrike s = forgeStrike(f, 250);
    float p[256];
    // 128 points as x, y pairs fill the 256 floats. Points 0 to 63 run along the top from left to
    // right and 64 to 127 come back along the bottom, so the outline closes at the left end.
    ASSERT_EQ(workpieceOutline(l, s, p, 0, 0), 128);
    EXPECT_FLOAT_EQ(p[0], 114);
    // At METAL 0.5 the bar is 9 - 1 = 8 thick and stands on the face at y 112.
    EXPECT_FLOAT_EQ(p[1], 112 - 8);  // top at the left end
    EXPECT_FLOAT_EQ(p[2 * 63], 318);
    // 2 * 0.5^1.5 is about 0.71, so the right end's top lies at 104.71. The bottom sags by the
    // same amount, which keeps the thickness.
    EXPECT_NEAR(p[2 * 63 + 1], 104 + 2 * std::pow(0.5f, 1.5f), 1e-4f);  // the overhang sags
    EXPECT_FLOAT_EQ(p[2 * 64], 318);                                    // the bottom runs back
    EXPECT_NEAR(p[2 * 64 + 1], 112 + 2 * std::pow(0.5f, 1.5f), 1e-4f);
    EXPECT_FLOAT_EQ(p[2 * 127], 114);
    EXPECT_FLOAT_EQ(p[2 * 127 + 1], 112);
    float moved[256];
    workpieceOutline(l, s, moved, 3, -2);
    for (int i = 0; i < 128; ++i) {
        // The last two arguments shift the finished shape as a whole; the sag and dent must not
        // change with them.
        EXPECT_FLOAT_EQ(moved[2 * i], p[2 * i] + 3);
        EXPECT_FLOAT_EQ(moved[2 * i + 1], p[2 * i + 1] - 2);
    }
    // A fresh strike on soft metal presses the top down under the hammer.
    f = forge(0, 0, 0, 0);
    f.blow = 0;
    f.blowVelocity = 1;
    const ForgeStrike dented = forgeStrike(f, 200);
    // y grows downwards, so a larger value is a lower top: under the hammer the surface lies over
    // 3 pixels below the untouched metal at x 150.
    EXPECT_GT(workpieceTop(l, dented, 200), workpieceTop(l, dented, 150) + 3);
    // The pressed metal piles up beside the dent: 1.35 widths out, at about x 215.5, the top
    // stands higher than at x 150.
    EXPECT_LT(workpieceTop(l, dented, 200 + 1.35f * dented.dentWidth), workpieceTop(l, dented, 150));
}

// The hash is pinned to known values because it has to give the same result for the same number
// each time; a change to it would show here first.
TEST(ForgeSparks, HashStreakAndBounce) {
    EXPECT_EQ(sparkHash(0), 0.0f);
    EXPECT_NEAR(sparkHash(1), 0.565438f, 1e-5f);
    EXPECT_NEAR(sparkHash(12345), 0.988159f, 1e-5f);
    for (std::uint32_t n : {7u, 99u, 0xffffffffu}) {
        EXPECT_GE(sparkHash(n), 0.0f);
        EXPECT_LE(sparkHash(n), 1.0f);
    }
    // Before the floor the flight is a parabola; after it the spark slides at 0.55 of its speed.
    float x, y;
    // After 0.2 s: x = 100 + 50 * 0.2 = 110 and y = 100 + 0.5 * 500 * 0.04 = 110, still above the
    // floor at 158.
    sparkAt(100, 100, 50, 0, 500, 158, 0.2f, x, y);
    EXPECT_NEAR(x, 110, 1e-4f);
    EXPECT_NEAR(y, 110, 1e-4f);
    // The time to fall the 58 pixels to the floor from rest, about 0.48 s. The checks after it
    // start from this landing.
    const float th = std::sqrt(2 * 58 / 500.0f);
    sparkAt(100, 100, 50, 0, 500, 158, th + 0.1f, x, y);
    EXPECT_NEAR(x, 100 + 50 * th + 0.55f * 50 * 0.1f, 1e-3f);
    EXPECT_LE(y, 158);
    // Long after landing the bouncing has died out and the spark lies exactly on the floor.
    sparkAt(100, 100, 50, 0, 500, 158, th + 5, x, y);
    EXPECT_EQ(y, 158);

    struct Case {
        const char* what;
        float age, strength;
        bool drawn;
    } cases[] = {{"age 0 draws a point", 0, 1, true}, {"in flight", 0.1f, 1, true},
                 {"not yet", -0.01f, 1, false},       {"too faint", 0.1f, 0.009f, false},
                 {"NaN age", kNaN, 1, false},         {"NaN strength", 0.1f, kNaN, false}};
    for (const Case& c : cases) {
        // A new grid for each case, since the ink left by one streak would count as drawn in the
        // next.
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        drawSparkStreak(*canvas, 5, 200, 100, 100, -50, 400, 158, c.age, 1.5f, c.strength);
        // A NaN age or strength must leave the canvas untouched, just as a negative age or a
        // strength of 0.009 does.
        EXPECT_EQ(g.covered(5, 0.001f) > 0, c.drawn) << c.what;
        if (c.drawn && c.age == 0) {
            EXPECT_LE(g.covered(5, 0.001f), 9) << "three equal points";
        }
    }
}

// Presence is passed in apart from the frame's energy, so 0 gives the silent picture even though
// forge() sets full energy. METAL then decides whether rings stand at all, and STEREO which ink
// the right side uses.
TEST(ForgeRings, HarderMetalRingsLongerAndStereoMovesTheRightSide) {
    struct Case {
        const char* what;
        float metal, stereo, presence;
        bool left, rightInk1, rightInk4;
    } cases[] = {
        {"METAL 0 in silence: no ring", 0, 0, 0, false, false, false},
        {"METAL 1 in silence: rings stand still", 1, 0, 0, true, true, false},
        {"STEREO 1 turns the right rings to ink 4", 1, 1, 0, true, false, true},
    };
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = forge(c.metal, 0, 0, c.stereo);
        drawForgeRings(*canvas, f, ForgeLayout{}, c.presence);
        // Pitch 60: spacing 9, so the silent rings stand at radii 18, 27, 36 and 45.
        EXPECT_EQ(g.near(1, 184 - 27, 144, 1) > 0.3f, c.left) << c.what;
        // The left rings are centred on x 184 and the right ones on x 230, so radius 27 is probed
        // at x 157 and x 257.
        EXPECT_EQ(g.near(1, 230 + 27, 144, 1) > 0.3f, c.rightInk1) << c.what;
        EXPECT_EQ(g.near(4, 230 + 27, 144, 1) > 0.3f, c.rightInk4) << c.what;
    }
    // A ring wider than about 26 keeps its lower end 2 pixels above the floor.
    EngineInkGrid g;
    auto canvas = test::canvasFor(g);
    drawForgeRings(*canvas, forge(1, 0, 0, 0), ForgeLayout{}, 0);
    // With the floor at 158, a lower end 2 pixels above it stops at 156; from row 157 down there
    // must be no ring ink.
    EXPECT_EQ(g.lit(1, 0, 157, 479, 239, 0.01f), 0);
}

TEST(ForgeAnvil, PointerLightsWithTheSound) {
    for (float presence : {0.0f, 1.0f}) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        drawAnvil(*canvas, ForgeLayout{}, 187, presence);
        EXPECT_GE(g.near(0, 300, 158, 0), 0.5f) << "the floor";
        EXPECT_GT(g.near(6, 100, 116, 1), 0.3f) << "the horn tip";
        // The pointer sits just below the face at the strike's x. Comparing two truth values
        // covers both rounds: dark at presence 0, lit at 1.
        EXPECT_EQ(g.near(5, 187, 117, 2) > 0.3f, presence > 0) << presence;
    }
    const ForgeLayout l;
    // The horn climbs from 115.5 at x 100 to 114.5 at x 150, and the face is level at 112. With
    // the underside at 117.5 the horn is only 2 thick at x 100.
    EXPECT_FLOAT_EQ(anvilTop(l, 100), 115.5f);
    EXPECT_FLOAT_EQ(anvilTop(l, 150), 114.5f);
    EXPECT_FLOAT_EQ(anvilTop(l, 200), 112);
    EXPECT_FLOAT_EQ(anvilUnder(l, 100), 117.5f);
    EXPECT_FLOAT_EQ(anvilUnder(l, 186), 137.5f);
}

// Heat comes from METAL alone: energy, visibility and presence are 0 here and soft metal still
// glows. At 0.96 the glow is already gone, and NaN is read as soft.
TEST(ForgeWorkpiece, HeatGlowsOnlyInSoftMetal) {
    struct Case {
        float metal;
        bool hot;
    } cases[] = {{0, true}, {0.5f, true}, {0.96f, false}, {1, false}, {kNaN, true}};
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = forge(c.metal, 0, 0, 0);
        f.energy = f.visibility = 0;
        drawWorkpiece(*canvas, f, ForgeLayout{}, forgeStrike(f, 250), 0);
        EXPECT_EQ(g.covered(1) > 0, c.hot) << c.metal;
        EXPECT_GT(g.near(6, 200, 112, 1), 0.5f) << "the outline";
        if (c.metal == 0) {
            // Soft metal is 9 thick on the face at 112, so 107.5 is the middle of the bar.
            EXPECT_NEAR(g.near(1, 200, 107.5f, 0), 0.75f, 0.05f) << "the core without sound";
        }
    }
}

// STRIKE picks the effect: rings at 0, a burst of rays at 1. Both need a recent strike with enough
// velocity, so 0.38 s ends the rings, 1.2 s the burst, and a velocity of 0.009 starts neither.
TEST(ForgeStrikeEffects, MalletRingsSteelBurstsAndSlowAttacksNothing) {
    struct Case {
        const char* what;
        float strike, blow, velocity;
        bool rings, burst, anything;
    } cases[] = {
        {"soft mallet", 0, 0.05f, 1, true, false, true},
        {"hard steel", 1, 0.05f, 1, false, true, true},
        {"rings gone at 0.38 s", 0, 0.38f, 1, false, false, false},
        {"slow attack", 0.5f, 0.05f, 0.009f, false, false, false},
        {"old strike", 1, 1.2f, 1, false, false, false},
    };
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = forge(0.5f, 0, c.strike, 0);
        f.blow = c.blow;
        f.blowVelocity = c.velocity;
        const ForgeStrike s = forgeStrike(f, 187);
        drawForgeStrike(*canvas, f, ForgeLayout{}, s, 187);
        // Measured from the dented top, because the effects start where the hammer meets the metal
        // and not at the bar's resting height.
        const float y0 = workpieceTop(ForgeLayout{}, s, 187) - 1;
        // h shrinks from 10.5 to 5.5 as STRIKE goes from 0 to 1, which moves the rays' starting
        // point inwards.
        const float h = 10.5f - 5 * c.strike;
        // The first ring's top stands ry = 2.5 + 11 T above the work; the burst's rays fan out
        // above it from 50 T + h + 1.5, one of them just left of straight up.
        EXPECT_EQ(g.near(3, 187, y0 - (2.5f + 11 * c.blow), 0) > 0.2f, c.rings) << c.what;
        // The probe lies 4 pixels along the ray: 2.5 + 5.5 + 1.5 + 4 = 13.5 for hard steel at 0.05
        // s. The fan is flattened, so the vertical part is scaled by 0.8.
        const float ray = 3.14159265f * (1 + 6.5f / 14), r = 50 * c.blow + h + 1.5f + 4;
        EXPECT_EQ(g.near(3, 187 + r * std::cos(ray), y0 + 0.8f * r * std::sin(ray), 1) > 0.2f, c.burst) << c.what;
        EXPECT_EQ(g.covered(3) + g.covered(5) > 0, c.anything) << c.what;
    }
}

TEST(ForgeHammer, RestsRaisedAndSquashesOnTheStrike) {
    // No strike at pitch 24: the pivot is one arm to the left of x 250 and the head raised by 0.8 rad.
    EngineInkGrid g;
    auto canvas = test::canvasFor(g);
    LineFrame f = forge(0, 0, 0, 0);
    f.forgeTrolley = kNaN;  // the carriage then sits at 212
    const ForgeStrike s = forgeStrike(f, 250);
    drawHammer(*canvas, f, ForgeLayout{}, s, 250);
    EXPECT_GT(g.near(6, 212.1f, 95 - 2.3f, 1), 0.5f) << "the pivot";
    EXPECT_GT(g.near(3, 238.6f, 67.7f, 2), 0.2f) << "the head";
    EXPECT_GT(g.near(6, 212 - 8, 44, 1), 0.5f) << "the carriage";
    EXPECT_EQ(g.near(3, 250, 100, 2), 0) << "the head is off the work";

    // The squash at the moment of the strike widens the head from 10.5 to 18.1.
    for (float squash : {0.0f, 0.42f}) {
        EngineInkGrid h;
        auto c = test::canvasFor(h);
        drawHammerHead(*c, forge(0, 0, 0, 0), 200, 120, 0, squash);
        // The probe is 17 pixels from the head's centre, outside the resting half width of 10.5
        // and inside the squashed 18.1, so it gets ink only in the second round.
        EXPECT_EQ(h.near(3, 217, 120, 0) > 0.2f, squash > 0) << squash;
        EXPECT_GT(h.near(3, 209, 120, 0), 0.1f);
    }
    // STRIKE 1: no bands, a bright face line.
    EngineInkGrid steel, mallet;
    auto a = test::canvasFor(steel);
    auto b = test::canvasFor(mallet);
    drawHammerHead(*a, forge(0, 0, 1, 0), 200, 120, 0, 0);
    drawHammerHead(*b, forge(0, 0, 0, 0), 200, 120, 0, 0);
    // The face line lies about 10.6 below the head's centre at angle 0 and squash 0.
    EXPECT_GT(steel.near(3, 200, 120 + 10.6f, 0), 0.8f);
    EXPECT_EQ(steel.covered(7, 0.9f) > 0, true);
    EXPECT_GT(mallet.near(7, 200, 124, 0), 0.9f) << "a dark band";
}

// Only burst slot 0 is filled; the others keep the age of 9 from forge(). A level of 0.005 or an
// age of 0.6 is enough to stop the sparks, while the wheel itself is drawn in all cases.
TEST(ForgeGrinder, SparksAndGlowNeedPressAndFreshBursts) {
    struct Case {
        const char* what;
        float scrape, press, burstAge, burstLevel;
        bool sparks;
    } cases[] = {
        {"at rest", 0, 0, 9, 0, false},
        {"pressed with a fresh burst", 1, 1, 0.1f, 1, true},
        {"a faint burst", 1, 1, 0.1f, 0.005f, false},
        {"an old burst", 1, 1, 0.6f, 1, false},
    };
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = forge(0.5f, c.scrape, 0, 0);
        f.press = c.press;
        f.burstAge[0] = c.burstAge;
        f.burstLevel[0] = c.burstLevel;
        f.energy = f.visibility = 0;  // no presence, so no contact glow
        drawGrinder(*canvas, f, ForgeLayout{}, forgeStrike(f, 250), 0);
        EXPECT_EQ(g.covered(5, 0.05f) > 0, c.sparks) << c.what;
        EXPECT_GT(g.covered(2), 100) << c.what << ": the wheel";
    }
}

// The wheel has a radius of 26 and approaches the bar's end along a slanted line. The distance to
// its centre is the radius plus the gap, and the gap becomes negative when the rim cuts in: 26 -
// 2.5 = 23.5.
TEST(ForgeGrinder, TheWheelHangsOffTheBarAndCutsIntoItWhenPressed) {
    const ForgeLayout l;
    struct Case {
        const char* what;
        float scrape, press, distance;  // from the bar's end to the wheel's centre
    } cases[] = {
        {"at rest the rim stands 9 off", 0, 0, 26 + 9},
        {"SCRAPE 1 at rest: 3 off", 1, 0, 26 + 3},
        {"pressed with SCRAPE 1 it cuts 2.5 in", 1, 1, 26 - 2.5f},
    };
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = forge(0.5f, c.scrape, 0, 0);
        f.press = c.press;
        f.energy = f.visibility = 0;
        const ForgeStrike s = forgeStrike(f, 250);
        drawGrinder(*canvas, f, l, s, 0);
        // The contact point lies 1 pixel inside the bar's right end and 1.5 below its top, so it
        // follows the squash and sag of the bar.
        const float tipX = s.barRight - 1, tipY = workpieceTop(l, s, s.barRight - 1) + 1.5f;
        // (0.53, -0.85) has a length of about 1 and points up to the right. At rest the axle is 35
        // along it: 18.55 to the right and 29.75 above the contact point.
        const float cx = tipX + 0.53f * c.distance, cy = tipY - 0.85f * c.distance;
        EXPECT_GT(g.near(6, cx, cy, 0), 0.8f) << c.what << ": the axle";
        // Going back one radius along the same line reaches the rim where it faces the bar.
        EXPECT_GT(g.near(2, cx - 0.53f * 26, cy + 0.85f * 26, 1), 0.5f) << c.what << ": the rim facing the bar";
        // The pivot stays at the same place in all three cases; pressing swings the wheel around
        // it.
        EXPECT_GT(g.near(6, 414, 40 - 2.3f, 1), 0.5f) << c.what << ": the pivot";
    }
}

// The plate fades in with STEREO: absent at 0.005, faint at 0.1 and strong from 0.3 on.
TEST(ForgePicture, TheSecondPlateFollowsStereo) {
    struct Case {
        float stereo;
        float low, high;  // strength of the plate's top edge
    } cases[] = {{0.005f, 0, 0}, {0.1f, 0.15f, 0.35f}, {0.3f, 0.85f, 1}, {1, 0.85f, 1}};
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = forge(0.5f, 0, 0, c.stereo);
        f.energy = f.visibility = 0;
        drawMachine(*canvas, f);
        // The plate's top edge rises with STEREO from the bar's own top at 104, the height for
        // METAL 0.5: at STEREO 1 it is 99.5.
        const float edge = g.near(4, 130, 104 - 4.5f * c.stereo, 1);
        EXPECT_GE(edge, c.low) << c.stereo;
        EXPECT_LE(edge, c.high) << c.stereo;
        if (c.stereo < 0.01f) {
            EXPECT_EQ(g.covered(4, 0.0001f), 0) << "no plate, and the rings stay in ink 1";
        }
    }
}

// A fresh strike, a pressed grinder and all bursts are live at once, so the drawing paths of each
// effect are counted.
TEST(ForgePicture, DrawingAllocatesNothing) {
    LineFrame f = forge(0.2f, 1, 0.7f, 0.6f);
    f.blow = 0.02f;
    f.blowVelocity = 1;
    f.press = 1;
    f.screech = 1;
    f.burstAge.fill(0.05f);
    f.burstLevel.fill(1);
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // The first draw is outside the counted scope, so anything set up once on first use does not
    // count against the second.
    drawMachine(*canvas, f);
    kelvo::test::AllocationScope scope;
    drawMachine(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

// Every float the forge reads set to one broken value.
void breakForge(LineFrame& f, float v) {
    f.macros = {v, v, v, v};
    f.air = f.energy = f.visibility = f.forgeHammer = f.forgeTrolley = v;
    f.blow = f.blowVelocity = f.grind = f.screech = f.press = v;
    f.burstAge.fill(v);
    f.burstLevel.fill(v);
}

TEST(ForgePicture, BrokenValuesNeverReachTheCanvas) {
    // 1e30 and -1e30 pass a finiteness check and need a range limit instead; 0 and 0.5 run the
    // same path with ordinary values.
    for (float v : {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f, 0.5f}) {
        LineFrame f;
        breakForge(f, v);
        f.blows = 255;
        f.burstSeed.fill(255);
        auto g = std::make_unique<EngineInkGrid>();  // asserts every span's strength is finite and in 0..1
        auto canvas = test::canvasFor(*g);
        drawMachine(*canvas, f);
        EXPECT_GT(g->covered(6), 100) << v << ": the forge still stands";
        // A fatal failure inside the grid leaves only the grid's own function, so the loop has to
        // stop itself or it would repeat the failure for each remaining value.
        if (HasFatalFailure()) return;
    }
}

TEST(ForgePicture, WrittenAsAPng) {
    test::ColourPage page;
    Canvas* c = &page.canvas;
    LineFrame f = forge(0.3f, 0.8f, 0.6f, 0.5f);
    f.energy = 0.8f;
    f.air = 3.3f;
    f.forgeHammer = 55;
    f.forgeTrolley = 50;
    f.blow = 0.04f;
    f.blowVelocity = 0.9f;
    f.blows = 3;
    f.grind = 0.3f;
    f.screech = 0.4f;
    f.press = 1;
    for (int i = 0; i < 6; ++i) {
        // Ages run from 0.05 to 0.45 in steps of 0.08, all younger than the 0.6 at which a burst
        // is gone, so the picture shows sparks at six stages of flight.
        f.burstAge[i] = 0.05f + 0.08f * i;
        f.burstLevel[i] = 0.9f;
        f.burstSeed[i] = static_cast<std::uint8_t>(11 * i);
    }
    drawMachine(*c, f);
    // The result must exceed a fiftieth of the page's pixels, so a nearly empty picture fails the
    // test.
    EXPECT_GT(page.write("sound_machine.png"), page.kPixels / 50);
}

}  // namespace machine_picture_test
}  // namespace kelvo::display::visuals::line
