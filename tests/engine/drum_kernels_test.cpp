// The drum voice's kernels and their lane forms, bit for bit: each model's Pad kernel against the
// generic Pad sample, the power made ahead against the envelopes as they stand, and the lane forms
// of the phase step, the sine and the square wave, the flush and the filter step against their
// scalar forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/drum_lanes.h"
#include "engine/drum_voice.h"

namespace kelvo {
namespace drum_kernels_test {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// A hit's values beyond the model: the drive, the hold and drop, the tail, the Pad's filters and
// gate, and a fade or a release part way through.
struct Hit {
    const char* name;
    float drive = 0, hold = 0, sweepHold = 0, drop = 0, tailDrift = 0, highpass = 0, lowpass = 20000, gate = 0;
    float snap = 0.5f, tone = 0.5f, sweep = 0.5f, decay = 0.5f, velocity = 1, pitch = 0, tailTime = 0.4f;
    int fadeAt = -1, releaseAt = -1;
};

const std::vector<Hit>& hits() {
    static const std::vector<Hit> table = {
        {.name = "plain"},
        {.name = "driven_hard_snap", .drive = 0.8f, .snap = 1, .tone = 0.9f, .sweep = 1, .decay = 0.3f},
        {.name = "held_dropped_drifting",
         .hold = 0.03f,
         .sweepHold = 0.02f,
         .drop = 0.5f,
         .tailDrift = -12,
         .decay = 0.8f,
         .velocity = 0.6f},
        {.name = "filtered_gated_up", .tailDrift = 12, .highpass = 300, .lowpass = 5000, .gate = 0.05f, .pitch = 9},
        {.name = "soft_low_faded",
         .snap = 0,
         .tone = 0,
         .sweep = 0,
         .decay = 1,
         .velocity = 0.3f,
         .pitch = -20,
         .fadeAt = 3000},
        {.name = "released",
         .drive = 0.3f,
         .snap = 0.7f,
         .tone = 0.2f,
         .sweep = 0.8f,
         .decay = 0.9f,
         .releaseAt = 2500},
        // A tail that falls below the flush while the voice still sounds.
        {.name = "short_tail", .tailDrift = 5, .decay = 1, .tailTime = 0.013f},
    };
    return table;
}

DrumFrame frameOf(int model, const Hit& h, std::uint32_t seed) {
    DrumFrame f{};
    f.model = std::uint8_t(model);
    f.drive = h.drive;
    f.hold = h.hold;
    f.sweepHold = h.sweepHold;
    f.drop = h.drop;
    f.tailDrift = h.tailDrift;
    f.tailTime = h.tailTime;
    f.highpassHz = h.highpass;
    f.lowpassHz = h.lowpass;
    f.snap = h.snap;
    f.tone = h.tone;
    f.sweep = h.sweep;
    f.decay = h.decay;
    f.velocity = h.velocity;
    f.pitch = h.pitch;
    f.seed = seed;
    return f;
}

// What a sample leaves in the drum voice that its later samples read.
void expectSameState(const DrumVoice& a, const DrumVoice& b, long k) {
    for (std::size_t i = 0; i < 4; ++i) ASSERT_EQ(bits(a.env[i]), bits(b.env[i])) << "env " << i << " at " << k;
    for (std::size_t i = 0; i < 6; ++i) ASSERT_EQ(bits(a.phase[i]), bits(b.phase[i])) << "phase " << i << " at " << k;
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(bits(a.filter[i].s1), bits(b.filter[i].s1)) << "filter " << i << " at " << k;
        ASSERT_EQ(bits(a.filter[i].s2), bits(b.filter[i].s2)) << "filter " << i << " at " << k;
    }
    const float pa[] = {a.pitchEnv, a.clickEnv, a.blipEnv, a.tailEnv, a.sweepEnv, a.power, a.releaseLevel, a.fadeLevel};
    const float pb[] = {b.pitchEnv, b.clickEnv, b.blipEnv, b.tailEnv, b.sweepEnv, b.power, b.releaseLevel, b.fadeLevel};
    for (std::size_t i = 0; i < std::size(pa); ++i) ASSERT_EQ(bits(pa[i]), bits(pb[i])) << "value " << i << " at " << k;
    ASSERT_EQ(a.noise, b.noise) << k;
    ASSERT_EQ(a.active, b.active) << k;
    ASSERT_EQ(a.nextBurst, b.nextBurst) << k;
}

// A model, and its kernel in the three-operand encoding (where the processor has it) or not.
class PadKernels : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// Runs of these lengths, over and over, so that the hold, the attack, the sweep's and the end
// check's counts, the fade and the Note's end fall at every place in a run.
constexpr int kRunLengths[] = {32, 7, 1, 19, 32, 3, 16, 32, 11, 2, 29};

// How the voice frame plays a hit: cut or fast-stopped (with the transport stopped, so that the cut
// alone lets a quiet voice end), its key held past the Note's end (lifted between two runs), or
// the transport stopped, where the Note's end never comes.
struct Play {
    const char* name;
    bool cut = false;
    long keyLift = -1;  // the first run from this frame lifts the key; -1: never held
    bool playing = true;
    long endFrame = 960;  // the Note's end, frames into Step 3
};
// The later end falls on the last of four frames a run would take together.
constexpr Play kPlays[] = {{.name = "plain"},
                           {.name = "cut", .cut = true, .playing = false},
                           {.name = "key_held", .keyLift = 1500},
                           {.name = "stopped", .playing = false},
                           {.name = "late_end", .endFrame = 1002}};

// Each model's run kernel skips the steps its model never needs (the envelopes it leaves at 0),
// knows its model and keeps the drum voice in locals over a run; the generic Pad sample takes
// every step, one frame at a time, as the voice frame calls it. Both give the same samples and
// leave the same state, over hits that reach the drive, holds, drop, tail, filters, gate, fade,
// release and a cut, and the run stops before the frame at which the voice releases at the
// Note's end, and only there.
TEST_P(PadKernels, TheModelsRunKernelIsTheGenericPadSampleBitForBit) {
    const auto [model, encoded] = GetParam();
    if (encoded && !encodedPadRuns()) GTEST_SKIP() << "no three-operand encoding here";
    std::uint32_t seed = 11;
    // A Step is 4800 frames and the Note ends the play's frames into Step 3.
    constexpr double kStep = 4800, kStepCount = 3;
    for (const Hit& h : hits()) {
        for (const Play& play : kPlays) {
            const long endFrame = play.endFrame;
            const double noteEnd = kStepCount + double(endFrame) / kStep;
            SCOPED_TRACE(std::string(h.name) + " " + play.name);
            DrumVoice generic;
            setUpDrum(generic, frameOf(model, h, seed++));
            DrumVoice kernelVoice = generic;
            const PadRunKernel kernel = padRunKernelFor(kernelVoice, encoded);
            PadInput in{.level = 0.7f, .pan = -0.4f, .gate = h.gate, .velocity = h.velocity};
            in.playing = play.playing;
            in.cut = in.fastStopped = play.cut;
            in.endTime = noteEnd;
            PadRun run{.level = in.level, .pan = in.pan, .gate = in.gate, .velocity = in.velocity};
            run.playing = in.playing;
            run.cut = run.fastStopped = in.cut;
            run.stepCount = kStepCount;
            run.endTime = noteEnd;
            std::array<double, 32> stepPhase{};
            run.stepPhase = stepPhase.data();
            in.keyHeld = run.keyHeld = play.keyLift >= 0;
            long releasedAt = -1, kernelReleasedAt = -1, endedAt = -1, kernelEndedAt = -1;
            long start = 0;
            for (int r = 0; start < 48000 && endedAt < 0; ++r) {
                const int n = kRunLengths[r % std::size(kRunLengths)];
                if (in.keyHeld && start >= play.keyLift) {
                    in.keyHeld = run.keyHeld = false;
                    releasedAt = kernelReleasedAt = start;
                    in.released = run.released = true;
                }
                if (start <= h.fadeAt && h.fadeAt < start + n) {
                    fadeDrum(generic, 0.03f);
                    fadeDrum(kernelVoice, 0.03f);
                }
                if (start <= h.releaseAt && h.releaseAt < start + n) {
                    releaseDrum(generic, 0.05f);
                    releaseDrum(kernelVoice, 0.05f);
                }
                std::array<float, 32> mid{}, side{}, expectedMid{}, expectedSide{};
                float lastLevel = -1;
                int frames = 0;
                for (int k = 0; k < n; ++k) {
                    stepPhase[std::size_t(k)] = double(start + k) / kStep;
                    in.now = kStepCount + stepPhase[std::size_t(k)];
                    if (!in.keyHeld && !in.released && in.playing && in.now >= in.endTime) {
                        releasedAt = start + k;
                        in.released = true;
                    }
                    const PadOutput out = renderPad(generic, in);
                    ASSERT_FALSE(out.gateReleased) << "the release at the Note's end comes first";
                    lastLevel = out.level;
                    frames = k + 1;
                    if (out.ended) {
                        endedAt = start + k;
                        break;
                    }
                    expectedMid[std::size_t(k)] = out.mid;
                    expectedSide[std::size_t(k)] = out.side;
                }
                int k = 0;
                PadRunEnd end{};
                while (k < n) {
                    end = kernel(kernelVoice, run, k, n, mid.data(), side.data());
                    ASSERT_GE(end.frame, k);
                    k = end.frame;
                    if (end.ended) {
                        kernelEndedAt = start + k - 1;
                        break;
                    }
                    if (!end.releaseDue) break;
                    ASSERT_LT(kernelReleasedAt, 0) << "the run stopped twice for the Note's end";
                    kernelReleasedAt = start + k;
                    run.released = true;
                }
                ASSERT_EQ(k, frames) << "run at " << start;
                ASSERT_EQ(kernelReleasedAt, releasedAt) << "run at " << start;
                ASSERT_EQ(kernelEndedAt, endedAt) << "run at " << start;
                for (std::size_t j = 0; j < std::size_t(frames); ++j) {
                    ASSERT_EQ(bits(expectedMid[j]), bits(mid[j])) << start + long(j);
                    ASSERT_EQ(bits(expectedSide[j]), bits(side[j])) << start + long(j);
                }
                ASSERT_EQ(bits(end.level), bits(lastLevel)) << "run at " << start;
                expectSameState(generic, kernelVoice, start);
                // The lane forms of the step and the sine know phases within 0..1 only.
                for (const float p : kernelVoice.phase) ASSERT_TRUE(p >= 0 && p <= 1) << p << " at " << start;
                start += n;
            }
            EXPECT_GT(start, 100);  // every hit sounds a while
            const bool endsAtTheNote = play.playing && play.keyLift < 0 && (endedAt < 0 || endedAt >= endFrame);
            if (endsAtTheNote) {
                EXPECT_EQ(releasedAt, endFrame);
            }
            if (!play.playing) {
                EXPECT_EQ(releasedAt, -1);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, PadKernels,
                         ::testing::Combine(::testing::Range(0, int(kDrumModelCount)), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return "model" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_encoded" : "_plain");
                         });

// The end check's flush of the DC blocker, where a KICK run takes four frames together and the
// check falls on any of them: before the attack is over (so the check keeps the voice), a body
// just above the flush through the rising ramp and no click give the blocker values below the
// flush, which only the flush at the check's frame brings to 0.
TEST(PadKernels, TheDcBlockersFlushFallsOnItsFrameInsideFourFrames) {
    for (int tick = 1; tick <= 5; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        DrumFrame f{};
        f.model = std::uint8_t(DrumModel::KICK);
        f.snap = 0;  // the longest attack, past the frames below
        f.seed = 3;
        DrumVoice generic;
        setUpDrum(generic, f);
        const PadInput in{.level = 0.7f, .velocity = 1};
        for (int k = 0; k < 40; ++k) renderPad(generic, in);
        generic.env[0] = 2e-20f;
        generic.clickEnv = 0;
        generic.dcIn = 4e-21f;
        generic.dcOut = -7e-21f;
        generic.tick32 = tick;
        ASSERT_LT(float(generic.counter + 8), generic.attackCount);
        DrumVoice kernelVoice = generic;
        const PadRun run{.level = in.level, .velocity = in.velocity};
        std::array<double, 8> stepPhase{};
        PadRun at = run;
        at.stepPhase = stepPhase.data();
        std::array<float, 8> mid{}, side{};
        const PadRunEnd end = padRunKernelFor(kernelVoice)(kernelVoice, at, 0, 8, mid.data(), side.data());
        ASSERT_EQ(end.frame, 8);
        for (std::size_t k = 0; k < 8; ++k) {
            const PadOutput out = renderPad(generic, in);
            ASSERT_EQ(bits(out.mid), bits(mid[k])) << k;
        }
        ASSERT_EQ(bits(generic.dcIn), bits(kernelVoice.dcIn));
        ASSERT_EQ(bits(generic.dcOut), bits(kernelVoice.dcOut));
        expectSameState(generic, kernelVoice, 8);
    }
}

// The end check's flush past the attack, where a KICK or TOM run takes eight frames together and
// the check falls on any of them (or on the four after): a KICK's tone normaliser far below the
// flush and no click, or a TOM's silent mix with its second envelope heard, keep the body there
// while the voice stays heard, so the DC blocker holds values below the flush that only the flush
// at the check's frame brings to 0. A click envelope below the flush, which the check would zero,
// has the frames go the slower ways instead, to the same samples.
TEST(PadKernels, TheDcBlockersFlushFallsOnItsFrameInsideEightFrames) {
    for (const DrumModel model : {DrumModel::KICK, DrumModel::TOM}) {
        for (const float click : {0.0f, 5e-21f}) {
            for (int tick = 1; tick <= 12; ++tick) {
                SCOPED_TRACE("model " + std::to_string(int(model)) + " click " + std::to_string(click) + " tick " +
                             std::to_string(tick));
                DrumFrame f{};
                f.model = std::uint8_t(model);
                f.seed = 5;
                DrumVoice generic;
                setUpDrum(generic, f);
                const PadInput in{.level = 0.7f, .velocity = 1};
                for (int k = 0; k < 40 || float(generic.counter) < generic.attackCount; ++k) renderPad(generic, in);
                if (model == DrumModel::KICK) {
                    generic.toneNormaliser = 1e-30f;
                } else {
                    generic.env[0] = 0;
                    generic.levelA = generic.levelB = 0;
                    generic.env[1] = 0.5f;
                    generic.envWeight[1] = 2;
                }
                generic.clickEnv = click;
                generic.pitchEnv = 0;
                generic.blipEnv = 0;
                generic.dcIn = 2e-21f;
                generic.dcOut = -3e-21f;
                generic.tick32 = tick;
                ASSERT_TRUE(generic.active);
                DrumVoice kernelVoice = generic;
                const PadRun run{.level = in.level, .velocity = in.velocity};
                std::array<double, 16> stepPhase{};
                PadRun at = run;
                at.stepPhase = stepPhase.data();
                std::array<float, 16> mid{}, side{};
                const PadRunEnd end =
                    padRunKernelFor(kernelVoice)(kernelVoice, at, 0, 16, mid.data(), side.data());
                ASSERT_EQ(end.frame, 16);
                for (std::size_t k = 0; k < 16; ++k) {
                    const PadOutput out = renderPad(generic, in);
                    ASSERT_EQ(bits(out.mid), bits(mid[k])) << k;
                    ASSERT_EQ(bits(out.side), bits(side[k])) << k;
                }
                ASSERT_EQ(bits(generic.dcIn), bits(kernelVoice.dcIn));
                ASSERT_EQ(bits(generic.dcOut), bits(kernelVoice.dcOut));
                ASSERT_EQ(generic.tick32, kernelVoice.tick32);
                expectSameState(generic, kernelVoice, 16);
            }
        }
    }
}

// Where the end check of a hat's eight frames falls, and what comes of it: `tick` is the frame
// count to the check (the check falls on frame tick - 1 of the run), `amp` the amp there (far
// below the end: the check ends the voice), `leftovers` values below the flush in what the frames
// never move (the check's flush zeroes them, and the frames must take them as they come after it),
// `sweep` the sweep (below the flush: the check would zero it, so the frames go the slower ways).
struct HatEnd {
    const char* name;
    int tick;
    float amp = 0.5f;
    bool leftovers = false;
    float sweep = 0.3f;
};
constexpr HatEnd kHatEnds[] = {
    {.name = "ends_first", .tick = 1, .amp = 1e-7f},
    {.name = "ends_second", .tick = 2, .amp = 1e-7f},
    {.name = "ends_third", .tick = 3, .amp = 1e-7f},
    {.name = "ends_fourth", .tick = 4, .amp = 1e-7f},
    {.name = "ends_fifth", .tick = 5, .amp = 1e-7f},
    {.name = "ends_sixth", .tick = 6, .amp = 1e-7f},
    {.name = "ends_seventh", .tick = 7, .amp = 1e-7f},
    {.name = "ends_last", .tick = 8, .amp = 1e-7f},
    {.name = "ends_in_the_next_eight", .tick = 13, .amp = 1e-7f},
    {.name = "flushes_first", .tick = 1, .leftovers = true},
    {.name = "flushes_third", .tick = 3, .leftovers = true},
    {.name = "flushes_sixth", .tick = 6, .leftovers = true},
    {.name = "flushes_seventh", .tick = 7, .leftovers = true},
    {.name = "flushes_last", .tick = 8, .leftovers = true},
    {.name = "flushes_in_the_next_eight", .tick = 10, .leftovers = true},
    {.name = "flushes_a_sweep_second", .tick = 2, .sweep = 6e-21f},
    {.name = "flushes_a_sweep_fifth", .tick = 5, .sweep = 6e-21f},
};

// The end check inside a hat run's eight frames, past the attack and the starts: a voice whose amp
// is far below the end ends at the check's own frame, and the check's flush of values below it
// falls there too, each as the frame-by-frame path takes them, wherever in the eight the check falls.
TEST(PadKernels, TheEndChecksFlushFallsOnItsFrameInsideEightHatFrames) {
    for (const DrumModel model : {DrumModel::CLOSED_HAT, DrumModel::OPEN_HAT, DrumModel::CYMBAL}) {
        for (const bool encoded : {false, true}) {
            if (encoded && !encodedPadRuns()) continue;
            for (const HatEnd& c : kHatEnds) {
                SCOPED_TRACE("model " + std::to_string(int(model)) + (encoded ? " encoded " : " plain ") + c.name);
                DrumFrame f{};
                f.model = std::uint8_t(model);
                f.seed = 9;
                DrumVoice generic;
                setUpDrum(generic, f);
                const PadInput in{.level = 0.7f, .velocity = 1};
                const auto settled = [&] {
                    const float n = float(generic.counter);
                    return n >= generic.attackCount && n >= generic.envStart[0] && n >= generic.envStart[1];
                };
                for (int k = 0; k < 40 || !settled(); ++k) renderPad(generic, in);
                generic.env[0] = c.amp;
                generic.sweepEnv = c.sweep;
                if (c.amp < 1e-3f) {
                    generic.env[1] = 0;
                    generic.clickEnv = 0;
                }
                if (c.leftovers) {
                    generic.env[2] = 3e-21f;
                    generic.env[3] = -2e-21f;
                    generic.blipEnv = 1e-21f;
                    generic.dcIn = 2e-21f;
                    generic.dcOut = -3e-21f;
                    if (model != DrumModel::CYMBAL) {
                        generic.filter[2].s1 = 5e-21f;
                        generic.filter[2].s2 = -5e-21f;
                    }
                }
                generic.tick32 = c.tick;
                ASSERT_TRUE(generic.active);
                DrumVoice kernelVoice = generic;
                const PadRun run{.level = in.level, .velocity = in.velocity};
                std::array<double, 24> stepPhase{};
                PadRun at = run;
                at.stepPhase = stepPhase.data();
                std::array<float, 24> mid{}, side{};
                const PadRunEnd end =
                    padRunKernelFor(kernelVoice, encoded)(kernelVoice, at, 0, 24, mid.data(), side.data());
                int endedAt = -1;
                for (int k = 0; k < 24; ++k) {
                    const PadOutput out = renderPad(generic, in);
                    if (out.ended) {
                        endedAt = k;
                        break;
                    }
                    ASSERT_EQ(bits(out.mid), bits(mid[std::size_t(k)])) << k;
                    ASSERT_EQ(bits(out.side), bits(side[std::size_t(k)])) << k;
                }
                if (c.amp < 1e-3f) {
                    ASSERT_EQ(endedAt, c.tick - 1);
                    ASSERT_TRUE(end.ended);
                    ASSERT_EQ(end.frame, c.tick);
                    ASSERT_EQ(bits(mid[std::size_t(endedAt)]), bits(0.0f));
                    ASSERT_FALSE(kernelVoice.active);
                    continue;
                }
                ASSERT_EQ(endedAt, -1);
                ASSERT_FALSE(end.ended);
                ASSERT_EQ(end.frame, 24);
                ASSERT_EQ(bits(generic.dcIn), bits(kernelVoice.dcIn));
                ASSERT_EQ(bits(generic.dcOut), bits(kernelVoice.dcOut));
                ASSERT_EQ(generic.tick32, kernelVoice.tick32);
                expectSameState(generic, kernelVoice, 24);
                if (c.leftovers) {
                    ASSERT_EQ(bits(kernelVoice.env[2]), bits(0.0f));  // the flush came
                }
            }
        }
    }
}

// One KICK voice of the test below: its hit, how it is played, and where it stands in the run.
struct KickPlayer {
    DrumVoice alone, together;
    PadRun run{};
    std::array<double, 32> stepPhase{};
    const Hit* hit = nullptr;
    long start = 0;  // frames since its hit
    long keyLift = -1;
    bool stopped = false;  // ended
};

// What the voice frame does after kicksAhead: the kernel from `frame` on (from nothing when the
// four frames ended the voice), stopping for the Note's end, which releases the voice. Returns the
// frames rendered and whether the voice ended.
std::pair<int, bool> kernelFrom(DrumVoice& dv, PadRun& run, int frame, bool ended, int n, float* mid, float* side,
                                bool encoded) {
    if (ended) return {frame, true};
    const PadRunKernel kernel = padRunKernelFor(dv, encoded);
    int k = frame;
    while (k < n) {
        const PadRunEnd end = kernel(dv, run, k, n, mid, side);
        k = end.frame;
        if (end.ended) return {k, true};
        if (!end.releaseDue) break;
        run.released = true;
    }
    return {k, false};
}

// KICK voices taken together, four frames a voice at a time, give each voice's own run kernel's
// samples, stops and state: two to eight voices (past four, the wider lanes) of different hits,
// played differently, started at different times so that the holds, attacks, end checks, fades,
// releases and Note ends fall at different places in the runs, in both encodings.
TEST(KickRuns, VoicesTakenTogetherAreEachVoicesRunKernelBitForBit) {
    struct Group {
        int count;
        long stagger;  // frames between the voices' hits
        bool cut, stopped;
    };
    constexpr Group kGroups[] = {{2, 0, false, false},  {2, 333, false, false}, {3, 1001, true, true},
                                 {4, 57, false, false}, {4, 2400, false, true}, {5, 0, false, false},
                                 {5, 700, true, true},  {6, 45, false, false},  {8, 0, false, false},
                                 {8, 1300, false, true}};
    constexpr double kStep = 4800, kStepCount = 3;
    std::uint32_t seed = 21;
    for (const bool encoded : {false, true}) {
        if (encoded && !encodedPadRuns()) continue;
        for (std::size_t g = 0; g < std::size(kGroups); ++g) {
            const Group& group = kGroups[g];
            SCOPED_TRACE("group " + std::to_string(g) + (encoded ? " encoded" : " plain"));
            std::array<KickPlayer, kKickLanes> players;
            for (int i = 0; i < group.count; ++i) {
                KickPlayer& p = players[std::size_t(i)];
                p.hit = &hits()[(g * 3 + std::size_t(i)) % hits().size()];
                setUpDrum(p.alone, frameOf(int(DrumModel::KICK), *p.hit, seed++));
                p.together = p.alone;
                p.run = PadRun{.level = 0.8f - 0.1f * float(i), .pan = 0.3f * float(i % 4 - 1), .gate = p.hit->gate,
                               .velocity = p.hit->velocity};
                p.run.playing = !group.stopped;
                p.run.cut = p.run.fastStopped = group.cut;
                p.run.stepCount = kStepCount;
                p.run.endTime = kStepCount + double(700 + 150 * i) / kStep;
                p.run.stepPhase = p.stepPhase.data();
                p.keyLift = i == 1 ? 1800 : -1;
                p.run.keyHeld = p.keyLift >= 0;
                p.start = -group.stagger * i;
            }
            long played = 0, taken = 0;
            for (int r = 0; played < 30000; ++r) {
                const int n = kRunLengths[r % std::size(kRunLengths)];
                std::array<KickLane, kKickLanes> lanes;
                std::array<std::array<float, 32>, kKickLanes> mid{}, side{}, midAlone{}, sideAlone{};
                std::array<int, kKickLanes> joined{};
                int count = 0;
                for (int i = 0; i < group.count; ++i) {
                    KickPlayer& p = players[std::size_t(i)];
                    if (p.stopped || p.start < 0) continue;
                    if (p.run.keyHeld && p.start >= p.keyLift) {
                        p.run.keyHeld = false;
                        p.run.released = true;
                    }
                    if (p.start <= p.hit->fadeAt && p.hit->fadeAt < p.start + n) {
                        fadeDrum(p.alone, 0.03f);
                        fadeDrum(p.together, 0.03f);
                    }
                    if (p.start <= p.hit->releaseAt && p.hit->releaseAt < p.start + n) {
                        releaseDrum(p.alone, 0.05f);
                        releaseDrum(p.together, 0.05f);
                    }
                    for (int k = 0; k < n; ++k) p.stepPhase[std::size_t(k)] = double(p.start + k) / kStep;
                    joined[std::size_t(count)] = i;
                    lanes[std::size_t(count++)] = KickLane{.dv = &p.together,
                                                           .in = p.run,
                                                           .mid = mid[std::size_t(i)].data(),
                                                           .side = side[std::size_t(i)].data()};
                }
                kickRunsTogether(lanes.data(), count, n, encoded);
                for (int j = 0; j < count; ++j) {
                    const std::size_t i = std::size_t(joined[std::size_t(j)]);
                    KickPlayer& p = players[i];
                    const KickLane& lane = lanes[std::size_t(j)];
                    taken += lane.frame;
                    PadRun alone = p.run, together = p.run;
                    const auto [frames, ended] = kernelFrom(p.alone, alone, 0, false, n, midAlone[i].data(),
                                                            sideAlone[i].data(), encoded);
                    const auto [framesTogether, endedTogether] =
                        kernelFrom(p.together, together, lane.frame, lane.ended, n, mid[i].data(), side[i].data(),
                                   encoded);
                    ASSERT_EQ(frames, framesTogether) << "voice " << i << " at " << p.start;
                    ASSERT_EQ(ended, endedTogether) << "voice " << i << " at " << p.start;
                    ASSERT_EQ(alone.released, together.released) << "voice " << i << " at " << p.start;
                    for (std::size_t k = 0; k < std::size_t(frames); ++k) {
                        ASSERT_EQ(bits(midAlone[i][k]), bits(mid[i][k])) << "voice " << i << " at " << p.start + long(k);
                        ASSERT_EQ(bits(sideAlone[i][k]), bits(side[i][k])) << "voice " << i << " at " << p.start + long(k);
                    }
                    expectSameState(p.alone, p.together, p.start);
                    p.run.released = alone.released;
                    p.stopped = ended;
                }
                for (int i = 0; i < group.count; ++i) players[std::size_t(i)].start += n;
                played += n;
            }
            EXPECT_GT(taken, 1000) << "the voices go together most of the time";
        }
    }
}

// Drifting KICK voices taken together, whose blip or tail stands at the end check's flush or near
// it: a run where no check's flush can move either (a blip of +0, a tail well above the flush)
// takes their powers made ahead, one where a check's flush would move one (a value that falls
// below the flush within the run, or a -0 the flush makes +0) goes the way that does not make
// them ahead; both give each voice's own run kernel's samples and state, in their stops and
// values, with the checks falling at different frames of the run. So do runs whose amp, pitch or
// click envelope falls through the flush, and released voices that end on their level. Three
// voices take four lanes, six take eight; both make the powers ahead whether a tail drifts or
// not, and a tail of no drift is among them.
TEST(KickRuns, DriftingVoicesWhoseBlipOrTailMeetsTheFlushAreEachVoicesRunKernel) {
    if (!encodedPadRuns()) GTEST_SKIP() << "no three-operand encoding here";
    // The envelopes other than the blip and the tail that a case may set to fall through the flush.
    enum class Falls { blipOrTail, amp, pitch, click };
    struct Case {
        const char* name;
        float blip, tail;
        int framesToFlush;  // where > 0, blip (or tail, where blip is NaN) set to fall below the flush after these frames
        Falls falls = Falls::blipOrTail;  // or, where framesToFlush > 0, this envelope in their place
        bool released = false;            // a release set and the run quiet, so the release's level ends them
    };
    constexpr Case kCases[] = {
        {.name = "settled", .blip = 0, .tail = 0.4f, .framesToFlush = 0},
        {.name = "blip_above", .blip = 0.3f, .tail = 0.9f, .framesToFlush = 0},
        {.name = "blip_falls_through", .blip = 0, .tail = 0.6f, .framesToFlush = 9},
        {.name = "blip_negative_zero", .blip = -0.0f, .tail = 0.6f, .framesToFlush = 0},
        {.name = "tail_falls_through", .blip = kNaN, .tail = 0, .framesToFlush = 20},
        {.name = "amp_falls_through", .blip = 0, .tail = 0.5f, .framesToFlush = 11, .falls = Falls::amp},
        {.name = "pitch_falls_through", .blip = 0, .tail = 0.5f, .framesToFlush = 25, .falls = Falls::pitch},
        {.name = "click_falls_through", .blip = 0.2f, .tail = 0.5f, .framesToFlush = 4, .falls = Falls::click},
        {.name = "released_quiet", .blip = 0, .tail = 0.7f, .framesToFlush = 0, .released = true},
    };
    constexpr int kTicks[] = {3, 17, 30, 9, 24, 1};
    constexpr float kDrifts[] = {-12, 0, 3, 7, -5, 11};
    constexpr std::size_t kMost = std::size(kTicks);
    constexpr int n = 32;
    for (const std::size_t voices : {std::size_t(3), kMost}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(voices) + " voices");
            std::array<DrumVoice, kMost> alone, together;
            std::array<KickLane, kMost> lanes;
            std::array<std::array<float, n>, kMost> mid{}, side{}, midAlone{}, sideAlone{};
            std::array<double, n> stepPhase{};
            const PadRun run{.level = 0.7f, .velocity = 1, .cut = c.released, .stepPhase = stepPhase.data()};
            for (std::size_t i = 0; i < voices; ++i) {
                Hit h{.name = "drifting", .tailDrift = kDrifts[i]};
                setUpDrum(alone[i], frameOf(int(DrumModel::KICK), h, 31 + std::uint32_t(i)));
                const PadInput in{.level = 0.7f, .velocity = 1};
                for (int k = 0; k < 200; ++k) renderPad(alone[i], in);
                DrumVoice& v = alone[i];
                const bool other = c.falls != Falls::blipOrTail;
                const bool blipFalls = c.framesToFlush > 0 && !other && !std::isnan(c.blip);
                const bool tailFalls = c.framesToFlush > 0 && !other && std::isnan(c.blip);
                v.blipEnv = std::isnan(c.blip) ? 0 : c.blip;
                v.tailEnv = c.tail;
                if (blipFalls || tailFalls) {
                    float& value = blipFalls ? v.blipEnv : v.tailEnv;
                    const float factor = blipFalls ? v.blipFactor : v.tailFactor;
                    value = 1e-20f;
                    for (int k = 0; k < c.framesToFlush; ++k) value /= factor;
                }
                if (c.framesToFlush > 0 && other) {
                    float& value =
                        c.falls == Falls::amp ? v.env[0] : (c.falls == Falls::pitch ? v.pitchEnv : v.clickEnv);
                    const float factor = c.falls == Falls::amp
                                             ? v.envFactor[0]
                                             : (c.falls == Falls::pitch ? v.pitchFactor : v.clickFactor);
                    value = 1e-20f;
                    for (int k = 0; k < c.framesToFlush; ++k) value /= factor;
                }
                if (c.released) {
                    releaseDrum(v, 0.002f + 0.002f * float(i));
                    v.releaseLevel = 3e-4f;  // the quiet test ends them within the run
                }
                v.tick32 = kTicks[i];
                ASSERT_TRUE(v.active);
                together[i] = v;
                lanes[i] = KickLane{.dv = &together[i], .in = run, .mid = mid[i].data(), .side = side[i].data()};
            }
            kickRunsTogether(lanes.data(), int(voices), n, true);
            for (std::size_t i = 0; i < voices; ++i) {
                SCOPED_TRACE("voice " + std::to_string(i));
                PadRun a = run, t = run;
                const auto [frames, ended] =
                    kernelFrom(alone[i], a, 0, false, n, midAlone[i].data(), sideAlone[i].data(), true);
                const auto [framesTogether, endedTogether] =
                    kernelFrom(together[i], t, lanes[i].frame, lanes[i].ended, n, mid[i].data(), side[i].data(), true);
                ASSERT_EQ(frames, framesTogether);
                ASSERT_EQ(ended, endedTogether);
                for (std::size_t k = 0; k < std::size_t(frames); ++k) {
                    ASSERT_EQ(bits(midAlone[i][k]), bits(mid[i][k])) << k;
                    ASSERT_EQ(bits(sideAlone[i][k]), bits(side[i][k])) << k;
                }
                expectSameState(alone[i], together[i], n);
                ASSERT_EQ(alone[i].tick32, together[i].tick32);
            }
        }
    }
}

// The swept models make their filters again every 8 samples only when the sweep gives another
// frequency. A voice that forgets the frequency before every sample (so makes them every time)
// gives the same samples and filters, and a settled sweep is met in every model.
TEST(DrumSweep, FiltersMadeOnlyForANewFrequencyAreTheFiltersMadeEveryTime) {
    constexpr DrumModel kSwept[] = {DrumModel::SNARE,  DrumModel::CLOSED_HAT, DrumModel::OPEN_HAT,
                                    DrumModel::SHAKER, DrumModel::CYMBAL,     DrumModel::NOISE};
    for (const DrumModel m : kSwept) {
        long settled = 0;  // sweep samples whose frequency was the one before
        for (const float sweep : {0.0f, 0.5f, 1.0f}) {
            SCOPED_TRACE("model " + std::to_string(int(m)) + " sweep " + std::to_string(sweep));
            DrumFrame f{};
            f.model = std::uint8_t(m);
            f.sweep = sweep;
            f.decay = 0.8f;
            f.seed = 5;
            DrumVoice kept;
            setUpDrum(kept, f);
            DrumVoice made = kept;
            for (long k = 0; k < 48000 && kept.active; ++k) {
                made.sweptHz = kNaN;
                const float before = kept.sweptHz;
                const float a = renderDrum(kept);
                const float b = renderDrum(made);
                ASSERT_EQ(bits(a), bits(b)) << k;
                if (k % 8 == 0 && bits(before) == bits(kept.sweptHz)) ++settled;
                for (std::size_t i = 0; i < 3; ++i) {
                    const dsp::Svf &x = kept.filter[i], &y = made.filter[i];
                    const float xs[] = {x.k, x.a1, x.a2, x.a3}, ys[] = {y.k, y.a1, y.a2, y.a3};
                    for (std::size_t j = 0; j < 4; ++j) ASSERT_EQ(bits(xs[j]), bits(ys[j])) << "filter " << i << " at " << k;
                }
                ASSERT_EQ(bits(kept.levelA), bits(made.levelA)) << k;
                expectSameState(kept, made, k);
            }
        }
        EXPECT_GT(settled, 10) << "model " << int(m);
    }
}

// A model, and its sample in the three-operand encoding (where the processor has it) or not.
class PercSamples : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// The PERC engine's sample is each model's own, with the steps its model never needs left out; the
// generic Pad sample (at level and velocity 1, no filters) takes every step. Over the same hits,
// with the frequency ratio moving every sample as PERC moves it, both give the same samples and
// leave the same state.
TEST_P(PercSamples, TheModelsSampleIsTheGenericSampleBitForBit) {
    const auto [model, encoded] = GetParam();
    if (encoded && !encodedPadRuns()) GTEST_SKIP() << "no three-operand encoding here";
    std::uint32_t seed = 21;
    for (const Hit& h : hits()) {
        SCOPED_TRACE(h.name);
        DrumFrame f = frameOf(model, h, seed++);
        f.highpassHz = 0;
        f.lowpassHz = 20000;
        DrumVoice generic;
        setUpDrum(generic, f);
        DrumVoice perc = generic;
        const PadInput in{.level = 1, .velocity = 1};
        long k = 0;
        for (; k < 48000; ++k) {
            if (k == h.fadeAt) {
                fadeDrum(generic, 0.03f);
                fadeDrum(perc, 0.03f);
            }
            if (k == h.releaseAt) {
                releaseDrum(generic, 0.05f);
                releaseDrum(perc, 0.05f);
            }
            generic.pitchRatio = perc.pitchRatio = 1 + 0.3f * std::sin(float(k) * 0.003f);
            const PadOutput a = renderPad(generic, in);
            const float b = renderDrum(perc, encoded) * 1.0f * 1.0f * 0.66f;
            expectSameState(generic, perc, k);
            if (a.ended) break;
            ASSERT_EQ(bits(a.mid), bits(b)) << k;
        }
        EXPECT_GT(k, 100);  // every hit sounds a while
    }
}

INSTANTIATE_TEST_SUITE_P(Models, PercSamples,
                         ::testing::Combine(::testing::Range(0, int(kDrumModelCount)), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return "model" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_encoded" : "_plain");
                         });

class PercEncodings : public ::testing::TestWithParam<int> {};

// renderPerc in the three-operand encoding against the plain one over each hit: the voice's
// frequency gliding every sample, then NaN, 0 and far past both bounds of the ratio; the pitch
// and the transpose moving (a fraction, a NaN) so the tuning is made again.
TEST_P(PercEncodings, TheEncodedPercIsThePlainPercBitForBit) {
    if (!encodedPadRuns()) GTEST_SKIP() << "no three-operand encoding here";
    const int model = GetParam();
    std::uint32_t seed = 5;
    for (const Hit& h : hits()) {
        SCOPED_TRACE(h.name);
        DrumVoice plain;
        setUpDrum(plain, frameOf(model, h, seed++));
        DrumVoice encoded = plain;
        long k = 0;
        for (; k < 12000; ++k) {
            if (k == h.fadeAt) {
                fadeDrum(plain, 0.03f);
                fadeDrum(encoded, 0.03f);
            }
            if (k == h.releaseAt) {
                releaseDrum(plain, 0.05f);
                releaseDrum(encoded, 0.05f);
            }
            OscillatorInput in;
            const long stretch = k / 1500;
            in.frequency = stretch == 2   ? kNaN
                           : stretch == 3 ? 0.0f
                           : stretch == 4 ? (k % 2 ? 1e6f : 1.0f)
                                          : 261.63f * (1 + 0.4f * std::sin(float(k) * 0.002f));
            const int pitch = stretch % 2 ? 64 : 60;
            const float transpose = stretch == 5 ? 2.6f : stretch == 6 ? kNaN : -1.0f;
            const float b = renderPerc(encoded, in, pitch, transpose, true);
            const float a = renderPerc(plain, in, pitch, transpose, false);
            ASSERT_EQ(bits(a), bits(b)) << k;
            ASSERT_EQ(bits(plain.pitchRatio), bits(encoded.pitchRatio)) << k;
            ASSERT_EQ(bits(plain.percHz), bits(encoded.percHz)) << k;
            expectSameState(plain, encoded, k);
            if (!plain.active) break;
        }
        EXPECT_GT(k, 100);  // every hit sounds a while
    }
}

INSTANTIATE_TEST_SUITE_P(Models, PercEncodings, ::testing::Range(0, int(kDrumModelCount)),
                         [](const ::testing::TestParamInfo<int>& info) { return "model" + std::to_string(info.param); });

// A model, and PERC in the three-operand encoding (where the processor has it) or not.
class PercAheadFrames : public ::testing::TestWithParam<std::tuple<int, bool>> {};

// PERC makes eight frames ahead, four at once, while its ratio holds and gives them one by one;
// the drum stepped a frame at a time with the same ratio gives the same samples and stops at the
// same frame. The frequency holds for one, two or thirty-four samples, and releases (a slower,
// then a faster one) and a fade fall at each place in the eight frames, so that a ratio or a
// request moving inside them takes the drum back.
TEST_P(PercAheadFrames, FramesMadeAheadAreTheFramesOneByOne) {
    const auto [model, encoded] = GetParam();
    if (encoded && !encodedPadRuns()) GTEST_SKIP() << "no three-operand encoding here";
    const bool four = model == int(DrumModel::KICK) || model == int(DrumModel::TOM) ||
                      model == int(DrumModel::SNARE) || model == int(DrumModel::CLOSED_HAT) ||
                      model == int(DrumModel::OPEN_HAT) || model == int(DrumModel::CYMBAL) ||
                      model == int(DrumModel::COWBELL);
    std::uint32_t seed = 41;
    for (const Hit& h : hits()) {
        for (int offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(std::string(h.name) + " offset " + std::to_string(offset));
            DrumFrame f = frameOf(model, h, seed++);
            f.highpassHz = 0;
            f.lowpassHz = 20000;
            DrumVoice perc;
            setUpDrum(perc, f);
            DrumVoice frames = perc, tuner = perc;
            bool wentAhead = false;
            long segment = 0, k = 0;
            for (; k < 20000; ++k) {
                const auto request = [&](DrumVoice& dv) {
                    if (k == 700 + offset) releaseDrum(dv, 0.4f);
                    if (k == 1301 + offset) releaseDrum(dv, 0.08f);
                    if (h.releaseAt >= 0 && k == h.releaseAt + offset) releaseDrum(dv, 0.05f);
                    if (h.fadeAt >= 0 && k == h.fadeAt + offset) fadeDrum(dv, 0.03f);
                };
                request(perc);
                request(frames);
                const long at = k % 37;
                if (at == 0 || at == 1 || at == 3) ++segment;
                OscillatorInput in;
                in.frequency = 261.63f * (1 + 0.03f * float(segment % 7));
                renderPerc(tuner, in, 60, 0, encoded);
                frames.pitchRatio = tuner.pitchRatio;
                const float a = renderDrum(frames, encoded);
                const float b = renderPerc(perc, in, 60, 0, encoded);
                ASSERT_EQ(bits(a), bits(b)) << k;
                ASSERT_EQ(frames.active, perc.active) << k;
                wentAhead = wentAhead || perc.ahead.given > 0;
                if (!frames.active) break;
            }
            EXPECT_GT(k, 100);  // every hit sounds a while
            EXPECT_EQ(wentAhead, four);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, PercAheadFrames,
                         ::testing::Combine(::testing::Range(0, int(kDrumModelCount)), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return "model" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_encoded" : "_plain");
                         });

class PercEightFrames : public ::testing::TestWithParam<int> {};

// On the wider registers PERC makes its eight frames ahead by the model's eight-frame step where
// that takes them, and by two fours where it does not (the holds, the attack, an end check that
// would move a value); the plain encoding always takes the fours. With the frequency held for
// long stretches and moved between them, and a release, a faster one and a fade falling at each
// place of the eight frames, both give the same samples, state and stops, and the drum goes ahead.
TEST_P(PercEightFrames, TheEightFrameStepIsTheTwoFoursBitForBit) {
    if (!encodedPadRuns()) GTEST_SKIP() << "no three-operand encoding here";
    const int model = GetParam();
    std::uint32_t seed = 77;
    for (const Hit& h : hits()) {
        for (int offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(std::string(h.name) + " offset " + std::to_string(offset));
            DrumFrame f = frameOf(model, h, seed++);
            f.highpassHz = 0;
            f.lowpassHz = 20000;
            DrumVoice plain;
            setUpDrum(plain, f);
            DrumVoice encoded = plain;
            long made = 0, k = 0;
            for (; k < 20000; ++k) {
                const auto request = [&](DrumVoice& dv) {
                    if (k == 900 + offset) releaseDrum(dv, 0.4f);
                    if (k == 1700 + offset) releaseDrum(dv, 0.08f);
                    if (h.releaseAt >= 0 && k == h.releaseAt + offset) releaseDrum(dv, 0.05f);
                    if (h.fadeAt >= 0 && k == h.fadeAt + offset) fadeDrum(dv, 0.03f);
                };
                request(plain);
                request(encoded);
                OscillatorInput in;
                in.frequency = 130.81f * (1 + 0.05f * float((k / 211) % 5));
                const float a = renderPerc(plain, in, 48, 0, false);
                const float b = renderPerc(encoded, in, 48, 0, true);
                ASSERT_EQ(bits(a), bits(b)) << k;
                if (encoded.ahead.given == 1) ++made;
                expectSameState(plain, encoded, k);
                if (!plain.active) break;
            }
            EXPECT_GT(k, 100);  // every hit sounds a while
            EXPECT_GT(made, 10) << "the drum makes its frames ahead";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, PercEightFrames,
                         ::testing::Values(int(DrumModel::KICK), int(DrumModel::TOM), int(DrumModel::SNARE),
                                           int(DrumModel::CLOSED_HAT), int(DrumModel::OPEN_HAT),
                                           int(DrumModel::CYMBAL), int(DrumModel::COWBELL)),
                         [](const ::testing::TestParamInfo<int>& info) { return "model" + std::to_string(info.param); });

// The power a sample makes for the next one is the power of the envelopes as they stand when the
// next sample starts: after the step, the flush and the end check, through a release and a fade,
// and for PERC, whose frequency ratio moves every sample.
TEST(DrumPower, ThePowerMadeAheadIsTheOneOfTheEnvelopesAsTheyStand) {
    struct Case {
        DrumModel model;
        bool blip;  // the blip and the tail drift, else the pitch envelope
    };
    const Case cases[] = {{DrumModel::KICK, true},
                          {DrumModel::TOM, true},
                          {DrumModel::SNARE, false},
                          {DrumModel::ZAP, false},
                          {DrumModel::CONGA, false}};
    for (const Case& c : cases) {
        for (const Hit& h : hits()) {
            SCOPED_TRACE(std::string(h.name) + " model " + std::to_string(int(c.model)));
            DrumVoice dv;
            setUpDrum(dv, frameOf(int(c.model), h, 5));
            for (long k = 0; k < 24000 && dv.active; ++k) {
                const float expected = c.blip
                                           ? drum::fastExp2(dv.blipEnv * dv.blipLevel + (1 - dv.tailEnv) * dv.tailDrift)
                                           : drum::fastExp2(dv.pitchEnv * dv.pitchDepth);
                ASSERT_EQ(bits(dv.power), bits(expected)) << k;
                if (k == 700) releaseDrum(dv, 0.2f);
                if (k == 900) fadeDrum(dv, 0.1f);
                dv.pitchRatio = 1 + 0.25f * std::sin(float(k) * 0.01f);  // as PERC sets it
                renderDrum(dv);
            }
        }
    }
}

// The powers of the body and of the filter sweeps are taken without fastExp2's guards: every
// sample's argument is finite and within ±30, at the extremes of snap, sweep, velocity and drift.
TEST(DrumPower, ThePowersArgumentsStayWithinWhatTheUnguardedPowerKnows) {
    struct Case {
        DrumModel model;
        int power;  // 0: blip and drift, 1: the pitch envelope, 2: none
        bool sweep;
    };
    const Case cases[] = {{DrumModel::KICK, 0, false},      {DrumModel::TOM, 0, false},
                          {DrumModel::SNARE, 1, true},      {DrumModel::ZAP, 1, false},
                          {DrumModel::CONGA, 1, false},     {DrumModel::SHAKER, 2, true},
                          {DrumModel::CLOSED_HAT, 2, true}, {DrumModel::OPEN_HAT, 2, true},
                          {DrumModel::CYMBAL, 2, true},     {DrumModel::NOISE, 2, true}};
    for (const Case& c : cases) {
        for (const float extreme : {0.0f, 1.0f}) {
            for (const float drift : {-12.0f, 12.0f, kNaN}) {
                DrumFrame f{};
                f.model = std::uint8_t(c.model);
                f.snap = f.sweep = f.tone = extreme;
                f.sweepTime = 1;
                f.velocity = 1;
                f.tailDrift = drift;
                f.tailTime = 0.01f;
                DrumVoice dv;
                setUpDrum(dv, f);
                for (long k = 0; k < 48000 && dv.active; ++k) {
                    float args[2] = {0, dv.sweepDepth * dv.sweepEnv};
                    if (c.power == 0) args[0] = dv.blipEnv * dv.blipLevel + (1 - dv.tailEnv) * dv.tailDrift;
                    if (c.power == 1) args[0] = dv.pitchEnv * dv.pitchDepth;
                    for (const float x : args) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 30) << x << " at " << k;
                    renderDrum(dv);
                }
            }
        }
    }
}

// Arguments within ±30: a fine grid, both zeros, the whole numbers and the floats beside them.
std::vector<float> powerArguments() {
    std::vector<float> out = {-0.0f, 0.0f, 1e-30f, -1e-30f, 1e-8f, -1e-8f, 30.0f, -30.0f};
    for (int i = -4096 * 8; i <= 4096 * 8; ++i) out.push_back(float(i) / 4096);
    // Both sides of the smallest powers, where the power turns from 1.
    for (const float edge : {0x1p-25f, -0x1p-25f, 0x1p-24f, -0x1p-24f, 0x1p-23f}) {
        float below = edge, above = edge;
        for (int i = 0; i < 64; ++i) {
            out.push_back(below);
            out.push_back(above);
            below = std::nextafter(below, -1.0f);
            above = std::nextafter(above, 1.0f);
        }
    }
    for (int w = -30; w <= 30; ++w) {
        const float whole = float(w);
        float below = whole, above = whole;
        for (int i = 0; i < 64; ++i) {
            below = std::nextafter(below, -100.0f);
            above = std::nextafter(above, 100.0f);
            if (below >= -30) out.push_back(below);
            if (above <= 30) out.push_back(above);
        }
    }
    return out;
}

TEST(DrumLanes, TheUnguardedPowerIsFastExp2WithinThirty) {
    for (const float x : powerArguments()) ASSERT_EQ(bits(drum::exp2Within(x)), bits(drum::fastExp2(x))) << x;
    // A stride through every float of the range, both signs.
    for (const std::uint32_t sign : {0u, 0x80000000u}) {
        for (std::uint32_t b = 0; b <= bits(30.0f); b += 1999) {
            const float x = std::bit_cast<float>(b | sign);
            ASSERT_EQ(bits(drum::exp2Within(x)), bits(drum::fastExp2(x))) << x;
        }
    }
}

// The power in lanes, each lane beside three other arguments of the same grid, and four lanes at
// once below 2^-25, where the lanes skip the polynomial.
TEST(DrumLanes, ThePowerInLanesIsTheUnguardedPower) {
    const float small[] = {0.0f, -0.0f, 1e-30f, 1e-8f, std::nextafter(0x1p-25f, 0.0f), 0x1p-26f, 0x1p-25f, -1e-30f};
    for (std::size_t i = 0; i + 4 <= std::size(small); ++i) {
        const dsp::Four x{small[i], small[i + 1], small[i + 2], small[i + 3]};
        const dsp::Four p = drum::exp2Within4(x);
        for (int j = 0; j < 4; ++j) ASSERT_EQ(bits(p[j]), bits(drum::exp2Within(x[j]))) << x[j];
    }
    const std::vector<float> xs = powerArguments();
    for (std::size_t i = 0; i + 4 <= xs.size(); i += 3) {
        const dsp::Four x{xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
        const dsp::Four p = drum::exp2Within4(x);
        for (int j = 0; j < 4; ++j) ASSERT_EQ(bits(p[j]), bits(drum::exp2Within(x[j]))) << x[j];
    }
}

// The power's polynomial without the test for a power of 1, as the lanes of a drifting tail take
// it: the unguarded power lane by lane, below 2^-25 too, where the polynomial itself gives 1, and
// through a stride of every float of the range, both signs; the eight-lane form on the wider
// registers as well.
std::vector<float> polynomialArguments() {
    std::vector<float> xs = {0.0f, -0.0f, 1e-38f, 1e-30f, 1e-8f, 0x1p-27f, 0x1p-26f, std::nextafter(0x1p-25f, 0.0f),
                             0x1p-25f, 0x1p-24f, -1e-30f, -0x1p-25f};
    for (const float x : powerArguments()) xs.push_back(x);
    for (const std::uint32_t sign : {0u, 0x80000000u})
        for (std::uint32_t b = 0; b <= bits(30.0f); b += 7919) xs.push_back(std::bit_cast<float>(b | sign));
    return xs;
}

TEST(DrumLanes, ThePowersPolynomialIsTheUnguardedPower) {
    const std::vector<float> xs = polynomialArguments();
    for (std::size_t i = 0; i + 4 <= xs.size(); i += 3) {
        const dsp::Four x{xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
        const dsp::Four p = drum::exp2Polynomial4(x);
        for (int j = 0; j < 4; ++j) ASSERT_EQ(bits(p[j]), bits(drum::exp2Within(x[j]))) << x[j];
    }
}

[[gnu::target("avx2")]] void expectEightPowersAsUnguarded(const std::vector<float>& xs) {
    for (std::size_t i = 0; i + 8 <= xs.size(); i += 5) {
        drum::Eight x;
        for (int j = 0; j < 8; ++j) x[j] = xs[i + std::size_t(j)];
        const drum::Eight p = drum::exp2Polynomial8(x);
        for (int j = 0; j < 8; ++j) ASSERT_EQ(bits(p[j]), bits(drum::exp2Within(x[j]))) << x[j];
    }
}

TEST(DrumLanes, TheEightLanePowersPolynomialIsTheUnguardedPower) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no wider registers here";
    expectEightPowersAsUnguarded(polynomialArguments());
}

// The clamp from a min and a max is std::clamp lane by lane: the bounds and beside them, both zeros
// at a bound of 0, the infinities and NaN.
TEST(DrumLanes, TheClampFromMinAndMaxIsStdClamp) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Bounds {
        float lo, hi;
    };
    const Bounds bounds[] = {{0.0f, 0.45f}, {0.0f, 1.0f}, {-3.0f, 3.0f}, {-4.0f, 4.0f}, {-0.0f, 0.0f}};
    for (const Bounds& b : bounds) {
        std::vector<float> xs = {0.0f, -0.0f, kInf, -kInf, kNaN, 1e-30f, -1e-30f, 100.0f, -100.0f};
        for (const float edge : {b.lo, b.hi}) {
            xs.push_back(edge);
            xs.push_back(std::nextafter(edge, -kInf));
            xs.push_back(std::nextafter(edge, kInf));
        }
        for (std::size_t i = 0; i + 4 <= xs.size(); ++i) {
            const dsp::Four x{xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
            const dsp::Four y = drum::clampLanes4(x, b.lo, b.hi);
            for (int j = 0; j < 4; ++j) {
                const float expected = std::clamp(x[j], b.lo, b.hi);
                if (std::isnan(expected)) {
                    ASSERT_TRUE(std::isnan(y[j])) << x[j];
                } else {
                    ASSERT_EQ(bits(y[j]), bits(expected)) << x[j] << " in " << b.lo << ".." << b.hi;
                }
            }
        }
    }
}

// The saturator in lanes: both sides of the clip at ±3, both zeros, the infinities and NaN, and a
// stride through every float up to 8, both signs.
TEST(DrumLanes, TheSaturatorInLanesIsSoftClip) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> xs = {0.0f, -0.0f, kInf, -kInf, kNaN, 1e-30f, -1e-30f, 1.0f, -1.0f};
    for (const float edge : {3.0f, -3.0f}) {
        float below = edge, above = edge;
        for (int i = 0; i < 32; ++i) {
            xs.push_back(below);
            xs.push_back(above);
            below = std::nextafter(below, -10.0f);
            above = std::nextafter(above, 10.0f);
        }
    }
    for (const std::uint32_t sign : {0u, 0x80000000u})
        for (std::uint32_t b = 0; b <= bits(8.0f); b += 2011) xs.push_back(std::bit_cast<float>(b | sign));
    for (std::size_t i = 0; i + 4 <= xs.size(); i += 3) {
        const dsp::Four x{xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
        const dsp::Four y = drum::softClip4(x);
        for (int j = 0; j < 4; ++j) {
            const float expected = dsp::softClip(x[j]);
            if (std::isnan(expected)) {
                ASSERT_TRUE(std::isnan(y[j])) << x[j];
            } else {
                ASSERT_EQ(bits(y[j]), bits(expected)) << x[j];
            }
        }
    }
}

// Phases within 0..1: every phase beside the half, where the floor of p + 0.5 turns, both ends, and
// a stride through every float between.
std::vector<float> phasesWithinACycle() {
    std::vector<float> phases = {0.0f, 1.0f, 0.25f, 0.75f, std::nextafter(1.0f, 0.0f), 1e-30f};
    float below = 0.5f, above = 0.5f;
    for (int i = 0; i < 64; ++i) {
        phases.push_back(below);
        phases.push_back(above);
        below = std::nextafter(below, 0.0f);
        above = std::nextafter(above, 1.0f);
    }
    for (std::uint32_t b = 0; b <= bits(1.0f); b += 1009) phases.push_back(std::bit_cast<float>(b));
    return phases;
}

// The sine of a phase within 0..1 without the floor's conversions.
TEST(DrumLanes, SinesOfPhasesWithinACycleArePsin) {
    const std::vector<float> phases = phasesWithinACycle();
    for (std::size_t i = 0; i + 4 <= phases.size(); i += 3) {
        const dsp::Four p{phases[i], phases[i + 1], phases[i + 2], phases[i + 3]};
        const dsp::Four s = drum::psin4Within(p);
        for (int j = 0; j < 4; ++j) ASSERT_EQ(bits(s[j]), bits(dsp::psin(p[j]))) << p[j];
    }
}

// The two sets of phases KICK's four frames take at once, on the wider registers: the same phases
// as above, the second set the first one phase on.
TEST(DrumLanes, TwoSetsOfSinesAtOnceArePsin) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no wider registers here";
    const std::vector<float> phases = phasesWithinACycle();
    for (std::size_t i = 0; i + 5 <= phases.size(); i += 3) {
        dsp::Four a{phases[i], phases[i + 1], phases[i + 2], phases[i + 3]};
        dsp::Four b{phases[i + 1], phases[i + 2], phases[i + 3], phases[i + 4]};
        const dsp::Four pa = a, pb = b;
        drum::psin4WithinBoth(a, b);
        for (int j = 0; j < 4; ++j) {
            ASSERT_EQ(bits(a[j]), bits(dsp::psin(pa[j]))) << pa[j];
            ASSERT_EQ(bits(b[j]), bits(dsp::psin(pb[j]))) << pb[j];
        }
    }
}

TEST(DrumLanes, FourPhasesStepAsOscAdvanceStepsEach) {
    std::vector<float> phases = {0.0f, 1e-9f, 0.25f, 0.5f, 0.55f, 0.999f, 1.0f};
    phases.push_back(std::nextafter(1.0f, 0.0f));
    phases.push_back(std::nextafter(0.55f, 1.0f));
    for (int i = 0; i < 200; ++i) phases.push_back(float(i) / 199);
    const float increments[] = {-0.1f,  -0.0f, 0.0f,          1e-7f, 0.01f, 0.3f, 0.45f, std::nextafter(0.45f, 0.0f),
                                0.451f, 2.0f,  0.45f - 1e-7f, kNaN};
    for (const float p : phases) {
        for (const float inc : increments) {
            // The lanes carry the case beside three others, so a lane never sees only its own.
            const dsp::Four q = drum::stepped4(dsp::Four{p, 0.5f, 1.0f, 0.9f}, dsp::Four{inc, 0.5f, 0.0f, 0.2f});
            const float expected = osc::advance(p, std::clamp(inc, 0.0f, 0.45f));
            if (std::isnan(expected)) {
                ASSERT_TRUE(std::isnan(q[0])) << p << " " << inc;
            } else {
                ASSERT_EQ(bits(q[0]), bits(expected)) << p << " " << inc;
            }
            ASSERT_EQ(bits(q[1]), bits(osc::advance(0.5f, 0.45f)));
            ASSERT_EQ(bits(q[2]), bits(osc::advance(1.0f, 0.0f)));
            ASSERT_EQ(bits(q[3]), bits(osc::advance(0.9f, 0.2f)));
        }
    }
}

// The square in lanes, where one lane at an edge (of the wave or of its half-cycle copy) must bring
// the corrections to every lane, and lanes away from the edges give the sign alone.
TEST(DrumLanes, SquaresInLanesAreTheScalarSquares) {
    const float steps[] = {0.0f, -0.01f, 1e-6f, 0.0043f, 0.0167f, 0.1f, 0.45f, 0.6f, 7.2f, kNaN};
    for (const float dt : steps) {
        std::vector<float> ts = {0.0f, 0.5f, 1.0f, std::nextafter(1.0f, 0.0f)};
        for (const float edge : {0.0f, 0.5f, 1.0f}) {
            for (const float d : {dt, 0.5f * dt, 2 * dt, 1e-4f}) {
                if (!(d > 0)) continue;
                for (const float t :
                     {edge - d, edge + d, std::nextafter(edge - d, 2.0f), std::nextafter(edge + d, -1.0f)})
                    if (t >= 0 && t <= 1) ts.push_back(t);
            }
        }
        for (int i = 0; i <= 400; ++i) ts.push_back(float(i) / 400);
        for (const float t : ts) {
            for (int lane = 0; lane < 4; ++lane) {
                // The case in one lane, the others at the middle of a half-cycle (no edge at small steps).
                dsp::Four tv{0.25f, 0.25f, 0.75f, 0.75f};
                tv[lane] = t;
                const dsp::Four dtv{dt, dt, dt, dt};
                const dsp::Four s = drum::square4(tv, dtv);
                for (int j = 0; j < 4; ++j) {
                    const float expected = drum::square(tv[j], dt);
                    if (std::isnan(expected)) {
                        ASSERT_TRUE(std::isnan(s[j])) << t << " " << dt << " lane " << j;
                    } else {
                        ASSERT_EQ(bits(s[j]), bits(expected)) << "t " << t << " dt " << dt << " lane " << j;
                    }
                }
            }
        }
    }
}

// A hat's six partials over four frames at once on the wider registers: each frame's squares and
// the phases' steps as square4 and stepped4 give them, with the cases at and around the edges in
// one lane of either set, and every step of the table above.
TEST(DrumLanes, FourFramesOfSixPartialsAreTheirSquaresAndSteps) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no wider registers here";
    const float steps[] = {0.0f, -0.01f, 1e-6f, 0.0043f, 0.0167f, 0.1f, 0.45f, 0.6f, 7.2f, kNaN};
    const auto same = [](dsp::Four a, dsp::Four b) {
        for (int j = 0; j < 4; ++j)
            if (bits(a[j]) != bits(b[j]) && !(std::isnan(a[j]) && std::isnan(b[j]))) return false;
        return true;
    };
    for (const float dt : steps) {
        std::vector<float> ts = {0.0f, 0.5f, 1.0f, std::nextafter(1.0f, 0.0f)};
        for (const float edge : {0.0f, 0.5f, 1.0f})
            for (const float d : {dt, 0.5f * dt, 2 * dt, 1e-4f})
                if (d > 0)
                    for (const float t : {edge - d, edge + d, std::nextafter(edge - d, 2.0f)})
                        if (t >= 0 && t <= 1) ts.push_back(t);
        for (int i = 0; i <= 100; ++i) ts.push_back(float(i) / 100);
        for (const float t : ts) {
            for (int lane = 0; lane < 6; ++lane) {
                dsp::Four low{0.25f, 0.25f, 0.75f, 0.75f}, high{0.75f, 0.25f, 0, 0};
                (lane < 4 ? low : high)[lane % 4] = t;
                const dsp::Four lowInc{dt, 0.01f, dt, 0.003f}, highInc{0.02f, dt, 0, 0};
                dsp::Four lowSquares[4], highSquares[4];
                dsp::Four wideLow = low, wideHigh = high;
                drum::squaresOfFour(wideLow, wideHigh, lowInc, highInc, lowSquares, highSquares);
                for (int j = 0; j < 4; ++j) {
                    ASSERT_TRUE(same(lowSquares[j], drum::square4(low, lowInc))) << t << " " << dt << " frame " << j;
                    ASSERT_TRUE(same(highSquares[j], drum::square4(high, highInc))) << t << " " << dt << " frame " << j;
                    low = drum::stepped4(low, lowInc);
                    high = drum::stepped4(high, highInc);
                }
                ASSERT_TRUE(same(wideLow, low) && same(wideHigh, high)) << t << " " << dt;
            }
        }
    }
}

// COWBELL's pair of phases over four frames at once on the wider registers: each frame's two
// squares, summed, and the phases' steps as square4 and stepped4 give them, with the cases at and
// around the edges in either phase, and every step of the tables above.
TEST(DrumLanes, FourFramesOfAPairOfPhasesAreTheirSquaresSummedAndSteps) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no wider registers here";
    const float steps[] = {0.0f, -0.01f, 1e-6f, 0.0043f, 0.0167f, 0.1f, 0.45f, 0.6f, 7.2f, kNaN};
    const auto same = [](float a, float b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); };
    for (const float dt : steps) {
        std::vector<float> ts = {0.0f, 0.5f, 1.0f, std::nextafter(1.0f, 0.0f)};
        for (const float edge : {0.0f, 0.5f, 1.0f})
            for (const float d : {dt, 0.5f * dt, 2 * dt, 1e-4f})
                if (d > 0)
                    for (const float t : {edge - d, edge + d, std::nextafter(edge - d, 2.0f)})
                        if (t >= 0 && t <= 1) ts.push_back(t);
        for (int i = 0; i <= 100; ++i) ts.push_back(float(i) / 100);
        for (const float t : ts) {
            for (int lane = 0; lane < 2; ++lane) {
                dsp::Four p{0.25f, 0.75f, 0, 0};
                p[lane] = t;
                const dsp::Four inc = lane == 0 ? dsp::Four{dt, 0.013f, 0, 0} : dsp::Four{0.0021f, dt, 0, 0};
                dsp::Four wide = p;
                const dsp::Four sums = drum::pairSquaresOfFour(wide, inc);
                for (int j = 0; j < 4; ++j) {
                    const dsp::Four sq = drum::square4(p, inc);
                    ASSERT_TRUE(same(sums[j], sq[0] + sq[1])) << t << " " << dt << " frame " << j;
                    p = drum::stepped4(p, inc);
                }
                for (int j = 0; j < 4; ++j) ASSERT_TRUE(same(wide[j], p[j])) << t << " " << dt << " lane " << j;
            }
        }
    }
}

// The flush in the vector registers is dsp::flush: both zeros, both sides of 1e-20 and of the
// smallest normal, subnormals, the infinities, NaN of both signs, and a stride through every float.
TEST(DrumLanes, TheFlushInVectorRegistersIsFlush) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> xs = {0.0f, -0.0f, kInf, -kInf, kNaN, -kNaN, std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min(), 1, -1};
    for (const float edge : {1e-20f, std::numeric_limits<float>::min()}) {
        for (const float x : {edge, std::nextafter(edge, 0.0f), std::nextafter(edge, 1.0f)}) {
            xs.push_back(x);
            xs.push_back(-x);
        }
    }
    for (const float x : xs) ASSERT_EQ(bits(drum::flushed(x)), bits(dsp::flush(x))) << x;
    for (std::uint64_t b = 0; b <= 0xffffffffu; b += 65521) {
        const float x = std::bit_cast<float>(std::uint32_t(b));
        ASSERT_EQ(bits(drum::flushed(x)), bits(dsp::flush(x))) << x;
    }
}

// Inputs that ring (`noisy` frames of noise from `seed`), fall silent for `silent` frames through
// the flush's threshold, then jump to large values and turn NaN, 40 frames each.
std::vector<float> filterInputs(std::uint32_t seed, int noisy, int silent) {
    std::vector<float> inputs;
    std::uint32_t noise = seed;
    for (int i = 0; i < noisy; ++i) {
        noise = noise * 1664525u + 1013904223u;
        inputs.push_back(float(std::int32_t(noise)) * 0x1p-31f);
    }
    inputs.insert(inputs.end(), std::size_t(silent), 0.0f);
    for (const float x : {1e-21f, -1e-19f, 1e6f, -3e30f, 0.0f, kNaN, 0.5f}) inputs.insert(inputs.end(), 40, x);
    return inputs;
}

// The drum kernels' filter step is Svf::tick: every field after each step (the step without the
// high-pass output every field but that one), over filters from a few hertz to the top of the
// range and inputs that ring, fall silent through the flush's threshold (the states pass below
// 1e-20 and are zeroed), jump to large values and turn NaN.
TEST(DrumLanes, TheFilterStepIsTheSvfTick) {
    struct Design {
        float hz, damping;
    };
    const Design designs[] = {{8, 0.7f}, {40, 1.804f}, {1800, 1 / 0.9f}, {9000, 1.804f}, {21600, 1 / 1.4f}};
    // Long enough a silence that even 8 Hz rings down through the threshold to 0.
    const std::vector<float> inputs = filterInputs(0x2545f491u, 600, 200000);
    for (const Design& d : designs) {
        dsp::Svf plain;
        plain.design(d.hz, 48000, d.damping);
        dsp::Svf mine = plain, stepped = plain, high = plain, low = plain;
        dsp::Svf plainHigh = plain, plainLow = plain;
        bool zeroed = false;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const float x = inputs[i];
            plain.tick(x);
            drum::tick(mine, x);
            const float fields[][2] = {{plain.s1, mine.s1}, {plain.s2, mine.s2}, {plain.lp, mine.lp},
                                       {plain.bp, mine.bp}, {plain.hp, mine.hp}};
            for (const auto& f : fields) ASSERT_EQ(bits(f[1]), bits(f[0])) << d.hz << " Hz, input " << i;
            // The step without the high-pass output: the states, band and low-pass alike.
            drum::step(stepped, x);
            const float steppedFields[][2] = {
                {plain.s1, stepped.s1}, {plain.s2, stepped.s2}, {plain.lp, stepped.lp}, {plain.bp, stepped.bp}};
            for (const auto& f : steppedFields) ASSERT_EQ(bits(f[1]), bits(f[0])) << d.hz << " Hz, input " << i;
            ASSERT_EQ(bits(drum::highPass(high, x)), bits(plainHigh.highPass(x))) << d.hz << " Hz, input " << i;
            ASSERT_EQ(bits(drum::lowPass(low, x)), bits(plainLow.lowPass(x))) << d.hz << " Hz, input " << i;
            zeroed = zeroed || (i > 600 && plain.s1 == 0 && plain.s2 == 0);
        }
        EXPECT_TRUE(zeroed) << d.hz << " Hz: the silence reaches the flush";
    }
}

