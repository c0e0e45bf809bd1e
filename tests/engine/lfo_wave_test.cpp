/*
 * Checks the LFO shapes at fixed phases, then what the random shapes promise for whichever seed is
 * used, and last the single-precision sine and tangent against the standard library. The shape
 * function is called with nothing but shape, seed and phase, so the tests can ask for phases in
 * any order and compare two calls directly. The sine and tangent test first gathers its inputs in
 * one list and then runs both functions over all of it.
 */
#include "engine/lfo_wave.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kelvo {
namespace lfo_wave_test {

struct Point {
    int shape;
    double phase;
    float value;
};

TEST(LfoWave, ShapesAtKnownPhases) {
    // The last four rows leave the normal range: shapes 9 and -1 still give a value, and phases
    // 3.5 and -0.25 read as 0.5 and 0.75.
    const Point points[] = {
        {0, 0.25, 1.0f}, {1, 0.25, 0.0f}, {1, 0.5, 1.0f},  {1, 0.0, -1.0f},  {2, 0.0, 1.0f}, {3, 0.75, 0.5f},
        {4, 0.25, 1.0f}, {4, 0.5, -1.0f}, {9, 0.25, 1.0f}, {-1, 0.25, 1.0f}, {2, 3.5, 0.0f}, {3, -0.25, 0.5f},
    };
    for (const Point& p : points)
        EXPECT_NEAR(lfoWave(p.shape, 7, p.phase), p.value, 1e-6) << p.shape << " at " << p.phase;
}

TEST(LfoWave, RandomShapesHoldPerCycleAndJoinSmoothly) {
    for (std::uint32_t seed : {0u, 0x1234u, 0x5678u + 15}) {
        // Starts below zero because the cycle must be found by rounding down: -3 + 0.7 = -2.3
        // still belongs to cycle -3.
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
    // At least 29 of the 32 cycles must differ, which leaves room for a few chance matches.
    EXPECT_GT(differ, 28);
}

TEST(LfoWave, PhasesOutsideTheCycleCountReadAsZero) {
    for (double phase : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300})
        for (int shape = 0; shape < 7; ++shape) EXPECT_EQ(lfoWave(shape, 3, phase), lfoWave(shape, 3, 0.0));
}

bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Every input the two are asked for: the LFO's 2 pi times a cycle's fraction, the filters' pi times
// a cutoff over the rate, and any double of -8..8; the edges (zeros, the doubles nearest the
// multiples of pi / 2) and inputs outside -8..8 too.
TEST(LfoWave, SineAndTangentAsFloatGiveStdsBits) {
    std::vector<double> inputs;
    constexpr int kSteps = 1 << 19;
    for (int i = 0; i < kSteps; ++i) inputs.push_back(2.0 * M_PI * (double(i) / kSteps));
    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (float f = 10.0f; f <= float(0.45 * rate); f *= 1.00002f) inputs.push_back(M_PI * double(f) / rate);
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> anywhere(-8.0, 8.0);
    for (int i = 0; i < kSteps; ++i) inputs.push_back(anywhere(random));
    for (int k = -5; k <= 5; ++k) {
        double x = k * (M_PI / 2);
        // Eight steps down and sixteen up take in the multiple itself, its eight neighbours below
        // and seven above.
        for (int i = 0; i < 8; ++i) x = std::nextafter(x, -10.0);
        for (int i = 0; i < 16; ++i, x = std::nextafter(x, 10.0)) inputs.push_back(x);
    }
    for (const double x : {0.0, -0.0, 1e-300, -1e-300, 1e-30, 7.999999, 8.0, -8.0, 8.5, -9.0, 1e6, 1e300,
                           std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        inputs.push_back(x);
    int sineMisses = 0, tangentMisses = 0;
    for (const double a : inputs) {
        // Each miss is counted, but only the first four are printed.
        if (!sameBits(sineAsFloat(a), float(std::sin(a))) && ++sineMisses < 5) ADD_FAILURE() << "sine at " << a;
        if (!sameBits(tangentAsFloat(a), float(std::tan(a))) && ++tangentMisses < 5) ADD_FAILURE() << "tangent at " << a;
    }
    EXPECT_EQ(sineMisses, 0);
    EXPECT_EQ(tangentMisses, 0);
}

}  // namespace lfo_wave_test
}  // namespace kelvo
