// The track insert kernels: modulation (chorus, ensemble, flanger, phaser), VINYL and ROOM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/mod_fx.h"
#include "engine/room.h"
#include "engine/vinyl.h"
#include "support/alloc_counter.h"

namespace kelvo::dsp {
namespace insert_kernels_test {

constexpr double kRate = 48000;

struct Out {
    std::vector<float> left, right;
    std::uint64_t allocations = 0;
};

// Runs a kernel over `in` (mono on both sides); `step(i, l, r)` processes one frame in place.
template <class Step>
Out run(const std::vector<float>& in, Step step) {
    Out out;
    out.left.resize(in.size());
    out.right.resize(in.size());
    // Opened after the outputs have their size, so the count covers the kernel's frames and not
    // the buffers.
    test::AllocationScope scope;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The right side gets 0.7 of the input, so the two channels carry different signals.
        float l = in[i], r = in[i] * 0.7f;
        step(i, l, r);
        out.left[i] = l;
        out.right[i] = r;
    }
    out.allocations = scope.count();
    return out;
}

std::vector<float> noise(std::size_t frames, std::size_t burst, std::uint32_t seed) {
    std::vector<float> x(frames, 0.0f);
    Xorshift random{seed};
    // The frames after the burst stay at zero, so the kernels are also run through their decaying
    // tails.
    for (std::size_t i = 0; i < std::min(frames, burst); ++i) x[i] = 0.8f * random.bipolar();
    return x;
}

std::vector<float> impulse(std::size_t frames) {
    std::vector<float> x(frames, 0.0f);
    x[0] = 1;
    return x;
}

std::size_t peakIndex(const std::vector<float>& x) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

// Takes two runs of the same setup. The magnitude bound is on both channels added together, and
// the runs are compared byte by byte, so even a zero of the other sign counts as a difference.
void expectSane(const Out& a, const Out& b, float bound) {
    EXPECT_EQ(a.allocations, 0u);
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(a.left[i]) && std::isfinite(a.right[i])) << i;
        ASSERT_LT(std::fabs(a.left[i]) + std::fabs(a.right[i]), bound) << i;
    }
    EXPECT_EQ(0, std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)));
}

// Inputs at minimum, maximum, default and random points; values change every 512 frames.
struct Setting {
    float a, b, c, d, e;  // meaning per kernel
};

// Eight points: all zero, all one, all half and five random ones. The generator has a fixed seed
// and the braces draw from left to right, so the points stay the same from run to run.
std::vector<Setting> settings() {
    std::vector<Setting> s = {{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
    Xorshift random{0xabcdef1u};
    for (int i = 0; i < 5; ++i)
        s.push_back({random.uniform(), random.uniform(), random.uniform(), random.uniform(), random.uniform()});
    return s;
}

TEST(ModFx, SweepOfEveryModeIsFiniteBoundedDeterministicAndAllocationFree) {
    const std::vector<float> in = noise(24000, 6000, 3);
    for (std::uint8_t type = 1; type <= 4; ++type) {
        for (const Setting& s : settings()) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " depth " << s.b);
            // Each call builds and prepares a new kernel, so the two runs match only if the result
            // depends on nothing but the input and the settings.
            const auto once = [&] {
                auto fx = std::make_unique<ModFx>();
                modFxPrepare(*fx, kRate);
                return run(in, [&](std::size_t i, float& l, float& r) {
                    const bool flip = (i / 512) % 2;
                    fx->type = type;
                    // Every 512 frames the value jumps to its mirror: with a = 1 the rate goes
                    // between 0.02 and 10, while the half setting stays at 5.01 throughout.
                    fx->rate = 0.02f + 9.98f * (flip ? s.a : 1 - s.a);
                    fx->depth = flip ? s.b : 1 - s.b;
                    // Maps 0..1 to -0.95..0.95, so strong feedback of both signs is run.
                    fx->feedback = -0.95f + 1.9f * s.c;
                    fx->mix = s.d;
                    fx->tone = flip ? s.e : 1 - s.e;
                    // Gives 2 to 24 stages, cut to a whole number: e = 0.5 gives 13.
                    fx->stages = 2 + static_cast<int>(22 * s.e);
                    modFxFrame(*fx, l, r);
                });
            };
            expectSane(once(), once(), 40.0f);
        }
    }
}

