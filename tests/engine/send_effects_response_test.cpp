// Known answers of the send-effect cores: echo times, feedback decay, ping-pong, heads, RT60.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/fx_harness.h"

namespace kelvo::test {
namespace send_effects_response_test {

constexpr double kRate = 48000;

SendEffect cleanDelay(float feedback) {
    SendEffect fx{};
    fx.delay = DelayValues{.time = 0.5f,
                           .feedback = feedback,
                           .pingPong = 0,
                           .lowCut = 20,
                           .highCut = 20000,
                           .wow = 0,
                           .duck = 0,
                           .sync = 0};
    return fx;
}

// Echo n of a clean delay lands at n times the delay and carries feedback^(n-1) of the first.
TEST(SendDelay, EchoesLandAtTheTimeAndDecayByTheFeedback) {
    struct Case {
        std::uint8_t sync;
        float timeBeats;
        float bpm;
        std::size_t delayFrames;
    };
    const Case cases[] = {
        {0, 0.5f, 120, 12000},  // free: half a beat at 120 BPM is 0.25 s
        {0, 1.0f, 90, 32000},   // a beat at 90 BPM is 2/3 s
        {7, 2.0f, 120, 12000},  // 1/8: two Steps of 0.125 s; the free time is ignored
        {9, 0.5f, 100, 7200},   // 1/16: one Step of 0.15 s
        {1, 2.0f, 40, 187200},  // 4 BARS at 40 BPM is 24 s, beyond the limit: 3.9 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delayFrames);
        SendEffect fx = cleanDelay(0.5f);
        fx.delay.sync = c.sync;
        fx.delay.time = c.timeBeats;
        const std::size_t d = c.delayFrames;
        const RunResult r = runCore(0, fx, impulse(3 * d + 2000, 0.1f), kRate, c.bpm);
        for (std::size_t i = 0; i + 3 < d; ++i) ASSERT_LT(std::fabs(r.out.left[i]), 1e-6f) << i;
        EXPECT_NEAR(static_cast<double>(peakIndex(r.out.left, 0, d + d / 2)), static_cast<double>(d), 2.0);
        EXPECT_NEAR(static_cast<double>(peakIndex(r.out.left, d + d / 2, 2 * d + d / 2)), 2.0 * d, 3.0);
        const double first = energy(r.out.left, d - 200, d + 200);
        const double second = energy(r.out.left, 2 * d - 200, 2 * d + 200);
        const double third = energy(r.out.left, 3 * d - 200, 3 * d + 200);
        EXPECT_NEAR(std::sqrt(second / first), 0.5, 0.03);
        EXPECT_NEAR(std::sqrt(third / second), 0.5, 0.03);
    }
}

TEST(SendDelay, FeedbackAboveTheLimitPlaysAsTheLimit) {
    const std::size_t d = 12000;
    const RunResult over = runCore(0, cleanDelay(3.0f), impulse(3 * d, 0.1f));
    const RunResult limit = runCore(0, cleanDelay(0.95f), impulse(3 * d, 0.1f));
    EXPECT_EQ(over.out.left, limit.out.left);
    EXPECT_NEAR(std::sqrt(energy(over.out.left, 2 * d - 200, 2 * d + 200) / energy(over.out.left, d - 200, d + 200)),
                0.95, 0.03);
}

TEST(SendDelay, FullPingPongAlternatesSidesFromTheLeft) {
    const std::size_t d = 12000;
    SendEffect fx = cleanDelay(0.5f);
    fx.delay.pingPong = 1;
    const RunResult r = runCore(0, fx, impulse(3 * d + 1000, 0.2f, true));
    const auto window = [&](const std::vector<float>& x, std::size_t n) {
        return std::sqrt(energy(x, n * d - 200, n * d + 200));
    };
    // The left line takes the mono sum: the first echo is left at half level, then right, then left.
    SendEffect straight = cleanDelay(0.5f);
    const RunResult half = runCore(0, straight, impulse(d + 1000, 0.1f, true));
    EXPECT_NEAR(window(r.out.left, 1), window(half.out.left, 1), 1e-3 * window(half.out.left, 1));
    EXPECT_LT(window(r.out.right, 1), 1e-4);
    EXPECT_GT(window(r.out.right, 2), 10 * window(r.out.left, 2));
    EXPECT_GT(window(r.out.left, 3), 10 * window(r.out.right, 3));
}

TEST(SendDelay, SaturatorBoundsTheLoop) {
    SendEffect fx = cleanDelay(0.95f);
    const RunResult r = runCore(0, fx, sine(96000, 200, 4.0f));
    float peak = 0;
    for (float v : r.out.left) peak = std::max(peak, std::fabs(v));
    // Every write is limited to 1 / 0.35; the filters may ring a little above it.
    EXPECT_LT(peak, 1.2f / 0.35f);
    EXPECT_GT(peak, 2.0f);
}

SendEffect cleanTape(std::uint8_t headsOption) {
    SendEffect fx{};
    fx.tape = TapeValues{
        .rate = 1, .intensity = 0, .tone = 0, .wow = 0, .age = 0, .spring = 0, .heads = headsOption, .sync = 0};
    return fx;
}

// "1+2+3" with a free time: heads at 1/6, 1/3 and 1/2 s, panned left, right and centre.
TEST(TapeEcho, HeadsLandAtTheirSpacing) {
    const RunResult r = runCore(1, cleanTape(6), impulse(30000, 0.1f));
    EXPECT_NEAR(static_cast<double>(peakIndex(r.out.left, 4000, 12000)), 8000.0, 3.0);
    EXPECT_NEAR(static_cast<double>(peakIndex(r.out.right, 12000, 20000)), 16000.0, 3.0);
    EXPECT_NEAR(static_cast<double>(peakIndex(r.out.left, 20000, 28000)), 24000.0, 3.0);
    const double h1l = energy(r.out.left, 7800, 8200), h1r = energy(r.out.right, 7800, 8200);
    EXPECT_NEAR(std::sqrt(h1r / h1l), 0.4 / 0.85, 0.02);
    const double h3l = energy(r.out.left, 23800, 24200), h3r = energy(r.out.right, 23800, 24200);
    EXPECT_NEAR(h3l, h3r, 1e-6 * h3l);
}

TEST(TapeEcho, SpeedScalesTheSpacing) {
    struct Case {
        float speed;
        std::size_t frames;
    };
    for (const Case c : {Case{2.0f, 12000}, Case{0.25f, 48000}, Case{1.0f, 24000}}) {
        SendEffect fx = cleanTape(0);  // head 1 alone
        fx.tape.rate = c.speed;
        const RunResult r = runCore(1, fx, impulse(c.frames + 4000, 0.1f));
        EXPECT_NEAR(static_cast<double>(peakIndex(r.out.left, 100, c.frames + 4000)), static_cast<double>(c.frames),
                    3.0)
            << c.speed;
    }
}

TEST(TapeEcho, SyncedTimeAndIntensityFeedBack) {
    SendEffect fx = cleanTape(0);
    fx.tape.sync = 5;  // 1/4: four Steps, 0.5 s at 120 BPM
    fx.tape.intensity = 0.5f;
    const RunResult r = runCore(1, fx, impulse(80000, 0.1f));
    EXPECT_NEAR(static_cast<double>(peakIndex(r.out.left, 100, 30000)), 24000.0, 3.0);
    // The feedback path high-passes at 120 Hz, so the repeat keeps a little less than the intensity.
    const double ratio = std::sqrt(energy(r.out.left, 47000, 49000) / energy(r.out.left, 23000, 25000));
    EXPECT_GT(ratio, 0.35);
    EXPECT_LT(ratio, 0.55);
}

TEST(TapeEcho, RunawayIntensityStaysBounded) {
    SendEffect fx = cleanTape(6);
    fx.tape.intensity = 1.1f;
    fx.tape.age = 1;
    const RunResult r = runCore(1, fx, noiseBurst(48000 * 6, 4800, 1.0f, 5));
    float late = 0;
    for (std::size_t i = 48000 * 5; i < r.out.frames(); ++i) late = std::max(late, std::fabs(r.out.left[i]));
    EXPECT_LT(late, 3.0f);
}

// Reverbs: an impulse's energy decay gives the RT60, loosely (the modulation and the early part
// of the tail add some spread).
struct ReverbCase {
    const char* name;
    int kind;
    SendEffect fx;
    double expectedSeconds;
};

SendEffect hall(float decay) {
    SendEffect fx{};
    fx.hall = HallValues{.decay = decay,
                         .size = 1,
                         .predelay = 0,
                         .damping = 0,
                         .mod = 0.2f,
                         .width = 1,
                         .lowCut = 20,
                         .highCut = 20000};
    return fx;
}

SendEffect plate(float seconds) {
    SendEffect fx{};
    fx.plate = PlateValues{.decay = seconds,
                           .predelay = 0,
                           .diffusion = 0.625f,
                           .damping = 0,
                           .mod = 0.3f,
                           .width = 1,
                           .lowCut = 20,
                           .gate = 0};
    return fx;
}

SendEffect shimmer(float seconds) {
    SendEffect fx{};
    fx.shimmer = ShimmerValues{
        .decay = seconds, .shimmer = 0, .bloom = 0, .tone = 1, .mod = 0.3f, .lowCut = 20, .freeze = 0, .pitch = 0};
    return fx;
}

TEST(Reverbs, TailDecaysWithTheDecayTime) {
    const ReverbCase cases[] = {
        {"hall 0 (0.25 s)", 2, hall(0), 0.25}, {"hall 0.5 (2.1 s)", 2, hall(0.5f), 0.25 * std::sqrt(72.0)},
        {"plate 1 s", 3, plate(1), 1},         {"plate 3 s", 3, plate(3), 3},
        {"shimmer 2 s", 4, shimmer(2), 2},
    };
    for (const ReverbCase& c : cases) {
        const auto frames = static_cast<std::size_t>(kRate * (c.expectedSeconds * 1.2 + 0.5));
        const RunResult r = runCore(c.kind, c.fx, impulse(frames, 0.5f));
        const double measured = rt60(r.out, kRate, static_cast<std::size_t>(0.02 * kRate));
        EXPECT_NEAR(measured, c.expectedSeconds, 0.3 * c.expectedSeconds) << c.name;
    }
}

TEST(Reverbs, HallWidthZeroIsMono) {
    SendEffect fx = hall(0.3f);
    fx.hall.width = 0;
    const RunResult r = runCore(2, fx, noiseBurst(24000, 2400, 0.5f, 8));
    EXPECT_EQ(r.out.left, r.out.right);
    EXPECT_GT(energy(r.out.left, 0, 24000), 1e-3);
}

TEST(Reverbs, HallPredelayHoldsBackTheTail) {
    SendEffect fx = hall(0.3f);
    fx.hall.predelay = 0.1f;  // 4800 frames
    const RunResult r = runCore(2, fx, impulse(12000, 0.5f));
    EXPECT_LT(energy(r.out.left, 0, 4800) + energy(r.out.right, 0, 4800), 1e-12);
    EXPECT_GT(energy(r.out.left, 4800, 12000), 1e-4);
}

TEST(Reverbs, PlateGateCutsTheTail) {
    SendEffect open = plate(4), gated = plate(4);
    gated.plate.gate = 0.1f;
    Stereo in = noiseBurst(48000, 2400, 0.5f, 4);
    const RunResult a = runCore(3, open, in), b = runCore(3, gated, in);
    // 50 ms of hit, the envelope's 20 ms fall, 0.1 s hold and 150 ms close: silent well before 0.5 s.
    EXPECT_LT(energy(b.out.left, 24000, 48000), 1e-9);
    EXPECT_GT(energy(a.out.left, 24000, 48000), 1e-3);
    // While the input plays, the gate is open.
    EXPECT_NEAR(energy(b.out.left, 0, 2400), energy(a.out.left, 0, 2400), 0.2 * energy(a.out.left, 0, 2400));
}

TEST(Reverbs, ShimmerFreezeHoldsTheTail) {
    SendEffect fx = shimmer(1);
    const RunResult r = runCore(4, fx, noiseBurst(48000 * 3, 4800, 0.5f, 6), kRate, 120, [](int block, SendEffect& f) {
        f.shimmer.freeze = block >= 40 ? 1.0f : 0.0f;  // freeze from about 0.1 s on
    });
    const double early = energy(r.out.left, 48000, 72000), late = energy(r.out.left, 120000, 144000);
    // A 1 s decay would lose 60 dB in that second; frozen it holds within a few dB.
    EXPECT_GT(late, 0.5 * early);
    EXPECT_LT(late, 2.0 * early);
}

TEST(Reverbs, ShimmerPitchUpRaisesTheTail) {
    // Zero crossings of the tail count its pitch: an octave up per pass raises them.
    const auto crossings = [](const std::vector<float>& x, std::size_t from, std::size_t to) {
        int n = 0;
        for (std::size_t i = from + 1; i < to; ++i) n += (x[i - 1] < 0) != (x[i] < 0);
        return n;
    };
    SendEffect plain = shimmer(6), up = shimmer(6);
    up.shimmer.shimmer = 1;
    up.shimmer.tone = 1;
    const Stereo in = sine(48000 * 2, 200, 0.5f);
    Stereo burst = in;
    for (std::size_t i = 4800; i < burst.frames(); ++i) burst.left[i] = burst.right[i] = 0;
    const RunResult a = runCore(4, plain, burst), b = runCore(4, up, burst);
    EXPECT_GT(crossings(b.out.left, 48000, 96000), crossings(a.out.left, 48000, 96000) * 3 / 2);
}

}  // namespace send_effects_response_test
}  // namespace kelvo::test
