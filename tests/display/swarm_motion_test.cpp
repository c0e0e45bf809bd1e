// The flock's geometry and physics: anchors, lobe heights, shapes, bird traits and the bird step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "display/motion/swarm_motion.h"

namespace kelvo::display::visuals::line {
namespace swarm_motion_test {

// Tests the flock's functions directly, without a Display. Anchors and heights give the lobe
// centres, which go through SwarmInput into a SwarmShape; that shape and a bird's traits give its
// resting place, and updateSwarm moves birds relative to it. Several tests pass NaN or infinite
// values, because one such number would otherwise spread through the later stages.
TEST(SwarmAnchors, RestingPointsAndLimits) {
    // The nine results are three x values, then three y, then three z, so point i is read at i, 3
    // + i and 6 + i.
    const auto p = swarmAnchors(0, 101, 0, 0, 0, 0.7f);
    EXPECT_NEAR(p[0], 263.17f, 0.02f);
    EXPECT_NEAR(p[1], 263.64f, 0.02f);
    EXPECT_NEAR(p[2], 246.2f, 0.05f);
    EXPECT_NEAR(p[3], 101, 1e-4f);
    EXPECT_NEAR(p[4], 106.05f, 0.01f);
    EXPECT_NEAR(p[5], 106.46f, 0.01f);
    EXPECT_NEAR(p[6], 0, 1e-4f);
    EXPECT_NEAR(p[7], 23.64f, 0.01f);
    EXPECT_NEAR(p[8], -19.68f, 0.01f);
    // DETUNE pulls points 1 and 2 apart, softly held inside 120..360.
    const auto wide = swarmAnchors(0, 101, 1, 1, 0, 0);
    EXPECT_GT(wide[1], 330);
    EXPECT_LT(wide[2], 150);
    for (float v : swarmAnchors(NAN, INFINITY, NAN, -1, NAN, NAN)) EXPECT_TRUE(std::isfinite(v));
}

TEST(SwarmHeight, HigherNotesSitHigherAndZeroWeightsAverage) {
    EXPECT_NEAR(swarmHeight({66, 66, 66, 66}, {1, 0, 0, 0}), 101, 1e-3f);
    // Screen y grows downward, so pitch 0 gives the large value 158.74 and pitch 140 the small
    // value 39.12.
    EXPECT_NEAR(swarmHeight({0, 0, 0, 0}, {1, 1, 1, 1}), 158.74f, 0.01f);
    EXPECT_NEAR(swarmHeight({140, 140, 140, 140}, {1, 1, 1, 1}), 39.12f, 0.01f);
    // With all weights zero there is nothing to divide by, so the plain mean is expected: 399.86 /
    // 4, or about 99.97.
    const float mean = (101 + 158.74f + 39.12f + 101) / 4;
    EXPECT_NEAR(swarmHeight({66, 0, 140, 66}, {0, 0, 0, 0}), mean, 0.02f);
    // A NaN or negative pitch must act as pitch 0, and a NaN weight must give the same height as a
    // weight of 0.02.
    EXPECT_NEAR(swarmHeight({NAN, -5, 66, 66}, {NAN, 1, 0, 0}), swarmHeight({0, 0, 66, 66}, {0.02f, 1, 0, 0}), 1e-4f);
}

TEST(SwarmShapeTest, LobesSpreadAndTheShapeIsAlwaysFinite) {
    SwarmInput in;
    const float m[4] = {0, 0, 0, 0};
    in.lobes = 1;
    // A single lobe has nothing to spread from, so its offsets are exactly 0; four lobes reach
    // evenly from -138 to 138.
    for (float o : swarmShape(in, m, 0).lobeOffset) EXPECT_EQ(o, 0);
    in.lobes = 4;
    const SwarmShape four = swarmShape(in, m, 0);
    EXPECT_FLOAT_EQ(four.lobeOffset[0], -138);
    EXPECT_FLOAT_EQ(four.lobeOffset[3], 138);
    SwarmInput bad;
    bad.lobes = NAN;
    bad.flow = INFINITY;
    bad.breath = NAN;
    bad.centres[0] = {NAN, INFINITY, -INFINITY};
    bad.drift[1] = {NAN, 1e30f};
    const float badM[4] = {NAN, INFINITY, -1, 2};
    const SwarmShape s = swarmShape(bad, badM, NAN);
    // Walks the whole struct as an array of floats. This needs flow to be the first member and
    // every member to be a float, so adding another type to SwarmShape breaks the loop.
    const float* f = &s.flow;
    for (std::size_t i = 0; i < sizeof(SwarmShape) / sizeof(float); ++i) EXPECT_TRUE(std::isfinite(f[i])) << i;
    // Bad input is replaced by a definite value: the NaN breath becomes 1 and the NaN centre x
    // becomes -300.
    EXPECT_EQ(s.breath, 1);
    EXPECT_EQ(s.anchorX[0], -300);
}

TEST(BirdTraitsTest, AnchorsLobesPartnersStraysAndPeriods) {
    EXPECT_EQ(birdTraits(0, 0).anchor, 0);
    EXPECT_EQ(birdTraits(0, 0).lobe, 0);
    EXPECT_EQ(birdTraits(1, 0).anchor, 1);
    EXPECT_EQ(birdTraits(1, 0).lobe, 0);
    // Bird numbers run through the anchors before the lobe changes: birds 0 and 1 share lobe 0,
    // and bird 3 is back at anchor 0 in lobe 1.
    EXPECT_EQ(birdTraits(3, 0).anchor, 0);
    EXPECT_EQ(birdTraits(3, 0).lobe, 1);
    int strays = 0;
    for (std::uint32_t n = 0; n < 1600; ++n) {
        const BirdTraits calm = birdTraits(n, 0), wild = birdTraits(n, 1);
        EXPECT_NE(calm.partner, calm.lobe);
        EXPECT_EQ(calm.stray, 0);
        const float F = std::pow(std::min(calm.size, 1.0f), 1.4f);
        EXPECT_NEAR(calm.period, 0.62f * F + 0.14f, 1e-5f);
        // With such a spin, a flow advance of 64 adds a whole number: 3/64 times 64 is 3.
        EXPECT_EQ(std::round(calm.spin * 64), calm.spin * 64) << "flow rates are multiples of 1/64";
        // Divides out the stray and size parts of the period, leaving the bird's own factor of
        // 0.75 to 1.25. A bird of size 1 that does not stray has a base of 0.76, so its period
        // lies between 0.57 and 0.95.
        const float middle =
            wild.period / ((1 + 0.6f * wild.stray) * (0.62f * std::pow(std::min(wild.size, 1.0f), 1.4f) + 0.14f));
        EXPECT_GE(middle, 0.75f - 1e-4f);
        EXPECT_LE(middle, 1.25f + 1e-4f);
        strays += wild.stray > 0;
    }
    // Between 5 and 8.75 percent of the 1600 birds may stray.
    EXPECT_GT(strays, 80);
    EXPECT_LT(strays, 140);
}

TEST(BirdPositionTest, RestingPlacesStayOnScreenAndRepeatWithTheFlow) {
    SwarmInput in;
    const auto p = swarmAnchors(100, 101, 0.5f, 0.5f, 0.3f, 1);
    for (int i = 0; i < 3; ++i) in.centres[i] = {p[i], p[3 + i], p[6 + i]};
    in.flow = 100;
    in.lobes = 3;
    const float m[4] = {1, 0.5f, 1, 0.5f};
    const SwarmShape a = swarmShape(in, m, 0.5f);
    for (std::uint32_t n = 0; n < 1600; n += 7) {
        float x, y, z, phi;
        birdPosition(a, birdTraits(n, 1), x, y, z, phi);
        // The margins widen the box to 26..454 across and 44..158 down.
        EXPECT_GE(x, 50 - 24);
        EXPECT_LE(x, 430 + 24);
        EXPECT_GE(y, 64 - 20);
        EXPECT_LE(y, 138 + 20);
        EXPECT_LE(std::fabs(phi), 1);
    }
}

// Holds 64 motionless birds, each on the resting place for the stored shape. Tests must pass this
// same shape to updateSwarm, since another one would move the resting places and set the birds in
// motion.
struct Flock {
    std::vector<VisualMotion::SwarmBird> birds = std::vector<VisualMotion::SwarmBird>(64);
    SwarmShape shape;
    Flock() {
        SwarmInput in;
        const auto p = swarmAnchors(0, 101, 0, 0, 0, 0);
        for (int i = 0; i < 3; ++i) in.centres[i] = {p[i], p[3 + i], p[6 + i]};
        const float m[4] = {0, 0, 0, 0};
        shape = swarmShape(in, m, 0);
        for (std::uint32_t n = 0; n < birds.size(); ++n) {
            float x, y, z, phi;
            birdPosition(shape, birdTraits(n, 0), x, y, z, phi);
            birds[n] = {x, y, 0, 0};
        }
    }
};

TEST(UpdateSwarm, AFlockAtRestStaysAndNothingHappensWithoutBirds) {
    Flock f;
    // A false result means that nothing is moving. The strike pointer may be null here because the
    // strike count is 0.
    EXPECT_FALSE(kelvo::display::updateSwarm(f.birds.data(), 64, f.shape, nullptr, 0, 1 / 120.0f));
    EXPECT_FALSE(kelvo::display::updateSwarm(f.birds.data(), 0, f.shape, nullptr, 0, 1 / 120.0f));
}

TEST(UpdateSwarm, AStrikeFrontKicksOnlyTheBirdsItPasses) {
    Flock f;
    const VisualMotion::SwarmBird at = f.birds[5];
    const VisualMotion::SwarmBird far = f.birds[6];
    // A front of age 0.5 passes radius 60..61: put the strike 60.2 units left of bird 5.
    const std::array<float, 4> strike{at.x - 59.7f, at.y, 0.5f, 1};
    f.birds[6] = far;
    kelvo::display::updateSwarm(f.birds.data(), 64, f.shape, &strike, 1, 1 / 120.0f);
    // About 33.1, all of it along x because the strike is level with the bird.
    const float kick = 90 * std::exp(-1.0f);
    // The bird's own damping takes a little of the kick in the same step.
    EXPECT_GT(f.birds[5].vx, 0.5f * kick);
    EXPECT_LE(f.birds[5].vx, kick + 0.01f);
    const float dx = far.x - strike[0], dy = far.y - strike[1];
    const float r = std::sqrt(dx * dx + dy * dy) + 0.5f;
    // Bird 6's place comes from the shape, so it might lie in the band as well; it is checked only
    // when the front misses it.
    if (r < 60 || r >= 61) {
        EXPECT_LT(std::fabs(f.birds[6].vx), 1.0f);
    }
}

TEST(UpdateSwarm, WallsPushBackAndBrokenBirdsReturnToRest) {
    Flock f;
    f.birds[0] = {600, f.birds[0].y, 0, 0};
    f.birds[1] = {NAN, 100, 0, INFINITY};
    const float x0 = f.birds[0].x;
    EXPECT_TRUE(kelvo::display::updateSwarm(f.birds.data(), 64, f.shape, nullptr, 0, 1 / 120.0f));
    // The wall alone gives -400 * 140 per second squared.
    EXPECT_LT(f.birds[0].vx, -400 * 140 / 120.0f + 1);
    EXPECT_LT(f.birds[0].x, x0);
    float x, y, z, phi;
    birdPosition(f.shape, birdTraits(1, 0), x, y, z, phi);
    // A bird with any non-finite value is put exactly on its resting place with no speed, because
    // stepping it would keep the NaN.
    EXPECT_EQ(f.birds[1].x, x);
    EXPECT_EQ(f.birds[1].y, y);
    EXPECT_EQ(f.birds[1].vx, 0);
}

}  // namespace swarm_motion_test
}  // namespace kelvo::display::visuals::line