// Runs silence until the mode has faded in, so an impulse meets the full wet path.
void warmUp(ModFx& fx) {
    // The mode fade takes 8 ms, 384 frames at 48000 Hz, so 1000 frames leave a margin. Without
    // them the impulse would meet a wet path that is still partly faded out.
    for (int i = 0; i < 1000; ++i) {
        float l = 0, r = 0;
        modFxFrame(fx, l, r);
    }
}

TEST(ModFx, ChorusAtDepthZeroReadsSevenMillisecondsBehind) {
    auto fx = std::make_unique<ModFx>();
    modFxPrepare(*fx, kRate);
    fx->type = 1;
    fx->depth = 0;
    fx->mix = 1;
    fx->tone = 1;
    warmUp(*fx);
    const Out out = run(impulse(2000), [&](std::size_t, float& l, float& r) { modFxFrame(*fx, l, r); });
    // 7 ms at 48000 Hz is 336 frames, and since the impulse sits at frame 0 the index of the peak
    // is the delay itself.
    EXPECT_NEAR(static_cast<double>(peakIndex(out.left)), 336.0, 1.0);
    EXPECT_NEAR(static_cast<double>(peakIndex(out.right)), 336.0, 1.0);
}

TEST(ModFx, FlangerAtDepthZeroSitsAtTheGeometricMiddle) {
    auto fx = std::make_unique<ModFx>();
    modFxPrepare(*fx, kRate);
    fx->type = 3;
    fx->depth = 0;
    fx->mix = 1;
    fx->feedback = 0;
    fx->tone = 0;  // longest 2 ms: the middle is sqrt(0.3 ms × 2 ms) = 0.775 ms, 37.2 frames
    warmUp(*fx);
    const Out out = run(impulse(400), [&](std::size_t, float& l, float& r) { modFxFrame(*fx, l, r); });
    // The delay falls between two frames, so the peak can land only on a neighbour such as 37 or
    // 38; the tolerance of one frame allows for that.
    EXPECT_NEAR(static_cast<double>(peakIndex(out.left)), 37.2, 1.0);
}

TEST(ModFx, PhaserAtDepthAndToneZeroStaysAt80Hz) {
    auto fx = std::make_unique<ModFx>();
    modFxPrepare(*fx, kRate);
    fx->type = 4;
    fx->depth = 0;
    fx->tone = 0;
    // The first-order allpass coefficient for a corner at 80 Hz: t is about 0.00524, which gives
    // about -0.9896.
    const float t = std::tan(kPi * 80.0f / 48000.0f);
    float l = 0, r = 0;
    for (int i = 0; i < 1000; ++i) {
        modFxFrame(*fx, l, r);
        // Checked on each frame and not just at the end, because a sweep that still moved at depth
        // 0 could pass through the right value by chance.
        EXPECT_NEAR(fx->allpassCoef[0], (t - 1) / (t + 1), 1e-6f);
    }
}

TEST(ModFx, ModeChangeFadesThroughSilenceButRateChangeDoesNot) {
    auto fx = std::make_unique<ModFx>();
    modFxPrepare(*fx, kRate);
    fx->type = 1;
    fx->mix = 1;
    float l = 0.5f, r = 0.5f;
    for (int i = 0; i < 1000; ++i) modFxFrame(*fx, l, r);
    EXPECT_EQ(fx->fade, 1.0f);
    fx->rate = 3;
    modFxFrame(*fx, l, r);
    EXPECT_EQ(fx->fade, 1.0f);
    fx->type = 4;
    // One frame short of the 384 that the fade lasts, so the old mode must still be running and
    // the fade must not have reached zero.
    for (int i = 0; i < 383; ++i) modFxFrame(*fx, l, r);
    EXPECT_EQ(fx->runningType, 1);  // still fading the chorus out over 8 ms
    EXPECT_GT(fx->fade, 0.0f);
    // Two more frames finish the fade and swap the mode. The new one then starts from near
    // silence: one step of a 384-frame fade is about 0.0026, well under the 0.01 allowed below.
    modFxFrame(*fx, l, r);
    modFxFrame(*fx, l, r);
    EXPECT_EQ(fx->runningType, 4);
    EXPECT_LT(fx->fade, 0.01f);
}