// The filter state the kernels hold in locals steps as drum::step and ticks as drum::tick on the
// filter it came from: every field after each step, with the coefficients made again every 8 steps
// as a sweep makes them (its states left as they are), over inputs that ring, fall silent through
// the flush's threshold, jump to large values and turn NaN. A step leaves the high-pass output as
// it was, a tick makes it, and storeTo gives the filter every field back.
TEST(DrumLanes, TheFilterStateInLocalsIsTheFilterStep) {
    const std::vector<float> inputs = filterInputs(0x7f4a7c15u, 800, 60000);
    const float dampings[] = {0.7f, 1 / 0.9f, 1.804f};
    for (const float damping : dampings) {
        for (const bool ticks : {false, true}) {
            dsp::Svf plain;
            plain.design(2500, 48000, damping);
            plain.hp = 0.25f;  // a step leaves it
            dsp::Svf coefficients = plain;
            drum::SvfState state(plain);
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                if (i % 8 == 0) {
                    // A sweep from 60 Hz up to 19 kHz and back, the states kept.
                    const float hz = 60 * std::exp2(8.3f * float((i / 8) % 64) / 63);
                    plain.design(hz, 48000, damping);
                    coefficients.design(hz, 48000, damping);
                }
                const float x = inputs[i];
                if (ticks) {
                    drum::tick(plain, x);
                    state.tick(coefficients, x);
                } else {
                    drum::step(plain, x);
                    state.step(coefficients, x);
                }
                const float fields[][2] = {{plain.s1, state.s1}, {plain.s2, state.s2}, {plain.lp, state.lp},
                                           {plain.bp, state.bp}, {plain.hp, state.hp}};
                for (const auto& f : fields)
                    ASSERT_EQ(bits(f[1]), bits(f[0])) << damping << (ticks ? " tick" : " step") << ", input " << i;
            }
            dsp::Svf stored = coefficients;
            state.storeTo(stored);
            const float fields[][2] = {{plain.k, stored.k},   {plain.a1, stored.a1}, {plain.a2, stored.a2},
                                       {plain.a3, stored.a3}, {plain.s1, stored.s1}, {plain.s2, stored.s2},
                                       {plain.lp, stored.lp}, {plain.bp, stored.bp}, {plain.hp, stored.hp}};
            for (const auto& f : fields) EXPECT_EQ(bits(f[1]), bits(f[0])) << damping;
        }
    }
}

