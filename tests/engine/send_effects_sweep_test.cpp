// Every send-effect core at minimum, maximum, default and random values: finite, bounded,
// deterministic, allocation-free; silence, parameter jumps and non-finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/fx_harness.h"

namespace kelvo::test {
namespace send_effects_sweep_test {

// Minimum and Maximum land exactly on a range's ends and draw no random numbers; only Random
// advances the generator.
enum class Point { Minimum, Maximum, Random };

// Sets every value of one kind from its registry range, at one point of the range.
class ValuePicker {
public:
    // A xorshift generator started at zero stays at zero, so seed 0 becomes 1. The Minimum and
    // Maximum pickers pass 0 because they never draw.
    ValuePicker(Point point, std::uint32_t seed) : point_(point), random_{seed ? seed : 1u} {}

    // In Random mode each call takes the next number of one stream, so the order of calls decides
    // the values. A new field in the middle of a case in apply changes every value drawn after it,
    // including the tempo that sweepCases draws last.
    float pick(float lo, float hi) {
        if (point_ == Point::Minimum) return lo;
        if (point_ == Point::Maximum) return hi;
        return lo + (hi - lo) * random_.uniform();
    }
    // Rounds a pick over 0 to count - 1, so count must be at least 1. With 7 options the maximum
    // is 6. Random picks reach the two end options half as often as the inner ones: with 5
    // options, 0 covers only 0 to 0.5 while 1 covers 0.5 to 1.5.
    std::uint8_t option(int count) {
        return static_cast<std::uint8_t>(std::lround(pick(0, static_cast<float>(count - 1))));
    }