// The kernel is used straight after construction, and the samples must come back exactly as they
// went in.
TEST(ModFx, WithoutPreparationPassesThrough) {
    ModFx fx;
    fx.type = 1;
    float l = 0.25f, r = -0.5f;
    modFxFrame(fx, l, r);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, -0.5f);
}

TEST(Vinyl, SweepIsFiniteBoundedDeterministicAndAllocationFree) {
    const std::vector<float> in = noise(24000, 6000, 4);
    for (const Setting& s : settings()) {
        const auto once = [&] {
            auto v = std::make_unique<Vinyl>();
            vinylPrepare(*v, kRate);
            return run(in, [&](std::size_t i, float& l, float& r) {
                const bool flip = (i / 512) % 2;
                v->rate = 0.02f + 9.98f * s.a;
                v->depth = flip ? s.b : 1 - s.b;
                v->crackle = s.c;
                v->tone = flip ? s.d : 1 - s.d;
                v->mix = s.e;
                vinylFrame(*v, l, r, 1.0f);
            });
        };
        expectSane(once(), once(), 20.0f);
    }
}

TEST(Vinyl, NoCrackleLeavesOnlyTheQuietHiss) {
    auto v = std::make_unique<Vinyl>();
    vinylPrepare(*v, kRate);
    v->crackle = 0;
    v->mix = 1;
    v->depth = 1;
    float peak = 0;
    // The input is silent for a full second, so whatever comes out is made by the kernel itself.
    for (int i = 0; i < 48000; ++i) {
        float l = 0, r = 0;
        vinylFrame(*v, l, r, 1.0f);
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
        // The click state has to sum to exactly zero on each frame; checking only the output could
        // let a very faint click hide under the hiss.
        ASSERT_EQ(v->pop[0] + v->pop[1] + v->envelope[0] + v->envelope[1], 0.0f);
    }
    EXPECT_GT(peak, 0.0f);
    // The product is 0.001, the highest peak the hiss may reach on either side.
    EXPECT_LE(peak, 0.25f * 0.004f);
}

TEST(Vinyl, CrackleMakesClicksThatFollowTheGain) {
    auto v = std::make_unique<Vinyl>();
    vinylPrepare(*v, kRate);
    v->crackle = 1;
    v->mix = 1;
    float loud = 0, muted = 0;
    for (int i = 0; i < 48000; ++i) {
        float l = 0, r = 0;
        // The gain is 1 for the first half second and 0 after it, with silent input throughout.
        // The muted half must be exactly zero, so the hiss has to follow the gain as well as the
        // clicks.
        vinylFrame(*v, l, r, i < 24000 ? 1.0f : 0.0f);
        (i < 24000 ? loud : muted) = std::max(i < 24000 ? loud : muted, std::fabs(l));
    }
    EXPECT_GT(loud, 0.01f);
    EXPECT_EQ(muted, 0.0f);
}

TEST(Room, SweepIsFiniteBoundedDeterministicAndAllocationFree) {
    // Twice as long as in the other sweeps, with the same 6000-frame burst, so the decay times of
    // up to 2 s below get more tail to run through.
    const std::vector<float> in = noise(48000, 6000, 5);
    for (const Setting& s : settings()) {
        const auto once = [&] {
            auto room = std::make_unique<Room>();
            roomPrepare(*room, kRate);
            return run(in, [&](std::size_t i, float& l, float& r) {
                const bool flip = (i / 512) % 2;
                room->size = flip ? s.a : 1 - s.a;
                room->decay = 0.1f + 1.9f * (flip ? s.b : 1 - s.b);
                room->damping = s.c;
                room->mix = s.d;
                roomFrame(*room, l, r);
            });
        };
        expectSane(once(), once(), 20.0f);
    }
}

