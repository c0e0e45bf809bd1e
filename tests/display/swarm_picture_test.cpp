// The SWARM picture: bird count, inks per knob, streaks of moving birds, fallbacks, the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "display/engine_ink_grid.h"
#include "display/motion/swarm_motion.h"
#include "display/pictures/swarm_picture.h"

namespace kelvo::display::visuals::line {
namespace swarm_picture_test {

using test::EngineInkGrid;

// A target that counts the flushes of each ink.
struct FlushCounter final : InkTarget {
    int spans = 0;
    FlushCounter() {
        width = 480;
        height = 240;
        clipX1 = 480;
        clipY1 = 240;
    }
    // Adds one per call whatever the ink, row or strength, so the total can stand in for the
    // number of birds drawn.
    void span(int, int, int, const std::uint16_t*, std::uint8_t, float) override { ++spans; }
};

// The macros go in as SWARM, AM, FM, DETUNE. f.swarm keeps its defaults, so a frame straight from
// here carries no bird positions and shows the resting flock.
LineFrame swarmFrame(float swarm, float am, float fm, float detune) {
    LineFrame f;
    f.macros = {swarm, am, fm, detune};
    f.visibility = 1;
    f.energy = 0.5f;
    return f;
}

TEST(SwarmPicture, GroundLineAndRestingFlockWithoutBirds) {
    EngineInkGrid g;
    auto c = test::canvasFor(g);
    drawSwarm(*c, swarmFrame(0, 0, 0, 0));
    EXPECT_GT(g.near(0, 240, 164, 0), 0.4f);
    EXPECT_GT(g.covered(6), 300);
    EXPECT_EQ(g.covered(2), 0) << "AM 0: no big birds";
    EXPECT_EQ(g.covered(3), 0) << "FM 0: no glint";
    EXPECT_EQ(g.covered(4), 0) << "DETUNE 0: no glow";
    EXPECT_EQ(g.covered(1), 0) << "SWARM 0: no strays";
}

TEST(SwarmPicture, EachKnobBringsItsInk) {
    struct Case {
        float m[4];
        int ink;
        // False marks a knob that is turned but still too low to show its ink: DETUNE 0.2 leaves
        // ink 4 empty.
        bool present;
    } cases[] = {
        {{1, 0, 0, 0}, 1, true}, {{0, 1, 0, 0}, 2, true},     {{0, 0, 1, 0}, 3, true},
        {{0, 0, 0, 1}, 4, true}, {{0, 0, 0, 0.2f}, 4, false},
    };
    for (const Case& k : cases) {
        EngineInkGrid g;
        auto c = test::canvasFor(g);
        drawSwarm(*c, swarmFrame(k.m[0], k.m[1], k.m[2], k.m[3]));
        // The low threshold counts even a faint trace, so an absent ink has to be practically zero
        // everywhere.
        EXPECT_EQ(g.covered(k.ink, 0.001f) > 0, k.present) << k.ink;
    }
}

TEST(SwarmPicture, MoreSwarmDrawsMoreBirds) {
    FlushCounter few, many;
    auto a = test::canvasFor(few);
    drawSwarm(*a, swarmFrame(0, 0, 0, 0));
    auto b = test::canvasFor(many);
    drawSwarm(*b, swarmFrame(1, 0, 0, 0));
    // Multiplying before dividing keeps the half in integer arithmetic: 101 flushes ask for more
    // than 303 / 2 = 151.
    EXPECT_GT(many.spans, few.spans * 3 / 2);
}

TEST(SwarmPicture, MovingBirdsDrawStreaksAndBrokenBirdsStayInside) {
    // The frame keeps a bare pointer to this array, so the array has to outlive the draws of f.
    auto birds = std::make_unique<std::array<VisualMotion::SwarmBird, 1600>>();
    // Every bird on one spot: at rest one dot, moving right a streak trailing left of it.
    LineFrame f = swarmFrame(0, 0, 0, 0);
    f.swarm.birds = birds->data();
    int still = 0;
    float headX = 0;
    {
        for (auto& b : *birds) b = {240, 101, 0, 0};
        EngineInkGrid g;
        auto c = test::canvasFor(g);
        drawSwarm(*c, f);
        still = g.covered(6);
        // Later columns overwrite earlier ones, so headX ends as the rightmost lit column of the
        // resting dot.
        for (int x = 0; x < 480; ++x)
            if (g.at(6, x, 101) > 0.2f || g.at(6, x, 100) > 0.2f) headX = static_cast<float>(x);
    }
    {
        for (auto& b : *birds) b = {240, 101, 200, 0};
        EngineInkGrid g;
        auto c = test::canvasFor(g);
        drawSwarm(*c, f);
        EXPECT_GT(g.covered(6), still + 2) << "a streak trails behind the moving birds";
        // The flock moves towards larger x, so its trail is looked for 3 px to the left of where
        // the resting dot ended.
        EXPECT_GT(g.near(6, headX - 3, 101, 1), 0.01f);
    }
    (*birds)[0] = {NAN, INFINITY, NAN, -INFINITY};
    (*birds)[1] = {1e30f, -1e30f, 1e30f, 1e30f};
    // From here the picture itself is not compared. The draw has to get through NaN, infinite,
    // huge and out-of-range input.
    f.swarm.sinceStrike = NAN;
    f.swarm.lobes = NAN;
    f.swarm.macros = {INFINITY, NAN, -1, 2};
    f.swarm.calm = INFINITY;
    EngineInkGrid g;
    auto c = test::canvasFor(g);
    drawSwarm(*c, f);
}

TEST(DrawBirdTest, DotsStreaksAndNothingWhenFaint) {
    EngineInkGrid g;
    auto c = test::canvasFor(g);
    // This check needs the fresh grid: covered() counts ink 6 wherever it lies, and the next call
    // draws with that ink.
    drawBird(*c, 6, 100, 100, 0, 0, 1, 0.005f);
    EXPECT_EQ(g.covered(6, 0.0001f), 0);
    drawBird(*c, 6, 100, 100, 0, 0, 1, 1);
    EXPECT_GT(g.near(6, 100, 100, 0), 0.5f);
    // With speed 6 to the right the head is at x 300, so 299 is near the head and 295 further down
    // the tail.
    drawBird(*c, 2, 300, 100, 6, 0, 1, 1);
    EXPECT_GT(g.near(2, 299, 100, 0), g.near(2, 295, 100, 0)) << "the streak fades toward its tail";
}

}  // namespace swarm_picture_test
}  // namespace kelvo::display::visuals::line
