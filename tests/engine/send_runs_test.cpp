// The send cores over a run against the same core frame by frame: the same samples, bit for bit,
// with the settings gliding, runs of every length and rates where the lines get short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp.h"
#include "engine/hall_reverb.h"
#include "engine/line_runs.h"
#include "engine/send_delay.h"
#include "engine/wide_sine.h"
#include "fx_harness.h"
#include "model/project.h"

namespace kelvo {
namespace send_runs_test {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr auto hall = test::hallValues;

HallValues withCuts(HallValues v, float lowCut, float highCut) {
    v.lowCut = lowCut;
    v.highCut = highCut;
    return v;
}

struct HallCase {
    const char* name;
    double rate;
    HallValues first, second;  // the second set arrives half-way, so the core glides between them
};

// Renders `seconds` of bursts and silence (after a quiet start) through `fast` a run at a time
// and through `reference` frame by frame; `set(core, first)` hands both the settings of the first
// or the second half. Returns the peak of the last 3000 frames; fails at the first difference.
template <class Core, class Set, class Run>
float compareRunsWith(Core& fast, Core& reference, double rate, float amplitude, Set&& set, Run&& run) {
    dsp::Xorshift noise{0x5eed1234u}, lengths{0x0badf00du};
    const int total = int(rate / 2);
    constexpr int kMax = Core::kMaxRun;
    float inL[kMax], inR[kMax], l[kMax], r[kMax];
    float peak = 0;
    for (int i = 0; i < total;) {
        // Mostly whole runs, now and then a short one, so the runs fall across the control steps.
        const int n = lengths.next() % 4 == 0 ? 1 + int(lengths.next() % kMax) : kMax;
        if (i / 256 != (i + n) / 256 || i == 0) {
            set(fast, i < total / 2);
            set(reference, i < total / 2);
        }
        for (int k = 0; k < n; ++k) {
            const bool burst = i + k > 300 && ((i + k) / 3000) % 2 == 0;
            inL[k] = burst ? amplitude * noise.bipolar() : 0;
            inR[k] = burst ? amplitude * noise.bipolar() : 0;
        }
        run(fast, inL, inR, l, r, n);
        for (int k = 0; k < n; ++k) {
            float rl = 0, rr = 0;
            reference.frame(inL[k], inR[k], rl, rr);
            if (!sameBits(l[k], rl) || !sameBits(r[k], rr)) {
                ADD_FAILURE() << "frame " << i + k << ": " << l[k] << " " << r[k] << " against " << rl << " " << rr;
                return 0;
            }
            if (i + k > total - 3000) peak = std::max({peak, std::fabs(l[k]), std::fabs(r[k])});
        }
        i += n;
    }
    return peak;
}

// compareRunsWith through the core's own run.
template <class Core, class Set>
float compareRuns(Core& fast, Core& reference, double rate, float amplitude, Set&& set) {
    return compareRunsWith(
        fast, reference, rate, amplitude, set,
        [](Core& core, const float* inL, const float* inR, float* l, float* r, int n) { core.run(inL, inR, l, r, n); });
}

void PrintTo(const HallCase& c, std::ostream* os) { *os << c.name; }

class HallRuns : public testing::TestWithParam<HallCase> {};

TEST_P(HallRuns, RunMatchesFrameByFrame) {
    const HallCase& c = GetParam();
    auto fast = std::make_unique<HallCore>(c.rate);
    auto reference = std::make_unique<HallCore>(c.rate);
    const float peak = compareRuns(*fast, *reference, c.rate, 0.5f,
                                   [&](HallCore& core, bool first) { core.setValues(first ? c.first : c.second); });
    EXPECT_GT(peak, 1e-4f) << "the tail should still ring";
}

// The run takes the three-operand encoding where the processor has it; the plain one must give
// the same samples there too.
TEST_P(HallRuns, PlainRunMatchesFrameByFrame) {
    const HallCase& c = GetParam();
    auto fast = std::make_unique<HallCore>(c.rate);
    auto reference = std::make_unique<HallCore>(c.rate);
    const float peak = compareRunsWith(
        *fast, *reference, c.rate, 0.5f,
        [&](HallCore& core, bool first) { core.setValues(first ? c.first : c.second); },
        [](HallCore& core, const float* inL, const float* inR, float* l, float* r, int n) {
            core.run(inL, inR, l, r, n, false);
        });
    EXPECT_GT(peak, 1e-4f) << "the tail should still ring";
}

// Runs and single frames in turn on one core: each hands the other the lines as it left them.
TEST_P(HallRuns, RunsAmongFramesMatchFrameByFrame) {
    const HallCase& c = GetParam();
    auto fast = std::make_unique<HallCore>(c.rate);
    auto reference = std::make_unique<HallCore>(c.rate);
    int turn = 0;
    const float peak = compareRunsWith(
        *fast, *reference, c.rate, 0.5f,
        [&](HallCore& core, bool first) { core.setValues(first ? c.first : c.second); },
        [&turn](HallCore& core, const float* inL, const float* inR, float* l, float* r, int n) {
            if (++turn % 3 != 0) {
                core.run(inL, inR, l, r, n);
                return;
            }
            for (int k = 0; k < n; ++k) core.frame(inL[k], inR[k], l[k], r[k]);
        });
    EXPECT_GT(peak, 1e-4f) << "the tail should still ring";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, HallRuns,
    testing::Values(HallCase{"defaults", 48000, HallValues{}, HallValues{}},
                    HallCase{"small_to_huge", 48000, hall(0, 0.1f, 0, 0, 0, 0), hall(1, 1, 1, 0.25f, 1, 1)},
                    HallCase{"huge_to_small", 48000, hall(1, 0.9f, 0.2f, 0.1f, 1, 0.5f),
                             hall(0.1f, 0.3f, 0.8f, 0.01f, 0.2f, 1)},
                    // At 8 kHz the diffusers are shorter than a run: the run splits its passes.
                    HallCase{"short_lines", 8000, hall(0, 0.6f, 0.3f, 0, 1, 0.7f), hall(0.2f, 0.9f, 0.6f, 0.001f, 0.5f, 1)},
                    HallCase{"high_rate", 96000, hall(0.7f, 0.8f, 0.4f, 0.03f, 0.6f, 0.9f),
                             hall(0.3f, 0.5f, 0.9f, 0.2f, 0, 0.2f)},
                    // A predelay about as long as a run, gliding across it both ways: runs whose
                    // predelay reads reach into their own writes and runs whose reads do not.
                    HallCase{"predelay_about_a_run", 48000, hall(0.4f, 0.7f, 0.5f, 0.0004f, 0.8f, 0.6f),
                             hall(0.6f, 0.5f, 0.3f, 0.001f, 0.3f, 0.9f)},
                    HallCase{"predelay_falls_under_a_run", 96000, hall(0.5f, 0.6f, 0.4f, 0.0006f, 0.5f, 1),
                             hall(0.5f, 0.6f, 0.4f, 0.0001f, 0.5f, 1)},
                    // A predelay falling to none: runs whose reads glide down onto the first
                    // sample, clamped there part of the run, then runs wholly at it.
                    HallCase{"predelay_falls_to_none", 48000, hall(0.5f, 0.6f, 0.4f, 0.002f, 0.5f, 0.8f),
                             hall(0.5f, 0.6f, 0.4f, 0, 0.5f, 0.8f)},
                    // The cuts sweep both ways, so the input filters take a new design at each
                    // control step inside the runs, beside the network's reads or not.
                    HallCase{"cuts_sweep", 48000, withCuts(hall(0.5f, 0.6f, 0.4f, 0.01f, 0.5f, 0.8f), 20, 18000),
                             withCuts(hall(0.5f, 0.6f, 0.4f, 0.01f, 0.5f, 0.8f), 2000, 400)}),
    [](const testing::TestParamInfo<HallCase>& info) { return std::string(info.param.name); });

struct DelayCase {
    const char* name;
    double rate;
    float amplitude;
    DelayParams first, second;
};

DelayParams delay(float seconds, float feedback, float pingPong, float lowCutHz, float highCutHz, float wow) {
    return DelayParams{.timeSeconds = seconds,
                       .feedback = feedback,
                       .pingPong = pingPong,
                       .lowCutHz = lowCutHz,
                       .highCutHz = highCutHz,
                       .wow = wow};
}

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class DelayRuns : public testing::TestWithParam<DelayCase> {};

TEST_P(DelayRuns, RunMatchesFrameByFrame) {
    const DelayCase& c = GetParam();
    auto fast = std::make_unique<DelayCore>(c.rate);
    auto reference = std::make_unique<DelayCore>(c.rate);
    const float peak = compareRuns(*fast, *reference, c.rate, c.amplitude,
                                   [&](DelayCore& core, bool first) { core.setParams(first ? c.first : c.second); });
    EXPECT_GT(peak, 1e-4f) << "the echoes should still sound";
}

// As the hall's: the plain encoding gives the same samples where the processor has the other.
TEST_P(DelayRuns, PlainRunMatchesFrameByFrame) {
    const DelayCase& c = GetParam();
    auto fast = std::make_unique<DelayCore>(c.rate);
    auto reference = std::make_unique<DelayCore>(c.rate);
    const float peak = compareRunsWith(
        *fast, *reference, c.rate, c.amplitude,
        [&](DelayCore& core, bool first) { core.setParams(first ? c.first : c.second); },
        [](DelayCore& core, const float* inL, const float* inR, float* l, float* r, int n) {
            core.run(inL, inR, l, r, n, false);
        });
    EXPECT_GT(peak, 1e-4f) << "the echoes should still sound";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DelayRuns,
    testing::Values(DelayCase{"defaults", 48000, 0.5f, DelayParams{}, DelayParams{}},
                    // The time glides half a sample a frame: the reads' whole part moves within a run.
                    DelayCase{"time_glides", 48000, 0.5f, delay(0.25f, 0.9f, 0.2f, 300, 5500, 1),
                              delay(0.05f, 0.6f, 0.8f, 300, 5500, 0)},
                    // A hundredth of a sample's move: the time glides, comes to rest within the
                    // half and holds there.
                    DelayCase{"time_comes_to_rest", 48000, 0.5f, delay(0.1f, 0.7f, 0.4f, 200, 8000, 0.6f),
                              delay(0.1000002f, 0.7f, 0.4f, 200, 8000, 0.6f)},
                    // The cuts sweep, so every control step designs new filters.
                    DelayCase{"cuts_sweep", 48000, 0.5f, delay(0.1f, 0.5f, 0.5f, 10, 20000, 0.3f),
                              delay(0.12f, 0.5f, 0.5f, 2000, 400, 0.3f)},
                    // Loud input at full feedback drives the saturator.
                    DelayCase{"saturating", 48000, 4.0f, delay(0.02f, 0.95f, 1, 20, 12000, 0.5f),
                              delay(0.03f, 0.95f, 0, 20, 12000, 0.5f)},
                    // A few samples of delay at 8 kHz, under the wow's reach: the run splits its
                    // passes and the position stops at its floor.
                    DelayCase{"shorter_than_a_run", 8000, 0.5f, delay(0.001f, 0.7f, 0.5f, 50, 3000, 1),
                              delay(0.003f, 0.8f, 0.3f, 50, 3000, 0.2f)}),
    [](const testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

// The level of a 100 Hz tone through `core` a run at a time over its last second of two, its low
// cut set to `from` at the start and to `to` half a second in.
template <class Core, class Set>
float toneLevel(Core& core, Set&& set, float from, float to) {
    constexpr int kTotal = 96000, kRun = 32;
    float inL[kRun], inR[kRun], l[kRun], r[kRun];
    double sum = 0;
    for (int i = 0; i < kTotal; i += kRun) {
        if (i == 0 || i == kTotal / 4) set(core, i == 0 ? from : to);
        for (int k = 0; k < kRun; ++k) inL[k] = inR[k] = 0.5f * float(std::sin(2 * M_PI * 100 * (i + k) / 48000.0));
        core.run(inL, inR, l, r, kRun);
        if (i >= kTotal / 2)
            for (int k = 0; k < kRun; ++k) sum += double(l[k]) * l[k] + double(r[k]) * r[k];
    }
    return float(std::sqrt(sum / kTotal));
}

// A low cut moved while the core runs takes hold: up to 2 kHz it stops the tone that a cut held
// at 20 Hz passes, and back down to 20 Hz it lets through what one held at 2 kHz stops.
template <class Core, class Set>
void expectMovedCutsHold(Set&& set) {
    const auto level = [&](float from, float to) {
        auto core = std::make_unique<Core>(48000);
        return toneLevel(*core, set, from, to);
    };
    const float low = level(20, 20), high = level(2000, 2000);
    ASSERT_GT(low, 20 * high);
    EXPECT_LT(level(20, 2000), 2 * high);
    EXPECT_GT(level(2000, 20), 0.5f * low);
}

TEST(MovedCuts, HallTakesThem) {
    expectMovedCutsHold<HallCore>([](HallCore& core, float lowCut) {
        core.setValues(withCuts(hall(0.5f, 0, 0.4f, 0.01f, 0.3f, 1), lowCut, 9000));
    });
}

TEST(MovedCuts, DelayTakesThem) {
    expectMovedCutsHold<DelayCore>(
        [](DelayCore& core, float lowCut) { core.setParams(delay(0.1f, 0.5f, 0.3f, lowCut, 12000, 0.2f)); });
}

// The runs' min-and-max clamp against dsp::clamp4 and std::clamp, lane for lane to the bit: at
// and past each bound, signed zeros, infinities, NaN and the smallest subnormals.
struct ClampCase {
    const char* name;
    float lo, hi;
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class RunClamp : public testing::TestWithParam<ClampCase> {};

TEST_P(RunClamp, MatchesTheSelectingClamp) {
    const ClampCase& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 3.0f, -3.0f, 10000.0f, -10000.0f, 1e-45f, -1e-45f,
                                 inf, -inf, nan, -nan, 2043.0f, 0.99999994f, c.lo, c.hi,
                                 std::nextafter(c.lo, -inf), std::nextafter(c.lo, inf),
                                 std::nextafter(c.hi, -inf), std::nextafter(c.hi, inf)};
    dsp::Xorshift random{0x0c1a3b5du};
    for (int k = 0; k < 2000; ++k) values.push_back((c.hi - c.lo) * 1.5f * random.bipolar() + (c.lo + c.hi) * 0.5f);
    while (values.size() % 4 != 0) values.push_back(c.lo);
    for (std::size_t k = 0; k < values.size(); k += 4) {
        const dsp::Four v = dsp::load4(&values[k]);
        const dsp::Four ours = linerun::between4(v, c.lo, c.hi), theirs = dsp::clamp4(v, c.lo, c.hi);
        const dsp::Four perLane = linerun::between4(v, linerun::splat(c.lo), linerun::splat(c.hi));
        for (int j = 0; j < 4; ++j) {
            ASSERT_TRUE(sameBits(ours[j], theirs[j])) << values[k + std::size_t(j)];
            ASSERT_TRUE(sameBits(perLane[j], std::clamp(v[j], c.lo, c.hi))) << values[k + std::size_t(j)];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, RunClamp,
                         testing::Values(ClampCase{"feeds", -10000, 10000}, ClampCase{"linear_reads", 0, 2043},
                                         ClampCase{"hermite_reads", 1, 2043}, ClampCase{"saturator", -3, 3},
                                         ClampCase{"one_point", 5, 5}),
                         [](const testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

// The eight-lane wrap and sine of the hall's control steps against the four-lane ones, lane by
// lane to the bit: phases that stay below one, that pass one by a step or by many, negative
// ones, ones near and past 2^23 (where a float is whole), and NaN, infinities, signed zeros and
// subnormals among them.
struct WrapCase {
    const char* name;
    float lowest, highest;  // the phases drawn between these
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class RunWraps : public testing::TestWithParam<WrapCase> {};

[[gnu::target("avx2")]] void wrapEight(const float* phases, float* wrapped, float* sines) {
    dsp::wide::Eight p;
    std::memcpy(&p, phases, sizeof p);
    const dsp::wide::Eight w = dsp::wide::wrap01x8(p), s = dsp::wide::psin8(w);
    std::memcpy(wrapped, &w, sizeof w);
    std::memcpy(sines, &s, sizeof s);
}

TEST_P(RunWraps, EightLanesMatchFourLanes) {
    if (!dsp::kAvx2) GTEST_SKIP() << "the processor has no wide registers";
    const WrapCase& c = GetParam();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-45f, -1e-45f, 1.0f, 0.99999994f, 8388607.5f, 8388608.0f};
    dsp::Xorshift random{0x51ed270bu};
    for (int trial = 0; trial < 20000; ++trial) {
        alignas(32) float phases[8], wrapped[8], sines[8];
        for (float& p : phases)
            p = random.next() % 16 == 0 ? specials[random.next() % std::size(specials)]
                                        : c.lowest + (c.highest - c.lowest) * random.uniform();
        wrapEight(phases, wrapped, sines);
        for (int half = 0; half < 2; ++half) {
            const dsp::Four w = dsp::wrap01x4(dsp::load4(phases + 4 * half)), s = dsp::psin4(w);
            for (int lane = 0; lane < 4; ++lane) {
                const int j = 4 * half + lane;
                ASSERT_TRUE(sameBits(wrapped[j], w[lane])) << phases[j] << ": " << wrapped[j] << " against " << w[lane];
                ASSERT_TRUE(sameBits(sines[j], s[lane])) << phases[j] << ": " << sines[j] << " against " << s[lane];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, RunWraps,
                         testing::Values(WrapCase{"below_one", 0, 1}, WrapCase{"one_step_past", 0.9f, 1.1f},
                                         WrapCase{"many_past", 1, 4096}, WrapCase{"negative", -8, 0},
                                         WrapCase{"near_whole_floats", 4e6f, 2e7f}),
                         [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// The four-lane ranges against rangeAt lane by lane, to the bit: mark lists of every length with
// ties, signed zeros, NaN (first and later) and infinities among the positions.
TEST(RunRanges, FourLanesMatchOneLaneEach) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0.0f, -0.0f, nan, inf, -inf, 2043.5f, 2043.5f, 1.0f};
    dsp::Xorshift random{0x2a9e51c7u};
    for (int trial = 0; trial < 4000; ++trial) {
        const int count = 1 + int(random.next() % 8);
        int marks[8];
        float positions[8][4];
        for (int j = 0; j < count; ++j) {
            marks[j] = j;
            for (int lane = 0; lane < 4; ++lane)
                positions[j][lane] = random.next() % 4 == 0 ? specials[random.next() % 8] : 3000.0f * random.uniform();
        }
        linerun::ReadSpan four[4];
        linerun::rangesAt(marks, count, [&](int k) { return dsp::load4(positions[k]); }, four);
        for (int lane = 0; lane < 4; ++lane) {
            const linerun::ReadSpan one = linerun::rangeAt(marks, count, [&](int k) { return positions[k][lane]; });
            ASSERT_TRUE(sameBits(four[lane].least, one.least)) << "trial " << trial << " lane " << lane;
            ASSERT_TRUE(sameBits(four[lane].most, one.most)) << "trial " << trial << " lane " << lane;
        }
    }
}

// Four lanes' steady stretches against steadyStretch one read at a time, to the bit: ranges in
// and out of the line's bounds, across a whole part and not, with NaN and infinities, at every
// write index and chunk.
template <bool kHermite>
void expectStretchesMatch() {
    std::vector<float> storage(64);
    dsp::FloatArena arena{storage.data(), storage.size(), 0};
    dsp::DelayLine line;
    line.carve(arena, 64);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {nan, inf, -inf, -0.0f, 0.0f, 1.0f, 0.999f, line.maxPosition(), 59.5f, 60.0f};
    dsp::Xorshift random{0x51ab7e11u};
    for (int trial = 0; trial < 20000; ++trial) {
        const std::uint32_t w = random.next();
        const int c = int(random.next() % 32), end = c + 1 + int(random.next() % 32);
        float least[4], most[4];
        for (int j = 0; j < 4; ++j) {
            least[j] = random.next() % 5 == 0 ? specials[random.next() % 10] : 64.0f * random.uniform() - 2.0f;
            most[j] = random.next() % 5 == 0 ? specials[random.next() % 10]
                                             : least[j] + (random.next() % 2 == 0 ? 0.0f : 1.5f * random.uniform());
        }
        float whole[4];
        std::uint32_t offsets[4];
        const int bits = linerun::steadyStretches<kHermite>(line, line.maxPosition(), w, c, end, dsp::load4(least),
                                                            dsp::load4(most), whole, offsets);
        for (int j = 0; j < 4; ++j) {
            float one = 0;
            const float* base =
                linerun::steadyStretch<kHermite>(line, line.maxPosition(), w, c, end, {least[j], most[j]}, one);
            ASSERT_EQ(base != nullptr, ((bits >> j) & 1) != 0) << "trial " << trial << " lane " << j;
            if (base == nullptr) continue;
            EXPECT_EQ(base, line.data + offsets[j]) << "trial " << trial << " lane " << j;
            EXPECT_TRUE(sameBits(whole[j], one)) << "trial " << trial << " lane " << j;
        }
    }
}

TEST(RunStretches, FourLanesMatchOneReadEach) {
    expectStretchesMatch<false>();
    expectStretchesMatch<true>();
}

// A run's writes against DelayLine::write frame by frame, to the bit: every start around the
// line's end (so the writes wrap at each frame of the run, or not at all), chunks of every length
// from every frame, and values that flush (subnormals, both zeros) among NaN and infinities.
struct LineWriteCase {
    const char* name;
    int from, to;  // the chunk's first frame and one past its last, at most kMaxRun
};

void PrintTo(const LineWriteCase& c, std::ostream* os) { *os << c.name; }

class LineWrites : public testing::TestWithParam<LineWriteCase> {};

TEST_P(LineWrites, RunMatchesFrameWrites) {
    constexpr int kMax = 32, kSize = 64;
    const LineWriteCase& c = GetParam();
    std::vector<float> storage(2 * kSize);
    dsp::FloatArena arena{storage.data(), storage.size(), 0};
    dsp::DelayLine run, frames;
    // The run's line last, so a write past its end leaves the storage.
    frames.carve(arena, kSize);
    run.carve(arena, kSize);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {nan, inf, -inf, -0.0f, 0.0f, 1e-21f, -1e-30f, 1e-40f, 1e-20f, -3.5f};
    dsp::Xorshift random{0x77e1c0d5u};
    float values[kMax];
    for (std::uint32_t w = 0; w < 2 * kSize; ++w) {
        for (int k = 0; k < kMax; ++k)
            values[k] = random.next() % 3 == 0 ? specials[random.next() % 10] : 2.0f * random.bipolar();
        for (int i = 0; i < kSize; ++i) run.data[i] = frames.data[i] = float(i);
        frames.writeIndex = (w + std::uint32_t(c.from)) & frames.mask;
        for (int k = c.from; k < c.to; ++k) frames.write(values[k]);
        linerun::writeFrames(run, w, values, c.from, c.to);
        for (int i = 0; i < kSize; ++i)
            ASSERT_TRUE(sameBits(run.data[i], frames.data[i])) << "write index " << w << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Chunks, LineWrites,
                         testing::Values(LineWriteCase{"whole_run", 0, 32}, LineWriteCase{"one_frame", 0, 1},
                                         LineWriteCase{"three_frames", 0, 3}, LineWriteCase{"late_chunk", 27, 32},
                                         LineWriteCase{"middle_chunk", 5, 22}, LineWriteCase{"from_a_group", 8, 24},
                                         LineWriteCase{"none", 12, 12}),
                         [](const testing::TestParamInfo<LineWriteCase>& info) { return std::string(info.param.name); });

// The chained filters against a high-pass into a low-pass frame by frame, and sample4 against
// dsp::sample, lane for lane to the bit: noise with infinities, NaN, subnormals and values past
// the clamp, quiet stretches that decay into the flush, runs of every length split into chunks,
// and new designs at random frames of a run (two in a row too), as the cores' control steps give.
// Each case in the plain form and in the wide one the three-operand runs take.
struct SvfChainCase {
    const char* name;
    float lowestHz, highestHz, rate, damping;
    float amplitude;
    bool wide = false;
    // Every run the engine's whole 32 frames in one chunk, a new design only now and then (the
    // cores' usual run: one design over whole fours).
    bool wholeRuns = false;
};

void PrintTo(const SvfChainCase& c, std::ostream* os) { *os << c.name; }

class SvfChains : public testing::TestWithParam<SvfChainCase> {};

TEST_P(SvfChains, MatchAHighPassIntoALowPass) {
    const SvfChainCase& c = GetParam();
    if (c.wide && !dsp::kAvx2) GTEST_SKIP() << "no three-operand encoding here";
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {inf, -inf, nan, 1e-45f, -1e-45f, 1e-21f, 5000.0f, -5000.0f, -0.0f, 1000.0f};
    dsp::Xorshift random{0x7e1f00d5u};
    const auto hz = [&] { return c.lowestHz * std::pow(c.highestHz / c.lowestHz, random.uniform()); };
    dsp::Svf high[2], low[2];  // the reference, left and right
    for (int side = 0; side < 2; ++side) {
        high[side].design(hz(), c.rate, c.damping);
        low[side].design(hz(), c.rate, c.damping);
    }
    dsp::Svf chainHigh[2] = {high[0], high[1]}, chainLow[2] = {low[0], low[1]};
    constexpr int kMax = 32;
    int frame = 0;
    for (int run = 0; run < 400; ++run) {
        const int n = c.wholeRuns ? kMax : 1 + int(random.next() % kMax);
        // The run's designs: one from its start, and now and then more.
        linerun::ChainDesign designs[kMax];
        int count = 0;
        for (int k = 0; k < n; ++k) {
            if (k == 0 || random.next() % (c.wholeRuns ? 97 : 9) == 0) {
                const float highHz = hz(), lowHz = hz();
                for (int side = 0; side < 2; ++side) {
                    chainHigh[side].design(highHz, c.rate, c.damping);
                    chainLow[side].design(lowHz, c.rate, c.damping);
                }
                designs[count++] = linerun::chainDesign(k, chainHigh[0], chainHigh[1], chainLow[0], chainLow[1]);
            }
        }
        float in[2][kMax], out[2][kMax];
        for (int k = 0; k < n; ++k, ++frame) {
            const bool quiet = frame % 2000 > 1200;
            float l = quiet ? 0 : c.amplitude * random.bipolar(), r = quiet ? 0 : c.amplitude * random.bipolar();
            if (frame % 97 == 13) l = specials[(frame / 97) % std::size(specials)];
            if (frame % 89 == 7) r = specials[(frame / 89) % std::size(specials)];
            const dsp::Four sampled = linerun::sample4(dsp::Four{l, r, 0, 0});
            ASSERT_TRUE(sameBits(sampled[0], dsp::sample(l))) << l;
            ASSERT_TRUE(sameBits(sampled[1], dsp::sample(r))) << r;
            in[0][k] = sampled[0];
            in[1][k] = sampled[1];
        }
        // The chain a chunk at a time, in place.
        std::memcpy(out, in, sizeof out);
        linerun::SvfChain chain;
        chain.take(chainHigh[0], chainHigh[1], chainLow[0], chainLow[1]);
        for (int first = 0; first < n;) {
            const int end = c.wholeRuns ? n : std::min(n, first + 1 + int(random.next() % kMax));
            if (c.wide) chain.run<true>(out[0], out[1], out[0], out[1], first, end, designs, count);
            else chain.run(out[0], out[1], out[0], out[1], first, end, designs, count);
            first = end;
        }
        chain.give(chainHigh[0], chainHigh[1], chainLow[0], chainLow[1]);
        int segment = 0;
        for (int k = 0; k < n; ++k) {
            if (segment + 1 < count && designs[segment + 1].first == k) ++segment;
            for (int side = 0; side < 2; ++side) {
                const linerun::ChainDesign& d = designs[segment];
                high[side].k = d.k[side], high[side].a1 = d.a1[side], high[side].a2 = d.a2[side];
                high[side].a3 = d.a3[side];
                low[side].k = d.k[2 + side], low[side].a1 = d.a1[2 + side], low[side].a2 = d.a2[2 + side];
                low[side].a3 = d.a3[2 + side];
                const float expected = low[side].lowPass(high[side].highPass(in[side][k]));
                ASSERT_TRUE(sameBits(out[side][k], expected))
                    << "run " << run << " frame " << k << " side " << side << ": " << out[side][k] << " against "
                    << expected;
            }
        }
        for (int side = 0; side < 2; ++side) {
            for (const auto& [ours, theirs] : {std::pair{&chainHigh[side], &high[side]}, {&chainLow[side], &low[side]}}) {
                ASSERT_TRUE(sameBits(ours->s1, theirs->s1) && sameBits(ours->s2, theirs->s2)) << "run " << run;
                ASSERT_TRUE(sameBits(ours->lp, theirs->lp) && sameBits(ours->bp, theirs->bp) &&
                            sameBits(ours->hp, theirs->hp))
                    << "run " << run;
            }
        }
    }
}

// Designs that repeat the last one's bits are left out of the list, and the chain over the
// shorter list gives the samples and states of the chain over every design, to the bit.
TEST(SvfChainDesigns, RepeatsLeftOutChangeNothing) {
    dsp::Xorshift random{0x3c6ef372u};
    dsp::Svf high[2], low[2];
    for (int side = 0; side < 2; ++side) {
        high[side].design(300, 48000);
        low[side].design(6000, 48000);
    }
    dsp::Svf kept[4] = {high[0], high[1], low[0], low[1]}, every[4] = {high[0], high[1], low[0], low[1]};
    constexpr int kMax = 32;
    for (int run = 0; run < 300; ++run) {
        const int n = 1 + int(random.next() % kMax);
        linerun::ChainDesign all[kMax], fewer[kMax];
        int allCount = 0, fewerCount = 0;
        for (int k = 0; k < n; ++k) {
            if (k != 0 && random.next() % 5 != 0) continue;
            // Mostly the same design again, now and then a new one.
            if (random.next() % 4 == 0) {
                const float highHz = 20.0f + 2000.0f * random.uniform(), lowHz = 500.0f + 15000.0f * random.uniform();
                for (dsp::Svf* set : {kept, every}) {
                    set[0].design(highHz, 48000);
                    set[1].design(highHz, 48000);
                    set[2].design(lowHz, 48000);
                    set[3].design(lowHz, 48000);
                }
            }
            all[allCount++] = linerun::chainDesign(k, every[0], every[1], every[2], every[3]);
            linerun::addDesign(fewer, fewerCount, k, kept[0], kept[1], kept[2], kept[3]);
        }
        ASSERT_LE(fewerCount, allCount);
        float in[2][kMax], ours[2][kMax], theirs[2][kMax];
        for (int k = 0; k < n; ++k)
            for (int side = 0; side < 2; ++side) in[side][k] = run % 7 == 6 ? 0.0f : random.bipolar();
        linerun::SvfChain a, b;
        a.take(kept[0], kept[1], kept[2], kept[3]);
        b.take(every[0], every[1], every[2], every[3]);
        a.run(in[0], in[1], ours[0], ours[1], 0, n, fewer, fewerCount);
        b.run(in[0], in[1], theirs[0], theirs[1], 0, n, all, allCount);
        a.give(kept[0], kept[1], kept[2], kept[3]);
        b.give(every[0], every[1], every[2], every[3]);
        for (int k = 0; k < n; ++k)
            for (int side = 0; side < 2; ++side)
                ASSERT_TRUE(sameBits(ours[side][k], theirs[side][k])) << "run " << run << " frame " << k;
        for (int j = 0; j < 4; ++j)
            ASSERT_TRUE(sameBits(kept[j].s1, every[j].s1) && sameBits(kept[j].s2, every[j].s2) &&
                        sameBits(kept[j].lp, every[j].lp) && sameBits(kept[j].bp, every[j].bp) &&
                        sameBits(kept[j].hp, every[j].hp))
                << "run " << run;
    }
}

INSTANTIATE_TEST_SUITE_P(Designs, SvfChains,
                         testing::Values(SvfChainCase{"hall_cuts", 250, 9000, 48000, 1.4142135f, 0.5f},
                                         SvfChainCase{"full_range", 10, 21000, 48000, 1.4142135f, 1.0f},
                                         SvfChainCase{"resonant", 800, 3000, 44100, 0.2f, 0.5f},
                                         SvfChainCase{"tiny_signal", 5, 100, 8000, 1.4142135f, 1e-18f},
                                         SvfChainCase{"hall_cuts_wide", 250, 9000, 48000, 1.4142135f, 0.5f, true},
                                         SvfChainCase{"full_range_wide", 10, 21000, 48000, 1.4142135f, 1.0f, true},
                                         SvfChainCase{"resonant_wide", 800, 3000, 44100, 0.2f, 0.5f, true},
                                         SvfChainCase{"tiny_signal_wide", 5, 100, 8000, 1.4142135f, 1e-18f, true},
                                         SvfChainCase{"hall_cuts_whole", 250, 9000, 48000, 1.4142135f, 0.5f, false, true},
                                         SvfChainCase{"hall_cuts_whole_wide", 250, 9000, 48000, 1.4142135f, 0.5f, true,
                                                      true},
                                         SvfChainCase{"tiny_signal_whole_wide", 5, 100, 8000, 1.4142135f, 1e-18f, true,
                                                      true}),
                         [](const testing::TestParamInfo<SvfChainCase>& info) { return std::string(info.param.name); });

}  // namespace send_runs_test
}  // namespace kelvo
