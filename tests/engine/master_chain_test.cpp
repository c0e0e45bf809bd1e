// Master EQ design and hand-over, and the look-ahead limiter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/limiter.h"
#include "engine/master_eq.h"
#include "support/alloc_counter.h"

namespace kelvo::dsp {
namespace {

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
    EXPECT_FLOAT_EQ(out[100 + 71], 0.9f);
    for (float v : out) EXPECT_LE(std::fabs(v), 0.9f);
    // Just after the peak the quiet signal is turned down by the same gain, then recovers over 80 ms.
    EXPECT_NEAR(out[100 + 72], 0.09f, 1e-4f);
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

}  // namespace
}  // namespace kelvo::dsp
