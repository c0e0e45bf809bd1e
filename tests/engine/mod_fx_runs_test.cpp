// modFxRun and vinylRun against their frame-by-frame forms, bit for bit, where the runs take
// their block paths: the control first, four frames' reads at once, the writes of a block before
// its reads, the PHASER's wavefront and the ways back from it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

#include "engine/mod_fx.h"
#include "engine/vinyl.h"

namespace kelvo::test {
namespace mod_fx_runs_test {

// Run lengths in turn: full runs, runs longer than a block, short ones and single frames, so the
// countdown and the blocks' ends fall at every place.
constexpr int kLengths[] = {32, 7, 1, 45, 19, 32, 3, 64, 32, 11, 2, 32, 25, 100, 5, 32};
constexpr int kLongest = 100;

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Noise bursts with silences between them; `negativeZeros` makes the silences -0, and `wild`
// puts NaN, infinities and samples beyond the inputs' limit among them.
float signalAt(int frame, int channel, bool negativeZeros, bool wild = false) {
    if (wild && (frame + 5 * channel) % 37 == 0) {
        constexpr float kWild[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 4000.0f, -2500.0f, 1000.0f, -0.0f};
        return kWild[(frame / 37) % int(std::size(kWild))];
    }
    if ((frame / 700) % 3 == 2) return negativeZeros ? -0.0f : 0.0f;
    std::uint32_t x = std::uint32_t(channel + 1) ^ (std::uint32_t(frame) * 2654435761u);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return 0.6f * (float(x >> 8) / 8388608.0f - 1.0f);
}

struct Case {
    const char* name;
    std::uint8_t type;
    double rate;
    float feedback;
    std::function<void(dsp::ModFx&, int run)> change;
    bool negativeZeros = false;
    int frames = 8000;
    bool wild = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ModFxBlocks : public ::testing::TestWithParam<Case> {};

TEST_P(ModFxBlocks, RunMatchesFrameByFrame) {
    const Case& c = GetParam();
    auto frames = std::make_unique<dsp::ModFx>(), runs = std::make_unique<dsp::ModFx>();
    for (dsp::ModFx* fx : {frames.get(), runs.get()}) {
        dsp::modFxPrepare(*fx, c.rate);
        fx->type = c.type;
        fx->rate = 1.3f;
        fx->depth = 0.7f;
        fx->feedback = c.feedback;
        fx->mix = 0.6f;
        fx->tone = 0.4f;
    }
    int i = 0;
    for (int r = 0; i < c.frames; ++r) {
        const int n = kLengths[r % int(std::size(kLengths))];
        c.change(*frames, r);
        c.change(*runs, r);
        float left[kLongest], right[kLongest];
        for (int k = 0; k < n; ++k) {
            left[k] = signalAt(i + k, 0, c.negativeZeros, c.wild);
            right[k] = signalAt(i + k, 1, c.negativeZeros, c.wild);
        }
        dsp::modFxRun(*runs, left, right, n);
        for (int k = 0; k < n; ++k, ++i) {
            float l = signalAt(i, 0, c.negativeZeros, c.wild), rr = signalAt(i, 1, c.negativeZeros, c.wild);
            dsp::modFxFrame(*frames, l, rr);
            ASSERT_TRUE(same(l, left[k]) && same(rr, right[k]))
                << "frame " << i << " (run " << r << "): " << l << " " << left[k] << ", " << rr << " " << right[k];
        }
    }
}

constexpr std::uint8_t kChorus = 1, kEnsemble = 2, kFlanger = 3, kPhaser = 4;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

const auto kHeld = [](dsp::ModFx&, int) {};

// Depth, tone, width, rate and mix move between runs; the tone's values are made again inside them.
void moveAll(dsp::ModFx& fx, int r) {
    fx.depth = float(r % 5) / 4.0f;
    fx.tone = float(r % 3) / 2.0f;
    fx.width = float(r % 4) / 3.0f;
    fx.rate = 0.2f + 2.5f * float(r % 6);
    fx.mix = r % 7 == 0 ? 0.0f : 0.7f;
}

// The inputs move for the first runs, then hold until every glide settles; from run 1200 on the
// rate, which no glide smooths, moves alone between runs. A wake snaps the tone to a new target
// (settled glides whose tone's values wait for the next control frame), and a later tone glides
// and settles again.
void moveThenSettle(dsp::ModFx& fx, int r) {
    if (r < 40) moveAll(fx, r);
    if (r == 40) fx.mix = 0.8f, fx.tone = 0.45f;
    if (r >= 1200) fx.rate = 0.3f + 1.7f * float(r % 5);
    if (r == 1500) fx.tone = 0.8f, fx.wake = true;
    if (r == 1700) fx.tone = 0.6f;
}

void phasesOutside(dsp::ModFx& fx, int r) {
    constexpr float kPhases[] = {-0.9f, -3.6f, 7.25f, -1e9f, -0.3f};
    if (r % 30 == 3) {
        fx.phase = kPhases[(r / 30) % int(std::size(kPhases))];
        fx.phase2 = -1.7f;
    }
    fx.width = float(r % 3) / 2.0f;
}

INSTANTIATE_TEST_SUITE_P(
    ModFx, ModFxBlocks,
    ::testing::Values(Case{"ChorusMoving", kChorus, 48000, 0, moveAll},
                      Case{"EnsembleMoving", kEnsemble, 48000, 0, moveAll},
                      Case{"FlangerMoving", kFlanger, 48000, 0.7f, moveAll},
                      // At 8 kHz the flanger's shortest reads lie within four frames, so those go one by one.
                      Case{"FlangerAt8kHz", kFlanger, 8000, -0.8f, moveAll},
                      Case{"ChorusAt8kHz", kChorus, 8000, 0, moveAll},
                      Case{"EnsembleAt8kHz", kEnsemble, 8000, 0, moveAll},
                      Case{"EnsembleAt384kHz", kEnsemble, 384000, 0, moveAll, false, 20000},
                      // Settled glides: every frame of a block moves only its phases and countdown.
                      Case{"ChorusSettles", kChorus, 48000, 0, moveThenSettle, false, 80000},
                      Case{"EnsembleSettles", kEnsemble, 48000, 0, moveThenSettle, false, 80000},
                      Case{"FlangerSettles", kFlanger, 48000, 0.6f, moveThenSettle, false, 80000},
                      // Inputs that are not finite or lie beyond the limit enter as the frame takes them.
                      Case{"ChorusWildInputs", kChorus, 48000, 0, kHeld, false, 20000, true},
                      Case{"EnsembleWildInputs", kEnsemble, 48000, 0, moveThenSettle, false, 20000, true},
                      Case{"FlangerWildInputs", kFlanger, 48000, 0.6f, kHeld, false, 20000, true},
                      Case{"PhaserWildInputs", kPhaser, 48000, 0, kHeld, false, 20000, true},
                      // Without feedback the phaser runs as a wavefront: every stage count, each held a while.
                      Case{"PhaserEveryStageCount", kPhaser, 48000, 0,
                           [](dsp::ModFx& fx, int r) { fx.stages = 2 + 2 * ((r / 24) % 12); }, false, 60000},
                      Case{"PhaserMoving", kPhaser, 48000, 0, moveAll},
                      // The feedback comes and goes; a wake makes it exactly 0 again.
                      Case{"PhaserFeedbackComesAndGoes", kPhaser, 48000, 0,
                           [](dsp::ModFx& fx, int r) {
                               fx.feedback = (r / 9) % 2 == 0 ? 0.0f : 0.5f;
                               if (r % 9 == 0) fx.wake = true;
                               moveAll(fx, r);
                           }},
                      // A -0 input: x + 0 × last is +0 or -0 by the last's sign, which the wavefront never sees.
                      Case{"PhaserNegativeZeroInputs", kPhaser, 48000, 0, kHeld, true},
                      // States pushed to infinity make outputs that are not finite: the block goes back and runs
                      // frame by frame, until a change of the stages clears the chains.
                      Case{"PhaserStatesNotFinite", kPhaser, 48000, 0,
                           [](dsp::ModFx& fx, int r) {
                               if (r == 40) fx.allpassState[0][5] = kInfinity;
                               if (r == 41) fx.allpassState[1][2] = -kInfinity;
                               if (r == 120) fx.stages = 8;
                           }},
                      // Phases set below 0 (where the wrap leaves them until they climb back) or far above:
                      // the sines then take their floors in full.
                      Case{"ChorusPhasesOutside", kChorus, 48000, 0, phasesOutside},
                      Case{"EnsemblePhasesOutside", kEnsemble, 48000, 0, phasesOutside},
                      Case{"FlangerPhasesOutside", kFlanger, 48000, 0.5f, phasesOutside},
                      // Every type in turn, fading out and in, with the inputs moving.
                      Case{"TypeChanges", kChorus, 48000, 0,
                           [](dsp::ModFx& fx, int r) {
                               if (r % 23 == 11) fx.type = std::uint8_t(fx.type % 4 + 1);
                               moveAll(fx, r);
                           },
                           false, 20000}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct VinylCase {
    const char* name;
    double rate;
    std::function<void(dsp::Vinyl&, int run)> change;
};

void PrintTo(const VinylCase& c, std::ostream* os) { *os << c.name; }

class VinylBlocks : public ::testing::TestWithParam<VinylCase> {};

// The runs of `run` against vinylFrame over the case's changes.
// `wildGains`: now and then a gain beyond 0..16, -0, infinite or NaN, which the noise bounds.
void expectVinylRunsMatchFrames(const VinylCase& c,
                                const std::function<void(dsp::Vinyl&, float*, float*, const float*, int)>& run,
                                bool wildGains = false) {
    constexpr float kWild[] = {-1.0f, -0.0f, 16.5f, 1e30f, -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                               16.0f, 0.0f};
    auto frames = std::make_unique<dsp::Vinyl>(), runs = std::make_unique<dsp::Vinyl>();
    for (dsp::Vinyl* v : {frames.get(), runs.get()}) dsp::vinylPrepare(*v, c.rate);
    int i = 0;
    for (int r = 0; i < 12000; ++r) {
        const int n = kLengths[r % int(std::size(kLengths))];
        c.change(*frames, r);
        c.change(*runs, r);
        float left[kLongest], right[kLongest], gain[kLongest];
        for (int k = 0; k < n; ++k) {
            left[k] = signalAt(i + k, 0, false);
            right[k] = signalAt(i + k, 1, false);
            gain[k] = 0.25f + float((i + k) % 61) / 20.0f;
            if (wildGains && (i + k) % 7 < 3) gain[k] = kWild[(i + k) % int(std::size(kWild))];
        }
        run(*runs, left, right, gain, n);
        for (int k = 0; k < n; ++k, ++i) {
            float l = signalAt(i, 0, false), rr = signalAt(i, 1, false);
            dsp::vinylFrame(*frames, l, rr, gain[k]);
            ASSERT_TRUE(same(l, left[k]) && same(rr, right[k])) << "frame " << i << " (run " << r << ")";
        }
    }
}

TEST_P(VinylBlocks, RunMatchesFrameByFrame) {
    expectVinylRunsMatchFrames(GetParam(), [](dsp::Vinyl& v, float* l, float* r, const float* gain, int n) {
        dsp::vinylRun(v, l, r, gain, n);
    });
}

// Either encoding of the blocks, whichever the processor would take.
TEST_P(VinylBlocks, PlainRunMatchesFrameByFrame) {
    expectVinylRunsMatchFrames(GetParam(), [](dsp::Vinyl& v, float* l, float* r, const float* gain, int n) {
        dsp::vinylRun(v, l, r, gain, n, false);
    });
}

TEST_P(VinylBlocks, GainsOutOfRangeMatchFrameByFrame) {
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        SCOPED_TRACE(encoded ? "encoded" : "plain");
        expectVinylRunsMatchFrames(
            GetParam(),
            [encoded](dsp::Vinyl& v, float* l, float* r, const float* gain, int n) {
                dsp::vinylRun(v, l, r, gain, n, encoded);
            },
            true);
    }
}

TEST_P(VinylBlocks, EncodedRunMatchesFrameByFrame) {
    if (!dsp::kAvx2) GTEST_SKIP() << "no three-operand encoding here";
    expectVinylRunsMatchFrames(GetParam(), [](dsp::Vinyl& v, float* l, float* r, const float* gain, int n) {
        dsp::vinylRun(v, l, r, gain, n, true);
    });
}

// The wobble at full depth and mix reaches furthest back; the crackle draws come and go.
void moveVinyl(dsp::Vinyl& v, int r) {
    v.depth = r % 4 == 0 ? 1.0f : float(r % 5) / 4.0f;
    v.mix = r % 3 == 0 ? 1.0f : 0.5f;
    v.rate = r % 2 == 0 ? 10.0f : 0.3f + float(r % 7);
    v.crackle = r % 5 == 0 ? 0.0f : float(r % 4) / 3.0f;
    v.tone = float(r % 6) / 5.0f;
}

INSTANTIATE_TEST_SUITE_P(Insert, VinylBlocks,
                         ::testing::Values(VinylCase{"Moving", 48000, moveVinyl},
                                           VinylCase{"MovingAt8kHz", 8000, moveVinyl},
                                           VinylCase{"MovingAt384kHz", 384000, moveVinyl},
                                           // Without crackle, once its states have flushed to 0, a block skips them.
                                           VinylCase{"CrackleComesAndGoes", 48000,
                                                     [](dsp::Vinyl& v, int r) {
                                                         v.depth = 0.8f;
                                                         v.mix = r % 3 == 0 ? 1.0f : 0.6f;
                                                         v.crackle = (r / 120) % 2 == 1 ? 0.7f : 0.0f;
                                                     }},
                                           VinylCase{"FullDepthHeld", 44100,
                                                     [](dsp::Vinyl& v, int) {
                                                         v.depth = 1;
                                                         v.mix = 1;
                                                         v.rate = 10;
                                                         v.crackle = 1;
                                                     }}),
                         [](const ::testing::TestParamInfo<VinylCase>& info) { return std::string(info.param.name); });

}  // namespace mod_fx_runs_test
}  // namespace kelvo::test