    // Writes only the struct that belongs to the kind; the other four keep what the caller put
    // there. The ranges are literals, so a changed parameter range has to be repeated here. Kind 4
    // and any higher number go to the shimmer branch.
    void apply(int kind, SendEffect& fx) {
        switch (kind) {
            case 0: {
                DelayValues& v = fx.delay;
                v.time = pick(0.0625f, 2);
                v.feedback = pick(0, 0.95f);
                v.pingPong = pick(0, 1);
                // The two cut ranges overlap between 500 and 2000, so a random case may put the
                // low cut above the high cut, for example 1500 against 600. The core has to stay
                // finite and bounded there too.
                v.lowCut = pick(20, 2000);
                v.highCut = pick(500, 20000);
                v.wow = pick(0, 1);
                v.duck = pick(0, 1);
                v.sync = option(16);
                break;
            }
            case 1: {
                TapeValues& v = fx.tape;
                v.rate = pick(0.5f, 2);
                // The top of this range is above unity, so at Maximum the loop gain alone does not
                // make the repeats die away.
                v.intensity = pick(0, 1.1f);
                v.tone = pick(-1, 1);
                v.wow = pick(0, 1);
                v.age = pick(0, 1);
                v.spring = pick(0, 1);
                v.heads = option(7);
                v.sync = option(16);
                break;
            }
            case 2: {
                HallValues& v = fx.hall;
                v.decay = pick(0, 1);
                v.size = pick(0, 1);
                v.predelay = pick(0, 0.25f);
                v.damping = pick(0, 1);
                v.mod = pick(0, 1);
                v.width = pick(0, 1);
                // As in the delay, the cuts can cross in a random case, here between 1000 and
                // 2000.
                v.lowCut = pick(20, 2000);
                v.highCut = pick(1000, 20000);
                break;
            }
            case 3: {
                PlateValues& v = fx.plate;
                v.decay = pick(0.3f, 10);
                v.predelay = pick(0, 0.25f);
                v.diffusion = pick(0.3f, 0.8f);
                v.damping = pick(0, 1);
                v.mod = pick(0, 1);
                v.width = pick(0, 1);
                v.lowCut = pick(20, 2000);
                v.gate = pick(0, 0.6f);
                break;
            }
            default: {
                ShimmerValues& v = fx.shimmer;
                v.decay = pick(1, 30);
                v.shimmer = pick(0, 1);
                v.bloom = pick(0, 1);
                v.tone = pick(0, 1);
                v.mod = pick(0, 1);
                v.lowCut = pick(20, 2000);
                // Maximum combines full freeze with the longest decay, the hardest case for a
                // bounded tail. Random gives values between 0 and 1, not just on or off.
                v.freeze = pick(0, 1);
                v.pitch = option(5);
                break;
            }
        }
    }

private:
    Point point_;
    dsp::Xorshift random_;
};

// The tempo travels with the values because free and synced echo times both depend on it.
struct SweepCase {
    std::string label;
    SendEffect fx;
    float bpm;
};

// Builds nine cases: defaults, both extremes and six random sets. The fixed seeds make a failing
// "random 3" come back with the same values on the next run.
std::vector<SweepCase> sweepCases(int kind) {
    std::vector<SweepCase> cases;
    cases.push_back({"default", SendEffect{}, 120});
    SendEffect minimum{}, maximum{};
    ValuePicker(Point::Minimum, 0).apply(kind, minimum);
    ValuePicker(Point::Maximum, 0).apply(kind, maximum);
    cases.push_back({"minimum", minimum, 40});
    cases.push_back({"maximum", maximum, 240});
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SendEffect fx{};
        ValuePicker picker(Point::Random, seed * 0x9e3779b9u);
        picker.apply(kind, fx);
        // The tempo comes from the same picker after apply, so it continues that case's random
        // stream.
        cases.push_back({"random " + std::to_string(seed), fx, picker.pick(40, 240)});
    }
    return cases;
}

// A loud hit, a noise burst and a long silence: exercises attack, feedback and tail.
Stereo sweepSignal() {
    Stereo s = noiseBurst(48000, 4800, 0.8f, 0x1234567u);
    // Overwrites the first sample of the burst on both sides with a full-scale hit.
    s.left[0] = s.right[0] = 1.0f;
    return s;
}

// The parameter is the core kind, the same index that runCore, coreName and ValuePicker::apply
// take.
class SweepTest : public ::testing::TestWithParam<int> {};

TEST_P(SweepTest, FiniteBoundedDeterministicAndAllocationFree) {
    const int kind = GetParam();
    const Stereo in = sweepSignal();
    for (const SweepCase& c : sweepCases(kind)) {
        SCOPED_TRACE(std::string(coreName(kind)) + " " + c.label);
        const RunResult a = runCore(kind, c.fx, in, 48000, c.bpm);
        const RunResult b = runCore(kind, c.fx, in, 48000, c.bpm);
        EXPECT_EQ(a.allocations, 0u);
        float peak = 0;
        bool finite = true;
        for (std::size_t i = 0; i < in.frames(); ++i) {
            // Tracked apart from the peak because std::max skips a NaN here: comparing the running
            // peak with NaN is false, so the peak alone would look normal.
            finite = finite && std::isfinite(a.out.left[i]) && std::isfinite(a.out.right[i]);
            peak = std::max({peak, std::fabs(a.out.left[i]), std::fabs(a.out.right[i])});
        }
        EXPECT_TRUE(finite);
        EXPECT_LT(peak, 20.0f);
        // Compares bytes, which is stricter than float equality: 0.0 and -0.0 count as different.
        EXPECT_EQ(0, std::memcmp(a.out.left.data(), b.out.left.data(), sizeof(float) * in.frames()));
        EXPECT_EQ(0, std::memcmp(a.out.right.data(), b.out.right.data(), sizeof(float) * in.frames()));
    }
}

TEST_P(SweepTest, OtherRatesStayFiniteAndBounded) {
    const int kind = GetParam();
    // At Maximum the high cuts ask for 20000 Hz, above half the sample rate at 8000 and 22050, so
    // the cores must cope with a cutoff they cannot reach. The run lasts half a second at each
    // rate, while the burst stays at 2000 frames: 0.25 s at 8000 but about 10 ms at 192000.
    for (double rate : {8000.0, 22050.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(std::string(coreName(kind)) + " at " + std::to_string(rate));
        SendEffect fx{};
        ValuePicker(Point::Maximum, 0).apply(kind, fx);
        const RunResult r = runCore(kind, fx, noiseBurst(static_cast<std::size_t>(rate / 2), 2000, 0.8f, 7), rate);
        EXPECT_EQ(r.allocations, 0u);
        for (std::size_t i = 0; i < r.out.frames(); ++i) {
            ASSERT_TRUE(std::isfinite(r.out.left[i]) && std::isfinite(r.out.right[i]));
            ASSERT_LT(std::fabs(r.out.left[i]) + std::fabs(r.out.right[i]), 40.0f);
        }
    }
}

// The comparison is with exact zero, so a core that adds idle noise, a DC offset or a tiny
// anti-denormal constant to its output fails here.
TEST_P(SweepTest, SilenceGivesExactSilence) {
    const int kind = GetParam();
    const RunResult r = runCore(kind, SendEffect{}, Stereo(24000));
    for (std::size_t i = 0; i < r.out.frames(); ++i) {
        ASSERT_EQ(r.out.left[i], 0.0f) << i;
        ASSERT_EQ(r.out.right[i], 0.0f) << i;
    }
}

TEST_P(SweepTest, TailDiesToSilence) {
    const int kind = GetParam();
    SendEffect fx{};
    fx.shimmer.decay = 1;  // the others decay within seconds at their defaults
    const std::size_t frames = 48000 * 8;
    const RunResult r = runCore(kind, fx, noiseBurst(frames, 4800, 0.8f, 99));
    float late = 0;
    // Looks at the last of eight seconds, which starts 6.9 s after the burst ends. The limit of
    // 1e-5 is -100 dB relative to full scale.
    for (std::size_t i = frames - 48000; i < frames; ++i)
        late = std::max({late, std::fabs(r.out.left[i]), std::fabs(r.out.right[i])});
    EXPECT_LT(late, 1e-5f) << coreName(kind);
}

// Values jumping between their extremes every eight blocks on a steady low tone: no NaN, and no
// step between samples near the signal's level. Glides that bend the pitch (delay time, head
// spacing, hall size) raise the steps a little; a discontinuity would jump by the whole level.
TEST_P(SweepTest, ParameterJumpsMakeNoClicks) {
    const int kind = GetParam();
    // A 55 Hz sine at level 0.5 moves at most about 0.0036 between samples (0.5 * 2 * pi * 55 /
    // 48000), so a jump stands out clearly against the tone's own slope.
    const Stereo tone = sine(96000, 55, 0.5f);
    SendEffect low{}, high{};
    ValuePicker(Point::Minimum, 0).apply(kind, low);
    ValuePicker(Point::Maximum, 0).apply(kind, high);
    // Option bytes pick other structures (sync, heads, pitch); keep them steady here.
    high.delay.sync = low.delay.sync = 0;
    high.tape.heads = low.tape.heads;
    high.shimmer.pitch = low.shimmer.pitch;
    // The callback replaces the whole set of values: blocks 0 to 7 play low, 8 to 15 high, then
    // low again.
    const RunResult jumping =
        runCore(kind, low, tone, 48000, 120, [&](int block, SendEffect& fx) { fx = (block / 8) % 2 ? high : low; });
    EXPECT_EQ(jumping.allocations, 0u);
    float step = 0, peak = 0;
    for (std::size_t i = 1; i < jumping.out.frames(); ++i) {
        ASSERT_TRUE(std::isfinite(jumping.out.left[i]) && std::isfinite(jumping.out.right[i]));
        step = std::max({step, std::fabs(jumping.out.left[i] - jumping.out.left[i - 1]),
                         std::fabs(jumping.out.right[i] - jumping.out.right[i - 1])});
        peak = std::max({peak, std::fabs(jumping.out.left[i]), std::fabs(jumping.out.right[i])});
    }
    // The step limit is relative to the peak, so the output must first be loud enough to judge. A
    // peak of 0.4 allows steps below 0.1.
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(step, 0.25f * peak) << coreName(kind) << " peak " << peak;
}

TEST_P(SweepTest, NonFiniteValuesAndInputGoToBounds) {
    const int kind = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SendEffect fx{};
    for (float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        // Sync stays 0 so that the delay runs on its free time and the bad time and tempo matter.
        // These lists are positional: reordering a struct's fields changes which of them receive
        // the bad value.
        fx.delay = {bad, bad, bad, bad, bad, bad, bad, 0, 0, {}};
        // 200 lies far outside the heads and sync options, so the core also has to handle an
        // unknown option byte.
        fx.tape = {bad, bad, bad, bad, bad, bad, 200, 200, 0, 0};
        fx.hall = {bad, bad, bad, bad, bad, bad, bad, bad, 0, {}};
        fx.plate = {bad, bad, bad, bad, bad, bad, bad, bad, 0, {}};
        fx.shimmer = {bad, bad, bad, bad, bad, bad, bad, 200, 0, {}};
        Stereo in = noiseBurst(24000, 4800, 0.5f, 3);
        // One bad sample per side, at different frames. Checking the whole output matters because
        // a NaN that gets into a feedback line would keep coming round.
        in.left[100] = bad;
        in.right[200] = bad;
        const RunResult r = runCore(kind, fx, in, 48000, bad);
        EXPECT_EQ(r.allocations, 0u);
        for (std::size_t i = 0; i < r.out.frames(); ++i)
            ASSERT_TRUE(std::isfinite(r.out.left[i]) && std::isfinite(r.out.right[i])) << coreName(kind) << " " << i;
    }
}

// Range excludes its end, so this covers kinds 0 to kCoreKinds - 1. GoogleTest needs the generated
// names to be unique and made of letters, digits or underscores, which binds coreName.
INSTANTIATE_TEST_SUITE_P(Cores, SweepTest, ::testing::Range(0, kCoreKinds),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(coreName(info.param)); });

// The sizes each core carves at 48 kHz; the engine's bus arena is the largest of them.
TEST(SendEffectArena, SizesAt48k) {
    // The largest of the five, 2 MiB of floats. The counts are exact, so a change to any line
    // length in a core shows up here.
    EXPECT_EQ(DelayCore::floatsNeeded(48000), 524288u);
    EXPECT_EQ(TapeEchoCore::floatsNeeded(48000), 266240u);
    EXPECT_EQ(HallCore::floatsNeeded(48000), 135168u);
    EXPECT_EQ(ShimmerCore::floatsNeeded(48000), 98304u);
    EXPECT_EQ(PlateCore::floatsNeeded(48000), 51456u);
}

TEST(SendEffectArena, SharedArenaPlaysLikeOwnStorage) {
    // Declared before the core so that it outlives it. It holds exactly floatsNeeded floats, with
    // no slack.
    std::vector<float> storage(HallCore::floatsNeeded(48000), 1.0f);  // dirty: the core must clear it
    dsp::FloatArena arena{storage.data(), storage.size(), 0};
    HallCore shared(48000, arena);
    auto own = std::make_unique<HallCore>(48000);
    const Stereo in = noiseBurst(4096, 512, 0.5f, 11);
    Stereo a(4096), b(4096);
    HallValues values{};
    shared.process(values, in.left.data(), in.right.data(), a.left.data(), a.right.data(), 4096);
    own->process(values, in.left.data(), in.right.data(), b.left.data(), b.right.data(), 4096);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// The buses build HALL and DELAY on their zeroed arena without clearing the lines again: the
// same samples as a core that owns its storage.
TEST(SendEffectArena, SilentArenaPlaysLikeOwnStorage) {
    constexpr std::size_t kFrames = 24000;
    const Stereo in = noiseBurst(kFrames, 512, 0.5f, 13);
    {
        std::vector<float> storage(HallCore::floatsNeeded(48000), 0.0f);
        dsp::FloatArena arena{storage.data(), storage.size(), 0};
        // The last argument tells the core that the arena is already zero, so it is only valid
        // with storage like the zero-filled vector above.
        HallCore shared(48000, arena, true);
        auto own = std::make_unique<HallCore>(48000);
        Stereo a(kFrames), b(kFrames);
        HallValues values{};
        shared.process(values, in.left.data(), in.right.data(), a.left.data(), a.right.data(), kFrames);
        own->process(values, in.left.data(), in.right.data(), b.left.data(), b.right.data(), kFrames);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
    }
    {
        std::vector<float> storage(DelayCore::floatsNeeded(48000), 0.0f);
        dsp::FloatArena arena{storage.data(), storage.size(), 0};
        DelayCore shared(48000, DelayCore::kSendMaxTime, arena, true);
        auto own = std::make_unique<DelayCore>(48000);
        Stereo a(kFrames), b(kFrames);
        DelayValues values{};
        shared.process(values, 120, in.left.data(), in.right.data(), a.left.data(), a.right.data(), kFrames);
        own->process(values, 120, in.left.data(), in.right.data(), b.left.data(), b.right.data(), kFrames);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
        // Without this check two silent outputs would also pass as equal.
        EXPECT_NE(a.left, Stereo(kFrames).left);  // an echo comes back within the run
    }
}

// The arena holds 1000 floats against the 51456 that PlateCore needs at 48 kHz. The error has to
// come from the constructor, before any audio is processed.
TEST(SendEffectArena, TooSmallArenaRefusesAtConstruction) {
    std::vector<float> storage(1000);
    dsp::FloatArena arena{storage.data(), storage.size(), 0};
    EXPECT_THROW(PlateCore(48000, arena), std::length_error);
}

}  // namespace send_effects_sweep_test
}  // namespace kelvo::test
