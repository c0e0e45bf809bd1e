// Master EQ design and hand-over, and the look-ahead limiter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/limiter.h"
#include "engine/master_eq.h"
#include "engine/time_effects.h"
#include "support/alloc_counter.h"

namespace kelvo::dsp {
namespace master_chain_test {

TEST(MasterEqDesign, AllZeroIsFlatIdentity) {
    const float gains[10] = {};
    const MasterEqDesign d = designMasterEq(gains, 48000);
    EXPECT_TRUE(d.flat);
    for (const auto& s : d.sections) {
        EXPECT_EQ(s.b0, 1.0);
        EXPECT_EQ(s.b1 + s.b2 + s.a1 + s.a2, 0.0);
    }
}

TEST(MasterEqDesign, OneKilohertzBoostIsCompensated) {
    float gains[10] = {};
    gains[5] = 6;
    const MasterEqDesign d = designMasterEq(gains, 48000);
    EXPECT_FALSE(d.flat);
    EXPECT_NEAR(d.gains[5], 8.8, 0.15);
    EXPECT_NEAR(d.gains[4], -3.55, 0.1);
    EXPECT_NEAR(d.gains[6], -3.55, 0.1);
    EXPECT_NEAR(d.gains[3], 0.6, 0.1);
    EXPECT_NEAR(d.gains[7], 0.6, 0.1);
    for (int k = 0; k < 10; ++k)
        EXPECT_NEAR(masterEqResponseDb(d, kMasterEqCentres[k], 48000), k == 5 ? 6.0 : 0.0, 0.05) << k;
}

TEST(MasterEqDesign, GainsAreLimitedAndNonFiniteReadsAsZero) {
    float a[10] = {}, b[10] = {};
    a[2] = -30;
    a[7] = std::numeric_limits<float>::quiet_NaN();
    b[2] = -24;
    const MasterEqDesign da = designMasterEq(a, 48000), db = designMasterEq(b, 48000);
    EXPECT_EQ(da.gains, db.gains);
    EXPECT_NEAR(masterEqResponseDb(da, 125, 48000), -24.0, 0.1);
}

TEST(RunningMasterEq, RampsInAndSwitchesOffWhenFlat) {
    float gains[10] = {};
    gains[5] = 6;
    const MasterEqDesign boost = designMasterEq(gains, 48000);
    const MasterEqDesign flat = designMasterEq(std::array<float, 10>{}.data(), 48000);
    RunningMasterEq eq;
    loadMasterEq(eq, flat, false);
    EXPECT_FALSE(eq.active);
    loadMasterEq(eq, boost, false);
    EXPECT_TRUE(eq.active);
    EXPECT_EQ(eq.current[0], 1.0);  // starts from identity
    // A 1 kHz tone rises smoothly from unity to +6 dB over the 1024-frame ramp.
    test::AllocationScope scope;
    double late = 0;
    for (int i = 0; i < 48000; ++i) {
        float l = static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / 48000)), r = l;
        masterEqFrame(eq, l, r);
        if (i >= 24000) late = std::max(late, static_cast<double>(std::fabs(l)));
    }
    EXPECT_NEAR(20 * std::log10(late), 6.0, 0.1);
    EXPECT_EQ(eq.current, [&] {
        RunningMasterEq at;
        loadMasterEq(at, boost, true);
        return at.current;
    }());
    loadMasterEq(eq, flat, false);
    for (int i = 0; i < 1024; ++i) {
        float l = 0.1f, r = 0.1f;
        masterEqFrame(eq, l, r);
    }
    EXPECT_FALSE(eq.active);
    EXPECT_EQ(scope.count(), 0u);
    float l = 0.3f, r = -0.2f;
    masterEqFrame(eq, l, r);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.2f);
}

TEST(Limiter, SinglePeakLeavesLateAtTheCeilingAndRecovers) {
    Limiter lim;
    lim.prepare(48000);
    EXPECT_EQ(lim.lookAhead, 72);
    std::vector<float> out;
    for (int i = 0; i < 48000; ++i) {
        float l = i == 100 ? 1.0f : 0.1f, r = l;
        limiterFrame(lim, l, r, 0.9f);
        out.push_back(l);
    }
    // At the ceiling less the 0.01 dB the limiter keeps for its moving gain.
    EXPECT_NEAR(out[100 + 71], 0.9f / 1.00115f, 1e-6f);
    for (float v : out) EXPECT_LE(std::fabs(v), 0.9f);
    // Just after the peak the quiet signal is turned down by the same gain, then recovers over 80 ms.
    EXPECT_NEAR(out[100 + 72], 0.09f, 2e-4f);
    EXPECT_NEAR(out[100 + 72 + 72 + 3840], 0.1f - 0.01f * std::exp(-1.0f), 2e-3f);
    EXPECT_NEAR(out[47999], 0.1f, 1e-4f);
}

TEST(Limiter, LookAheadFollowsTheRate) {
    for (auto [rate, n] : {std::pair{22050.0, 33}, std::pair{192000.0, 288}, std::pair{8000.0, 12}}) {
        Limiter lim;
        lim.prepare(rate);
        EXPECT_EQ(lim.lookAhead, n) << rate;
    }
}

TEST(Limiter, NonFiniteInputDoesNotStick) {
    Limiter lim;
    lim.prepare(48000);
    float l = std::numeric_limits<float>::infinity(), r = std::numeric_limits<float>::quiet_NaN();
    limiterFrame(lim, l, r, 0.9f);
    for (int i = 0; i < 48000; ++i) {
        l = r = 0.5f;
        limiterFrame(lim, l, r, 0.9f);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    }
    EXPECT_NEAR(l, 0.5f, 1e-3f);
}

}  // namespace master_chain_test
}  // namespace kelvo::dsp

