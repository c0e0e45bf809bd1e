#include "engine/lfo_wave.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kelvo {
namespace lfo_wave_test {

struct Point {
    int shape;
    double phase;
    float value;
};

TEST(LfoWave, ShapesAtKnownPhases) {
    const Point points[] = {
        {0, 0.25, 1.0f}, {1, 0.25, 0.0f}, {1, 0.5, 1.0f},  {1, 0.0, -1.0f},  {2, 0.0, 1.0f}, {3, 0.75, 0.5f},
        {4, 0.25, 1.0f}, {4, 0.5, -1.0f}, {9, 0.25, 1.0f}, {-1, 0.25, 1.0f}, {2, 3.5, 0.0f}, {3, -0.25, 0.5f},
    };
    for (const Point& p : points)
        EXPECT_NEAR(lfoWave(p.shape, 7, p.phase), p.value, 1e-6) << p.shape << " at " << p.phase;
}

TEST(LfoWave, RandomShapesHoldPerCycleAndJoinSmoothly) {
    for (std::uint32_t seed : {0u, 0x1234u, 0x5678u + 15}) {
        for (double cycle = -3; cycle < 40; ++cycle) {
            const float held = lfoWave(5, seed, cycle);
            EXPECT_GE(held, -1.0f);
            EXPECT_LT(held, 1.0f);
            EXPECT_EQ(lfoWave(5, seed, cycle + 0.7), held);
            EXPECT_EQ(lfoWave(6, seed, cycle), held);
            // The smooth shape ends a cycle where the next one begins.
            EXPECT_NEAR(lfoWave(6, seed, cycle + 0.999999), lfoWave(5, seed, cycle + 1), 1e-4);
        }
    }
}

TEST(LfoWave, SeedsGiveDifferentSequences) {
    int differ = 0;
    for (double cycle = 0; cycle < 32; ++cycle) differ += lfoWave(5, 1, cycle) != lfoWave(5, 2, cycle);
    EXPECT_GT(differ, 28);
}

TEST(LfoWave, PhasesOutsideTheCycleCountReadAsZero) {
    for (double phase : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
        for (int shape = 0; shape < 7; ++shape) EXPECT_EQ(lfoWave(shape, 3, phase), lfoWave(shape, 3, 0.0));
}

}  // namespace lfo_wave_test
}  // namespace kelvo
