// Springs step exactly at any frame rate and repair themselves from broken input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "display/motion/motion_core.h"

namespace kelvo::display {
namespace motion_spring_test {

// Pins the spring stepper and the small smoothing and clamping helpers by feeding them chosen
// numbers. springStep changes a Spring in place, taking either a raw time step, period and damping
// or coefficients worked out beforehand. Most checks use exact equality on purpose: settling,
// repair and parameter limits must land on the precise value, while only rate comparisons and
// curve formulas get a tolerance.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Spring, ZeroStepLeavesAFiniteSpringButRepairsABrokenOne) {
    Spring s{0.3f, 1.5f};
    springStep(s, 1, 0, 0.32f, 0.86f);
    EXPECT_EQ(s.value, 0.3f);
    EXPECT_EQ(s.velocity, 1.5f);
    Spring broken{kNaN, 0};
    // Even with no time elapsed, a NaN value is replaced by the target 0.7, so a broken spring
    // recovers on its next step.
    springStep(broken, 0.7f, 0, 0.32f, 0.86f);
    EXPECT_EQ(broken.value, 0.7f);
    EXPECT_EQ(broken.velocity, 0);
}

TEST(Spring, LongOrBrokenGapsLandOnTheTarget) {
    // A NaN or infinite step counts as a long gap; one second is already long enough to land
    // exactly on the target with no speed left.
    for (float dt : {1.0f, 5.0f, kNaN, std::numeric_limits<float>::infinity()}) {
        Spring s{0.1f, 3};
        springStep(s, 0.9f, dt, 0.32f, 0.86f);
        EXPECT_EQ(s.value, 0.9f) << dt;
        EXPECT_EQ(s.velocity, 0) << dt;
    }
}

TEST(Spring, NaNTargetHoldsTheSpringWhereItIs) {
    Spring rest{0.4f, 0};
    springStep(rest, kNaN, 0.016f, 0.32f, 0.86f);
    EXPECT_EQ(rest.value, 0.4f);
    EXPECT_EQ(rest.velocity, 0);
    // With neither a usable value nor a usable target there is nothing to hold, so the spring
    // falls back to 0.
    Spring broken{kNaN, kNaN};
    springStep(broken, kNaN, 0.016f, 0.32f, 0.86f);
    EXPECT_EQ(broken.value, 0);
    EXPECT_EQ(broken.velocity, 0);
}

TEST(Spring, ParametersAreSanitised) {
    auto run = [](float period, float damping) {
        Spring s{0, 0};
        // Ten steps cover 0.1 s, short against the 0.32 s period, so those runs are compared in
        // mid-motion and not after settling on a shared target.
        for (int i = 0; i < 10; ++i) springStep(s, 1, 0.01f, period, damping);
        return s;
    };
    const Spring critical = run(0.32f, 1), over = run(0.32f, 2);
    EXPECT_EQ(critical.value, over.value);
    EXPECT_EQ(critical.velocity, over.velocity);
    // Damping is held between 0.2 and 1: 0.1 moves like 0.2 here, and 2 moved like 1 above.
    const Spring low = run(0.32f, 0.1f), floor = run(0.32f, 0.2f);
    EXPECT_EQ(low.value, floor.value);
    const Spring tiny = run(0.001f, 0.86f), shortest = run(0.02f, 0.86f);
    EXPECT_EQ(tiny.value, shortest.value);
    // Each NaN parameter has its own fallback: a period of 0.3 and a damping of 1.
    const Spring nanPeriod = run(kNaN, 0.86f), defaultPeriod = run(0.3f, 0.86f);
    EXPECT_EQ(nanPeriod.value, defaultPeriod.value);
    const Spring nanDamping = run(0.32f, kNaN);
    EXPECT_EQ(nanDamping.value, critical.value);
}

TEST(Spring, SettlesExactlyWhenClose) {
    // The spring is 0.00005 off with a speed of 0.0005, close enough to snap to the target instead
    // of creeping toward it.
    Spring s{1.00005f, 0.0005f};
    springStep(s, 1, 0.001f, 0.32f, 1);
    EXPECT_EQ(s.value, 1.0f);
    EXPECT_EQ(s.velocity, 0);
}

// The same motion at 30, 60 and 120 frames per second, target changes included.
TEST(Spring, FrameRateDoesNotChangeTheMotion) {
    for (float damping : {0.5f, 0.86f, 1.0f}) {
        Spring at[3];
        const int rates[3] = {30, 60, 120};
        for (int r = 0; r < 3; ++r) {
            Spring s{0, 0};
            const int frames = rates[r];
            for (int i = 0; i < frames; ++i) {
                // The switch falls after 15, 30 or 60 frames, which is half a second at each rate,
                // so all three runs see the same target history.
                const float target = i < frames / 2 ? 1.0f : -0.5f;
                springStep(s, target, 1.0f / static_cast<float>(frames), 0.32f, damping);
            }
            at[r] = s;
        }
        EXPECT_NEAR(at[0].value, at[1].value, 1e-4f) << damping;
        EXPECT_NEAR(at[1].value, at[2].value, 1e-4f) << damping;
        EXPECT_NEAR(at[0].velocity, at[2].velocity, 1e-3f) << damping;
        EXPECT_NE(at[0].value, -0.5f);  // still moving after the second half-second
    }
}

TEST(Spring, SharedCoefficientsMatchSingleSteps) {
    const SpringCoefficients c = springCoefficients(0.016f, 0.32f, 0.86f);
    Spring a{0.2f, -1}, b{0.2f, -1};
    for (int i = 0; i < 20; ++i) {
        springStep(a, 0.8f, c);
        springStep(b, 0.8f, 0.016f, 0.32f, 0.86f);
    }
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.velocity, b.velocity);
}

