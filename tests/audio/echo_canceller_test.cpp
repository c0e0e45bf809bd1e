// Echo canceller: sizes, pass-through latency, echo reduction, recovery from non-finite input.
#include "audio/echo_canceller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "support/alloc_counter.h"

namespace kelvo::dsp {
namespace echo_canceller_test {

// Drives an EchoCanceller with synthetic microphone and speaker signals and checks its derived
// sizes, its latency, how much echo it removes and what it does after non-finite samples. The
// signals come from a seeded generator, so each run of the tests sees the same data. Output lags
// input by latency() samples, so checks against the input pair out[i + latency] with near[i]. The
// energy checks skip the first seconds, which leaves the filter time to adapt before it is
// measured.
EchoCanceller::Config recorderConfig(double rate) { return {.rate = rate, .tail = 0.25, .delay = 0.02, .level = -12}; }

// A xorshift generator: a given seed yields the same samples each time. The seed must not be zero,
// because zero shifts and xors to zero again and each sample would be -amplitude. The top 24 bits
// fit a float exactly; divided by 2^23 and less 1 they lie in [-1, 1) before scaling.
std::vector<float> noise(std::size_t count, uint32_t seed, float amplitude) {
    std::vector<float> out(count);
    for (float& x : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = amplitude * (float(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// Runs the canceller over whole signals in uneven chunks, as input callbacks deliver them.
std::vector<float> run(EchoCanceller& canceller, const std::vector<float>& near, const std::vector<float>& far) {
    std::vector<float> out(near.size());
    // The five sizes add up to 1969, which is odd, so each round starts at another offset within a
    // 256-sample block.
    const uint32_t chunks[] = {512, 97, 1024, 3, 333};
    std::size_t at = 0;
    for (int c = 0; at < near.size(); ++c) {
        // The last chunk is cut to what is left: of 48000 samples, 24 rounds take 47256, then come
        // 512, 97 and 135 instead of 1024. Only near's length is checked, so far must be at least
        // as long.
        const uint32_t n = uint32_t(std::min<std::size_t>(chunks[c % 5], near.size() - at));
        canceller.process(near.data() + at, far.data() + at, out.data() + at, n);
        at += n;
    }
    return out;
}

TEST(EchoCanceller, SizesFollowTheRate) {
    struct Case {
        double rate;
        // The figures hang together: k is tail plus delay in blocks, rounded up, and latency is d
        // + 2n - 1. At 48000 Hz, 12000 + 960 = 12960 samples need 51 blocks of 256, and 960 + 511
        // = 1471.
        uint32_t n, k, d, latency;
    } cases[] = {{44100, 256, 47, 882, 1393},
                 {48000, 256, 51, 960, 1471},
                 {96000, 512, 51, 1920, 2943},
                 {192000, 1024, 51, 3840, 5887}};
    for (const Case& c : cases) {
        EchoCanceller canceller(recorderConfig(c.rate));
        EXPECT_EQ(canceller.blockSize(), c.n) << c.rate;
        EXPECT_EQ(canceller.partitions(), c.k) << c.rate;
        EXPECT_EQ(canceller.delaySamples(), c.d) << c.rate;
        EXPECT_EQ(canceller.latency(), c.latency) << c.rate;
    }
    // Negative times count as zero, yet one partition remains; the latency is then 2 * 256 - 1 =
    // 511.
    EchoCanceller none({.rate = 48000, .tail = -1, .delay = -0.5, .level = 6});
    EXPECT_EQ(none.partitions(), 1u);
    EXPECT_EQ(none.delaySamples(), 0u);
    EXPECT_EQ(none.latency(), 511u);
}

// With no far signal the filters stay zero and every gain 1: the output is the input, late by
// exactly the latency, with silence (up to the transforms' rounding) before it.
TEST(EchoCanceller, WithoutFarSignalPassesTheInputDelayed) {
    for (double delay : {0.02, 0.0}) {
        EchoCanceller canceller({.rate = 48000, .tail = 0.25, .delay = delay, .level = -12});
        const std::vector<float> near = noise(48000, 7, 0.5f);
        const std::vector<float> far(near.size(), 0.0f);
        const std::vector<float> out = run(canceller, near, far);
        const uint32_t latency = canceller.latency();
        EXPECT_EQ(latency, delay > 0 ? 1471u : 511u);
        float before = 0, worst = 0;
        for (uint32_t i = 0; i < latency; ++i) before = std::max(before, std::abs(out[i]));
        // The input's last latency samples have not come out when the run ends, so they are not
        // compared.
        for (std::size_t i = latency; i < out.size(); ++i)
            worst = std::max(worst, std::abs(out[i] - near[i - latency]));
        EXPECT_LT(before, 1e-6f);
        EXPECT_LT(worst, 1e-5f);
    }
}

TEST(EchoCanceller, InPlaceProcessingMatches) {
    // Two instances are needed because a canceller carries state from call to call. b also gets
    // everything in one call, so exact equality shows that chunk sizes do not matter either.
    EchoCanceller a(recorderConfig(48000)), b(recorderConfig(48000));
    std::vector<float> near = noise(20000, 3, 0.3f);
    const std::vector<float> far = noise(20000, 5, 0.3f);
    const std::vector<float> expected = run(a, near, far);
    b.process(near.data(), far.data(), near.data(), uint32_t(near.size()));
    EXPECT_EQ(near, expected);
}

// A delayed, attenuated and smeared copy of far-end noise in the microphone is removed.
TEST(EchoCanceller, ReducesADelayedNoiseEcho) {
    const double rate = 48000;
    const std::size_t total = std::size_t(rate * 10);
    const std::vector<float> far = noise(total, 11, 0.5f);
    std::vector<float> near(total, 0.0f);
    const std::size_t echoDelay = 1200;  // 25 ms from the speaker to the microphone
    // Starting two samples after the delay keeps the unsigned index i - echoDelay - 2 from
    // wrapping below zero.
    for (std::size_t i = echoDelay + 2; i < total; ++i)
        near[i] = 0.5f * far[i - echoDelay] + 0.2f * far[i - echoDelay - 1] - 0.1f * far[i - echoDelay - 2];

    EchoCanceller canceller(recorderConfig(rate));
    const std::vector<float> out = run(canceller, near, far);
    const uint32_t latency = canceller.latency();
    double echoEnergy = 0, leftEnergy = 0;
    for (std::size_t i = total / 2; i + latency < total; ++i) {
        echoEnergy += double(near[i]) * near[i];
        leftEnergy += double(out[i + latency]) * out[i + latency];
    }
    // The floor avoids a division by zero when nothing is left. The required 20 dB means at most a
    // hundredth of the echo's energy remains.
    const double reductionDb = 10 * std::log10(echoEnergy / std::max(leftEnergy, 1e-30));
    std::printf("echo reduction over the last 5 s: %.1f dB\n", reductionDb);
    EXPECT_GT(reductionDb, 20.0);
}

TEST(EchoCanceller, ProcessAllocatesNothing) {
    EchoCanceller canceller(recorderConfig(48000));
    std::vector<float> near = noise(4096, 1, 0.5f);
    const std::vector<float> far = noise(4096, 2, 0.5f);
    // Opened after the canceller and signals exist, so their own allocations are not counted.
    test::AllocationScope scope;
    for (int i = 0; i < 20; ++i) canceller.process(near.data(), far.data(), near.data(), 4096);
    EXPECT_EQ(scope.count(), 0u);
}

// A non-finite sample resets what was learned; the output stays finite and passes the input again.
TEST(EchoCanceller, RecoversFromNonFiniteInput) {
    EchoCanceller canceller(recorderConfig(48000));
    std::vector<float> near = noise(48000, 9, 0.4f);
    const std::vector<float> far(near.size(), 0.0f);
    near[5000] = NAN;
    near[5001] = INFINITY;
    const std::vector<float> out = run(canceller, near, far);
    const uint32_t latency = canceller.latency();
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
    float worst = 0;
    // The bad samples would come out near 5001 + 1471 = 6472. From 20000 on, the input compared
    // starts at sample 18529, well past them.
    for (std::size_t i = 20000; i < out.size(); ++i) worst = std::max(worst, std::abs(out[i] - near[i - latency]));
    EXPECT_LT(worst, 1e-5f);
}

}  // namespace echo_canceller_test
}  // namespace kelvo::dsp

namespace kelvo::dsp {
namespace echo_canceller_test {

// The near talker survives while the echo is removed: a voice that starts after the filter has
// converged keeps most of its level.
TEST(EchoCanceller, KeepsTheNearTalker) {
    const double rate = 48000;
    const std::size_t total = std::size_t(rate * 10), voiceFrom = std::size_t(rate * 6);
    const std::vector<float> far = noise(total, 21, 0.5f);
    std::vector<float> near(total, 0.0f), voice(total, 0.0f);
    for (std::size_t i = voiceFrom; i < total; ++i)
        voice[i] = 0.1f * float(std::sin(2 * M_PI * 330 * double(i) / rate));
    for (std::size_t i = 800; i < total; ++i) near[i] = 0.4f * far[i - 800] + voice[i];

    EchoCanceller canceller(recorderConfig(rate));
    const std::vector<float> out = run(canceller, near, far);
    const uint32_t latency = canceller.latency();
    double voiceEnergy = 0, outEnergy = 0;
    // Measuring starts one second after the voice does, at 7 s.
    for (std::size_t i = voiceFrom + std::size_t(rate); i + latency < total; ++i) {
        voiceEnergy += double(voice[i]) * voice[i];
        outEnergy += double(out[i + latency]) * out[i + latency];
    }
    const double keptDb = 10 * std::log10(outEnergy / voiceEnergy);
    std::printf("near talker level after cancelling: %.1f dB\n", keptDb);
    // -6 dB keeps about a quarter of the voice's energy. The upper limit catches leftover echo:
    // uncancelled, its energy is about 2.7 times the voice's and the result would be near 5.6 dB.
    EXPECT_GT(keptDb, -6.0);
    EXPECT_LT(keptDb, 1.0);
}

}  // namespace echo_canceller_test
}  // namespace kelvo::dsp