// The band into the high-pass side by side is the band's SvfState::step then the high-pass's
// SvfState::tick of k times the band (a hat's) or of the low-pass and half k times the band (SNARE's),
// frame after frame: the outputs and every field of both filters after each eight frames, with a
// sweep making the filters again before each place in the eight (and at none), over inputs that
// ring, fall silent through the flush's threshold, jump to large values and turn NaN.
TEST(DrumLanes, TheBandIntoTheHighPassInLanesIsTheTwoFiltersFrameAfterFrame) {
    // Long enough a silence that a sweep down to a few hertz rings down through the threshold.
    std::vector<float> inputs = filterInputs(0x3c6ef372u, 720, 200000);
    inputs.resize(inputs.size() / 8 * 8);
    struct Pair {
        float hz, bandDamping, highShare, highDamping;
        bool snare;  // fed SNARE's mix, the sweep making the band alone again
    };
    // A hat's band and high-pass, filters near the ends of the range, and SNARE's band over its
    // fixed high-pass.
    const Pair pairs[] = {{7000, 1 / 0.9f, 0.55f, 0.7f, false},
                          {60, 1.804f, 0.5f, 0.7f, false},
                          {20000, 0.7f, 1.05f, 1 / 1.4f, false},
                          {3600, 0.7f, 0.1f, 0.7f, true}};
    const auto snareFeed = [](float k, auto bp, auto lp) { return lp + 0.5f * k * bp; };
    for (const Pair& p : pairs) {
        dsp::Svf band, high;
        band.design(p.hz, 48000, p.bandDamping);
        high.design(p.highShare * p.hz, 48000, p.highDamping);
        dsp::Svf laneBand = band, laneHigh = high;
        int sweeps = 0;
        bool zeroed = false;
        const auto sweep = [&](dsp::Svf& b, dsp::Svf& h, int at) {
            // The damping too, so the high-pass must take the band's k of the frame it follows.
            const float hz = p.hz * std::exp2(-4.0f * float((sweeps + at) % 9) / 8);
            const float wider = 1 + 0.125f * float((sweeps + at) % 3);
            b.design(hz, 48000, wider * p.bandDamping);
            if (!p.snare) h.design(p.highShare * hz, 48000, wider * p.highDamping);
        };
        for (std::size_t i = 0; i < inputs.size(); i += 8) {
            const int at = int(i / 8 % 10) - 1;  // -1 (none), then each frame of the eight
            const float* x = inputs.data() + i;
            float plain[8], lanes[8];
            drum::SvfState b(band), h(high);
            for (int j = 0; j < 8; ++j) {
                if (j == at) sweep(band, high, at);
                b.step(band, x[j]);
                h.tick(high, p.snare ? b.lp + 0.5f * band.k * b.bp : band.k * b.bp);
                plain[j] = h.hp;
            }
            b.storeTo(band);
            h.storeTo(high);
            const auto remake = [&] { sweep(laneBand, laneHigh, at); };
            if (p.snare)
                drum::bandIntoHighPass<8>(laneBand, laneHigh, x, lanes, at, remake, snareFeed);
            else
                drum::bandIntoHighPass<8>(laneBand, laneHigh, x, lanes, at, remake);
            ++sweeps;
            for (int j = 0; j < 8; ++j) ASSERT_EQ(bits(lanes[j]), bits(plain[j])) << p.hz << " Hz, input " << i + j;
            for (const auto& [mine, theirs] : {std::pair{laneBand, band}, std::pair{laneHigh, high}}) {
                const float fields[][2] = {{theirs.k, mine.k},   {theirs.a1, mine.a1}, {theirs.a2, mine.a2},
                                           {theirs.a3, mine.a3}, {theirs.s1, mine.s1}, {theirs.s2, mine.s2},
                                           {theirs.lp, mine.lp}, {theirs.bp, mine.bp}, {theirs.hp, mine.hp}};
                for (const auto& f : fields) ASSERT_EQ(bits(f[1]), bits(f[0])) << p.hz << " Hz, input " << i;
            }
            zeroed = zeroed || (i > 720 && band.s1 == 0 && band.s2 == 0 && high.s1 == 0 && high.s2 == 0);
        }
        EXPECT_TRUE(zeroed) << p.hz << " Hz: the silence reaches the flush";
    }
}

}  // namespace drum_kernels_test
}  // namespace kelvo
