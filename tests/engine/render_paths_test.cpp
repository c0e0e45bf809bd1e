// The render loop's fast stages against their straightforward forms: the same samples, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "edit/lane_points.h"
#include "engine/dsp.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/hall_reverb.h"
#include "engine/limiter.h"
#include "engine/performance_effects.h"
#include "engine/playback_modulation.h"
#include "engine/track_params.h"
#include "engine/voices.h"
#include "engine_harness.h"
#include "fx_harness.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/project.h"
#include "model/sendfx_names.h"
#include "model/targets.h"
#include "sound/example_songs.h"

namespace kelvo {
namespace render_paths_test {

struct Stereo {
    std::vector<float> left, right;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first frame at which the two renders differ, or -1.
long firstDifference(const Stereo& a, const Stereo& b) {
    if (a.left.size() != b.left.size()) return 0;
    for (std::size_t i = 0; i < a.left.size(); ++i)
        if (!sameBits(a.left[i], b.left[i]) || !sameBits(a.right[i], b.right[i])) return long(i);
    return -1;
}

float peakOf(const Stereo& a, std::size_t from = 0) {
    float peak = 0;
    for (std::size_t i = from; i < a.left.size(); ++i)
        peak = std::max({peak, std::fabs(a.left[i]), std::fabs(a.right[i])});
    return peak;
}

// --- HALL -------------------------------------------------------------------------------------

struct HallCase {
    const char* name;
    HallValues first, second;  // the second set arrives half-way, so the core glides between them
};

constexpr auto hall = test::hallValues;

class HallFrames : public testing::TestWithParam<HallCase> {};

TEST_P(HallFrames, FastFrameMatchesTheLineByLineFrame) {
    const HallCase& c = GetParam();
    auto fast = std::make_unique<HallCore>(48000);
    auto reference = std::make_unique<HallCore>(48000);
    dsp::Xorshift noise{0x1234567u};
    Stereo a, b;
    constexpr int kFrames = 24000;
    for (int i = 0; i < kFrames; ++i) {
        if (i % 256 == 0) {
            const HallValues& v = i < kFrames / 2 ? c.first : c.second;
            fast->setValues(v);
            reference->setValues(v);
        }
        // Bursts and silence: the tail and the modulated lines run on their own in between.
        const bool burst = (i / 3000) % 2 == 0;
        const float inL = burst ? 0.5f * noise.bipolar() : 0, inR = burst ? 0.5f * noise.bipolar() : 0;
        float l = 0, r = 0;
        fast->frame(inL, inR, l, r);
        a.left.push_back(l);
        a.right.push_back(r);
        reference->frameReference(inL, inR, l, r);
        b.left.push_back(l);
        b.right.push_back(r);
    }
    EXPECT_EQ(firstDifference(a, b), -1);
    EXPECT_GT(peakOf(a, kFrames - 3000), 1e-4f) << "the tail should still ring";
}

INSTANTIATE_TEST_SUITE_P(Settings, HallFrames,
                         testing::Values(HallCase{"defaults", HallValues{}, HallValues{}},
                                         HallCase{"small_to_huge", hall(0, 0.1f, 0, 0, 0, 0),
                                                  hall(1, 1, 1, 0.25f, 1, 1)},
                                         HallCase{"huge_to_small", hall(1, 0.9f, 0.2f, 0.1f, 1, 0.5f),
                                                  hall(0.1f, 0.3f, 0.8f, 0.01f, 0.2f, 1)},
                                         HallCase{"no_modulation", hall(0.6f, 0.5f, 0.5f, 0.05f, 0, 0.85f),
                                                  hall(0.6f, 0.5f, 0.5f, 0.05f, 0, 0.85f)}),
                         [](const testing::TestParamInfo<HallCase>& info) { return std::string(info.param.name); });

// A hall that hears nothing for a while skips its chain; its glides and line modulation must move
// on meanwhile, so the first sound it is fed rings as it would have.
TEST(HallFrames, QuietStartMatchesTheLineByLineFrame) {
    auto fast = std::make_unique<HallCore>(48000);
    auto reference = std::make_unique<HallCore>(48000);
    dsp::Xorshift noise{0x7654321u};
    Stereo a, b;
    constexpr int kFrames = 30000;
    for (int i = 0; i < kFrames; ++i) {
        if (i % 256 == 0) {
            // A new setting every call while silent, so every glide is under way when sound comes.
            const float x = float(i % 2048) / 2048.0f;
            const HallValues v = i < 12000 ? hall(x, 1 - x, x, 0.25f * x, 1, x) : HallValues{};
            fast->setValues(v);
            reference->setValues(v);
        }
        const bool burst = i >= 11000 && i < 14000;
        const float inL = burst ? 0.5f * noise.bipolar() : 0, inR = burst ? 0.25f * noise.bipolar() : 0;
        float l = 0, r = 0;
        fast->frame(inL, inR, l, r);
        a.left.push_back(l);
        a.right.push_back(r);
        reference->frameReference(inL, inR, l, r);
        b.left.push_back(l);
        b.right.push_back(r);
    }
    EXPECT_EQ(firstDifference(a, b), -1);
    EXPECT_GT(peakOf(a, kFrames - 3000), 1e-4f) << "the tail should still ring";

    // After a clear the hall is quiet again: zeros stay zeros, and a new burst matches once more.
    fast->clear();
    reference->clear();
    for (int i = 0; i < 8000; ++i) {
        const bool burst = i >= 5000;
        const float in = burst ? 0.5f * noise.bipolar() : 0;
        float l = 0, r = 0, rl = 0, rr = 0;
        fast->frame(in, -in, l, r);
        reference->frameReference(in, -in, rl, rr);
        ASSERT_TRUE(sameBits(l, rl) && sameBits(r, rr)) << "frame " << i;
    }
}

// --- Limiter ----------------------------------------------------------------------------------

// The limiter's true-peak reading on random runs of every scale, from near silence to the clamp.
TEST(LimiterPeaks, PairedPhasesMatchThePhaseByPhaseReading) {
    dsp::Xorshift noise{0x2468aceu};
    float left[dsp::Limiter::kTaps], right[dsp::Limiter::kTaps];
    for (int trial = 0; trial < 20000; ++trial) {
        const float scale = std::pow(10.0f, float(trial % 13) - 9.0f);  // 1e-9 .. 1000
        for (int j = 0; j < dsp::Limiter::kTaps; ++j) {
            left[j] = scale * noise.bipolar();
            right[j] = trial % 7 == 0 ? 0.0f : scale * noise.bipolar();
        }
        const float fast = dsp::stereoStretchPeak(left, right);
        const float reference = dsp::stereoStretchPeakReference(left, right);
        ASSERT_TRUE(sameBits(fast, reference)) << "trial " << trial << ": " << fast << " against " << reference;
    }
}

// --- Sines -------------------------------------------------------------------------------------

// psin4 against psin lane by lane: phases across many cycles both ways, the folds at +-1/4, the
// halves where the floor steps, values too large to have a fraction, and the non-finite ones.
TEST(Sines, FourAtOnceMatchOneByOne) {
    std::vector<float> phases = {0.0f, -0.0f, 0.25f, -0.25f, 0.5f, -0.5f, 0.75f, -0.75f, 1.0f, -1.0f,
                                 std::nextafter(0.25f, 1.0f), std::nextafter(-0.25f, -1.0f),
                                 std::nextafter(0.5f, 0.0f), std::nextafter(-0.5f, 0.0f),
                                 8388607.5f, 8388608.0f, -8388609.0f, 3e9f, -3e9f, 1e30f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
    dsp::Xorshift noise{0x13579bdu};
    for (int i = 0; i < 40000; ++i) phases.push_back(float(i % 9 + 1) * noise.bipolar());
    for (int i = 0; i < 4000; ++i) phases.push_back(float(i) / 4000.0f);
    while (phases.size() % 4 != 0) phases.push_back(0.125f);
    for (std::size_t i = 0; i < phases.size(); i += 4) {
        const dsp::Four p = {phases[i], phases[i + 1], phases[i + 2], phases[i + 3]};
        const dsp::Four four = dsp::psin4(p);
        for (int lane = 0; lane < 4; ++lane) {
            const float one = dsp::psin(p[lane]);
            const bool bothNaN = std::isnan(one) && std::isnan(four[lane]);
            ASSERT_TRUE(bothNaN || sameBits(four[lane], one))
                << "phase " << p[lane] << ": " << four[lane] << " against " << one;
        }
    }
}

// --- Whole renders ------------------------------------------------------------------------------

// Renders `playing` frames from `step`, then `stopped` frames with the transport standing, in
// calls of 256 frames as the offline render makes them.
Stereo renderSong(const Project& project, bool reference, int step, int playing, int stopped) {
    auto engine = std::make_unique<Engine>(48000.0);
    engine->state().referencePaths = reference;
    EXPECT_TRUE(engine->submitProject(project));
    engine->playFrom(step);
    Stereo out;
    std::vector<float> l(256), r(256);
    const auto run = [&](int frames) {
        while (frames > 0) {
            const int n = std::min(frames, 256);
            engine->render(l.data(), r.data(), std::uint32_t(n));
            out.left.insert(out.left.end(), l.begin(), l.begin() + n);
            out.right.insert(out.right.end(), r.begin(), r.begin() + n);
            frames -= n;
        }
    };
    run(playing);
    engine->setPlaying(false);
    run(stopped);
    return out;
}

class ExampleRenders : public testing::TestWithParam<int> {};

// Past the strips' half second of silence, so their sleep and rest both happen while stopped.
TEST_P(ExampleRenders, FastPathsMatchTheStraightforwardOnes) {
    const auto project = makeExample(GetParam());
    const Stereo fast = renderSong(*project, false, 64, 36000, 30000);
    const Stereo reference = renderSong(*project, true, 64, 36000, 30000);
    EXPECT_EQ(firstDifference(fast, reference), -1);
    EXPECT_GT(peakOf(fast), 0.01f) << "the excerpt should not be silent";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRenders, testing::Range(0, 6));

// --- Strips that go quiet -----------------------------------------------------------------------

// Track 0 plays one short note and then nothing: its strip must keep every tail a fast path could
// wrongly cut (filters, EQ, ROOM, MOD FX, VINYL, rate CRUSH, mono bass) and follow its lanes.
struct QuietCase {
    const char* name;
    void (*setUp)(Track&);
};

class QuietStrips : public testing::TestWithParam<QuietCase> {};

TEST_P(QuietStrips, TailsMatchTheFullChain) {
    auto p = test::songOf(32);
    p->trackCount = 2;
    p->tracks[0] = defaultTrack(TrackKind::MELODIC);
    GetParam().setUp(p->tracks[0]);
    Step s{};
    s.notes[0] = test::noteOf(57, 110, 0, 0, 64);
    setStep(*p, 0, 0, 0, s);
    const Stereo fast = renderSong(*p, false, 0, 30000, 30000);
    const Stereo reference = renderSong(*p, true, 0, 30000, 30000);
    EXPECT_EQ(firstDifference(fast, reference), -1);
    EXPECT_GT(peakOf(fast), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, QuietStrips,
    testing::Values(QuietCase{"plain", [](Track&) {}},
                    QuietCase{"filters", [](Track& t) { t.highpass = 300, t.lowpass = 2000; }},
                    QuietCase{"eq", [](Track& t) { t.eqLow = 6, t.eqMid = -4, t.eqHigh = 3; }},
                    QuietCase{"room", [](Track& t) { t.roomMix = 0.5f, t.roomDecay = 1.5f; }},
                    QuietCase{"chorus", [](Track& t) { t.modType = std::uint8_t(ModType::CHORUS), t.modMix = 0.5f; }},
                    QuietCase{"phaser", [](Track& t) { t.modType = std::uint8_t(ModType::PHASER), t.modMix = 0.7f; }},
                    QuietCase{"vinyl", [](Track& t) { t.modType = std::uint8_t(ModType::VINYL), t.modMix = 0.8f; }},
                    QuietCase{"crush", [](Track& t) { t.crushRate = 0.6f, t.crushBits = 0.5f; }},
                    QuietCase{"drive", [](Track& t) { t.drive = 0.7f, t.driveType = 3; }},
                    QuietCase{"drive_soft", [](Track& t) { t.drive = 0.4f, t.driveType = 0; }},
                    QuietCase{"drive_tube", [](Track& t) { t.drive = 0.9f, t.driveType = 1; }},
                    QuietCase{"drive_hard", [](Track& t) { t.drive = 0.2f, t.driveType = 2; }},
                    QuietCase{"width", [](Track& t) { t.width = 1.8f, t.monoBelow = 200; }},
                    QuietCase{"trim_pan", [](Track& t) { t.trim = -6, t.pan = -0.6f; }}),
    [](const testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

// A ducked track rests between its notes while the kicks of track 0 keep triggering its duck:
// the envelope must move on through the rest, so its next note is ducked as in the full chain.
TEST(QuietStrips, DuckTriggersReachARestingStrip) {
    auto p = test::songOf(32);
    p->trackCount = 2;
    p->tracks[0] = defaultTrack(TrackKind::DRUMS);
    p->tracks[1] = defaultTrack(TrackKind::MELODIC);
    p->tracks[1].duckAmount = 0.8f;
    p->tracks[1].duckSource = 0;  // every note of track 0
    for (int step = 0; step < 16; step += 4) {
        Step kick{};
        kick.notes[0] = test::noteOf(0, 120, 0, 0, 64);
        setStep(*p, 0, 0, step, kick);
    }
    const int id = addPattern(*p, 1, 16);
    Step s{};
    s.notes[0] = test::noteOf(52, 110, 0, 0, 96);
    setStep(*p, 1, id, 6, s);
    setStep(*p, 1, id, 13, s);
    addClip(*p, Clip{.track = 1, .repeats = 1, .pattern = std::uint16_t(id), .length = 32});
    const Stereo fast = renderSong(*p, false, 0, 96000, 30000);
    const Stereo reference = renderSong(*p, true, 0, 96000, 30000);
    EXPECT_EQ(firstDifference(fast, reference), -1);
    EXPECT_GT(peakOf(fast), 1e-3f);
}

// Track-wide Locks arrive with a note on a track that has been resting: the strip must take them
// from that note's first frame, as the full chain does.
TEST(QuietStrips, TrackWideLocksReachARestingStrip) {
    auto p = test::songOf(32);
    p->trackCount = 2;
    p->tracks[0] = defaultTrack(TrackKind::MELODIC);
    p->tracks[1] = defaultTrack(TrackKind::MELODIC);
    Step first{};
    first.notes[0] = test::noteOf(48, 100, 0, 0, 128);
    setStep(*p, 0, 0, 0, first);
    const int id = addPattern(*p, 1, 16);
    Step locked{};
    locked.notes[0] = test::noteOf(60, 110, 0, 0, 192);
    locked.notes[0].locks[0] = Lock{std::uint8_t(int(automation::TrackTarget::LEVEL) + 1), 0, 13107};
    locked.notes[0].locks[1] = Lock{std::uint8_t(int(automation::TrackTarget::PAN) + 1), 0, 60000};
    setStep(*p, 1, id, 3, locked);
    Step plain{};
    plain.notes[0] = test::noteOf(55, 110, 0, 0, 192);
    setStep(*p, 1, id, 9, plain);
    addClip(*p, Clip{.track = 1, .repeats = 1, .pattern = std::uint16_t(id), .length = 32});
    const Stereo fast = renderSong(*p, false, 0, 72000, 12000);
    const Stereo reference = renderSong(*p, true, 0, 72000, 12000);
    EXPECT_EQ(firstDifference(fast, reference), -1);
    EXPECT_GT(peakOf(fast, 18000), 1e-3f) << "the locked note should sound";
}

// Lanes on the strip's own targets: the values move every frame, through the lookups the fast
// path skips for targets no source holds.
TEST(QuietStrips, LanesOnStripTargetsMatchTheFullChain) {
    auto p = test::songOf(32);
    p->trackCount = 1;
    p->tracks[0] = defaultTrack(TrackKind::MELODIC);
    Step s{};
    s.notes[0] = test::noteOf(50, 120, 0, 0, 2048);
    setStep(*p, 0, 0, 0, s);
    constexpr int kTargets[] = {int(automation::TrackTarget::LEVEL), int(automation::TrackTarget::PAN),
                                int(automation::TrackTarget::TRIM), int(automation::TrackTarget::LOWPASS),
                                int(automation::TrackTarget::SEND_1)};
    for (int slot = 0; slot < 5; ++slot) {
        const std::vector<double> times = {0, 64.0 + 16 * slot, 256}, values = {0.2, 0.9, 0.4};
        automation::setBreakpoints(*p, slot, times.data(), values.data(), 3);
        p->lanes[std::size_t(slot)].target = std::uint8_t(kTargets[slot] + 1);
    }
    const Stereo fast = renderSong(*p, false, 0, 40000, 4000);
    const Stereo reference = renderSong(*p, true, 0, 40000, 4000);
    EXPECT_EQ(firstDifference(fast, reference), -1);
    EXPECT_GT(peakOf(fast), 1e-3f);
}

// --- Performance values through the sends -------------------------------------------------------

// Four tracks that all take the full chain while performance Lanes move: the strips after the
// first add the values the first took from the run's list, and where none of the effects the sends
// read moves, each frame adds the held ones. The lanes' points cross the edges the sends bound.
struct PerformanceSendCase {
    const char* name;
    std::vector<PerformanceEffect> effects;
};

void PrintTo(const PerformanceSendCase& c, std::ostream* os) { *os << c.name; }

class PerformanceSends : public testing::TestWithParam<PerformanceSendCase> {};

TEST_P(PerformanceSends, EveryStripMatchesTheFullChain) {
    auto p = test::songOf(32);
    p->trackCount = 4;
    for (int t = 0; t < 4; ++t) {
        p->tracks[std::size_t(t)] = defaultTrack(TrackKind::MELODIC);
        p->tracks[std::size_t(t)].send1 = 0.1f + 0.2f * float(t);
        p->tracks[std::size_t(t)].send2 = 0.7f - 0.15f * float(t);
        for (int step = 0; step < 32; step += 4) {
            Step st{};
            st.notes[0] = test::noteOf(40 + 7 * t + step % 12, 110, 0, 0, 4096);
            setStep(*p, t, 0, step, st);
        }
    }
    const auto& effects = GetParam().effects;
    for (std::size_t e = 0; e < effects.size(); ++e) {
        const std::vector<double> times = {0, 6.5 + double(e), 12, 20, 31},
                                  values = {0.1, 1.0, 0.0, 0.8 - 0.2 * double(e), 0.3};
        const int lane = kFirstPerformanceLane + int(e);
        automation::setBreakpoints(*p, lane, times.data(), values.data(), int(times.size()));
        p->lanes[std::size_t(lane)].target = std::uint8_t(int(effects[e]) + 1);
    }
    const Stereo fast = renderSong(*p, false, 0, 60000, 3000);
    const Stereo reference = renderSong(*p, true, 0, 60000, 3000);
    EXPECT_EQ(firstDifference(fast, reference), -1);
    EXPECT_GT(peakOf(fast), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Lanes, PerformanceSends,
    testing::Values(PerformanceSendCase{"boosts_and_washout", {PerformanceEffect::BOOST_I, PerformanceEffect::BOOST_II,
                                                               PerformanceEffect::WASHOUT}},
                    PerformanceSendCase{"washout_behind_a_filter",
                                        {PerformanceEffect::LOWPASS, PerformanceEffect::WASHOUT}},
                    PerformanceSendCase{"none_the_sends_read", {PerformanceEffect::HIGHPASS}}),
    [](const testing::TestParamInfo<PerformanceSendCase>& info) { return std::string(info.param.name); });

// --- Send buses that are fed late -------------------------------------------------------------

// Both sends start at 0 and their lanes open them a few Steps in: until then each bus has heard
// nothing and skips its effect, and from the first sample it is fed it must sound as the full
// chain does.
struct LateSendCase {
    const char* name;
    FxType first, second;
};

class LateSends : public testing::TestWithParam<LateSendCase> {};

TEST_P(LateSends, QuietBusesMatchTheFullChain) {
    auto p = test::songOf(32);
    p->trackCount = 1;
    p->tracks[0] = defaultTrack(TrackKind::MELODIC);
    p->tracks[0].send1 = 0;
    p->tracks[0].send2 = 0;
    p->sends[0].type = std::uint8_t(GetParam().first);
    p->sends[1].type = std::uint8_t(GetParam().second);
    Step s{};
    s.notes[0] = test::noteOf(45, 120, 0, 0, 2048);
    setStep(*p, 0, 0, 0, s);
    const std::vector<double> times1 = {0, 3, 6}, values1 = {0, 0, 0.7};  // Steps
    const std::vector<double> times2 = {0, 5, 8}, values2 = {0, 0, 0.5};
    automation::setBreakpoints(*p, 0, times1.data(), values1.data(), 3);
    p->lanes[0].target = std::uint8_t(int(automation::TrackTarget::SEND_1) + 1);
    automation::setBreakpoints(*p, 1, times2.data(), values2.data(), 3);
    p->lanes[1].target = std::uint8_t(int(automation::TrackTarget::SEND_2) + 1);
    const Stereo fast = renderSong(*p, false, 0, 48000, 12000);
    const Stereo reference = renderSong(*p, true, 0, 48000, 12000);
    EXPECT_EQ(firstDifference(fast, reference), -1);
    // Without the lanes the song is the same until the first send opens (Step 3, 18000 frames).
    p->lanes[0].target = p->lanes[1].target = 0;
    const Stereo dry = renderSong(*p, false, 0, 48000, 12000);
    EXPECT_GT(firstDifference(fast, dry), 17000) << "the buses should hear nothing at first";
}

INSTANTIATE_TEST_SUITE_P(Types, LateSends,
                         testing::Values(LateSendCase{"delay_hall", FxType::DELAY, FxType::HALL},
                                         LateSendCase{"hall_plate", FxType::HALL, FxType::PLATE},
                                         LateSendCase{"shimmer_tape", FxType::SHIMMER, FxType::TAPE_ECHO},
                                         LateSendCase{"chorus_hall", FxType::CHORUS, FxType::HALL}),
                         [](const testing::TestParamInfo<LateSendCase>& info) { return std::string(info.param.name); });

// --- Send buses that fall asleep while stopped ---------------------------------------------------

// One short note, then the transport stops and both buses ring out and count their silence: a
// run may go whole only while none of its frames can reach the sleep limit, so each bus must
// fall asleep on the same frame as frame by frame, with the same count at every call.
struct SleepCase {
    const char* name;
    FxType first, second;
    int stopped;  // frames, past both buses' tails and sleep limits
};

struct SleepRender {
    Stereo audio;
    std::vector<std::int32_t> silent[2];  // each bus's silent count after every call, -1 asleep
};

SleepRender renderIntoSleep(const Project& project, bool reference, int stopped) {
    auto engine = std::make_unique<Engine>(48000.0);
    engine->state().referencePaths = reference;
    EXPECT_TRUE(engine->submitProject(project));
    engine->playFrom(0);
    SleepRender out;
    std::vector<float> l(256), r(256);
    for (int done = 0; done < 12000 + stopped;) {
        if (done >= 12000) engine->setPlaying(false);
        // Odd call sizes, so the limit falls anywhere in a run.
        const int n = 61 + (done / 61) % 190;
        engine->render(l.data(), r.data(), std::uint32_t(n));
        out.audio.left.insert(out.audio.left.end(), l.begin(), l.begin() + n);
        out.audio.right.insert(out.audio.right.end(), r.begin(), r.begin() + n);
        for (int b = 0; b < 2; ++b) {
            const SendBus& bus = engine->state().buses.buses[b];
            out.silent[b].push_back(bus.sleeping ? -1 : bus.silentFrames);
        }
        done += n;
    }
    return out;
}

class StoppedSends : public testing::TestWithParam<SleepCase> {};

TEST_P(StoppedSends, FallAsleepOnTheFrameOfTheFullChain) {
    const SleepCase& c = GetParam();
    auto p = test::songOf(32);
    p->trackCount = 1;
    p->tracks[0] = defaultTrack(TrackKind::MELODIC);
    p->tracks[0].send1 = 0.6f;
    p->tracks[0].send2 = 0.5f;
    p->sends[0].type = std::uint8_t(c.first);
    p->sends[1].type = std::uint8_t(c.second);
    for (SendEffect& fx : p->sends) {
        fx.hall.decay = 0;  // a quarter-second tail
        fx.delay.feedback = 0.2f;
    }
    Step s{};
    s.notes[0] = test::noteOf(52, 120, 0, 0, 32);
    setStep(*p, 0, 0, 0, s);
    const SleepRender fast = renderIntoSleep(*p, false, c.stopped);
    const SleepRender reference = renderIntoSleep(*p, true, c.stopped);
    EXPECT_EQ(firstDifference(fast.audio, reference.audio), -1);
    EXPECT_GT(peakOf(fast.audio), 1e-3f);
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(fast.silent[b], reference.silent[b]) << "bus " << b;
        EXPECT_EQ(fast.silent[b].back(), -1) << "bus " << b << " should have fallen asleep";
    }
}

INSTANTIATE_TEST_SUITE_P(Types, StoppedSends,
                         testing::Values(SleepCase{"hall_chorus", FxType::HALL, FxType::CHORUS, 90000},
                                         SleepCase{"delay_hall", FxType::DELAY, FxType::HALL, 290000},
                                         SleepCase{"plate_hall", FxType::PLATE, FxType::HALL, 230000}),
                         [](const testing::TestParamInfo<SleepCase>& info) { return std::string(info.param.name); });

// --- Runs of frames ------------------------------------------------------------------------------

// The render loop takes frames in runs between events; taken one at a time (the reference), the
// same song must give the same samples and the same meters. Each case puts events where a run
// would otherwise cross them, or values that move inside a run.
struct RunCase {
    const char* name;
    void (*setUp)(Project&);
    void (*play)(Engine&) = nullptr;  // commands before the song starts
};

// A note on every fourth Step of the track, long enough to overlap the next.
void noteRow(Project& p, int track, int pitch, std::int8_t nudge = 0, std::uint8_t flags = 0) {
    for (int step = 0; step < 32; step += 4) {
        Step s{};
        s.notes[0] = test::noteOf(pitch + (step % 8 == 0 ? 0 : 7), 110, nudge, flags, 320);
        setStep(p, track, 0, step, s);
    }
}

void lane(Project& p, int lane, int target, std::vector<double> times, std::vector<double> values) {
    automation::setBreakpoints(p, lane, times.data(), values.data(), int(times.size()));
    p.lanes[std::size_t(lane)].target = std::uint8_t(target + 1);
}

int trackTarget(automation::TrackTarget t) { return int(t); }

// A point every 1/16 Step over the first 12 Steps, ramps with rests and holds between: the Lane's
// segments end inside most runs.
void denseLane(Project& p, int at, int target, int seed) {
    std::vector<double> times, values;
    for (int i = 0; i <= 12 * 16; ++i) {
        times.push_back(i / 16.0);
        const int phase = (i + seed) % 11;
        values.push_back(phase == 5 ? NAN : phase >= 8 ? 0.4 : double((i * 29 + seed * 13) % 50) / 49.0);
    }
    lane(p, at, target, times, values);
}

// Lanes on ENGINE2, the cutoff, the pan and the LFO's rate, a bus Lane and a performance lane.
void denseLanes(Project& p) {
    p.tracks[0].lfoDepth = 0.5f;
    p.tracks[0].lfoTarget = std::uint8_t(LfoTarget::CUTOFF);
    p.tracks[0].send1 = 0.3f;
    p.sends[0].type = std::uint8_t(FxType::DELAY);
    denseLane(p, 0, trackTarget(automation::TrackTarget::ENGINE2), 0);
    denseLane(p, 1, trackTarget(automation::TrackTarget::CUTOFF), 1);
    denseLane(p, 2, trackTarget(automation::TrackTarget::PAN), 2);
    denseLane(p, 3, trackTarget(automation::TrackTarget::LFO_RATE), 3);
    denseLane(p, 144, automation::kFirstMasterTarget, 4);
    denseLane(p, 152, 0, 5);
    p.lanes[152].target = std::uint8_t(int(PerformanceEffect::LOWPASS) + 1);
}

// Lanes with a power curve on targets only the voices read (the runs keep their values 0..1 for
// the voices' control updates to convert): DECAY, ATTACK and RELEASE of the melodic track, the
// cutoff dense, and DECAY of the drums.
constexpr std::array<automation::TrackTarget, 4> kVoicePowerTargets = {
    automation::TrackTarget::DECAY, automation::TrackTarget::ATTACK, automation::TrackTarget::RELEASE,
    automation::TrackTarget::CUTOFF};

void voicePowerLanes(Project& p) {
    p.tracks[0].sustain = 0.3f;
    lane(p, 0, trackTarget(automation::TrackTarget::DECAY), {0, 4, 9, 10}, {0.9, 0.1, 0.6, 0.6});
    lane(p, 1, trackTarget(automation::TrackTarget::ATTACK), {0, 6, 10}, {0.0, 0.5, 0.2});
    lane(p, 2, trackTarget(automation::TrackTarget::RELEASE), {0, 3, 10}, {0.3, 1.0, 0.0});
    denseLane(p, 3, trackTarget(automation::TrackTarget::CUTOFF), 2);
    lane(p, 8, trackTarget(automation::TrackTarget::DECAY), {0, 5, 10}, {0.2, 0.95, 0.4});
}

TEST(PowerLanes, AreOnTargetsOnlyTheVoicesReadWithAPowerCurve) {
    for (const automation::TrackTarget t : kVoicePowerTargets) {
        const int target = trackTarget(t);
        EXPECT_EQ(unitsConversion(automation::targetInfo(target), false).form, UnitsConversion::Form::POWER) << target;
        EXPECT_NE(kVoiceLevelTargets & (std::uint64_t(1) << target), 0u) << target;
    }
}

struct RunRender {
    Stereo audio;
    Telemetry last{};
};

RunRender renderWithMeters(const Project& project, bool reference, void (*play)(Engine&) = nullptr) {
    auto engine = std::make_unique<Engine>(48000.0);
    engine->state().referencePaths = reference;
    EXPECT_TRUE(engine->submitProject(project));
    if (play != nullptr) play(*engine);
    engine->playFrom(0);
    RunRender out;
    // Calls of odd sizes, so runs start and end at every place in a call.
    std::vector<float> l(333), r(333);
    for (int done = 0; done < 60000;) {
        const int n = 97 + (done / 97) % 236;
        engine->render(l.data(), r.data(), std::uint32_t(n));
        out.audio.left.insert(out.audio.left.end(), l.begin(), l.begin() + n);
        out.audio.right.insert(out.audio.right.end(), r.begin(), r.begin() + n);
        done += n;
    }
    while (engine->readTelemetry(out.last)) {
    }
    return out;
}

// Both sends fed and DELAY on both, a performance lane moving, and bus Lane `at` on `target`.
void busLaneOn(Project& p, int at, int target) {
    p.tracks[0].send1 = 0.4f;
    p.tracks[0].send2 = 0.3f;
    p.sends[0].type = p.sends[1].type = std::uint8_t(FxType::DELAY);
    p.compAmount = 0.4f;
    p.saturation = 0.2f;
    lane(p, at, target, {0, 5, 10}, {0.9, 0.1, 0.6});
    automation::setBreakpoints(p, 152, std::vector<double>{0, 4, 10}.data(), std::vector<double>{0.2, 0.9, 0.1}.data(),
                               3);
    p.lanes[152].target = std::uint8_t(int(PerformanceEffect::LOWPASS) + 1);
}

// The DELAY's DUCK of send bus b.
constexpr int duckTarget(int b) {
    return (b == 0 ? automation::kFirstSendITarget : automation::kFirstSendIITarget) + 7;
}

class Runs : public testing::TestWithParam<RunCase> {};

TEST_P(Runs, MatchFramesTakenOneAtATime) {
    auto p = test::songOf(32);
    p->trackCount = 2;
    p->tracks[0] = defaultTrack(TrackKind::MELODIC);
    p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    noteRow(*p, 0, 48);
    for (int step = 2; step < 32; step += 4) {
        Step hit{};
        hit.notes[0] = test::noteOf(step % 8 == 2 ? 0 : 2, 120, 0, 0, 64);
        setStep(*p, 1, 0, step, hit);
    }
    GetParam().setUp(*p);
    const RunRender fast = renderWithMeters(*p, false, GetParam().play);
    const RunRender reference = renderWithMeters(*p, true, GetParam().play);
    EXPECT_EQ(firstDifference(fast.audio, reference.audio), -1);
    EXPECT_GT(peakOf(fast.audio), 1e-3f);
    EXPECT_EQ(fast.last.frames, reference.last.frames);
    EXPECT_EQ(fast.last.stepPhase, reference.last.stepPhase);
    EXPECT_EQ(fast.last.voices, reference.last.voices);
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(fast.last.peaks[t], reference.last.peaks[t]) << "track " << t;
        EXPECT_EQ(fast.last.trackTraces[t], reference.last.trackTraces[t]) << "track " << t;
    }
    EXPECT_EQ(fast.last.drumPeaks[1], reference.last.drumPeaks[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Events, Runs,
    testing::Values(
        RunCase{"plain", [](Project&) {}},
        // Nudged and ratcheted notes wait, and play between steps.
        RunCase{"waiting_notes",
                [](Project& p) {
                    noteRow(p, 0, 50, 37, std::uint8_t(3 << 2));
                    p.humanize = 0.4f;
                }},
        // A LEGATO track's gate ends between steps.
        RunCase{"mono_gates",
                [](Project& p) {
                    p.tracks[0].voiceMode = std::uint8_t(VoiceMode::LEGATO);
                    p.tracks[0].glideSeconds = 0.05f;
                    for (int step = 0; step < 32; step += 3) {
                        Step s{};
                        s.notes[0] = test::noteOf(45 + step % 12, 100, 0, 0, 90);
                        setStep(p, 0, 0, step, s);
                    }
                }},
        // Unison members follow their parent frame by frame, through a glide.
        RunCase{"unison_glide",
                [](Project& p) {
                    p.tracks[0].unison = 4;
                    p.tracks[0].voiceMode = std::uint8_t(VoiceMode::POLY_LEGATO);
                    p.tracks[0].glideSeconds = 0.2f;
                }},
        // Lanes move the engine controls, the cutoff, a send and the LFO's rate every frame.
        RunCase{"moving_values",
                [](Project& p) {
                    p.tracks[0].lfoDepth = 0.6f;
                    p.tracks[0].lfoTarget = std::uint8_t(LfoTarget::CUTOFF);
                    lane(p, 0, trackTarget(automation::TrackTarget::ENGINE2), {0, 3, 10}, {0.1, 0.9, 0.3});
                    lane(p, 1, trackTarget(automation::TrackTarget::CUTOFF), {0, 5, 10}, {0.8, 0.2, 0.6});
                    lane(p, 2, trackTarget(automation::TrackTarget::SEND_1), {0, 6, 10}, {0.0, 0.7, 0.2});
                    lane(p, 3, trackTarget(automation::TrackTarget::LFO_RATE), {0, 4, 10}, {0.2, 0.8, 0.5});
                    p.sends[0].type = std::uint8_t(FxType::HALL);
                }},
        // Master performance lanes move the sends' boosts and the master stage every frame.
        RunCase{"performance_lanes",
                [](Project& p) {
                    p.tracks[0].send1 = 0.3f;
                    p.sends[0].type = std::uint8_t(FxType::DELAY);
                    const int first = 152;  // the master's performance lanes
                    automation::setBreakpoints(p, first, std::vector<double>{0, 4, 10}.data(),
                                               std::vector<double>{0, 1, 0}.data(), 3);
                    p.lanes[first].target = std::uint8_t(int(PerformanceEffect::BOOST_I) + 1);
                    automation::setBreakpoints(p, first + 1, std::vector<double>{0, 6, 10}.data(),
                                               std::vector<double>{0.2, 0.9, 0.1}.data(), 3);
                    p.lanes[first + 1].target = std::uint8_t(int(PerformanceEffect::LOWPASS) + 1);
                }},
        // Bus Lanes (send I's return, the master level) move beside a performance lane the strips
        // read for their sends.
        RunCase{"bus_and_performance_lanes",
                [](Project& p) {
                    p.tracks[0].send1 = 0.4f;
                    p.sends[0].type = std::uint8_t(FxType::DELAY);
                    lane(p, 128, automation::kFirstSendITarget, {0, 5, 10}, {0.9, 0.1, 0.6});
                    lane(p, 144, automation::kFirstMasterTarget, {0, 3, 10}, {0.4, 1.0, 0.5});
                    const int first = 152;
                    automation::setBreakpoints(p, first, std::vector<double>{0, 4, 10}.data(),
                                               std::vector<double>{0, 1, 0.3}.data(), 3);
                    p.lanes[first].target = std::uint8_t(int(PerformanceEffect::BOOST_I) + 1);
                }},
        // Each bus value a master or bus frame reads, moved by its Lane on its own.
        RunCase{"comp_amount_lane", [](Project& p) { busLaneOn(p, 144, automation::kFirstMasterTarget + 1); }},
        RunCase{"saturation_lane", [](Project& p) { busLaneOn(p, 145, automation::kFirstMasterTarget + 3); }},
        RunCase{"ceiling_lane", [](Project& p) { busLaneOn(p, 146, automation::kFirstMasterTarget + 4); }},
        RunCase{"fx_chain_lane", [](Project& p) { busLaneOn(p, 128, automation::kFxChainTarget); }},
        RunCase{"return_ii_lane", [](Project& p) { busLaneOn(p, 136, automation::kFirstSendIITarget); }},
        RunCase{"duck_i_lane", [](Project& p) { busLaneOn(p, 129, duckTarget(0)); }},
        RunCase{"duck_ii_lane", [](Project& p) { busLaneOn(p, 137, duckTarget(1)); }},
        // A bus Lane on a value the frames do not read: the DELAY's feedback of send bus I.
        RunCase{"unread_bus_lane", [](Project& p) { busLaneOn(p, 130, automation::kFirstSendITarget + 4); }},
        // Lanes whose segments end inside the runs, through rests and holds.
        RunCase{"dense_lane_points", denseLanes},
        // Touches stand over two of the Lanes.
        RunCase{"touched_lanes", denseLanes,
                [](Engine& e) {
                    e.setTouch(0, trackTarget(automation::TrackTarget::ENGINE2), 0.7f, true);
                    e.setTouch(0, trackTarget(automation::TrackTarget::CUTOFF), 0.4f, true);
                }},
        // The switch off: only the ENGINE controls' values stay among the moving ones.
        RunCase{"automation_off", denseLanes, [](Engine& e) { e.setAutomationPlayback(false); }},
        // Power-curve Lanes the voices alone read, kept 0..1 over the runs.
        RunCase{"voice_power_lanes", voicePowerLanes},
        // The same under unison, whose members take their parent's update, with a touch over the
        // DECAY Lane (which then plays its units).
        RunCase{"voice_power_lanes_unison",
                [](Project& p) {
                    voicePowerLanes(p);
                    p.tracks[0].unison = 3;
                },
                [](Engine& e) { e.setTouch(0, trackTarget(automation::TrackTarget::DECAY), 0.3f, true); }}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// --- Unison members and Pad voices over a run --------------------------------------------------

// A member reads its parent each frame, as the pool order has it: a parent earlier in the pool has
// already taken the frame, a later one not yet. Turning the pool around between calls (each engine
// alike) puts every parent on both sides of its members; the samples must still be the reference's.
struct VoiceRunCase {
    const char* name;
    void (*setUp)(Project&, int drums);  // `drums`: the id of track 1's Pattern
    bool unison;         // members must have sounded with their parent both before and after them
    bool choke = false;  // a choked Pad voice must have sounded on
};

void reversePool(EngineState& s) {
    std::reverse(s.voices.begin(), s.voices.end());
    for (Voice& v : s.voices)
        if (v.parent >= 0) v.parent = kVoiceCount - 1 - v.parent;
}

struct VoiceRunRender {
    Stereo audio;
    int parentBefore = 0, parentAfter = 0;  // calls that ended with a member after / before its parent
    int pads = 0, cutPads = 0;              // calls that ended with a Pad voice sounding / a choked one
};

VoiceRunRender renderTurningPool(const Project& project, bool reference) {
    auto engine = std::make_unique<Engine>(48000.0);
    EngineState& s = engine->state();
    s.referencePaths = reference;
    EXPECT_TRUE(engine->submitProject(project));
    engine->playFrom(0);
    VoiceRunRender out;
    std::vector<float> l(333), r(333);
    for (int done = 0, call = 0; done < 60000; ++call) {
        const int n = 97 + (done / 97) % 236;
        engine->render(l.data(), r.data(), std::uint32_t(n));
        out.audio.left.insert(out.audio.left.end(), l.begin(), l.begin() + n);
        out.audio.right.insert(out.audio.right.end(), r.begin(), r.begin() + n);
        done += n;
        if (call % 3 == 1) reversePool(s);
        for (int i = 0; i < kVoiceCount; ++i) {
            const Voice& v = s.voices[std::size_t(i)];
            if (v.active && v.padVoice) {
                ++out.pads;
                if (v.cut) ++out.cutPads;
            }
            if (!v.active || v.parent < 0 || !s.voices[std::size_t(v.parent)].active) continue;
            (v.parent < i ? out.parentBefore : out.parentAfter) += 1;
        }
    }
    return out;
}

// Hits of two Pads on track 1, every other Step, some nudged.
void drumRow(Project& p, int drums, int first, int second, std::uint16_t length) {
    for (int step = 0; step < 16; step += 2) {
        Step hit{};
        hit.notes[0] = test::noteOf(step % 4 == 0 ? first : second, 120, std::int8_t(step % 3 * 11), 0, length);
        ASSERT_TRUE(setStep(p, 1, drums, step, hit));
    }
}

class VoiceRuns : public testing::TestWithParam<VoiceRunCase> {};

TEST_P(VoiceRuns, MatchFramesTakenOneAtATime) {
    auto p = test::songOf(32);
    p->trackCount = 2;
    p->tracks[0] = defaultTrack(TrackKind::MELODIC);
    p->tracks[1] = defaultTrack(TrackKind::DRUMS);
    p->tracks[0].unison = 3;
    p->tracks[0].release = 0.05f;
    noteRow(*p, 0, 48);
    const int drums = addPattern(*p, 1, 16);
    Clip clip{};
    clip.track = 1;
    clip.repeats = 2;
    clip.pattern = std::uint16_t(drums);
    clip.length = 16;
    ASSERT_TRUE(addClip(*p, clip));
    drumRow(*p, drums, 0, 1, 64);
    GetParam().setUp(*p, drums);
    const VoiceRunRender fast = renderTurningPool(*p, false);
    const VoiceRunRender reference = renderTurningPool(*p, true);
    EXPECT_EQ(firstDifference(fast.audio, reference.audio), -1);
    EXPECT_GT(peakOf(fast.audio), 1e-3f);
    if (GetParam().unison) {
        EXPECT_GT(fast.parentBefore, 0);
        EXPECT_GT(fast.parentAfter, 0);
    }
    EXPECT_GT(fast.pads, 0);
    if (GetParam().choke) {
        EXPECT_GT(fast.cutPads, 0);
    }
}

Note lockedNote(int pitch, int step, std::uint16_t length) {
    Note n = test::noteOf(pitch, 100, 0, 0, length);
    // Every other Note locks an engine value too, so the Locks' engine mask comes and goes.
    n.locks[0] = Lock{.target = std::uint8_t(trackTarget(automation::TrackTarget::CUTOFF) + 1),
                      .value = std::uint16_t(60000 - 5000 * (step % 5))};
    if (step % 4 == 0)
        n.locks[1] = Lock{.target = std::uint8_t(trackTarget(automation::TrackTarget::ENGINE1) + 1),
                          .value = std::uint16_t(4000 + 9000 * (step % 7))};
    return n;
}

INSTANTIATE_TEST_SUITE_P(
    Voices, VoiceRuns,
    testing::Values(
        VoiceRunCase{"unison", [](Project&, int) {}, true},
        // Overlapping notes glide: the parent's frequency moves every frame, and a member a frame
        // early or late would play another pitch.
        VoiceRunCase{"unison_parent_glides",
                     [](Project& p, int) {
                         p.tracks[0].voiceMode = std::uint8_t(VoiceMode::POLY_LEGATO);
                         p.tracks[0].glideSeconds = 0.2f;
                         for (int step = 0; step < 32; step += 2) {
                             Step s{};
                             s.notes[0] = test::noteOf(45 + (step * 5) % 12, 100, 0, 0, 700);
                             setStep(p, 0, 0, step, s);
                         }
                     },
                     true},
        // Short notes that end between steps, a short release and a small polyphony: parents release
        // and end inside runs, and new notes steal them.
        VoiceRunCase{"unison_parent_ends",
                     [](Project& p, int) {
                         p.tracks[0].release = 0.01f;
                         p.tracks[0].polyphony = 2;
                         for (int step = 0; step < 32; step += 2) {
                             Step s{};
                             s.notes[0] = test::noteOf(50 + step % 5, 100, std::int8_t(step % 4 * 9), 0,
                                                       std::uint16_t(100 + 37 * (step % 3)));
                             setStep(p, 0, 0, step, s);
                         }
                     },
                     true},
        // POLY LEGATO replays the sounding voice with each Note's Locks: its members take them over.
        VoiceRunCase{"unison_parent_locks",
                     [](Project& p, int) {
                         p.tracks[0].voiceMode = std::uint8_t(VoiceMode::POLY_LEGATO);
                         for (int step = 0; step < 32; step += 2) {
                             Step s{};
                             s.notes[0] = lockedNote(52, step, 600);
                             setStep(p, 0, 0, step, s);
                         }
                     },
                     true},
        // A LEGATO track: each Note slides the held voice to a new pitch and velocity, and the gaps
        // release it and take it back, so members unrelease, retarget and release again between runs.
        VoiceRunCase{"unison_mono_retakes",
                     [](Project& p, int) {
                         p.tracks[0].voiceMode = std::uint8_t(VoiceMode::LEGATO);
                         p.tracks[0].release = 0.2f;
                         for (int step = 0; step < 32; ++step) {
                             Step s{};
                             s.notes[0] = test::noteOf(47 + (step * 7) % 12, 40 + (step * 23) % 87,
                                                       std::int8_t(step % 5 * 7), 0,
                                                       std::uint16_t(step % 3 == 0 ? 40 : 130));
                             setStep(p, 0, 0, step, s);
                         }
                     },
                     true},
        // One voice a Note, a Note each Step nudged off it: each steals the sounding voice, whose
        // members fade on with the steal's factor while the new ones start.
        VoiceRunCase{"unison_steals",
                     [](Project& p, int) {
                         p.tracks[0].polyphony = 1;
                         p.tracks[0].release = 0.3f;
                         for (int step = 0; step < 32; ++step) {
                             Step s{};
                             s.notes[0] = test::noteOf(55 - step % 7, 60 + step % 4 * 20, std::int8_t(step % 3 * 13),
                                                       0, 400);
                             setStep(p, 0, 0, step, s);
                         }
                     },
                     true},
        // A Pad's gate ends its hit between steps.
        VoiceRunCase{"pad_gate",
                     [](Project& p, int drums) {
                         p.tracks[1].drumGate[0] = 0.013f;
                         p.tracks[1].drumGate[1] = 0.021f;
                         drumRow(p, drums, 0, 1, 900);
                     },
                     false},
        // Pads of one choke group cut each other: the fade reaches the drum voice inside a run.
        VoiceRunCase{"pad_choke",
                     [](Project& p, int drums) {
                         p.tracks[1].drumDecay[2] = p.tracks[1].drumDecay[3] = 0.9f;
                         drumRow(p, drums, 2, 3, 900);
                     },
                     false, true}),
    [](const testing::TestParamInfo<VoiceRunCase>& info) { return std::string(info.param.name); });


// --- The voices' filters four at a time ----------------------------------------------------------

// Six melodic tracks, one per filter type and a second ladder, each playing chords
// that overlap, so the filters run in groups of four voices from several tracks and kinds, with
// voices starting and ending inside runs.
struct FilterLaneCase {
    const char* name;
    void (*setUp)(Project&);
};

std::unique_ptr<Project> filterLaneSong() {
    auto p = std::make_unique<Project>();
    p->trackCount = 6;
    constexpr std::uint8_t kTypes[6] = {0, 1, 2, 3, 4, 0};
    for (int t = 0; t < 6; ++t) {
        Track& tr = p->tracks[std::size_t(t)];
        tr = defaultTrack(TrackKind::MELODIC);
        setSynthKind(tr, SynthKind(t % 9));
        tr.filterType = kTypes[t];
        tr.resonance = 0.3f + 0.1f * float(t);
        tr.release = 0.02f + 0.03f * float(t);
        tr.filterEnv = 0.4f;
        const int id = addPattern(*p, t, 16);
        for (int step = t % 3; step < 16; step += 3) {
            Step s{};
            for (int n = 0; n < 3; ++n)
                s.notes[std::size_t(n)] = test::noteOf(40 + 5 * t + 4 * n + step % 5, 70 + 9 * n, std::int8_t(n * 13),
                                                       0, std::uint16_t(150 + 90 * n));
            setStep(*p, t, id, step, s);
        }
        Clip clip{};
        clip.track = std::uint8_t(t);
        clip.repeats = 2;
        clip.pattern = std::uint16_t(id);
        clip.length = 16;
        addClip(*p, clip);
    }
    return p;
}

class FilterLanes : public testing::TestWithParam<FilterLaneCase> {};

TEST_P(FilterLanes, MatchFramesTakenOneAtATime) {
    auto p = filterLaneSong();
    GetParam().setUp(*p);
    const RunRender fast = renderWithMeters(*p, false);
    const RunRender reference = renderWithMeters(*p, true);
    EXPECT_EQ(firstDifference(fast.audio, reference.audio), -1);
    EXPECT_GT(peakOf(fast.audio), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Voices, FilterLanes,
    testing::Values(
        FilterLaneCase{"every_type", [](Project&) {}},
        // Drive before the filter, VELOCITY AMP's scale and the click after it, on some tracks only.
        FilterLaneCase{"drive_scale_click",
                       [](Project& p) {
                           for (int t = 0; t < 6; t += 2) {
                               p.tracks[std::size_t(t)].filterDrive = 0.7f;
                               p.tracks[std::size_t(t)].click = 0.8f;
                           }
                           for (int t = 1; t < 6; t += 3) p.tracks[std::size_t(t)].velocityAmp = 0.4f;
                       }},
        // Unison members, and LFOs on the level and the pan: gains and pans that differ by lane.
        FilterLaneCase{"unison_gain_pan",
                       [](Project& p) {
                           for (int t = 0; t < 6; ++t) {
                               Track& tr = p.tracks[std::size_t(t)];
                               tr.unison = std::uint8_t(1 + t % 4);
                               tr.lfoDepth = 0.8f;
                               tr.lfoRate = 3.0f + float(t);
                               tr.lfoTarget = std::uint8_t(t % 2 == 0 ? LfoTarget::AMP : LfoTarget::PAN);
                           }
                       }},
        // A cutoff Lane and high resonance: the coefficients move at every control update.
        FilterLaneCase{"moving_cutoff", [](Project& p) {
                           for (int t = 0; t < 6; ++t) {
                               p.tracks[std::size_t(t)].resonance = 0.95f;
                               lane(p, 8 * t, trackTarget(automation::TrackTarget::CUTOFF), {0, 3, 7, 10},
                                    {0.9, 0.1, 0.7, 0.3});
                           }
                       }}),
    [](const testing::TestParamInfo<FilterLaneCase>& info) { return std::string(info.param.name); });

}  // namespace render_paths_test
}  // namespace kelvo
