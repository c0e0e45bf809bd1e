// Sampler playback: Hermite reads, regions and direction, loops and their seams, fades, pitch,
// the time stretch, lo-fi and a missing Sample.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/engine_state.h"
#include "engine/sampler.h"
#include "kinds_support.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace sampler_test {

// Sample slots holding one Sample in slot 3, as the engine publishes it.
struct Slots {
    // Only entry 3 is filled, so a voice that reports slot 3 has found it by its hash and has not
    // just taken the first entry.
    std::array<SampleSlot, kSampleSlots> slots{};
    std::array<std::uint8_t, 32> hash{};
    // The slot holds a raw pointer into this buffer. It must not be resized or replaced after
    // construction, and the Slots must outlive the inputs made from it.
    std::vector<float> data;

    explicit Slots(std::vector<float> samples) : data(std::move(samples)) {
        hash.fill(0xab);
        SampleSlot& ss = slots[3];
        ss.data = data.data();
        ss.capacity = ss.frames = std::uint32_t(data.size());
        ss.hash = hash;
        // Stored last, so a reader that sees PUBLISHED also finds the pointer, length and hash in
        // place.
        ss.live.store(SampleSlotState::PUBLISHED);
    }
    // The input points back into this object and copies nothing. Root 69 is 440 Hz, so a 440 Hz
    // note at 48 kHz moves one stored frame per output sample, which the frame counts in the tests
    // build on.
    SamplerInput input(std::uint8_t mode = 0) const {
        SamplerInput in{};
        in.slots = slots.data();
        in.hash = &hash;
        in.mode = SampleMode(mode);
        in.root = 69;
        return in;
    }
};

// Each value is its own index over n, strictly rising and below 1, so an output value tells which
// frame was read and in which direction.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = float(i) / float(n);
    return x;
}

std::vector<float> sineOf(std::size_t n, double cyclesPerFrame, float amplitude = 0.5f) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = amplitude * float(std::sin(2 * M_PI * cyclesPerFrame * double(i)));
    return x;
}

// E1 START, E2 LOOP, E3 FADE, E4 END at a note of `hz` (the root is A4).
OscillatorInput at(float start, float loop, float fade, float end, float hz = 440, double rate = 48000) {
    return test::inputAt(hz, {start, loop, fade, end}, rate);
}

// Renders until the sampler finishes; the output samples.
std::vector<float> play(SamplerState& st, const OscillatorInput& in, const SamplerInput& s, long limit) {
    // The limit stops a looping voice, which would otherwise keep this going for ever. Callers
    // that expect an end check the length or st.finished.
    std::vector<float> out;
    for (long k = 0; k < limit && !st.finished; ++k) {
        // Starts at 1 so that the check for 0 proves the sampler writes the side signal and does
        // not just leave it alone.
        float side = 1;
        const float x = renderSampler(st, in, s, side);
        EXPECT_EQ(side, 0.0f);
        // The call that sets finished is not kept, so a region of n steps gives n - 1 samples.
        if (!st.finished) out.push_back(x);
    }
    return out;
}

static_assert(sizeof(SamplerState) <= 26 * 1024);  // the voice's engine scratch

