// The send buses: both buses' effects and returns, type-change fades, sleep and wake, ducking, and
// the bounds of the plate and shimmer tanks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/dsp.h"
#include "engine/plate_reverb.h"
#include "engine/shimmer_reverb.h"
#include "strip_rig.h"
#include "support/alloc_counter.h"

namespace kelvo::test {
namespace send_buses_test {

// In the touch and automation arrays NaN means that no value is set, so 0 remains a value that can
// be set.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct BusOut {
    std::vector<float> left, right;
};

// Runs bus b for `frames` frames on the input given by `in(i)` (same on both sides).
template <class Input>
BusOut runBus(StripRig& rig, int b, int frames, Input in) {
    // The index given to `in` starts at 0 on each call while the bus state carries on from the
    // last one. A signal that has to continue across calls needs its own offset.
    BusOut out;
    for (int i = 0; i < frames; ++i) {
        float l = 0, r = 0;
        const float x = in(i);
        renderSendBus(rig.state(), b, x, x, l, r);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

// Gives the first of equal peaks. An empty vector gives `from`, which is then not a valid index.
std::size_t peakIndex(const std::vector<float>& x, std::size_t from = 0) {
    std::size_t best = from;
    for (std::size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

// Covers `from` up to but not including `to`, and stops at the end of the vector, so a window past
// the end just adds nothing.
double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) e += double(x[i]) * double(x[i]);
    return e;
}

// Fires at index 0 of each run, so a second run with it sends a second impulse; later runs use
// silence instead.
auto impulse = [](int i) { return i == 0 ? 1.0f : 0.0f; };
auto silence = [](int) { return 0.0f; };

// A free DELAY of `beats` at 120 BPM with no feedback on bus b.
void freeDelay(StripRig& rig, int b, float beats, float feedback = 0) {
    // With sync at 0 the time is in beats: 0.5 beats at 120 BPM is 0.25 s, or 12,000 frames. The
    // cuts sit at the far ends of the hearing range and wow is off, so echoes keep their shape and
    // place. Call rig.prepare() afterwards, as the tests do, before rendering.
    SendEffect& fx = rig.project().sends[b];
    fx.type = 0;
    fx.delay.sync = 0;
    fx.delay.time = beats;
    fx.delay.feedback = feedback;
    fx.delay.wow = 0;
    fx.delay.lowCut = 10;
    fx.delay.highCut = 20000;
}

TEST(SendBuses, BothBusesPlayTheirEffectsAndChainWhenAsked) {
    StripRig rig;
    freeDelay(rig, 0, 0.5f);          // 0.25 s at 120 BPM
    rig.project().sends[1].type = 2;  // HALL
    rig.prepare();
    const BusOut delay = runBus(rig, 0, 16000, impulse);
    EXPECT_NEAR(double(peakIndex(delay.left)), 12000, 40);
    EXPECT_GT(std::fabs(delay.left[peakIndex(delay.left)]), 0.1f);
    // The return holds the effect alone: if the dry impulse came through at frame 0, it would show
    // here.
    EXPECT_LT(energy(delay.left, 0, 11000), 1e-6);
    const BusOut hall = runBus(rig, 1, 24000, impulse);
    EXPECT_GT(energy(hall.left, 0, 24000), 1e-4);

    // Through the frame entry: bus II hears bus I only while FX_CHAIN is above 0.
    for (float chain : {0.0f, 1.0f}) {
        // A new rig for each chain value, so no peak or tail from the first round reaches the
        // second.
        StripRig r;
        freeDelay(r, 0, 0.5f);
        r.project().sends[1].type = 5;  // CHORUS, which passes its input through a short delay
        r.project().sends[1].chorus.lowCut = 0;
        r.project().fxChain = chain;
        r.prepare();
        float wet = 0;
        for (int i = 0; i < 16000; ++i) {
            float left = 0, right = 0;
            r.busFrame(i == 0 ? 1.0f : 0.0f, 0, 0, 0, left, right);
            wet += std::fabs(left);
        }
        const float busI = std::fabs(r.state().buses.buses[0].outputPeak);
        EXPECT_GT(busI, 0.0f);
        if (chain == 0) {
            EXPECT_LT(r.state().buses.buses[1].inputPeak, 1e-9f);
        } else {
            EXPECT_GT(r.state().buses.buses[1].inputPeak, 1e-3f);
        }
        // Holds for both chain values: feeding bus II does not take bus I's own return out of the
        // mix.
        EXPECT_GT(wet, 0.1f);
    }
}

TEST(SendBuses, ReturnLevelResolvesTouchThenLaneThenProject) {
    struct Case {
        float touch, lane, field, expected;
    };
    const Case cases[] = {
        {kNaN, kNaN, 0.8f, 0.8f}, {kNaN, 0.4f, 0.8f, 0.4f}, {1.6f, 0.4f, 0.8f, 1.6f}, {kNaN, kNaN, 0, 0}};
    // The peak for a return level of 1, worked out from the first case as peak / 0.8. That case
    // must therefore expect more than 0. The others have to scale with it, so a level of 0.4 gives
    // half the first peak and a level of 0 gives silence.
    float reference = 0;
    for (const Case& c : cases) {
        StripRig rig;
        freeDelay(rig, 1, 0.5f);
        rig.project().sends[1].ret = c.field;
        // The arrays begin at target 64, so target 121 is entry 57.
        rig.state().busPlayback.touch[121 - 64] = c.touch;  // FX2_RETURN
        rig.state().busPlayback.automation[121 - 64] = c.lane;
        rig.prepare();
        const BusOut out = runBus(rig, 1, 13000, impulse);
        const float peak = std::fabs(out.left[peakIndex(out.left)]);
        if (reference == 0) reference = peak / c.expected;
        EXPECT_NEAR(peak, reference * c.expected, 1e-5) << c.touch << " " << c.lane << " " << c.field;
    }
}

TEST(SendBuses, DelayValuesResolveTouchOverLaneOverProject) {
    // FX2_DELAY_FEEDBACK is target 123. A second echo at 0.5 s shows the feedback that played.
    struct Case {
        float touch, lane, field;
        bool echoes;
    };
    // The last case matters most: a touch of 0 has to win over 0.9 in both the lane and the
    // Project, which fails if 0 is taken for unset.
    const Case cases[] = {{kNaN, kNaN, 0, false},
                          {kNaN, kNaN, 0.9f, true},
                          {kNaN, 0.9f, 0, true},
                          {0.9f, 0, 0, true},
                          {0, 0.9f, 0.9f, false}};
    for (const Case& c : cases) {
        StripRig rig;
        freeDelay(rig, 1, 0.5f, c.field);
        rig.state().busPlayback.touch[123 - 64] = c.touch;
        rig.state().busPlayback.automation[123 - 64] = c.lane;
        rig.prepare();
        const BusOut out = runBus(rig, 1, 26000, impulse);
        // The first echo falls at frame 12,000 and the second at 24,000, so this window holds the
        // second one alone.
        const double second = energy(out.left, 23500, 26000);
        if (c.echoes) {
            EXPECT_GT(second, 1e-3) << c.touch << " " << c.lane << " " << c.field;
        } else {
            EXPECT_LT(second, 1e-8) << c.touch << " " << c.lane << " " << c.field;
        }
    }
}

TEST(SendBuses, TypeChangeFadesOutAndInWithoutClicks) {
    StripRig rig;
    freeDelay(rig, 0, 0.02f, 0.5f);  // 10 ms, so the delay rings while the sine plays
    rig.prepare();
    SendBus& bus = rig.state().buses.buses[0];
    auto sine = [](int i) { return 0.5f * sineAt(220, i); };
    BusOut before = runBus(rig, 0, 9600, sine);
    // The largest step between samples while the delay plays undisturbed, taken from frame 4,800
    // on so that the start of the sine does not count. It is the measure for a click further down.
    float steadyStep = 0;
    for (std::size_t i = 4800; i < before.left.size(); ++i)
        steadyStep = std::max(steadyStep, std::fabs(before.left[i] - before.left[i - 1]));
    ASSERT_GT(steadyStep, 0.001f);

    rig.project().sends[0].type = 3;  // PLATE
    rig.prepare();
    std::vector<float> out, fade;
    // Starts from the last sample before the switch, so a jump at the joint itself is caught too.
    float previous = before.left.back();
    float worstStep = 0;
    for (int i = 0; i < 4800; ++i) {
        float l = 0, r = 0;
        // Rendered frame by frame, since the gain has to be read after each one. The offset of
        // 9,600 carries the sine on in phase; a restart would add a step of its own.
        renderSendBus(rig.state(), 0, sine(9600 + i), sine(9600 + i), l, r);
        worstStep = std::max(worstStep, std::fabs(l - previous));
        previous = l;
        fade.push_back(bus.fadeGain);
    }
    // 20 ms (960 frames) down, the new type from silence, 20 ms up.
    EXPECT_NEAR(fade[479], 0.5f, 0.01f);
    int zeroAt = -1;
    for (int i = 0; i < 4800 && zeroAt < 0; ++i)
        if (fade[i] == 0) zeroAt = i;
    // The gain falls by 1 / 960 a frame and reaches 0 with the 960th, which is index 959.
    EXPECT_NEAR(zeroAt, 959, 2);
    EXPECT_EQ(bus.currentType, 3);
    EXPECT_NEAR(fade[zeroAt + 480], 0.5f, 0.01f);
    // 1,000 frames after the zero the 960 frames up are over, and the gain must be exactly 1, not
    // merely close to it.
    EXPECT_EQ(fade[zeroAt + 1000], 1.0f);
    EXPECT_LT(worstStep, 2 * steadyStep);  // no jump beyond what the signals themselves do
}

TEST(SendBuses, TypeSwitchedBackBeforeTheFadeEndsRecoversWithoutAReset) {
    StripRig rig;
    freeDelay(rig, 0, 0.5f, 0.5f);
    rig.prepare();
    runBus(rig, 0, 100, impulse);
    SendBus& bus = rig.state().buses.buses[0];
    rig.project().sends[0].type = 2;
    rig.prepare();
    // 300 frames is less than the 960 of the fade, so the type has not changed yet and the gain
    // stands at 1 - 0.3125 = 0.6875.
    runBus(rig, 0, 300, silence);
    EXPECT_NEAR(bus.fadeGain, 1.0f - 300.0f / 960.0f, 1e-3);
    rig.project().sends[0].type = 0;
    rig.prepare();
    // The impulse went in 400 frames earlier, so its echo is due near frame 11,600 of this run,
    // well inside the 13,000.
    const BusOut out = runBus(rig, 0, 13000, silence);
    EXPECT_EQ(bus.currentType, 0);
    EXPECT_EQ(bus.fadeGain, 1.0f);
    // The echo of the impulse written before the switch still comes out: nothing was cleared.
    EXPECT_GT(std::fabs(out.left[peakIndex(out.left)]), 0.05f);
}

TEST(SendBuses, SwitchingBackLaterStartsWithEmptyLines) {
    StripRig rig;
    freeDelay(rig, 0, 0.5f, 0.9f);
    rig.prepare();
    runBus(rig, 0, 100, impulse);
    rig.project().sends[0].type = 2;  // HALL
    rig.prepare();
    // 3,000 frames outlast both the fade down and the fade up, so the hall has really taken over.
    // That is the difference from the test above, where the delay never left.
    runBus(rig, 0, 3000, silence);
    rig.project().sends[0].type = 0;
    rig.prepare();
    // With a feedback of 0.9 old echoes would return each 12,000 frames and hardly weaken, so
    // 60,000 frames would show several of them.
    const BusOut out = runBus(rig, 0, 60000, silence);
    EXPECT_LT(energy(out.left, 1000, 60000), 1e-6);  // the hall's tail faded out, the echoes are gone
}

TEST(SendBuses, SleepAfterTheTypesSilenceLimitOnlyWhileStopped) {
    struct Case {
        std::uint8_t type;
        int limit;
    };
    // Limits in frames at 48 kHz: 4.2 s for types 0 and 1, 0.1 s for type 5 and 1 s for the others
    // listed.
    const Case cases[] = {{0, 201600}, {1, 201600}, {2, 48000}, {3, 48000},
                          {4, 48000},  {5, 4800},   {6, 48000}, {9, 48000}};
    for (const Case& c : cases) {
        StripRig rig;
        rig.project().sends[0].type = c.type;
        rig.prepare();
        SendBus& bus = rig.state().buses.buses[0];
        // One frame short of the limit, then one more, so the test pins the exact frame at which
        // the bus falls asleep.
        const BusOut out = runBus(rig, 0, c.limit - 1, silence);
        EXPECT_FALSE(bus.sleeping) << int(c.type);
        runBus(rig, 0, 1, silence);
        EXPECT_TRUE(bus.sleeping) << int(c.type);
        if (c.type >= 6) {
            EXPECT_EQ(energy(out.left, 0, out.left.size()), 0.0) << int(c.type);
        }

        // Input wakes it in the same frame.
        float l = 0, r = 0;
        renderSendBus(rig.state(), 0, 0.5f, 0.5f, l, r);
        EXPECT_FALSE(bus.sleeping) << int(c.type);
    }
    StripRig rig;
    rig.project().sends[0].type = 5;
    rig.prepare();
    // While the transport plays the bus must stay awake: 20,000 silent frames are more than four
    // times the 4,800 that put type 5 to sleep above.
    rig.state().transport.playing = true;
    runBus(rig, 0, 20000, silence);
    EXPECT_FALSE(rig.state().buses.buses[0].sleeping);
}

TEST(SendBuses, WakingSnapsValuesMovedWhileAsleep) {
    StripRig rig;
    freeDelay(rig, 0, 0.5f);
    rig.project().sends[0].type = 5;  // CHORUS: the shortest sleep
    rig.project().sends[0].chorus.lowCut = 0;
    rig.prepare();
    SendBus& bus = rig.state().buses.buses[0];
    runBus(rig, 0, 4800, silence);
    ASSERT_TRUE(bus.sleeping);
    rig.project().sends[0].chorus.depth = 1;
    rig.prepare();
    // A single frame with input wakes the bus. A depth that glided to its new value would still be
    // short of 1 after it, so the check below tells a snap from a glide.
    runBus(rig, 0, 1, [](int) { return 0.5f; });
    EXPECT_FLOAT_EQ(bus.chorus.depthNow, 1.0f);
}

TEST(SendBuses, DuckLowersTheDelayBy18DecibelsUnderLoudInput) {
    double rms[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        StripRig rig;
        freeDelay(rig, 0, 0.05f);  // 25 ms
        // The first round has no ducking and serves as the reference for the second, which has it
        // in full.
        rig.project().sends[0].delay.duck = float(k);
        rig.prepare();
        const BusOut out = runBus(rig, 0, 24000, [](int i) { return 0.5f * sineAt(300, i); });
        // Uses the second half only, when the ducking has settled. The sum is not divided by the
        // frame count, because that cancels in the ratio below.
        rms[k] = std::sqrt(energy(out.left, 12000, 24000));
    }
    // -18 dB is a factor of about 0.126.
    EXPECT_NEAR(rms[1] / rms[0], std::pow(10.0, -18.0 / 20.0), 0.01);
}

TEST(SendBuses, ChorusLowCutFiltersOnlyAbove20Hz) {
    for (float lowCut : {20.0f, 2000.0f}) {
        StripRig rig;
        rig.project().sends[0].type = 5;
        rig.project().sends[0].chorus.lowCut = lowCut;
        rig.project().sends[0].ret = 1;
        rig.prepare();
        // A 60 Hz tone lies above the first cut and far below the second, so it passes in one
        // round and all but vanishes in the other.
        const BusOut out = runBus(rig, 0, 9600, [](int i) { return 0.5f * sineAt(60, i); });
        const double level = std::sqrt(energy(out.left, 4800, 9600) / 4800.0);
        if (lowCut <= 20.5f) {
            EXPECT_GT(level, 0.3);  // about 0.5 / sqrt 2
        } else {
            EXPECT_LT(level, 0.01);
        }
    }
}

TEST(SendBuses, BusesAllocateNothingWhileRendering) {
    // The pairs 0 and 3, 1 and 4, 2 and 5 take the buses through six types in three rounds.
    for (std::uint8_t a : {0, 1, 2}) {
        StripRig rig;
        rig.project().sends[0].type = a;
        rig.project().sends[1].type = std::uint8_t(a + 3);
        rig.project().fxChain = 0.3f;
        rig.prepare();
        // Opened after prepare(), so what building the rig allocates is not counted.
        AllocationScope scope;
        for (int i = 0; i < 4000; ++i) {
            float l = 0, r = 0;
            const float x = 0.3f * sineAt(440, i);
            rig.busFrame(x, -x, x, x, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
        EXPECT_EQ(scope.count(), 0u) << int(a);
    }
}

// Loud noise into a tank whose loop gain is 1 (a full freeze) or as close to it as the plate goes.
TEST(ReverbTankBounds, ShimmerFreezeAtUnityLoopGainStaysBounded) {
    ShimmerCore shimmer(48000);
    ShimmerParams p;
    p.decaySeconds = 60;
    p.shimmer = 1;
    p.pitch = 12;
    p.mod = 1;
    p.bloom = 0;
    p.freeze = 0;
    shimmer.setParams(p);
    // The fixed seed makes the noise, and so the peak, the same on each run.
    dsp::Xorshift random{0x1234567};
    float worst = 0;
    double early = 0, late = 0;
    for (int i = 0; i < 48000 * 12; ++i) {
        // One second of noise fills the tank unfrozen. Then freeze goes on and the input falls
        // silent in the same frame, so what follows is the tank feeding itself.
        if (i == 48000) {
            p.freeze = 1;
            shimmer.setParams(p);
        }
        const float x = i < 48000 ? 1000.0f * random.bipolar() : 0.0f;
        float l = 0, r = 0;
        shimmer.frame(x, x, l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
        worst = std::max({worst, std::fabs(l), std::fabs(r)});
        // Two windows of one second each, the third and the twelfth, so their energies can be
        // compared directly.
        if (i >= 48000 * 2 && i < 48000 * 3) early += double(l) * l;
        if (i >= 48000 * 11) late += double(l) * l;
    }
    // Thirty times the peak of the noise. A loop that gained even a little on each pass would keep
    // growing through the eleven frozen seconds.
    EXPECT_LE(worst, 30000.0f);
    EXPECT_GT(late, 0.1 * early);  // frozen: the tail holds
}

TEST(ReverbTankBounds, PlateAtItsLongestDecayStaysBoundedAndSilenceFlushesToZero) {
    PlateCore plate(48000);
    PlateParams p;
    p.decaySeconds = 30;
    p.diffusion = 0.85f;
    p.damping = 0;
    p.mod = 1;
    plate.setParams(p);
    dsp::Xorshift random{0x7654321};
    float worst = 0;
    for (int i = 0; i < 48000 * 4; ++i) {
        // Unlike the shimmer test, the noise runs all the way through, so the tank keeps taking in
        // energy while it hardly loses any.
        const float x = 1000.0f * random.bipolar();
        float l = 0, r = 0;
        plate.frame(x, x, l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << i;
        worst = std::max({worst, std::fabs(l), std::fabs(r)});
    }
    EXPECT_LE(worst, 30000.0f);

    // The tail falls below 1e-20 and is stored as exact zeros (high diffusion rings far longer).
    p.decaySeconds = 0.1f;
    // The plate is not rebuilt: the new values apply to a tank still full of loud noise, which has
    // to drain within the ten silent seconds.
    p.diffusion = 0.625f;
    plate.setParams(p);
    // Start at 1, so the zeros checked at the end must have been written by the plate.
    float l = 1, r = 1;
    for (int i = 0; i < 48000 * 10; ++i) plate.frame(0, 0, l, r);
    // Exact on purpose: a tiny leftover would keep going round the tank as denormal numbers, which
    // many processors handle slowly.
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
}

}  // namespace send_buses_test
}  // namespace kelvo::test