TEST(Smoothing, RisesAndFallsWithTheirOwnTimes) {
    // The final true argument jumps straight to the target and ignores the time constants.
    EXPECT_EQ(smoothToward(0.2f, 0.9f, 0.1f, 0.015f, 0.14f, true), 0.9f);
    EXPECT_EQ(smoothToward(0.2f, 0.9f, 0, 0.015f, 0.14f, false), 0.2f);
    // One full rise time closes 1 - 1/e of the gap, about 0.632; the fall below leaves 1/e, about
    // 0.368, after its own 0.14 s.
    const float rise = smoothToward(0, 1, 0.015f, 0.015f, 0.14f, false);
    EXPECT_NEAR(rise, 1 - std::exp(-1.0f), 1e-6f);
    const float fall = smoothToward(1, 0, 0.14f, 0.015f, 0.14f, false);
    EXPECT_NEAR(fall, std::exp(-1.0f), 1e-6f);
    EXPECT_EQ(smoothToward(0.99995f, 1, 0.001f, 0.015f, 0.14f, false), 1.0f);
}

TEST(Limits, ClampsSendBrokenValuesToTheLowBound) {
    EXPECT_EQ(clamp01(kNaN), 0);
    EXPECT_EQ(clamp01(-3), 0);
    EXPECT_EQ(clamp01(7), 1);
    EXPECT_EQ(clampLo(kNaN, -12, 12), -12);
    // Unlike clampLo, a NaN here gives 20000 and not the low bound 20.
    EXPECT_EQ(clampOr(kNaN, 20, 20000, 20000), 20000);
    // The excess of 1 above the upper bound is squeezed into a margin of 0.5: 1 + 0.5 * tanh(1 /
    // 0.5) is about 1.482.
    EXPECT_NEAR(softLimit(2, 0, 1, 0.5f), 1 + 0.5f * std::tanh(2.0f), 1e-6f);
    EXPECT_EQ(smoothstep01(0.5f), 0.5f);
}

}  // namespace motion_spring_test
}  // namespace kelvo::display