TEST(SamplerRead, HermiteIsExactForQuadraticsAndClampsAtTheEnds) {
    std::vector<float> q(32);
    for (std::size_t i = 0; i < q.size(); ++i) q[i] = 0.01f * float(i) * float(i) - 0.1f * float(i);
    // The positions stay between 1 and 29, so the four neighbours of a read, from one before to
    // two after, are real samples. Nearer the edges a held sample would take the place of one and
    // the quadratic would no longer be met exactly.
    for (double p = 1; p < 29; p += 0.37) {
        const double want = 0.01 * p * p - 0.1 * p;
        EXPECT_NEAR(hermiteRead(q.data(), 32, p), want, 2e-5) << p;
    }
    // At a whole position the read gives the stored sample itself, here 0.49 - 0.7 = -0.21.
    EXPECT_FLOAT_EQ(hermiteRead(q.data(), 32, 7), q[7]);
    // Past either end the read holds the edge sample.
    EXPECT_FLOAT_EQ(hermiteRead(q.data(), 32, -3), q[0]);
    EXPECT_FLOAT_EQ(hermiteRead(q.data(), 32, 40), q[31]);
    // Converting NaN to an integer index is undefined in C++, so the read has to deal with it
    // before it picks its neighbours.
    EXPECT_TRUE(std::isfinite(hermiteRead(q.data(), 32, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(hermiteRead(q.data(), 0, 1), 0.0f);
}

TEST(Sampler, PlaysTheRegionForwardAtTheRootAndReportsThePlayhead) {
    const Slots slots(ramp(4801));
    SamplerState st;
    const std::vector<float> out = play(st, at(0, 0, 0, 1), slots.input(), 10000);
    // t = 4800 frames at one frame per sample; the step that reaches t ends the voice unheard.
    ASSERT_EQ(out.size(), 4799u);
    // Stops at 4,000, well before the shortest end fade of 32 frames begins at 4,768.
    for (std::size_t k = 0; k < 4000; ++k) ASSERT_FLOAT_EQ(out[k], slots.data[k]) << k;
    EXPECT_EQ(st.slot, 3);
    // The playhead is a share of the region: the last step that was heard left it at 4,799 of
    // 4,800.
    EXPECT_NEAR(st.playhead, 4799.0f / 4800, 1e-6f);
}

TEST(Sampler, EndBeforeStartPlaysTheMiddleBackwards) {
    const Slots slots(ramp(10001));
    SamplerState st;
    // START 0.9 and END 0.1 of 10,000 frames give a region from 9,000 down to 1,000. Its direction
    // comes from the order of the two values alone.
    const std::vector<float> out = play(st, at(0.9f, 0, 0, 0.1f), slots.input(), 20000);
    ASSERT_EQ(out.size(), 7999u);  // 80 % of 10,000 frames
    EXPECT_NEAR(out[0], slots.data[9000], 1e-6f);
    for (std::size_t k = 1; k < 7900; ++k) ASSERT_LT(out[k], out[k - 1]) << k;
    // 7,000 steps back from frame 9,000 is frame 2,000.
    EXPECT_NEAR(out[7000], slots.data[2000], 1e-6f);
}

TEST(Sampler, AnOctaveUpReadsTwiceAsFastAndTheRateAndTuneScaleIt) {
    struct Case {
        float hz;
        double rate;
        float tune;
        std::size_t frames;  // samples heard while 9,600 frames play
    };
    // The step is note over root, times 48,000 over the output rate, times 2^(tune / 1200). At 880
    // Hz it is 2, so 9,600 / 2 - 1 = 4,799 samples are heard. At 96 kHz it falls back to 1, at 220
    // Hz it is 0.5, and 1,200 cents double it again.
    const Case cases[] = {
        {880, 48000, 0, 4799},
        {880, 96000, 0, 9599},
        {220, 48000, 0, 19199},
        {440, 48000, 1200, 4799},
    };
    const Slots slots(ramp(9601));
    for (const Case& c : cases) {
        SamplerState st;
        SamplerInput in = slots.input();
        in.tune = c.tune;
        EXPECT_EQ(play(st, at(0, 0, 0, 1, c.hz, c.rate), in, 100000).size(), c.frames) << c.hz << " " << c.rate;
    }
}

TEST(Sampler, WithoutALoopTheEndFadesOverHalfTheFadeShareOrThirtyTwoFrames) {
    struct Case {
        std::uint8_t mode;
        float loop, fade;
        std::size_t fadeFrames;
    };
    // The region is 10,000 frames, so FADE 0.1 gives half of 1,000, which is 500. FADE 0 would
    // give no fade at all, and the floor of 32 frames takes over.
    const Case cases[] = {
        {0, 0.5f, 0.1f, 500},  // ONE-SHOT ignores LOOP
        {1, 0.0f, 0.1f, 500},  // KEYS with LOOP 0
        {1, 0.0f, 0.0f, 32},
    };
    // A constant Sample makes the output the fade gain times 0.5, with nothing else moving in it.
    const Slots slots(std::vector<float>(10001, 0.5f));
    for (const Case& c : cases) {
        SamplerState st;
        const std::vector<float> out = play(st, at(0, c.loop, c.fade, 1), slots.input(c.mode), 20000);
        ASSERT_EQ(out.size(), 9999u);
        const std::size_t begin = 10000 - c.fadeFrames;
        EXPECT_FLOAT_EQ(out[begin - 1], 0.5f);
        for (std::size_t k = begin; k < out.size(); ++k) {
            // The gain falls in a straight line to 0 at frame 10,000. With a fade of 500, frame
            // 9,750 gives 0.5 * 250 / 500 = 0.25.
            const float want = 0.5f * float(10000 - k) / float(c.fadeFrames);
            ASSERT_NEAR(out[k], want, 1e-5f) << k;
        }
    }
}

TEST(Sampler, LoopOneMakesATwoFrameLoopAtTheRegionsEnd) {
    const Slots slots(ramp(1001));
    SamplerState st;
    // LOOP 1 puts the loop start on the region's end, which would leave a loop of no length. The
    // sampler has to widen it to two frames.
    const OscillatorInput in = at(0, 1, 0.5f, 1);
    for (int k = 0; k < 5000; ++k) {
        float side = 0;
        renderSampler(st, in, slots.input(1), side);
        ASSERT_FALSE(st.finished);
        // The first 1,000 frames play up to the region's end. From then on the position has to
        // stay inside the last two frames, 998 up to but not including 1,000.
        if (k > 1000) {
            ASSERT_GE(st.position, 998.0);
            ASSERT_LT(st.position, 1000.0);
        }
    }
}

TEST(Sampler, LoopSeamsCrossFadeWithoutClicks) {
    // A sine whose loop points fall at unrelated phases: a hard cut would jump by up to 1.
    const double cycles = 1.0 / 97.3;
    const Slots slots(sineOf(48000, cycles));
    const float slope = float(2 * M_PI * cycles * 0.5);  // largest step of the sine itself
    // Without the cross-fade the seam would jump from the region's end to the loop's start.
    const double s = 0.1 * 47999, t = 0.7 * 47999, loopLength = t - 0.55 * t;
    // Checks the test's own set-up: if the two loop points happened to have like values, a hard
    // cut would pass the step check below as well.
    EXPECT_GT(std::fabs(hermiteRead(slots.data.data(), 48000, s + t) -
                        hermiteRead(slots.data.data(), 48000, s + t - loopLength)),
              0.5f);
    for (const float fade : {0.0f, 0.2f, 1.0f}) {
        for (const float hz : {440.0f, 523.25f}) {
            SamplerState st;
            const OscillatorInput in = at(0.1f, 0.55f, fade, 0.8f, hz);
            float previous = 0, worst = 0;
            int wraps = 0;
            double last = 0;
            for (int k = 0; k < 48000 * 3; ++k) {
                float side = 0;
                const float x = renderSampler(st, in, slots.input(1), side);
                ASSERT_FALSE(st.finished);
                if (k > 0) worst = std::max(worst, std::fabs(x - previous));
                // Play runs forward here, so a position that falls can only be a jump back to the
                // loop's start.
                if (st.position < last) ++wraps;
                last = st.position;
                previous = x;
            }
            EXPECT_GE(wraps, 3) << fade;
            // The shortest fade (32 frames) bends in faster than the sine moves, but nowhere near a jump.
            const float bound = fade == 0 ? 0.1f : 1.6f * slope * hz / 440;
            // The allowed step grows with the note, since a higher pitch moves through the sine
            // faster. The sine's own step is about 0.032 at 440 Hz, so the bound there is about
            // 0.052, and the factor 1.6 leaves room for the gains that move in the cross-fade.
            EXPECT_LT(worst, bound) << "fade " << fade << " at " << hz << " Hz";
        }
    }
}

TEST(Sampler, SpeedHalvesThePlayingTimeWithoutMovingThePitch) {
    // 1,000 Hz at 48 kHz: 48 frames a cycle.
    const Slots slots(sineOf(48000, 1.0 / 48));
    struct Case {
        float speed;
        double seconds;
    };
    // Speed 9 plays for a quarter of a second, the same as speed 4 would, so the range ends there.
    // NaN plays at speed 1.
    for (const Case c :
         {Case{2, 0.5}, Case{9, 0.25}, Case{0.5f, 2}, Case{std::numeric_limits<float>::quiet_NaN(), 1}}) {
        SamplerState st;
        SamplerInput in = slots.input();
        in.speed = c.speed;
        const std::vector<float> out = play(st, at(0, 0, 0, 1), in, 48000 * 5);
        EXPECT_NEAR(double(out.size()) / 48000, c.seconds, 0.002) << c.speed;
        // Count rising zero crossings away from the fades: still 1,000 a second.
        const std::size_t from = out.size() / 10, to = out.size() * 8 / 10;
        int rises = 0;
        // A crossing counts when the sample before is below zero and this one is not, so each
        // cycle adds one even if a sample lands exactly on zero.
        for (std::size_t k = from + 1; k < to; ++k) rises += out[k - 1] < 0 && out[k] >= 0;
        const double hz = rises / (double(to - from) / 48000);
        // At speed 9 the window is 8,400 samples, so a single crossing more or less already moves
        // the result by almost 6 Hz.
        EXPECT_NEAR(hz, 1000, 15) << c.speed;
    }
}

TEST(Sampler, StretchGrainsJoinInPhase) {
    // Grains joined out of phase would cancel in their cross-fades; matched joins keep the level.
    const Slots slots(sineOf(96000, 1.0 / 61.7));
    for (const float speed : {0.5f, 0.8f, 1.5f, 3.0f}) {
        SamplerState st;
        SamplerInput in = slots.input();
        in.speed = speed;
        const std::vector<float> out = play(st, at(0, 0, 0, 1), in, 48000 * 10);
        // Also keeps the unsigned out.size() - 2000 below from wrapping. Speed 3 leaves the
        // shortest output, about 32,000 samples.
        ASSERT_GT(out.size(), 20000u);
        float lowest = 1;
        // A window of 62 samples is just longer than one cycle of 61.7, so each holds a full peak
        // near 0.5 when the level is kept. 2,000 samples are left out at both ends because of the
        // fades.
        for (std::size_t w = 2000; w + 62 < out.size() - 2000; w += 62) {
            float peak = 0;
            for (std::size_t k = w; k < w + 62; ++k) peak = std::max(peak, std::fabs(out[k]));
            lowest = std::min(lowest, peak);
        }
        EXPECT_GT(lowest, 0.45f) << speed;
    }
}

TEST(Sampler, TheStretchLoopsAndStaysBounded) {
    const Slots slots(sineOf(24000, 1.0 / 61.7));
    // The fixed seed gives the same twelve set-ups on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int i = 0; i < 12; ++i) {
        SamplerState st;
        SamplerInput in = slots.input(std::uint8_t(i % 2));
        in.speed = 0.25f + 3.75f * unit(random);
        in.lofi = i % 3 == 0 ? unit(random) : 0.0f;
        in.tune = 200 * unit(random) - 100;
        // START and END are drawn freely, so regions may run backwards or be very short, and a
        // voice may finish before the second is over.
        const OscillatorInput osc =
            at(unit(random), unit(random), unit(random), unit(random), 50 + 4000 * unit(random));
        for (int k = 0; k < 48000 && !st.finished; ++k) {
            float side = 0;
            const float x = renderSampler(st, osc, in, side);
            ASSERT_TRUE(std::isfinite(x));
            // The Sample peaks at 0.5, which leaves room for overlapping grains and overshoot
            // between samples.
            ASSERT_LE(std::fabs(x), 1.0f);
            ASSERT_GE(st.playhead, 0.0f);
            ASSERT_LE(st.playhead, 1.0f);
        }
    }
}

TEST(Sampler, BadEngineValuesStillEndTheRegion) {
    const Slots slots(ramp(4801));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SamplerState st;
    OscillatorInput osc = at(nan, nan, nan, 1);
    osc.frequency = nan;  // played at the root
    // Mode 1 would loop on a LOOP above 0 and run into the limit, so the end checked below also
    // shows that a NaN LOOP counts as no loop.
    const std::vector<float> out = play(st, osc, slots.input(1), 20000);
    EXPECT_TRUE(st.finished);  // NaN START reads as 0: the region is the whole Sample, played once
    EXPECT_EQ(out.size(), 4799u);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
}

TEST(Sampler, LoFiHoldsAndQuantises) {
    const Slots slots(sineOf(48000, 1.0 / 480, 0.9f));
    SamplerState st;
    SamplerInput in = slots.input();
    in.lofi = 1;
    const OscillatorInput osc = at(0, 0, 0, 1);
    std::vector<float> out;
    // 3,200 frames end long before the region and its fade do, so only the lo-fi shapes these
    // samples.
    for (int k = 0; k < 3200; ++k) {
        float side = 0;
        out.push_back(renderSampler(st, osc, in, side));
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
        ASSERT_FLOAT_EQ(out[k] * 16, std::round(out[k] * 16)) << k;  // 2^4 levels at full lo-fi
        // New values may appear at 0, 16, 32 and so on; samples 17 to 31 repeat sample 16.
        if (k % 16 != 0) {
            ASSERT_EQ(out[k], out[k - 1]) << "held for 15 samples after each update";
        }
    }
}

TEST(Sampler, AMissingSampleEndsTheVoiceAtOnceAndSilent) {
    const Slots slots(ramp(1000));
    SamplerInput in = slots.input();
    std::array<std::uint8_t, 32> other{};
    other.fill(0x11);
    std::array<std::uint8_t, 32> none{};
    for (const std::array<std::uint8_t, 32>* hash : {&other, &none}) {
        in.hash = hash;
        // A fresh state for each hash, so that the second result cannot be left over from the
        // first.
        SamplerState st;
        float side = 0;
        EXPECT_EQ(renderSampler(st, at(0, 0, 0, 1), in, side), 0.0f);
        EXPECT_TRUE(st.finished);
        // A voice without a Sample names no slot, and so does not hold one back from being
        // retired.
        EXPECT_EQ(st.slot, -1);
    }
    // Too short a Sample or region finishes too.
    const Slots tiny(ramp(3));
    SamplerState st;
    float side = 0;
    renderSampler(st, at(0, 0, 0, 1), tiny.input(), side);
    EXPECT_TRUE(st.finished);
    SamplerState narrow;
    // 0.0001 of 999 frames is about a tenth of a frame, too little to play although the Sample
    // itself is long enough.
    renderSampler(narrow, at(0.5f, 0, 0, 0.5001f), slots.input(), side);
    EXPECT_TRUE(narrow.finished);
}

TEST(Sampler, ASlotRetiredUnderThePlayingVoiceEndsIt) {
    Slots slots(ramp(48000));
    SamplerState st;
    float side = 0;
    // One frame is played first, so the voice has already taken slot 3 when its state changes.
    renderSampler(st, at(0, 0, 0, 1), slots.input(), side);
    ASSERT_FALSE(st.finished);
    // Only the state changes; pointer, length and hash stay. The voice therefore has to look at
    // the state again after it has started, or it would read on from a buffer that may be
    // refilled.
    slots.slots[3].live.store(SampleSlotState::FREE);
    EXPECT_EQ(renderSampler(st, at(0, 0, 0, 1), slots.input(), side), 0.0f);
    EXPECT_TRUE(st.finished);
}

TEST(Sampler, RenderingAllocatesNothing) {
    const Slots slots(sineOf(48000, 1.0 / 100));
    // Two voices, one plain and one with stretch and lo-fi, so both ways of reading are counted.
    SamplerInput plain = slots.input(1), stretched = slots.input(1);
    stretched.speed = 1.7f;
    stretched.lofi = 0.3f;
    SamplerState a, b;
    const OscillatorInput osc = at(0.1f, 0.5f, 0.3f, 0.9f, 660);
    // Opened after the Sample, inputs and states exist, so their own allocations are not counted.
    test::AllocationScope scope;
    float sum = 0;
    for (int k = 0; k < 8000; ++k) {
        float side = 0;
        sum += renderSampler(a, osc, plain, side) + renderSampler(b, osc, stretched, side);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace sampler_test
}  // namespace kelvo
