// The TINE bells: profile and pose, the rail, body, striker and waves passes, broken values, and
// the picture written as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/engine_ink_grid.h"
#include "display/pictures/tine_picture.h"
#include "page_png.h"
#include "support/alloc_counter.h"

namespace kelvo::display::visuals::line {
namespace tine_picture_test {

using test::EngineInkGrid;

// Tests the bell picture from its geometry up to the full drawing. bellProfile gives the outline,
// bellPose the swing, height and gap for one moment, and bellPoint turns a place on the body into
// pixels, which the tests use to know where to look for ink. The passes for rail, body, striker
// and waves are then drawn alone on a grid that keeps the inks apart, before drawTine is run as a
// whole. Broken numbers and heap use are checked on that complete path.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One bell hangs at x 200 from a rail at y 60 with size 50. Age 9 with velocity and ring at 0
// means it is at rest and silent, so a test sets just the fields that wake it.
LineFrame bells(float tone, float texture, float punch, float tine) {
    LineFrame f;
    f.macros = {tone, texture, punch, tine};
    f.visibility = 1;
    f.bellCount = 1;
    f.bells[0] = {200, 60, 50, 9, 0, 0, 60};
    return f;
}

// A target that only counts spans.
struct SpanCounter final : InkTarget {
    int spans = 0;
    SpanCounter() {
        width = 480;
        height = 240;
        clipX1 = 480;
        clipY1 = 240;
    }
    // The ink does not matter here; the tests using this target ask for no span at all.
    void span(int, int, int, const std::uint16_t*, std::uint8_t, float) override { ++spans; }
};

TEST(BellProfile, TextureWidensTheMouth) {
    struct Case {
        // The mouth grows as 0.42 + 0.32 * texture and the crown shrinks as 0.27 - 0.03 * texture,
        // so 0.5 gives 0.58 and 0.255. NaN counts as 0, and 3 is held at 1.
        float texture, mouth, crown;
    } cases[] = {{0, 0.42f, 0.27f}, {1, 0.74f, 0.24f}, {0.5f, 0.58f, 0.255f}, {kNaN, 0.42f, 0.27f}, {3, 0.74f, 0.24f}};
    for (const Case& c : cases) {
        const BellProfile p = bellProfile(c.texture);
        EXPECT_NEAR(p.mouth, c.mouth, 1e-6f) << c.texture;
        EXPECT_NEAR(p.crown, c.crown, 1e-6f) << c.texture;
        EXPECT_NEAR(profileRadius(p, 0), c.crown - 0.08f, 1e-6f) << "the crown";
        EXPECT_NEAR(profileRadius(p, 1), c.mouth + 0.02f, 1e-6f) << "the lip";
        EXPECT_NEAR(profileRadius(p, 1.5f), c.mouth + 0.02f, 1e-6f);
        // A NaN height gives the lip's radius, the same as a height past the end.
        EXPECT_NEAR(profileRadius(p, kNaN), c.mouth + 0.02f, 1e-6f);
        EXPECT_NEAR(p.points[17][0], c.mouth, 1e-5f);
        EXPECT_NEAR(p.points[17][1], 0.93f, 1e-5f);
        // The radius is looked up by height between neighbouring points, so a point out of order
        // would break the lookup.
        for (int i = 1; i < 23; ++i) EXPECT_GE(p.points[i][1], p.points[i - 1][1]) << "heights rise";
    }
    const BellProfile p = bellProfile(0);
    // Height 0.04 falls on point 2 and returns its radius directly; the next check falls between
    // points 1 and 2 and gets a blend of both.
    EXPECT_NEAR(profileRadius(p, 0.04f), p.points[2][0], 1e-6f);
    EXPECT_NEAR(profileRadius(p, 0.025f), (p.points[1][0] + p.points[2][0]) / 2, 0.01f);
}

TEST(BellPose, SwingAndWobbleFollowTheStrike) {
    struct Case {
        const char* what;
        float size, age, velocity;
        bool moves;
    } cases[] = {
        {"never struck", 40, 9, 0, false},
        {"struck with velocity 0", 40, 0.1f, 0, false},
        {"struck", 40, 0.1f, 1, true},
        {"1.6 s after", 40, 1.6f, 1, false},
    };
    for (const Case& c : cases) {
        LineFrame f = bells(0.5f, 0, 0.5f, 0.5f);
        f.bells[0].size = c.size;
        f.bells[0].age = c.age;
        f.bells[0].velocity = c.velocity;
        const BellPose p = bellPose(f, f.bells[0]);
        // The comparison is with exactly 0, so a strike 1.6 s old must have ended completely, not
        // just faded to a small value.
        EXPECT_EQ(p.swing != 0 || p.wobble != 0, c.moves) << c.what;
        EXPECT_LE(std::fabs(p.wobble), 0.4f);
    }
    // Small bells share one period; big ones swing slower, up to 1.131 s from size 80 on.
    struct Period {
        // The period is 0.8 * sqrt(size / 40) with the size held to 8..80. Size 7.9 therefore
        // counts as 8 and gives 0.8 * sqrt(0.2) = 0.3578, and 90 counts as 80.
        float size, period;
    } periods[] = {{2, 0.35777089f}, {7.9f, 0.35777089f}, {40, 0.8f}, {80, 1.1313708f}, {90, 1.1313708f}};
    for (const Period& c : periods) {
        LineFrame f = bells(0.5f, 0, 0.5f, 0.5f);
        f.bells[0].size = c.size;
        f.bells[0].velocity = 1;
        // A swing crosses zero after half its period, whatever its strength, which makes the
        // period measurable without knowing the amplitude. The quarter-period check then rules out
        // a bell that simply stands still.
        f.bells[0].age = c.period / 2;
        EXPECT_NEAR(bellPose(f, f.bells[0]).swing, 0, 1e-5f) << c.size << ": half a swing";
        f.bells[0].age = c.period / 4;
        EXPECT_GT(bellPose(f, f.bells[0]).swing, 0.001f) << c.size << ": a quarter swing";
    }
    // TEXTURE 1 makes the body 10 % shorter.
    LineFrame f = bells(0, 1, 0, 0);
    const BellPose p = bellPose(f, f.bells[0]);
    // Size 50 shortened by a tenth is 45, split into a body of 39.6 and a gap of 5.4 below the
    // pin.
    EXPECT_NEAR(p.height, 0.88f * 45, 1e-4f);
    EXPECT_NEAR(p.gap, 0.12f * 45, 1e-4f);
    // At rest the lip's middle hangs straight below the pin.
    float x, y;
    // The arguments after the pose are the sideways place, 0 for the middle, and the height, 1 for
    // the lip. The result is y 60 + 5.4 + 39.6 = 105.
    bellPoint(p, 0, 1, x, y);
    EXPECT_NEAR(x, 200, 1e-4f);
    EXPECT_NEAR(y, 60 + p.gap + p.height, 1e-3f);
}

TEST(TinePicture, NoBellsDrawNothingNotEvenTheRail) {
    // A negative count has to behave like an empty row.
    for (int count : {0, -3}) {
        SpanCounter target;
        auto c = test::canvasFor(target);
        LineFrame f = bells(1, 1, 1, 1);
        f.bellCount = count;
        drawTine(*c, f);
        drawTineRail(*c, f);
        EXPECT_EQ(target.spans, 0) << count;
    }
    // A bell smaller than 1 has no body, striker or waves.
    SpanCounter target;
    auto c = test::canvasFor(target);
    LineFrame f = bells(1, 1, 1, 1);
    // The strike and the ring are at full strength, so the size is the one reason left for drawing
    // nothing.
    f.bells[0].size = 0.9f;
    f.bells[0].ring = 1;
    f.bells[0].age = 0;
    f.bells[0].velocity = 1;
    drawBellBody(*c, f, f.bells[0]);
    drawBellStriker(*c, f, f.bells[0]);
    drawBellWaves(*c, f, f.bells[0]);
    EXPECT_EQ(target.spans, 0);
}

TEST(TinePicture, TheRailReachesPastTheLastStriker) {
    EngineInkGrid g;
    auto c = test::canvasFor(g);
    LineFrame f = bells(0, 0, 0, 0);
    f.bellCount = 2;
    f.bells[1] = {300, 60, 30, 9, 0, 0, 72};
    drawTineRail(*c, f);
    // The rail starts 0.69 sizes left of the first bell, 200 - 34.5 = 165.5, and ends 1.02 sizes
    // right of the last, 300 + 30.6 = 330.6. The probes sit 1 px beyond these ends, and the last
    // one, 4 px beyond, must be empty.
    EXPECT_GE(g.near(0, 200 - 0.69f * 50 - 1, 60, 1), 0.5f);
    EXPECT_GE(g.near(0, 300 + 1.02f * 30 + 1, 60, 1), 0.5f);
    EXPECT_EQ(g.near(0, 300 + 1.02f * 30 + 4, 60, 0), 0);
}

TEST(BellBody, FlashGlowAndRays) {
    struct Case {
        const char* what;
        float tine, age, velocity, ring;
        // A fresh strike fills the body at full strength, while ringing alone reaches 0.62.
        float flash;  // ink 5 in the body's middle
        bool rays;
    } cases[] = {
        {"at rest", 0.5f, 9, 0, 0, 0, true},
        {"struck now", 0.5f, 0, 1, 0, 1, true},
        {"ringing", 0.5f, 9, 0, 1, 0.62f, true},
        {"TINE 0: no rays", 0, 9, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = bells(0.5f, 0, 0.5f, c.tine);
        f.bells[0].age = c.age;
        f.bells[0].velocity = c.velocity;
        f.bells[0].ring = c.ring;
        drawBellBody(*canvas, f, f.bells[0]);
        // The pose is worked out again for the same frame because a strike moves the body, and the
        // probe has to move with it.
        const BellPose p = bellPose(f, f.bells[0]);
        float x, y;
        bellPoint(p, 0, 0.5f, x, y);
        EXPECT_NEAR(g.near(5, x, y, 0), c.flash, 0.02f) << c.what;
        EXPECT_EQ(g.covered(4) > 0, c.rays) << c.what;
        EXPECT_GT(g.covered(2), 50) << c.what << ": the outline";
        EXPECT_GT(g.covered(1), 20) << c.what << ": the TONE band";
    }
    // TINE 0.25 shows one ray a side, TINE 1 four.
    int last = 0;
    // Each step must cover more of ink 4 than the one before. As last starts at 0, the first step
    // must already show something.
    for (float tine : {0.25f, 0.5f, 0.75f, 1.0f}) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = bells(0.5f, 0, 0.5f, tine);
        drawBellBody(*canvas, f, f.bells[0]);
        EXPECT_GT(g.covered(4), last) << tine;
        last = g.covered(4);
    }
}

TEST(BellStriker, TheHeadFlashesOnlyOnAStrike) {
    struct Case {
        const char* what;
        float punch, age, velocity;
        // The flash needs a recent strike with some velocity. PUNCH alone does not cause it, and
        // PUNCH 0 does not prevent it.
        bool flash;
    } cases[] = {
        {"no strike", 1, 9, 0, false},           {"struck hard", 1, 0, 1, true}, {"struck soft", 0, 0, 1, true},
        {"half a second on", 1, 0.5f, 1, false}, {"velocity 0", 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = bells(0.5f, 0, c.punch, 0.5f);
        f.bells[0].age = c.age;
        f.bells[0].velocity = c.velocity;
        drawBellStriker(*canvas, f, f.bells[0]);
        EXPECT_EQ(g.covered(5) > 0, c.flash) << c.what;
        EXPECT_GT(g.covered(3), 10) << c.what << ": the head";
        // The bracket is looked for at the pin, which stays in place while the head swings.
        EXPECT_GE(g.near(0, 200, 60, 1), 0.5f) << c.what << ": the bracket";
    }
}

TEST(BellWaves, ToneSetsTheArcsAndTheRingTheRipples) {
    struct Case {
        const char* what;
        float tone, ring, age;
        bool ripples;
    } cases[] = {
        {"TONE 0, silent", 0, 0, 9, false},
        {"TONE 1, silent", 1, 0, 9, false},
        {"struck and ringing", 0.5f, 1, 0, true},
        {"ring 0 at any age", 0.5f, 0, 0.3f, false},
    };
    // Holds the coverage of the silent TONE 0 case, which must stay ahead of the TONE 1 case in
    // the table because that one compares against it.
    int arcs0 = 0;
    for (const Case& c : cases) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = bells(c.tone, 0, 0, 0);
        f.bells[0].ring = c.ring;
        f.bells[0].age = c.age;
        drawBellWaves(*canvas, f, f.bells[0]);
        // Ink 5 depends on the ring, not on the age alone: ring 0 draws no ripples even 0.3 s
        // after a strike.
        EXPECT_EQ(g.covered(5) > 0, c.ripples) << c.what;
        if (c.tone == 0 && c.ring == 0) arcs0 = g.covered(1, 0.05f);
        if (c.tone == 1) {
            EXPECT_GT(g.covered(1, 0.05f), arcs0 * 2) << "five arcs against one and a half";
        }
    }
}

// Puts the same value into the macros, the visibility and the seven fields of each bell, so no
// sound field can hide a broken one.
void breakBells(LineFrame& f, float v) {
    f.macros = {v, v, v, v};
    f.visibility = v;
    for (auto& b : f.bells) b = {v, v, v, v, v, v, v};
}

TEST(TinePicture, BrokenValuesNeverReachTheCanvas) {
    // 0 and 0.5 are ordinary numbers, run through the same path as the broken ones.
    for (float v : {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f, 0.5f}) {
        for (int count : {5, 9}) {
            LineFrame f;
            breakBells(f, v);
            f.bellCount = count;
            auto g = std::make_unique<EngineInkGrid>();
            auto canvas = test::canvasFor(*g);
            drawTine(*canvas, f);
            // A fatal assertion in a nested call returns from that call only, so the loop has to
            // stop itself at the first value that fails.
            if (HasFatalFailure()) return;
        }
    }
    // A healthy bell among broken ones still draws.
    LineFrame f;
    breakBells(f, kNaN);
    f.bellCount = 5;
    // Bell 2 sits between broken bells on both sides, and visibility and macros are NaN as well.
    // Skipping a broken bell must not end the row.
    f.bells[2] = {240, 70, 40, 0.1f, 1, 1, 60};
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    drawTine(*canvas, f);
    EXPECT_GT(g->covered(2), 50);
}

TEST(TinePicture, DrawingAllocatesNothing) {
    LineFrame f = bells(0.6f, 0.4f, 0.7f, 1);
    f.bellCount = 5;
    for (int i = 0; i < 5; ++i) f.bells[i] = {80.0f + 80 * i, 60, 60.0f - 8 * i, 0.05f * i, 1, 1, 40.0f + 8 * i};
    auto g = std::make_unique<EngineInkGrid>();
    auto canvas = test::canvasFor(*g);
    // This first draw is a warm-up: one-time set-up may allocate here, before the scope starts to
    // count.
    drawTine(*canvas, f);
    kelvo::test::AllocationScope scope;
    drawTine(*canvas, f);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(BellStriker, AStrikeBringsTheHeadOntoTheBell) {
    // The head's inner face, measured along the striking height, moves towards the bell.
    const auto innerFace = [](float age, float velocity) {
        EngineInkGrid g;
        auto canvas = test::canvasFor(g);
        LineFrame f = bells(0.5f, 0, 0, 0);
        f.bells[0].age = age;
        f.bells[0].velocity = velocity;
        drawBellStriker(*canvas, f, f.bells[0]);
        const BellPose p = bellPose(f, f.bells[0]);
        // The height where the head strikes is 0.91 of the way down the body. At size 50 and
        // TEXTURE 0 that is 60 + 6 + 0.91 * 44, so row 106, read with 3 rows on either side.
        const int row = static_cast<int>(p.y + p.gap + 0.91f * p.height);
        // Columns are the outer loop, so the first hit is the head's leftmost pixel near that row,
        // the face turned to the bell.
        for (int x = 200; x < 480; ++x)
            for (int y = row - 3; y <= row + 3; ++y)
                if (g.at(3, x, y) > 0.3f) return static_cast<float>(x);
        // Without any head the answer is the right edge, which cannot pass as a head that moved
        // left.
        return 480.0f;
    };
    const float rest = innerFace(9, 0);
    const float struck = innerFace(0.001f, 1);
    // The head hangs to the right of the bell, so moving onto it means a smaller x, by more than 1
    // px.
    EXPECT_LT(struck, rest - 1) << "the head swings onto the bell";
    EXPECT_NEAR(innerFace(1.6f, 1), rest, 0.5f) << "and hangs off it again";
}

TEST(TinePicture, WrittenAsAPng) {
    test::ColourPage page;
    Canvas* c = &page.canvas;
    LineFrame f = bells(0.6f, 0.4f, 0.7f, 0.8f);
    f.bellCount = 4;
    // The four bells show different moments in one picture: just struck, fading, not struck but
    // still ringing faintly, and nearly over.
    f.bells[0] = {110, 62, 64, 0.03f, 1, 1, 43};
    f.bells[1] = {205, 62, 52, 0.4f, 0.8f, 0.6f, 55};
    f.bells[2] = {290, 62, 42, 9, 0, 0.2f, 67};
    f.bells[3] = {360, 62, 32, 1.1f, 0.7f, 0.1f, 79};
    drawTine(*c, f);
    EXPECT_GT(page.write("sound_tine.png"), page.kPixels / 50);
}

}  // namespace tine_picture_test
}  // namespace kelvo::display::visuals::line