TEST(Room, SizeOneDecayTwoUsesTheTableLengths) {
    auto room = std::make_unique<Room>();
    roomPrepare(*room, kRate);
    room->size = 1;
    // Two seconds are 96000 frames, so a line of 907 frames may lose 60 × 907 / 96000, about 0.57
    // dB, on each pass: a gain of about 0.937, as checked at the end.
    room->decay = 2;
    room->mix = 0.5f;
    float l = 0, r = 0;
    // One frame is enough: the lengths and gains derived from the settings are read right after
    // it.
    roomFrame(*room, l, r);
    const float expected[8] = {907, 1013, 1151, 1297, 1459, 1657, 1867, 2099};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(room->delay[i], expected[i]);
    EXPECT_FLOAT_EQ(room->span, 1200.0f);
    // Each line loses 60 dB in the decay time: gain A over the line length.
    EXPECT_NEAR(room->gainA[0], std::exp(-6.9077554f * 907.0f / 96000.0f), 1e-6f);
}

TEST(Room, MixZeroPassesTheInputAndStopsWorkAfterTheTail) {
    auto room = std::make_unique<Room>();
    roomPrepare(*room, kRate);
    room->mix = 0;
    float l = 0.3f, r = -0.4f;
    roomFrame(*room, l, r);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.4f);
    // A room that has been at mix 0 from the start has nothing to fade, so it must not begin to
    // ring at all.
    EXPECT_FALSE(room->ringing);

    room->mix = 0.6f;
    room->decay = 0.5f;
    const std::vector<float> in = noise(4800, 2400, 6);
    for (float x : in) {
        float a = x, b = x;
        roomFrame(*room, a, b);
    }
    room->mix = 0;
    // The frame limit ends the loop even if the flag never clears, and the check after it then
    // fails.
    for (int i = 0; i < 48000 && room->ringing; ++i) {
        // The input goes on while the room fades, so the flag has to clear because of the mix and
        // not because the signal stopped.
        float a = 0.1f, b = 0.1f;
        roomFrame(*room, a, b);
    }
    EXPECT_FALSE(room->ringing);  // faded to dry, cleared itself
    l = 0.3f;
    r = -0.4f;
    roomFrame(*room, l, r);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.4f);
}

TEST(Room, TailFollowsTheDecay) {
    auto room = std::make_unique<Room>();
    roomPrepare(*room, kRate);
    room->size = 1;
    room->decay = 1.0f;
    room->damping = 0;
    room->mix = 1;
    const Out out = run(impulse(96000), [&](std::size_t, float& l, float& r) { roomFrame(*room, l, r); });
    // Level in dB of the left channel's energy over 4800 frames, 0.1 s. Summing a stretch evens
    // out the single echoes, which a sample-by-sample comparison would follow.
    const auto level = [&](std::size_t from) {
        double e = 0;
        for (std::size_t i = from; i < from + 4800; ++i) e += out.left[i] * out.left[i];
        return 10 * std::log10(e);
    };
    // 0.5 s apart the tail has fallen by about 30 dB (60 dB per second of decay).
    EXPECT_NEAR(level(24000) - level(48000), 30.0, 8.0);
}

// flushLeaves against flush value by value: each edge alone among ordinary values, at every place
// of a run, in the four-at-a-time part and the tail.
TEST(FlushLeaves, AgreesWithTheFlushAtEveryPlace) {
    // Both zeros, values on and just under 1e-20, values far below it, one ten times above it, and
    // the non-finite ones.
    const float edges[] = {0.0f,   -0.0f,   1e-20f, -1e-20f, 9.99e-21f, -9.99e-21f,
                           1e-40f, -1e-45f, 1e-19f, NAN,     INFINITY,  -INFINITY};
    for (float edge : edges) {
        const float flushed = flush(edge);
        // True when flush gives the value back bit for bit. A plain comparison would not do: NaN
        // is unequal to itself, and -0 equals +0.
        const bool leaves = std::memcmp(&flushed, &edge, sizeof edge) == 0;
        // Lengths 1 to 11 cover runs shorter than four and each possible remainder after one or
        // two groups of four.
        for (int n = 1; n <= 11; ++n)
            for (int at = 0; at < n; ++at) {
                std::vector<float> values(std::size_t(n), 0.25f);
                values[std::size_t(at)] = edge;
                EXPECT_EQ(flushLeaves(values.data(), n), leaves) << edge << " at " << at << " of " << n;
            }
    }
}

