// The ANALOG, FM, TINE, ORGAN and WAVETABLE oscillators at the edges of their controls.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/oscillators_analog.h"
#include "engine/oscillators_fm.h"
#include "engine/oscillators_organ.h"
#include "engine/oscillators_tine.h"
#include "engine/oscillators_wavetable.h"

namespace kelvo {
namespace oscillators_test {

// Checks the oscillator render functions sample by sample against closed-form values, mostly at
// the extremes of their four control values and of pitch. The fixture owns an Engine only for its
// sine and wavetable data, and calls the render functions directly with hand-built input. A render
// call returns the main signal, writes the side signal by reference and advances the shared
// phases, so a test that needs the phase of a sample reads it before the call. GoogleTest builds a
// new fixture for each test, but within one test the phases run on from loop to loop.
struct OscillatorsTest : ::testing::Test {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(48000);
    // These pointers look into the engine's state, so engine must be declared first: members are
    // initialised in declaration order.
    const float* sine = engine->state().sine.data();
    const float* bank = engine->state().wavetables.data();
    float phases[8] = {};

    static OscillatorInput input(float e1, float e2, float e3, float e4, float increment) {
        OscillatorInput in;
        in.engine = {e1, e2, e3, e4};
        in.increment = increment;
        // Brightness falls as pitch rises: an increment of 0.01 gives 0.41 / 0.18, clamped to 1,
        // 0.2 gives 0.22 / 2.08, about 0.106, and anything from 0.42 up gives 0.
        in.brightness = std::clamp((0.42f - increment) / (10.0f * increment + 0.08f), 0.0f, 1.0f);
        in.velocityBrightness = 1;
        in.rate = 48000;
        return in;
    }
};

TEST_F(OscillatorsTest, AnalogShapeZeroWithoutOscillatorBIsASineOfAmplitude042) {
    const AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = 0, .shapeB = -1};
    const OscillatorInput in = input(0, 0.5f, 0, 0, 0.01f);
    float peak = 0;
    for (int i = 0; i < 400; ++i) {
        const float phase = phases[0];
        // Starts at a nonzero value so that the zero check below proves the call wrote it.
        float side = 1;
        const float m = renderAnalog(settings, in, sine, phases, side);
        ASSERT_NEAR(m, 0.42f * std::sin(2 * M_PI * phase), 2e-5);
        EXPECT_EQ(side, 0.0f);
        peak = std::max(peak, std::fabs(m));
    }
    EXPECT_NEAR(peak, 0.42f, 1e-4);
}

TEST_F(OscillatorsTest, AnalogShapeOneIsABandLimitedSquare) {
    const float d = 0.01f;
    int flat = 0;
    float worst = 0;
    for (int i = 0; i < 100; ++i) {
        // The half step keeps samples off the edges at 0 and 0.5; the nearest lie 0.005 away, at
        // 0.495 and 0.505 for example.
        const float a = (i + 0.5f) / 100.0f;
        const float w = analogShape(sine, a, d, 1);
        worst = std::max(worst, std::fabs(w));
        if (std::fabs(std::fabs(w) - 1.0f) < 1e-6f) ++flat;
    }
    EXPECT_GE(flat, 94) << "flat tops away from the edges";
    EXPECT_LE(worst, 1.0f + 1e-6f);
    EXPECT_NEAR(analogShape(sine, 0.0f, d, 1), 0.0f, 1e-6) << "the edge is smoothed through zero";
    EXPECT_NEAR(analogShape(sine, 0.5f, d, 1), 0.0f, 1e-6);
    // High notes lose their edges: at d = 0.38 only the sine is left.
    EXPECT_NEAR(analogShape(sine, 0.3f, 0.38f, 1), std::sin(2 * M_PI * 0.3), 1e-4);
}

TEST_F(OscillatorsTest, AnalogDualRatioPointSixPutsOscillatorBAnOctaveUp) {
    const AnalogSettings settings{.mode = AnalogMode::DUAL, .levelB = 1, .shapeB = 0};
    const OscillatorInput in = input(0, 0.6f, 0, 0, 0.001f);
    float side = 0;
    for (int i = 0; i < 100; ++i) renderAnalog(settings, in, sine, phases, side);
    // After 100 samples the phases are near 0.1 and 0.2. Neither has wrapped, so they can be
    // compared directly.
    EXPECT_NEAR(phases[1], 2 * phases[0], 1e-5);
}

TEST_F(OscillatorsTest, AnalogSyncLowersTheSlaveRatioAtHighPitches) {
    EXPECT_FLOAT_EQ(analogSyncRatio(0.001f, 1, 1), 8.0f);
    EXPECT_FLOAT_EQ(analogSyncRatio(0.001f, 0, 1), 1.0f);
    // The slave's own increment, ratio times P, is capped at 0.4: at P = 0.1 the ratio may reach 4
    // at most, at P = 0.4 only 1.
    for (float P : {0.05f, 0.1f, 0.2f, 0.3f, 0.4f}) EXPECT_LE(analogSyncRatio(P, 1, 1) * P, 0.4f + 1e-6f) << P;
    EXPECT_FLOAT_EQ(analogSyncRatio(0.45f, 1, 1), 1.0f) << "above 0.4 the slave runs with the master";
    // Half brightness keeps half of the distance above 1: 1 + (8 - 1) * 0.5 = 4.5.
    EXPECT_FLOAT_EQ(analogSyncRatio(0.001f, 1, 0.5f), 4.5f) << "velocity brightness pulls the ratio toward 1";
    const AnalogSettings settings{.mode = AnalogMode::SYNC, .levelB = 1, .shapeB = -1};
    for (float P : {0.0f, 0.2f, 0.45f}) {
        const OscillatorInput in = input(1, 1, 1, 1, P);
        for (int i = 0; i < 200; ++i) {
            float side = 0;
            const float m = renderAnalog(settings, in, sine, phases, side);
            ASSERT_TRUE(std::isfinite(m) && std::isfinite(side));
            ASSERT_LT(std::fabs(m), 2.0f);
        }
    }
}

TEST_F(OscillatorsTest, FmWithToneZeroStillModulates) {
    OscillatorInput in = input(0, 0, 0.5f, 0, 0.01f);
    // Brightness is 1 at this pitch, so the index is 0.08 * 0.675 = 0.054; halving the velocity
    // brightness below halves it to 0.027.
    EXPECT_NEAR(fmIndex(in), 0.08f * in.brightness * (0.65f * 0.5f + 0.35f), 1e-7);
    in.velocityBrightness = 0.5f;
    EXPECT_NEAR(fmIndex(in), 0.04f * in.brightness * (0.65f * 0.5f + 0.35f), 1e-7);
    FmState state;
    in = input(0, 0, 0, 0, 0.01f);
    float differs = 0;
    for (int i = 0; i < 200; ++i) {
        const float phase = phases[0];
        float side = 0;
        const float m = renderFm(state, in, sine, phases, side);
        // Measures the distance from an unmodulated carrier of amplitude 0.72 at the same phase.
        differs = std::max(differs, std::fabs(m - 0.72f * float(std::sin(2 * M_PI * phase))));
    }
    EXPECT_GT(differs, 1e-3f) << "index 0.08 b still bends the carrier";
}

TEST_F(OscillatorsTest, TineDecaysAt25PerSecondWithToneOneAnd95WithToneZero) {
    for (const auto& [tone, rate] : {std::pair{1.0f, 2.5}, std::pair{0.0f, 9.5}}) {
        // A fresh state per tone restarts the decay; a reused one would carry the first run's fall
        // into the second.
        TineState state;
        const OscillatorInput in = input(tone, 0.5f, 0.5f, 1, 0.005f);
        float side = 0;
        for (int i = 0; i < 48000; ++i) renderTine(state, in, sine, phases, side);
        // 48000 samples are one second, so the log of the decay is the negative rate itself.
        // Comparing logs keeps the tolerance meaningful for e^-9.5, which is below 0.0001.
        EXPECT_NEAR(std::log(state.decay), -rate, 1e-3) << tone;
    }
}

// One voice's ROTOR moves while it plays: each stretch turns the horn at the speed of its own
// value, not of the one the voice began with.
TEST_F(OscillatorsTest, OrganRotorFollowsAMovingRotorValue) {
    OrganSettings settings;
    std::uint32_t noise = 1;
    OrganState state;
    float side = 0;
    // The first render sets the horn's starting position, so it has to come before any start is
    // read.
    renderOrgan(state, settings, input(0.5f, 0.5f, 0.3f, 0.5f, 0.005f), sine, phases, noise, side);
    for (float rotor : {0.5f, 0.9f, 0.005f, 0.2f}) {
        const OscillatorInput in = input(0.5f, 0.5f, rotor, 0.5f, 0.005f);
        const double start = state.horn;
        for (int i = 0; i < 4800; ++i) renderOrgan(state, settings, in, sine, phases, noise, side);
        double moved = state.horn - start;
        // The horn position wraps at one turn, so the difference can be negative: from 0.9 to 0.2
        // is -0.7, which becomes 0.3. A stretch lasts 0.1 s, and even the 6.85 Hz of rotor value 1
        // makes only 0.685 turn, so no whole turn goes unnoticed.
        moved -= std::floor(moved);
        EXPECT_NEAR(moved, std::fmod(organRotorHz(rotor) * 0.1, 1.0), 1e-6) << rotor;
    }
}

TEST_F(OscillatorsTest, OrganRotorStandsBelowOneHundredthAndTurnsAtLeast055HzAbove) {
    EXPECT_EQ(organRotorHz(0.005f), 0.0);
    EXPECT_NEAR(organRotorHz(0.01f), 0.55 + 6.3 * std::pow(0.01, 1.7), 1e-9);
    EXPECT_GE(organRotorHz(0.01f), 0.55);
    EXPECT_NEAR(organRotorHz(1.0f), 6.85, 1e-6);

    OrganSettings settings;
    // Puts the clock at a position other than zero. It stays fixed during the loops, so the
    // movement measured there comes from the per-sample advance and not from the clock.
    settings.frames = 48000 * 3 + 1234;
    std::uint32_t noise = 1;
    for (float rotor : {0.005f, 0.5f}) {
        OrganState state;
        const OscillatorInput in = input(0.5f, 0.5f, rotor, 0.5f, 0.005f);
        float side = 0;
        renderOrgan(state, settings, in, sine, phases, noise, side);
        const double start = state.horn;
        for (int i = 0; i < 4800; ++i) {
            const float m = renderOrgan(state, settings, in, sine, phases, noise, side);
            ASSERT_TRUE(std::isfinite(m) && std::isfinite(side));
        }
        double moved = state.horn - start;
        moved -= std::floor(moved);
        EXPECT_NEAR(moved, std::fmod(organRotorHz(rotor) * 0.1, 1.0), 1e-6) << rotor;
    }
    // Every voice's rotor starts from the transport's clock, so they turn together.
    OrganState a, b;
    float side = 0;
    const OscillatorInput in = input(0.5f, 0.5f, 0.7f, 0, 0.005f);
    renderOrgan(a, settings, in, sine, phases, noise, side);
    // By now the first call has moved the shared phases, yet the horns must match exactly, so the
    // start may not depend on them.
    renderOrgan(b, settings, in, sine, phases, noise, side);
    EXPECT_EQ(a.horn, b.horn);
}

TEST_F(OscillatorsTest, WavetableReadsTheTableAndHighNotesTheFundamentalAlone) {
    // Low, no warp: the table's first frame of table 0 at level 0.
    const float* level0 = bank;
    // 1/512 is exact in binary and moves half a table entry per sample: 512 samples make one
    // cycle, and every second one falls midway between entries, which exercises the interpolation.
    OscillatorInput in = input(0, 0, 0, 0, 1.0f / 512.0f);
    float side = 0;
    for (int i = 0; i < 512; ++i) {
        const float u = phases[0];
        const float m = renderWavetable(in, sine, bank, phases, side);
        const float x = u * 256;
        const int j = int(x);
        // j reaches 255, so this also reads level0[256], the entry after the cycle's 256.
        ASSERT_NEAR(m, level0[j] + (x - j) * (level0[j + 1] - level0[j]), 1e-5) << i;
    }
    // At P = 0.2 the level is log2(32) = 5: a sine of amplitude 0.48.
    in = input(0, 0, 0, 0, 0.2f);
    float peak = 0;
    for (int i = 0; i < 1000; ++i) peak = std::max(peak, std::fabs(renderWavetable(in, sine, bank, phases, side)));
    EXPECT_LE(peak, 0.48f + 1e-4f);
    // The bound sits below 0.48 because a step of 0.2 visits only five points of the cycle. One of
    // them lies within 0.05 cycle of a crest, which gives at least 0.48 * 0.951, about 0.456.
    EXPECT_GT(peak, 0.40f);
    // Every corner stays finite and bounded.
    for (float e : {0.0f, 1.0f})
        for (float P : {0.0f, 0.45f}) {
            in = input(e, e, e, e, P);
            // A NaN fails this too, since any comparison with NaN is false. P = 0 holds the phase
            // still, and P = 0.45 brings brightness to 0.
            for (int i = 0; i < 100; ++i) ASSERT_LT(std::fabs(renderWavetable(in, sine, bank, phases, side)), 1.5f);
        }
}

}  // namespace oscillators_test
}  // namespace kelvo