namespace kelvo {
namespace master_chain_test {

constexpr float kOff = std::numeric_limits<float>::quiet_NaN();

// A ramp makes every history sample tell its own frame number.
float rampAt(int i) { return static_cast<float>(i % 48000) / 48000.0f; }

TEST(MasterTimeEffects, RepeatLengthsFollowTheZone) {
    for (auto [value, frames] : {std::pair{0.05f, 48000}, std::pair{1.0f, 3000}, std::pair{0.2f, 24000}}) {
        auto fx = std::make_unique<MasterTimeEffects>(48000);
        for (int i = 0; i < 96000; ++i) {
            float l = rampAt(i), r = l;
            fx->frame(l, r, i >= 72000 ? value : kOff, kOff, kOff, 120);
        }
        EXPECT_EQ(fx->repeatLength(), frames) << value;
    }
}

TEST(MasterTimeEffects, RepeatLoopsTheLastStepsWithFades) {
    auto fx = std::make_unique<MasterTimeEffects>(48000);
    std::vector<float> out;
    for (int i = 0; i < 20000; ++i) {
        float l = static_cast<float>(i) / 65536.0f, r = l;
        fx->frame(l, r, i >= 10000 ? 1.0f : kOff, kOff, kOff, 120);
        out.push_back(l * 65536.0f);
    }
    // 0.5 Step at 120 BPM is 3000 frames: the loop replays frames 7000.. with a 96-frame fade in,
    // entered from the live signal over 10 ms.
    EXPECT_NEAR(out[10000], 10000.0f * (1.0f - 1.0f / 480.0f), 0.05f);
    for (int i = 10001; i < 10480; ++i) EXPECT_LT(std::fabs(out[i] - out[i - 1]), 80.0f) << i;
    EXPECT_FLOAT_EQ(out[10000 + 500], 7500.0f);
    EXPECT_FLOAT_EQ(out[13000 + 500], 7500.0f);
    EXPECT_FLOAT_EQ(out[13000 + 48], 7048.0f * 0.5f);
}

TEST(MasterTimeEffects, TapeStopSlowsAndSilences) {
    auto full = std::make_unique<MasterTimeEffects>(48000);
    auto half = std::make_unique<MasterTimeEffects>(48000);
    float peakFull = 0, peakHalf = 0;
    for (int i = 0; i < 48000; ++i) {
        const float x = static_cast<float>(0.5 * std::sin(2 * M_PI * 100.0 * i / 48000));
        float l = x, r = x, l2 = x, r2 = x;
        full->frame(l, r, kOff, i >= 24000 ? 1.0f : kOff, kOff, 120);
        half->frame(l2, r2, kOff, i >= 24000 ? 0.5f : kOff, kOff, 120);
        if (i > 24480) {  // after the 10 ms entry
            peakFull = std::max(peakFull, std::fabs(l));
            if (i > 30000) peakHalf = std::max(peakHalf, std::fabs(l2));
        }
    }
    EXPECT_EQ(peakFull, 0.0f);
    // Half speed plays 50 Hz at 0.75 of the level, below the 5150 Hz cutoff.
    EXPECT_NEAR(peakHalf, 0.75f * 0.5f, 0.02f);
}

TEST(MasterTimeEffects, SpinBackPlaysBackwardsAndReleasesSmoothly) {
    auto fx = std::make_unique<MasterTimeEffects>(48000);
    std::vector<float> out;
    out.reserve(60000);
    test::AllocationScope scope;
    for (int i = 0; i < 60000; ++i) {
        float l = static_cast<float>(i) / 60000.0f, r = l;
        fx->frame(l, r, kOff, kOff, i >= 20000 && i < 40000 ? 1.0f : kOff, 120);
        out.push_back(l);
    }
    EXPECT_EQ(scope.count(), 0u);
    // Three samples back per frame from frame 20000, entered over 10 ms without a jump.
    for (int i = 20001; i < 20480; ++i) EXPECT_LT(std::fabs(out[i] - out[i - 1]), 0.0015f) << i;
    EXPECT_NEAR(out[20600] * 60000.0f, 20000.0f - 3 * 600.0f, 1.0f);
    // After the stop the output glides back to the live signal within 10 ms.
    for (int i = 40001; i < 40480; ++i) EXPECT_LT(std::fabs(out[i] - out[i - 1]), 0.0015f) << i;
    EXPECT_NEAR(out[40490], 40490.0f / 60000.0f, 1e-6f);
    EXPECT_FALSE(fx->busy());
}

TEST(MasterTimeEffects, SpinBackFadesOutAtTheEndOfTheHistory) {
    auto fx = std::make_unique<MasterTimeEffects>(48000);
    float lowest = 1, later = 0;
    // Four seconds of history at four samples a frame run out after 48000 frames.
    for (int i = 0; i < 300000; ++i) {
        float l = 0.5f, r = 0.5f;
        fx->frame(l, r, kOff, kOff, i >= 200000 ? 1.0f : kOff, 120);
        if (i >= 200000 && i < 248100) lowest = std::min(lowest, std::fabs(l));
        if (i >= 248100 && i < 248200) later = std::max(later, std::fabs(l));
    }
    EXPECT_LT(lowest, 0.01f);
    EXPECT_NEAR(later, 0.5f, 0.01f);  // started over from the present
}

}  // namespace master_chain_test
}  // namespace kelvo