// Longer runs, as the MOD FX wet lowpass hands over both channels' frames: the least magnitude
// taken eight at a time must send every edge below the threshold (and -0, and a +0 that leaves) on
// to the full test, wherever it lies, while NaN and large values pass at once.
TEST(FlushLeaves, LongRunsAgreeWithTheFlushAtEveryPlace) {
    const float edges[] = {0.0f,   -0.0f,   1e-20f, -1e-20f,  9.99e-21f, -9.99e-21f,
                           1e-40f, -1e-45f, NAN,    INFINITY, -3e38f};
    for (float edge : edges) {
        const float flushed = flush(edge);
        const bool leaves = std::memcmp(&flushed, &edge, sizeof edge) == 0;
        // Lengths 16, 40 and 64 are whole groups of eight, while 23 leaves a tail of seven.
        for (int n : {16, 23, 40, 64})
            for (int at = 0; at < n; ++at) {
                std::vector<float> values(static_cast<std::size_t>(n));
                // The fill alternates in sign and its smallest magnitude is 1e-19, just ten times
                // the edge value 1e-20. A minimum taken without the sign removed would pick a
                // negative fill value and give the wrong answer.
                for (int k = 0; k < n; ++k)
                    values[std::size_t(k)] = (k % 2 == 0 ? 1.0f : -1.0f) * 1e-19f * float(k + 1);
                values[std::size_t(at)] = edge;
                EXPECT_EQ(flushLeaves(values.data(), n), leaves) << edge << " at " << at << " of " << n;
            }
    }
}

}  // namespace insert_kernels_test
}  // namespace kelvo::dsp

namespace kelvo::dsp {
namespace insert_kernels_test {

// CRUSH quantises with its own rounding; it must give std::round's float for every input, or
// renders would move.
TEST(CrushRounding, MatchesTheLibraryRoundBitForBit) {
    // Compares bits, so a small negative input has to round to -0 as it does in the library.
    const auto same = [](float x) {
        const float a = roundHalfAway(x), b = std::round(x);
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    // Chosen where rounding goes wrong easily. Adding 0.5 to 0.49999997f in single precision
    // already gives 1, so a plain add and cut would round it up. From 8388608 on, floats have no
    // fraction left and must come back unchanged.
    const float edges[] = {0.0f,        -0.0f,        0.5f,
                           -0.5f,       1.5f,         -2.5f,
                           0.49999997f, -0.49999997f, std::nextafter(0.5f, 1.0f),
                           8388607.5f,  -8388607.5f,  8388608.0f,
                           16777217.0f, 1e-45f,       INFINITY,
                           -INFINITY};
    for (float x : edges) EXPECT_TRUE(same(x)) << x;
    // Tested apart from the rest, since only being NaN matters here and not which NaN bits come
    // back.
    EXPECT_TRUE(std::isnan(roundHalfAway(NAN)));
    // A stride through every bit pattern: both signs, every exponent, many mantissas.
    int wrong = 0;
    // The counter has 64 bits because a 32-bit one would wrap and never reach the end. The step is
    // odd, so the low mantissa bits vary too; the loop tries about 524,000 patterns.
    for (std::uint64_t bits = 0; bits < (std::uint64_t(1) << 32); bits += 8191) {
        const auto pattern = std::uint32_t(bits);
        float x;
        std::memcpy(&x, &pattern, sizeof x);
        if (!std::isnan(x) && !same(x)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace insert_kernels_test
}  // namespace kelvo::dsp
