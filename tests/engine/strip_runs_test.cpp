// The run versions of the strip and its kernels against their frame-by-frame forms, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "edit/lane_points.h"
#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/meters.h"
#include "engine/mod_fx.h"
#include "engine/room.h"
#include "engine/track_strip.h"
#include "engine/track_params.h"
#include "engine/track_strip_stages.h"
#include "engine/vinyl.h"
#include "engine_harness.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/targets.h"
#include "strip_rig.h"

namespace kelvo::test {
namespace strip_runs_test {

constexpr double kRate = 48000;
// Run lengths in turn: full runs, short ones and single frames, so designs and countdowns fall at
// every place inside a run.
constexpr int kLengths[] = {32, 7, 1, 32, 19, 32, 3, 32, 32, 11, 2, 32, 25, 32, 5, 32};

int lengthOf(int run) { return kLengths[run % int(std::size(kLengths))]; }

// A test signal: noise bursts with silences between them, so tails ring out and states settle.
float signalAt(int frame, std::uint32_t seed) {
    const bool sounding = (frame / 700) % 3 != 2;
    if (!sounding) return 0;
    std::uint32_t x = seed ^ (std::uint32_t(frame) * 2654435761u);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return 0.6f * (float(x >> 8) / 8388608.0f - 1.0f);
}

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Drives two copies of a kernel over `frames` frames: one frame by frame, the other in runs.
// `change(kernel, run)` moves the inputs before each run; both see the same changes.
template <class Kernel>
void expectRunsMatchFrames(Kernel& frames, Kernel& runs, int total,
                           const std::function<void(Kernel&, int)>& change,
                           const std::function<void(Kernel&, float&, float&, float)>& frame,
                           const std::function<void(Kernel&, float*, float*, const float*, int)>& run) {
    int i = 0;
    for (int r = 0; i < total; ++r) {
        const int n = lengthOf(r);
        change(frames, r);
        change(runs, r);
        float left[kRunFrames], right[kRunFrames], gain[kRunFrames];
        for (int k = 0; k < n; ++k) {
            left[k] = signalAt(i + k, 1);
            right[k] = signalAt(i + k, 2);
            gain[k] = 0.5f + 0.5f * float((i + k) % 97) / 97.0f;
        }
        run(runs, left, right, gain, n);
        for (int k = 0; k < n; ++k, ++i) {
            float l = signalAt(i, 1), rr = signalAt(i, 2);
            frame(frames, l, rr, gain[k]);
            ASSERT_TRUE(same(l, left[k]) && same(rr, right[k])) << "frame " << i << ": " << l << " " << left[k];
        }
    }
}

struct ModCase {
    const char* name;
    std::uint8_t type;
    std::function<void(dsp::ModFx&, int run)> change;
};

void PrintTo(const ModCase& c, std::ostream* os) { *os << c.name; }

class ModFxRuns : public ::testing::TestWithParam<ModCase> {};

TEST_P(ModFxRuns, RunMatchesFrameByFrame) {
    const ModCase& c = GetParam();
    auto a = std::make_unique<dsp::ModFx>(), b = std::make_unique<dsp::ModFx>();
    for (dsp::ModFx* fx : {a.get(), b.get()}) {
        dsp::modFxPrepare(*fx, kRate);
        fx->type = c.type;
        fx->rate = 1.7f;
        fx->depth = 0.8f;
        fx->feedback = 0.6f;
        fx->mix = 0.5f;
        fx->tone = 0.3f;
    }
    expectRunsMatchFrames<dsp::ModFx>(
        *a, *b, 6000, c.change, [](dsp::ModFx& fx, float& l, float& r, float) { dsp::modFxFrame(fx, l, r); },
        [](dsp::ModFx& fx, float* l, float* r, const float*, int n) { dsp::modFxRun(fx, l, r, n); });
}

const auto kHeld = [](dsp::ModFx&, int) {};
// Every 29 runs input `which` (depth, mix, feedback, tone, width) moves while the others stay
// where they settled.
std::function<void(dsp::ModFx&, int)> oneMoving(int which) {
    return [which](dsp::ModFx& fx, int r) {
        if (r % 29 != 5) return;
        const float to = float(r % 4) / 4.0f;
        float* inputs[] = {&fx.depth, &fx.mix, &fx.feedback, &fx.tone, &fx.width};
        *inputs[which] = which == 2 ? to - 0.4f : to + 0.1f;
    };
}
// The same without feedback from the start, which the PHASER's blocks need.
std::function<void(dsp::ModFx&, int)> oneMovingWithoutFeedback(int which) {
    return [moving = oneMoving(which)](dsp::ModFx& fx, int r) {
        if (r == 0) fx.feedback = 0;
        moving(fx, r);
    };
}

void rateSteps(dsp::ModFx& fx, int r) {
    constexpr float kRates[] = {0.01f, 1.0f, 2.5f, 12.0f, 0.3f};
    fx.rate = kRates[r % 5];
}

INSTANTIATE_TEST_SUITE_P(
    ModFx, ModFxRuns,
    ::testing::Values(ModCase{"Chorus", 1, kHeld}, ModCase{"Ensemble", 2, kHeld}, ModCase{"Flanger", 3, kHeld},
                      ModCase{"Phaser", 4, kHeld},
                      // Inputs that move between runs: the smoothed values follow inside them.
                      ModCase{"ChorusMoving", 1,
                              [](dsp::ModFx& fx, int r) {
                                  fx.depth = float(r % 5) / 4.0f;
                                  fx.tone = float(r % 3) / 2.0f;
                                  fx.mix = r % 7 == 0 ? 0.0f : 0.6f;
                              }},
                      ModCase{"PhaserStagesAndRate",
                              4,
                              [](dsp::ModFx& fx, int r) {
                                  fx.rate = 0.1f + float(r % 4);
                                  if (r % 9 == 4) fx.stages = fx.stages == 12 ? 6 : 12;
                              }},
                      // Mode changes fade out and in across runs; a woken kernel starts at its targets.
                      ModCase{"ModeChangesAndWakes", 1,
                              [](dsp::ModFx& fx, int r) {
                                  if (r % 11 == 5) fx.type = std::uint8_t(fx.type % 5 + 1);
                                  if (r % 13 == 6) fx.wake = true;
                              }},
                      ModCase{"Off", 0, kHeld},
                      // One input moving, on each mode: the others settle, that one glides.
                      ModCase{"EnsembleDepthMoves", 2, oneMoving(0)}, ModCase{"ChorusMixMoves", 1, oneMoving(1)},
                      ModCase{"FlangerFeedbackMoves", 3, oneMoving(2)}, ModCase{"PhaserToneMoves", 4, oneMovingWithoutFeedback(3)},
                      ModCase{"EnsembleWidthMoves", 2, oneMoving(4)}, ModCase{"PhaserDepthMoves", 4, oneMovingWithoutFeedback(0)},
                      // The rate between runs, below and above its bounds and where the ENSEMBLE's
                      // fast LFO meets its ceiling: the LFOs' steps follow it from run to run.
                      ModCase{"EnsembleRateMoves", 2, rateSteps}, ModCase{"FlangerRateMoves", 3, rateSteps},
                      ModCase{"ChorusRateMoves", 1, rateSteps}),
    [](const ::testing::TestParamInfo<ModCase>& info) { return std::string(info.param.name); });

struct RoomCase {
    const char* name;
    std::function<void(dsp::Room&, int run)> change;
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

class RoomRuns : public ::testing::TestWithParam<RoomCase> {};

TEST_P(RoomRuns, RunMatchesFrameByFrame) {
    auto a = std::make_unique<dsp::Room>(), b = std::make_unique<dsp::Room>();
    for (dsp::Room* room : {a.get(), b.get()}) {
        dsp::roomPrepare(*room, kRate);
        room->mix = 0.3f;
    }
    expectRunsMatchFrames<dsp::Room>(
        *a, *b, 8000, GetParam().change, [](dsp::Room& room, float& l, float& r, float) { dsp::roomFrame(room, l, r); },
        [](dsp::Room& room, float* l, float* r, const float*, int n) { dsp::roomRun(room, l, r, n); });
}

INSTANTIATE_TEST_SUITE_P(Room, RoomRuns,
                         ::testing::Values(RoomCase{"Held", [](dsp::Room&, int) {}},
                                           // Designs ramp the lines and the span inside runs.
                                           RoomCase{"SizeDecayAndDampingMove",
                                                    [](dsp::Room& room, int r) {
                                                        room.size = float(r % 6) / 5.0f;
                                                        room.decay = 0.2f + 0.3f * float(r % 5);
                                                        room.damping = float(r % 4) / 3.0f;
                                                    }},
                                           // The tail rings out with the mix at 0, and the room clears.
                                           RoomCase{"MixFallsToZeroAndBack",
                                                    [](dsp::Room& room, int r) {
                                                        room.mix = (r / 40) % 2 == 0 ? 0.4f : 0.0f;
                                                    }},
                                           // Lines read only a few samples back, nearer than a run's own
                                           // writes, and creep (the held design keeps their steps): a run
                                           // must read what its earlier frames wrote.
                                           RoomCase{"LinesShorterThanARun",
                                                    [](dsp::Room& room, int r) {
                                                        if (r != 1) return;
                                                        constexpr float kDelays[] = {2, 5, 9, 13, 16, 17, 30, 300};
                                                        constexpr float kSteps[] = {0.001f,  -0.0005f, 0.002f,
                                                                                    0,       -0.001f,  0.0013f,
                                                                                    -0.003f, 0};
                                                        for (int i = 0; i < dsp::Room::kLines; ++i) {
                                                            room.delay[i] = kDelays[i];
                                                            room.delayStep[i] = kSteps[i];
                                                        }
                                                    }}),
                         [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

// A ROOM hears a burst and then long silence, until its state is all +0 and it takes the quiet
// frame; then input again. Against the same ROOM through the network every frame, bit for bit.
struct QuietRoomCase {
    const char* name;
    bool byRuns;                                        // the quiet room in runs; else frame by frame
    std::function<void(dsp::Room&, int frame)> change;  // on frames that are multiples of 500
};

void PrintTo(const QuietRoomCase& c, std::ostream* os) { *os << c.name; }

class RoomQuiet : public ::testing::TestWithParam<QuietRoomCase> {};

constexpr int kSecondBurst = 90000;

// Noise for the first 1500 frames and from kSecondBurst on; between them silence, +0 and -0.
float burstAt(int frame, std::uint32_t seed) {
    if (frame < 1500 || frame >= kSecondBurst) return signalAt(frame % 700, seed);
    return frame % 3 == 0 ? -0.0f : 0.0f;
}

bool sameMovingState(const dsp::Room& a, const dsp::Room& b) {
    for (int line = 0; line < dsp::Room::kLines; ++line)
        if (!same(a.delay[line], b.delay[line]) || !same(a.gainA[line], b.gainA[line]) ||
            !same(a.gainB[line], b.gainB[line]) || a.lineWrite[line] != b.lineWrite[line])
            return false;
    return same(a.span, b.span) && same(a.dry, b.dry) && same(a.wet, b.wet) && same(a.mixNow, b.mixNow) &&
           a.countdown == b.countdown && a.ringing == b.ringing &&
           a.reflections[0].writeIndex == b.reflections[0].writeIndex &&
           a.reflections[1].writeIndex == b.reflections[1].writeIndex;
}

TEST_P(RoomQuiet, QuietFramesMatchTheNetwork) {
    const QuietRoomCase& c = GetParam();
    auto quiet = std::make_unique<dsp::Room>(), full = std::make_unique<dsp::Room>();
    for (dsp::Room* room : {quiet.get(), full.get()}) {
        dsp::roomPrepare(*room, kRate);
        room->mix = 0.4f;
        room->decay = 0.1f;
        room->size = 0.3f;
    }
    full->fullNetwork = true;
    constexpr int kTotal = kSecondBurst + 6000;
    int quietFrames = 0, firstQuiet = -1, lastQuiet = -1;
    for (int i = 0, r = 0; i < kTotal; ++r) {
        // Runs end before each change, so both rooms see it on the same frame.
        int n = c.byRuns ? std::min(lengthOf(r), kTotal - i) : 1;
        for (int k = 1; k < n; ++k)
            if ((i + k) % 500 == 0) n = k;
        if (i % 500 == 0) {
            c.change(*quiet, i);
            c.change(*full, i);
        }
        float left[kRunFrames], right[kRunFrames];
        for (int k = 0; k < n; ++k) {
            left[k] = burstAt(i + k, 1);
            right[k] = burstAt(i + k, 2);
        }
        if (i >= 1500 && dsp::roomQuiet(*quiet)) {
            quietFrames += n;
            if (firstQuiet < 0) firstQuiet = i;
            lastQuiet = i;
        }
        if (c.byRuns)
            dsp::roomRun(*quiet, left, right, n);
        else
            dsp::roomFrame(*quiet, left[0], right[0]);
        for (int k = 0; k < n; ++k, ++i) {
            float l = burstAt(i, 1), rr = burstAt(i, 2);
            dsp::roomFrame(*full, l, rr);
            ASSERT_TRUE(same(l, left[k]) && same(rr, right[k])) << "frame " << i << ": " << l << " " << left[k];
        }
        // What moves without input moves the same, though no output shows it until taps reach it.
        ASSERT_TRUE(sameMovingState(*quiet, *full)) << "frame " << i;
    }
    // The shortcut began in the silence once the tail had flushed to 0, held, and ended with the
    // second burst.
    EXPECT_GT(firstQuiet, 1500 + quiet->quietLength);
    EXPECT_GT(quietFrames, 20000);
    EXPECT_LE(lastQuiet, kSecondBurst);
    EXPECT_FALSE(dsp::roomQuiet(*quiet));
}

INSTANTIATE_TEST_SUITE_P(
    Room, RoomQuiet,
    ::testing::Values(
        QuietRoomCase{"HeldByFrames", false, [](dsp::Room&, int) {}},
        QuietRoomCase{"HeldByRuns", true, [](dsp::Room&, int) {}},
        // The same in the four-lane stretch, which counts the quiet frames its own way.
        QuietRoomCase{"HeldByRunsInFourLanes", true, [](dsp::Room& room, int) { room.fourLanes = true; }},
        // Mix, size and decay move while the room is quiet: the ramps, span and dry/wet follow.
        QuietRoomCase{"MixAndSizeMove", true,
                      [](dsp::Room& room, int i) {
                          room.mix = 0.2f + 0.15f * float((i / 500) % 4);
                          room.size = float((i / 500) % 5) / 4.0f;
                          room.decay = 0.1f + 0.02f * float((i / 1000) % 3);
                      }},
        // The mix falls to 0 in the silence: the room rings on zeros, fades to dry and clears, and
        // the mix comes back before the second burst.
        QuietRoomCase{"MixFallsToZeroAndBack", true,
                      [](dsp::Room& room, int i) { room.mix = i >= 60000 && i < 75000 ? 0.0f : 0.4f; }}),
    [](const ::testing::TestParamInfo<QuietRoomCase>& info) { return std::string(info.param.name); });

// A quiet ROOM's runs of silence (+0, -0 and the non-finite values sample() takes to 0) broken
// by single clicks at scattered places inside runs, its mix and size moving: the silent frames
// of a run go together up to each click, and must match the same ROOM frame by frame to the bit.
TEST(RoomQuietRuns, SilentFramesTogetherMatchFrameByFrame) {
    auto frames = std::make_unique<dsp::Room>(), runs = std::make_unique<dsp::Room>();
    for (dsp::Room* room : {frames.get(), runs.get()}) {
        dsp::roomPrepare(*room, kRate);
        room->mix = 0.4f;
        room->decay = 0.1f;
        room->size = 0.3f;
    }
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kSilence[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), kInf, -kInf};
    // Clicks once the tail has flushed to 0, inside a run; then the room falls quiet again.
    const auto inputAt = [&](int frame, int side) {
        if (frame < 1500) return signalAt(frame, std::uint32_t(side + 5));
        if (frame == 60001 + side || frame == 60005) return 0.5f;
        return kSilence[(frame / 3 + side) % 5];
    };
    constexpr int kTotal = 110000;
    int quietFrames = 0;
    for (int i = 0, r = 0; i < kTotal; ++r) {
        const int n = std::min(1 + (r * 13) % kRunFrames, kTotal - i);
        for (dsp::Room* room : {frames.get(), runs.get()}) {
            room->mix = 0.2f + 0.1f * float((r / 50) % 3);
            room->size = float((r / 70) % 4) / 3.0f;
        }
        float left[kRunFrames], right[kRunFrames];
        for (int k = 0; k < n; ++k) {
            left[k] = inputAt(i + k, 0);
            right[k] = inputAt(i + k, 1);
        }
        if (dsp::roomQuiet(*runs)) quietFrames += n;
        dsp::roomRun(*runs, left, right, n);
        for (int k = 0; k < n; ++k, ++i) {
            float l = inputAt(i, 0), rr = inputAt(i, 1);
            dsp::roomFrame(*frames, l, rr);
            ASSERT_TRUE(same(l, left[k]) && same(rr, right[k])) << "frame " << i << ": " << l << " " << left[k];
        }
        ASSERT_TRUE(sameMovingState(*frames, *runs)) << "run " << r;
        ASSERT_EQ(frames->zeroFrames, runs->zeroFrames) << "run " << r;
        ASSERT_TRUE(same(frames->normalisation, runs->normalisation)) << "run " << r;
    }
    // The silences before and after the clicks went through the quiet runs.
    EXPECT_GT(quietFrames, 25000);
    EXPECT_TRUE(dsp::roomQuiet(*runs));
}

// A ROOM in runs of every length from 1 to 32 against the same ROOM frame by frame, at rates
// where the reflection lines are short (8 kHz) and long (96 kHz), and at one where a stretch's
// widest taps reach back far enough that the run must take the frames one by one.
struct RoomRateCase {
    const char* name;
    double rate;
    std::function<void(dsp::Room&, int run)> change;
};

void PrintTo(const RoomRateCase& c, std::ostream* os) { *os << c.name; }

class RoomRunRates : public ::testing::TestWithParam<RoomRateCase> {};

void roomRunsMatchFrames(const RoomRateCase& c, bool fourLanes) {
    auto frames = std::make_unique<dsp::Room>(), runs = std::make_unique<dsp::Room>();
    for (dsp::Room* room : {frames.get(), runs.get()}) {
        dsp::roomPrepare(*room, c.rate);
        room->mix = 0.35f;
    }
    runs->fourLanes = fourLanes;
    constexpr int kTotal = 12000;
    for (int i = 0, r = 0; i < kTotal; ++r) {
        const int n = 1 + (r * 13) % kRunFrames;  // every length 1..32, in a scattered order
        c.change(*frames, r);
        c.change(*runs, r);
        float left[kRunFrames], right[kRunFrames];
        for (int k = 0; k < n; ++k) {
            left[k] = signalAt(i + k, 3);
            right[k] = signalAt(i + k, 4);
        }
        dsp::roomRun(*runs, left, right, n);
        for (int k = 0; k < n; ++k, ++i) {
            float l = signalAt(i, 3), rr = signalAt(i, 4);
            dsp::roomFrame(*frames, l, rr);
            ASSERT_TRUE(same(l, left[k]) && same(rr, right[k])) << "frame " << i << ": " << l << " " << left[k];
        }
        ASSERT_TRUE(sameMovingState(*frames, *runs)) << "run " << r;
        ASSERT_EQ(frames->zeroFrames, runs->zeroFrames) << "run " << r;
        for (int line = 0; line < dsp::Room::kLines; ++line)
            ASSERT_TRUE(same(frames->damp[line], runs->damp[line])) << "run " << r << " line " << line;
        ASSERT_TRUE(same(frames->inputState[0], runs->inputState[0]) && same(frames->inputState[1], runs->inputState[1]));
    }
}

// The stretches in the eight-lane form where the processor has it, and in the four-lane form.
TEST_P(RoomRunRates, RunMatchesFrameByFrame) {
    for (const bool fourLanes : {false, true}) {
        SCOPED_TRACE(fourLanes ? "four lanes" : "widest lanes");
        roomRunsMatchFrames(GetParam(), fourLanes);
    }
}

// Size, decay, damping and mix move between runs, so designs ramp the lines, the span and the
// dry/wet inside them.
void roomMoves(dsp::Room& room, int r) {
    room.size = float(r % 6) / 5.0f;
    room.decay = 0.15f + 0.35f * float(r % 5);
    room.damping = float(r % 4) / 3.0f;
    room.mix = 0.1f + 0.2f * float(r % 4);
}

INSTANTIATE_TEST_SUITE_P(
    Room, RoomRunRates,
    ::testing::Values(RoomRateCase{"Held48k", 48000, [](dsp::Room&, int) {}},
                      RoomRateCase{"Moving48k", 48000, roomMoves}, RoomRateCase{"Moving8k", 8000, roomMoves},
                      RoomRateCase{"Moving96k", 96000, roomMoves},
                      // The mix rests at 0 for a while: the tail rings on zeros, the room clears and
                      // snaps to its design when the mix returns.
                      RoomRateCase{"MixRestsAtZero8k", 8000,
                                   [](dsp::Room& room, int r) {
                                       roomMoves(room, r);
                                       if ((r / 60) % 2 == 1) room.mix = 0;
                                   }},
                      // At 81280 Hz the largest size puts the widest tap 2032 samples back on a
                      // 2048-sample reflection line, and now and then the span stands half a
                      // sample past its target, as a ramp's rounding can leave it: a 16-frame
                      // stretch would wrap onto its own writes, shorter ones do not.
                      RoomRateCase{"WidestTapsNearTheWrap", 81280,
                                   [](dsp::Room& room, int r) {
                                       room.size = 1;
                                       room.mix = 0.2f + 0.1f * float(r % 3);
                                       if (r % 8 == 0 && r > 0) room.span = 2032.5f;
                                   }}),
    [](const ::testing::TestParamInfo<RoomRateCase>& info) { return std::string(info.param.name); });

// Whole runs of a room whose design has settled, so every stretch is a full run with the span
// held: as the write indices go round, the early taps that read in place and those that reach
// across a reflection line's end take turns, some stretches with every tap in place and some with
// a few gathered, and all must match the frames to the bit.
TEST(RoomRuns, WholeRunsWithTapsAcrossTheWrapMatchFrames) {
    for (const float size : {0.0f, 0.45f, 0.8f}) {
        for (const bool fourLanes : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << (fourLanes ? ", four lanes" : ""));
            auto frames = std::make_unique<dsp::Room>(), runs = std::make_unique<dsp::Room>();
            for (dsp::Room* room : {frames.get(), runs.get()}) {
                dsp::roomPrepare(*room, kRate);
                room->mix = 0.3f;
                room->size = size;
            }
            runs->fourLanes = fourLanes;
            constexpr int kTotal = 9000;
            for (int i = 0, r = 0; i < kTotal; ++r) {
                float left[kRunFrames], right[kRunFrames];
                for (int k = 0; k < kRunFrames; ++k) {
                    left[k] = signalAt(i + k, 6);
                    right[k] = signalAt(i + k, 7);
                }
                dsp::roomRun(*runs, left, right, kRunFrames);
                for (int k = 0; k < kRunFrames; ++k, ++i) {
                    float l = signalAt(i, 6), rr = signalAt(i, 7);
                    dsp::roomFrame(*frames, l, rr);
                    ASSERT_TRUE(same(l, left[k]) && same(rr, right[k])) << "frame " << i << ": " << l << " " << left[k];
                }
                ASSERT_TRUE(sameMovingState(*frames, *runs)) << "run " << r;
                ASSERT_EQ(frames->zeroFrames, runs->zeroFrames) << "run " << r;
                ASSERT_TRUE(same(frames->inputState[0], runs->inputState[0]) &&
                            same(frames->inputState[1], runs->inputState[1]));
            }
        }
    }
}

TEST(RoomRuns, UnpreparedRoomPassesRunsThrough) {
    dsp::Room room;
    float left[4] = {0.1f, -0.2f, 0.3f, 0.4f}, right[4] = {0.5f, 0.6f, -0.7f, 0.8f};
    dsp::roomRun(room, left, right, 4);
    EXPECT_EQ(left[2], 0.3f);
    EXPECT_EQ(right[3], 0.8f);
}

struct VinylCase {
    const char* name;
    std::function<void(dsp::Vinyl&, int run)> change;
};

void PrintTo(const VinylCase& c, std::ostream* os) { *os << c.name; }

class VinylRuns : public ::testing::TestWithParam<VinylCase> {};

TEST_P(VinylRuns, RunMatchesFrameByFrame) {
    auto a = std::make_unique<dsp::Vinyl>(), b = std::make_unique<dsp::Vinyl>();
    for (dsp::Vinyl* v : {a.get(), b.get()}) {
        dsp::vinylPrepare(*v, kRate);
        v->crackle = 0.7f;
        v->tone = 0.4f;
    }
    expectRunsMatchFrames<dsp::Vinyl>(
        *a, *b, 8000, GetParam().change,
        [](dsp::Vinyl& v, float& l, float& r, float gain) { dsp::vinylFrame(v, l, r, gain); },
        [](dsp::Vinyl& v, float* l, float* r, const float* gain, int n) { dsp::vinylRun(v, l, r, gain, n); });
}

INSTANTIATE_TEST_SUITE_P(Insert, VinylRuns,
                         ::testing::Values(VinylCase{"Held", [](dsp::Vinyl&, int) {}},
                                           // A moving tone is designed again on a run's first frame.
                                           VinylCase{"ToneRateAndCrackleMove",
                                                     [](dsp::Vinyl& v, int r) {
                                                         v.tone = float(r % 4) / 3.0f;
                                                         v.rate = 0.3f + float(r % 3);
                                                         v.crackle = r % 5 == 0 ? 0.0f : 1.0f;
                                                         v.mix = float(r % 6) / 5.0f;
                                                     }}),
                         [](const ::testing::TestParamInfo<VinylCase>& info) { return std::string(info.param.name); });

// The strip of track 0 in two rigs: frame by frame as the frame loop runs it, and in runs as the
// render loop's run does, frame by frame only where the run version declines.
float inputAt(int frame, std::uint32_t seed) { return frame < 3000 ? 2.0f * signalAt(frame, seed) : 0.0f; }

constexpr int kNoLane = -1;
constexpr int kBoostLane = -2;  // the performance effect BOOST I, which reaches the strip through its sends
constexpr int kEngineLane = -3;  // the track's first engine control, which only the voices read
constexpr int kWashoutLane = -4;  // the performance effect WASHOUT, which reaches both sends
constexpr int kTouchLane = -5;    // a touch of HIGHPASS moving, a value of the track that is not a Lane's
constexpr int kHighpass = int(automation::TrackTarget::HIGHPASS);
constexpr int kLowpass = int(automation::TrackTarget::LOWPASS);
constexpr int kLevel = int(automation::TrackTarget::LEVEL);
constexpr int kCrushBits = int(automation::TrackTarget::CRUSH_BITS);
constexpr int kPan = int(automation::TrackTarget::PAN);
constexpr int kWidth = int(automation::TrackTarget::WIDTH);
constexpr int kModMix = int(automation::TrackTarget::MOD_MIX);
constexpr int kSend1 = int(automation::TrackTarget::SEND_1);
constexpr int kDrive = int(automation::TrackTarget::DRIVE);
constexpr int kDuckAmount = int(automation::TrackTarget::DUCK_AMOUNT);
constexpr int kMonoBelow = int(automation::TrackTarget::MONO_BELOW);
constexpr int kEqLow = int(automation::TrackTarget::EQ_LOW);
constexpr int kTrim = int(automation::TrackTarget::TRIM);
constexpr int kDuckRelease = int(automation::TrackTarget::DUCK_RELEASE);
constexpr int kCrushRate = int(automation::TrackTarget::CRUSH_RATE);

// What plays before a track Lane's value: nothing, or a Lock, a touch or a Macro holding the
// target still while the Lane moves.
enum class Over { NONE, LOCK, TOUCH, MACRO };

struct StripCase {
    const char* name;
    std::function<void(Track&)> setUp;
    int frames;
    bool playing;
    int lane = kNoLane;  // the track target a Lane moves every frame, or one of the lanes above
    float (*input)(int frame, std::uint32_t seed) = inputAt;
    Over over = Over::NONE;
    float (*laneValue)(int lane, int frame) = nullptr;  // the Lane's value at a frame; laneAt when null
    bool boost = false;  // BOOST I moves too, as performanceEdges sets it, behind the track's Lane
    void (*beforeRun)(EngineState& s, int frame) = nullptr;  // moves either state before the run at `frame`
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

// A LEVEL Lane plays 0.4 over frames 100000 .. 109999, set on the playback values alone.
void laneReachesSettled(EngineState& s, int frame) {
    TrackPlayback& pb = s.playback[0];
    const std::uint64_t level = std::uint64_t(1) << kLevel;
    const bool on = frame >= 100000 && frame < 110000;
    pb.playbackMask = on ? pb.playbackMask | level : pb.playbackMask & ~level;
    pb.automation[std::size_t(kLevel)] = on ? 0.4f : std::numeric_limits<float>::quiet_NaN();
}

class StripRuns : public ::testing::TestWithParam<StripCase> {};

void setUpRig(StripRig& rig, const StripCase& c) {
    c.setUp(rig.track(0));
    rig.prepare();
    EngineState& s = rig.state();
    s.transport.playing = c.playing;
    s.run.firstValue.fill(0);
    s.run.performanceEnd = 0;
    TrackPlayback& pb = s.playback[0];
    if (c.lane >= 0) {
        pb.playbackMask |= std::uint64_t(1) << c.lane;
        pb.touch[std::size_t(c.lane)] = pb.lock[std::size_t(c.lane)] = std::numeric_limits<float>::quiet_NaN();
        s.run.value[0] = &pb.automation[std::size_t(c.lane)];
        // A still value the Lane's steps never reach.
        const float still = c.lane == kMonoBelow ? 90.0f : 0.37f;
        switch (c.over) {
            case Over::NONE: break;
            case Over::LOCK:
                pb.lock[std::size_t(c.lane)] = still;
                pb.lockMask |= std::uint64_t(1) << c.lane;
                break;
            case Over::TOUCH: pb.touch[std::size_t(c.lane)] = still; break;
            case Over::MACRO:
                pb.macroValue[std::size_t(c.lane)] = still;
                pb.macroMask |= std::uint64_t(1) << c.lane;
                break;
        }
    } else if (c.lane == kEngineLane) {
        s.run.value[0] = &pb.engine[0];
    } else if (c.lane == kTouchLane) {
        pb.playbackMask |= std::uint64_t(1) << kHighpass;
        pb.lock[std::size_t(kHighpass)] = std::numeric_limits<float>::quiet_NaN();
        s.run.value[0] = &pb.touch[std::size_t(kHighpass)];
    } else if (c.lane == kBoostLane || c.lane == kWashoutLane) {
        const auto effect = c.lane == kBoostLane ? PerformanceEffect::BOOST_I : PerformanceEffect::WASHOUT;
        s.run.value[0] = &s.busPlayback.performance[std::size_t(effect)];
        s.run.performanceEnd = 1;
        s.run.firstValue[kMaxTracks + 1] = 1;
    }
    // A track's lane is the first of the list: every later range starts after it.
    if (c.lane >= 0 || c.lane == kEngineLane || c.lane == kTouchLane)
        for (int t = 1; t < kMaxTracks + 2; ++t) s.run.firstValue[t] = 1;
    if (c.lane == kBoostLane || c.lane == kWashoutLane) s.run.firstValue[kMaxTracks] = 0;
    if (c.boost) {
        s.run.value[1] = &s.busPlayback.performance[std::size_t(PerformanceEffect::BOOST_I)];
        s.run.performanceEnd = 2;
        s.run.firstValue[kMaxTracks + 1] = 2;
    }
}

// The lane's value at a frame: HIGHPASS (or its touch) sweeping, LOWPASS open (off) on some frames and sweeping on
// the others, LEVEL swaying, CRUSH_BITS off on some frames and a new amount on the others, MOD_MIX
// at 0 on stretches of two frames and moving on the others, MONO_BELOW off on some frames and
// sweeping on the others, the rest (BOOST I, WASHOUT, PAN, WIDTH)
// rising in steps.
float laneAt(int lane, int frame) {
    switch (lane) {
        case kHighpass:
        case kTouchLane: return 40.0f + float(frame % 300);
        case kLowpass: return frame % 5 == 0 ? 20000.0f : 500.0f + float(frame % 3000);
        case kLevel: return 0.5f + 0.4f * std::sin(0.01f * float(frame));
        case kCrushBits: return frame % 7 < 2 ? 0.0f : 0.05f * float(frame % 5);
        case kModMix: return frame % 9 < 2 ? 0.0f : 0.2f + 0.1f * float(frame % 4);
        case kMonoBelow: return frame % 6 == 0 ? 0.0f : 30.0f + float(frame % 200);
        default: return 0.02f * float(frame % 50);
    }
}

// A Lane that holds each value long enough for the gain or pan smoothing to settle on it, then
// steps inside a run.
float settlingSteps(int lane, int frame) {
    const bool high = (frame / 6007) % 2 != 0;
    return lane == kLevel ? (high ? 0.8f : 0.5f) : (high ? 0.6f : -0.2f);
}

// Silence after the first notes, with a pulse at 40000 frames (a sleeping strip wakes) and, in
// between, a hiss below the strips' silence threshold.
float hissAndPulse(int frame, std::uint32_t seed) {
    if (frame < 3000 || (frame >= 40000 && frame < 42000)) return 2.0f * signalAt(frame, seed);
    return frame < 40000 ? 1e-9f * signalAt(frame, seed) : 0.0f;
}

// Silence long enough that a strip without notes falls asleep, then a hiss below the silence
// threshold.
float hissAfterSilence(int frame, std::uint32_t seed) { return frame < 30000 ? 0.0f : 1e-9f * signalAt(frame, seed); }

// Loud enough that the finest CRUSH_BITS steps take some samples past 2^23 steps.
float loudAt(int frame, std::uint32_t seed) { return 300.0f * signalAt(frame, seed); }

// A performance value off (NaN), beyond its range on both sides, at -0 and moving.
float performanceEdges(int, int frame) {
    constexpr float kEdges[] = {std::numeric_limits<float>::quiet_NaN(), 1.5f, -0.5f, -0.0f, 1.0f};
    return frame % 9 < 5 ? kEdges[frame % 9] : 0.02f * float(frame % 50);
}

// A mid that sounds on every frame and a side that falls silent after the first notes: the mono
// bass state decays through the flush threshold while the strip keeps its full chain.
float sideFallsSilent(int frame, std::uint32_t seed) {
    if (seed == 4 && frame >= 1500) return 0;
    return 0.1f + std::fabs(signalAt(frame, seed));
}

// A Lane off (NaN) on stretches of three frames, its target playing the track's own value there.
float laneWithGaps(int lane, int frame) {
    return frame % 11 < 3 ? std::numeric_limits<float>::quiet_NaN() : laneAt(lane, frame);
}

// A LEVEL Lane that drops to 0 after the first notes: the gain a resting strip smooths falls
// through the flush threshold.
float levelFallsSilent(int, int frame) { return frame < 2000 ? 0.8f : 0.0f; }

// A duck amount moving every frame, past 1 on some (the factor takes at most 1), at 0 on two
// frames in a thousand, which drop the envelope; off (NaN) on stretches of three frames in the
// gapped version.
float duckAmounts(int, int frame) { return frame % 1000 < 2 ? 0.0f : 0.4f + 0.05f * float(frame % 23); }
float duckAmountsWithGaps(int lane, int frame) {
    return frame % 11 < 3 ? std::numeric_limits<float>::quiet_NaN() : duckAmounts(lane, frame);
}

// Every fourth frame -0 in both sums: the EQ hears signed zeros while the CHORUS keeps the chain
// running on them.
float signedZeros(int frame, std::uint32_t seed) { return frame % 4 == 0 ? -0.0f : inputAt(frame, seed); }

// Both filters ahead of a CHORUS, the other inserts off.
void filtersOnly(Track& tr) {
    tr.highpass = 80;
    tr.lowpass = 3000;
    tr.modType = std::uint8_t(ModType::CHORUS);
    tr.modMix = 0.4f;
}

// The EQ at the given band gains (0 dB bands pass) behind a CHORUS, the other inserts off.
std::function<void(Track&)> eqOnly(float lowDb, float midDb, float highDb, float level = 1) {
    return [=](Track& tr) {
        tr.eqLow = lowDb;
        tr.eqMid = midDb;
        tr.eqHigh = highDb;
        tr.modType = std::uint8_t(ModType::CHORUS);
        tr.modMix = 0.4f;
        tr.level = level;
    };
}

TEST_P(StripRuns, RunMatchesFrameByFrame) {
    const StripCase& c = GetParam();
    StripRig byFrame, byRun;
    setUpRig(byFrame, c);
    setUpRig(byRun, c);
    EngineState& a = byFrame.state();
    EngineState& b = byRun.state();
    const auto see = [](EngineState& s, int k, int) { *s.run.value[0] = s.run.values[k][0]; };
    const auto valueAt = c.laneValue != nullptr ? c.laneValue : laneAt;
    int fastRuns = 0, settledRuns = 0;
    int i = 0;
    for (int r = 0; i < c.frames; ++r) {
        // Runs never cross a control frame: they start on one or end before the next.
        const int length = std::min(lengthOf(r), 32 - i % 32);
        if (r % 37 == 20) {
            triggerDuck(a, 0);
            triggerDuck(b, 0);
        }
        if (c.beforeRun != nullptr) {
            c.beforeRun(a, i);
            c.beforeRun(b, i);
        }
        RunScratch& run = b.run;
        run.clearBusSums();
        run.frames[0] = std::uint64_t(i);  // as the render loop counts the frames
        run.summedTracks = 1;  // as the voices' run marks the rows it added to
        for (int k = 0; k < length; ++k) {
            run.mid[0][std::size_t(k)] = c.input(i + k, 3);
            run.side[0][std::size_t(k)] = 0.3f * c.input(i + k, 4);
            run.values[std::size_t(k)][0] = valueAt(c.lane, i + k);
            if (c.boost) run.values[std::size_t(k)][1] = performanceEdges(0, i + k);
        }
        if (trackStripRun(b, 0, std::uint32_t(i), length, see)) {
            ++fastRuns;
        } else {
            for (int k = 0; k < length; ++k) {
                if (c.lane != kNoLane) see(b, k, 0);
                if (c.boost) *b.run.value[1] = run.values[std::size_t(k)][1];
                b.strips.frameInCall = std::uint32_t(i + k);
                b.sums = FrameSums{};
                b.sums.mid[0] = run.mid[0][std::size_t(k)];
                b.sums.side[0] = run.side[0][std::size_t(k)];
                trackStripFrame(b, 0);
                run.dryLeft[std::size_t(k)] = b.sums.dryLeft;
                run.dryRight[std::size_t(k)] = b.sums.dryRight;
                run.sendILeft[std::size_t(k)] = b.sums.sendILeft;
                run.sendIRight[std::size_t(k)] = b.sums.sendIRight;
                run.sendIILeft[std::size_t(k)] = b.sums.sendIILeft;
                run.sendIIRight[std::size_t(k)] = b.sums.sendIIRight;
                run.stripGain[0][std::size_t(k)] = stripMeters(b, 0).gain;
            }
        }
        for (int k = 0; k < length; ++k, ++i) {
            if (c.lane != kNoLane) *a.run.value[0] = valueAt(c.lane, i);
            if (c.boost) *a.run.value[1] = performanceEdges(0, i);
            a.strips.frameInCall = std::uint32_t(i);
            a.sums = FrameSums{};
            a.sums.mid[0] = c.input(i, 3);
            a.sums.side[0] = 0.3f * c.input(i, 4);
            trackStripFrame(a, 0);
            const std::size_t at = std::size_t(k);
            ASSERT_TRUE(same(a.sums.dryLeft, run.dryLeft[at]) && same(a.sums.dryRight, run.dryRight[at]))
                << "frame " << i << ": " << a.sums.dryLeft << " " << run.dryLeft[at];
            ASSERT_TRUE(same(a.sums.sendILeft, run.sendILeft[at]) && same(a.sums.sendIRight, run.sendIRight[at]) &&
                        same(a.sums.sendIILeft, run.sendIILeft[at]) && same(a.sums.sendIIRight, run.sendIIRight[at]))
                << "frame " << i;
            ASSERT_TRUE(same(stripMeters(a, 0).gain, run.stripGain[0][at])) << "frame " << i;
        }
        // Each run leaves the strip resting, sleeping and settled as its frames do.
        const TrackStrip &sa = a.strips.strips[0], &sb = b.strips.strips[0];
        ASSERT_EQ(a.strips.settled[0], b.strips.settled[0]) << "frame " << i;
        ASSERT_EQ(sa.sleeping, sb.sleeping) << "frame " << i;
        ASSERT_EQ(sa.silentFrames, sb.silentFrames) << "frame " << i;
        ASSERT_TRUE(same(sa.peak, sb.peak) && same(sa.duck, sb.duck) && same(sa.gain, sb.gain)) << "frame " << i;
        settledRuns += a.strips.settled[0];
    }
    const StripMeters &ma = stripMeters(a, 0), &mb = stripMeters(b, 0);
    EXPECT_TRUE(same(ma.peak, mb.peak) && same(ma.duck, mb.duck));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ma.toneSquares), std::bit_cast<std::uint64_t>(mb.toneSquares));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(ma.toneDiffs), std::bit_cast<std::uint64_t>(mb.toneDiffs));
    EXPECT_EQ(a.strips.strips[0].sleeping, b.strips.strips[0].sleeping);
    EXPECT_EQ(a.strips.strips[0].silentFrames, b.strips.strips[0].silentFrames);
    if (!c.playing) {
        EXPECT_TRUE(b.strips.strips[0].sleeping);
    }
    // Each case has stretches the run version takes whole.
    EXPECT_GT(fastRuns, 20);
    // The longest silent case outlasts its peak's decay and settles.
    if (c.frames > 90000) {
        EXPECT_GT(settledRuns, 0);
    }
    // A case that moves the states between runs ends settled once more.
    if (c.beforeRun != nullptr) {
        EXPECT_TRUE(b.strips.settled[0]);
    }
}

// A ROOM with a short tail and a duck: after the notes the ROOM goes quiet and moves on.
void quietRoom(Track& tr) {
    tr.roomMix = 0.5f;
    tr.roomDecay = 0.1f;
    tr.roomSize = 0.3f;
    tr.duckAmount = 0.5f;
    tr.duckRelease = 0.02f;
}

// Every insert of the strip on, with the MOD FX slot's type chosen.
std::function<void(Track&)> everyInsert(ModType mod, DriveType drive, bool side = false) {
    return [=](Track& tr) {
        tr.highpass = 60;
        tr.lowpass = 12000;
        tr.drive = 0.25f;
        tr.driveType = std::uint8_t(drive);
        tr.crushBits = 0.15f;
        tr.crushRate = 0.05f;
        tr.eqLow = 2.0f;
        tr.eqMid = -1.5f;
        tr.eqHigh = 1.0f;
        tr.modType = std::uint8_t(mod);
        tr.modMix = 0.4f;
        tr.modSide = side ? 1 : 0;
        tr.roomMix = 0.25f;
        tr.width = 1.3f;
        tr.monoBelow = 120;
        tr.duckAmount = 0.3f;
        tr.pan = 0.3f;
    };
}

INSTANTIATE_TEST_SUITE_P(
    Strip, StripRuns,
    ::testing::Values(
        StripCase{"Plain", [](Track&) {}, 6000, true},
        StripCase{"ChorusSoft", everyInsert(ModType::CHORUS, DriveType::SOFT), 6000, true},
        StripCase{"EnsembleHard", everyInsert(ModType::ENSEMBLE, DriveType::HARD), 6000, true},
        StripCase{"FlangerTubeSide", everyInsert(ModType::FLANGER, DriveType::TUBE, true), 6000, true},
        StripCase{"PhaserFold", everyInsert(ModType::PHASER, DriveType::FOLD), 6000, true},
        StripCase{"Vinyl", everyInsert(ModType::VINYL, DriveType::SOFT), 6000, true},
        StripCase{"HighpassLane", everyInsert(ModType::CHORUS, DriveType::SOFT), 6000, true, kHighpass},
        // Stopped, the strip counts its silent frames and falls asleep after half a second.
        // CRUSH_RATE keeps the full chain running on silence, so the run version counts the frames.
        StripCase{"StoppedFallsAsleep", [](Track& tr) { tr.crushRate = 0.05f; }, 30000, false},
        // Silent after the notes, the strip rests until its peak has decayed to 0, then settles.
        StripCase{"RestsAndSettles", [](Track&) {}, 100000, true},
        // A settled strip that a LEVEL Lane reaches on a control frame, with nothing telling it,
        // moves to the Lane's gain; once the Lane stops, it settles again on the Track's.
        StripCase{"SettledMeetsALaneOnAControlFrame", [](Track& tr) { tr.pan = 0.3f; }, 140000, true,
                  kNoLane, inputAt, Over::NONE, nullptr, false, laneReachesSettled},
        // The filters, EQ and mono bass ring on after the input ends, taking the full chain on
        // silence, until their states flush to 0 and the strip rests.
        StripCase{"FiltersRingThenRest",
                  [](Track& tr) {
                      tr.highpass = 80, tr.lowpass = 3000, tr.eqLow = 3, tr.eqMid = -2, tr.eqHigh = 1.5f;
                      tr.width = 1.4f, tr.monoBelow = 140, tr.duckAmount = 0.6f, tr.pan = -0.5f;
                  },
                  20000, true},
        // The filters' states decay through the flush threshold and rest at +0 while the CHORUS
        // keeps the chain running; with a HIGHPASS Lane, runs that redesign the filter on the way.
        StripCase{"FiltersDecayThroughTheFlush", filtersOnly, 40000, true},
        StripCase{"HighpassLaneDecaysThroughTheFlush", filtersOnly, 40000, true, kHighpass},
        StripCase{"MonoBassDecaysThroughTheFlush",
                  [](Track& tr) {
                      tr.width = 1.3f;
                      tr.monoBelow = 120;
                  },
                  8000, true, kNoLane, sideFallsSilent},
        // A LOWPASS Lane turns the filter off and on within runs.
        StripCase{"LowpassLaneOnAndOff", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kLowpass},
        // A LEVEL Lane moves the gain a resting strip smooths towards.
        StripCase{"RestingLevelLane", [](Track&) {}, 12000, true, kLevel},
        // Stopped: asleep on a hiss below the silence threshold, woken by a pulse, asleep again.
        StripCase{"SleepsOnHissAndWakes", [](Track&) {}, 70000, false, kNoLane, hissAndPulse},
        // Asleep from the start with its peak at 0, a HIGHPASS Lane keeping it from settling, until a
        // hiss that it sleeps through.
        StripCase{"SleepsFromSilenceOnHiss", [](Track&) {}, 60000, false, kHighpass, hissAfterSilence},
        // A CRUSH_BITS Lane: some frames of a run quantise and others not, with the amount moving.
        StripCase{"CrushBitsLane", everyInsert(ModType::OFF, DriveType::HARD), 6000, true, kCrushBits},
        // The finest steps and a loud input, no DRIVE: samples on both sides of 2^23 steps.
        StripCase{"CrushFineAndLoud",
                  [](Track& tr) {
                      tr.crushBits = 0.001f;
                      tr.monoBelow = 0;
                  },
                  6000, true, kNoLane, loudAt},
        // BOOST I moves the sends each frame while the track's own values hold.
        StripCase{"BoostLane", everyInsert(ModType::CHORUS, DriveType::SOFT), 6000, true, kBoostLane},
        // The first engine control moves, which only the voices read.
        StripCase{"EngineLane", everyInsert(ModType::OFF, DriveType::TUBE), 6000, true, kEngineLane},
        // WASHOUT moves both sends each frame while the track's own values hold.
        StripCase{"WashoutLane", everyInsert(ModType::ENSEMBLE, DriveType::HARD), 6000, true, kWashoutLane},
        // BOOST I and WASHOUT off on some frames and beyond their range on others.
        StripCase{"BoostLaneEdges", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kBoostLane, inputAt,
                  Over::NONE, performanceEdges},
        StripCase{"WashoutLaneEdges", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kWashoutLane, inputAt,
                  Over::NONE, performanceEdges},
        // A PAN Lane moves the pan gains a resting strip smooths towards.
        StripCase{"RestingPanLane", [](Track&) {}, 12000, true, kPan},
        // The same off (NaN) on stretches: those frames head for the Track's own pan gains.
        StripCase{"RestingPanLaneWithGaps", [](Track&) {}, 12000, true, kPan, inputAt, Over::NONE, laneWithGaps},
        StripCase{"RestingLevelLaneFallsSilent", [](Track&) {}, 20000, true, kLevel, inputAt, Over::NONE,
                  levelFallsSilent},
        // A WIDTH Lane: the width moves within runs, with the mono bass on.
        StripCase{"WidthLane", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kWidth},
        // A MOD_MIX Lane takes the kernel off for a few frames inside runs, on every mode.
        StripCase{"ModMixLaneChorus", everyInsert(ModType::CHORUS, DriveType::SOFT), 6000, true, kModMix},
        StripCase{"ModMixLaneFlangerSide", everyInsert(ModType::FLANGER, DriveType::HARD, true), 6000, true, kModMix},
        StripCase{"ModMixLanePhaser", everyInsert(ModType::PHASER, DriveType::TUBE), 6000, true, kModMix},
        // A release short enough that the duck falls back to rest between the triggers, with
        // input and while the strip rests.
        StripCase{"DuckReleasesBetweenTriggers",
                  [](Track& tr) {
                      everyInsert(ModType::OFF, DriveType::SOFT)(tr);
                      tr.duckRelease = 0.0002f;
                  },
                  12000, true},
        StripCase{"RestingDuckReleases",
                  [](Track& tr) {
                      tr.duckAmount = 0.5f;
                      tr.duckRelease = 0.0002f;
                  },
                  12000, true},
        // Lanes of the targets a sounding strip reads each frame: from their columns, or, for
        // LEVEL and PAN, whose gains the strip caches, seen frame by frame.
        StripCase{"Send1Lane", everyInsert(ModType::CHORUS, DriveType::SOFT), 6000, true, kSend1},
        StripCase{"DriveLane", everyInsert(ModType::OFF, DriveType::TUBE), 6000, true, kDrive},
        // A DRIVE Lane on the other curves, at 0 on some frames of a run and off (NaN) on stretches:
        // each frame's gains made four frames at a time, the cache left as the last frame leaves it.
        StripCase{"DriveLaneSoft", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kDrive},
        StripCase{"DriveLaneHard", everyInsert(ModType::CHORUS, DriveType::HARD), 6000, true, kDrive},
        StripCase{"DriveLaneFold", everyInsert(ModType::OFF, DriveType::FOLD), 6000, true, kDrive},
        StripCase{"DriveLaneWithGapsSoft", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kDrive, inputAt,
                  Over::NONE, laneWithGaps},
        StripCase{"DriveLaneWithGapsTube", everyInsert(ModType::OFF, DriveType::TUBE), 6000, true, kDrive, loudAt,
                  Over::NONE, laneWithGaps},
        StripCase{"DuckAmountLane", everyInsert(ModType::OFF, DriveType::HARD), 6000, true, kDuckAmount},
        // A DUCK_AMOUNT Lane under a held release: the envelope decays alone where the amounts
        // stay above 0, each frame's factor from its own amount; off on some frames, and resting.
        StripCase{"DuckAmountLaneAboveOne", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kDuckAmount,
                  inputAt, Over::NONE, duckAmounts},
        StripCase{"DuckAmountLaneWithGaps", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kDuckAmount,
                  inputAt, Over::NONE, duckAmountsWithGaps},
        StripCase{"RestingDuckAmountLane",
                  [](Track& tr) {
                      tr.duckAmount = 0.5f;
                      tr.duckRelease = 0.02f;
                  },
                  12000, true, kDuckAmount, inputAt, Over::NONE, duckAmounts},
        StripCase{"MonoBelowLane", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kMonoBelow},
        // At width 1 the frames with the mono bass off take neither and keep their samples.
        StripCase{"MonoBelowLaneAtWidthOne",
                  [](Track& tr) {
                      everyInsert(ModType::OFF, DriveType::SOFT)(tr);
                      tr.width = 1;
                  },
                  6000, true, kMonoBelow},
        StripCase{"LevelLane", everyInsert(ModType::ENSEMBLE, DriveType::SOFT), 6000, true, kLevel},
        StripCase{"PanLane", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kPan},
        // A moving Lane under a Lock, a touch or a Macro: the target holds still.
        StripCase{"LockedHighpassLane", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kHighpass, inputAt,
                  Over::LOCK},
        StripCase{"TouchedDriveLane", everyInsert(ModType::OFF, DriveType::HARD), 6000, true, kDrive, inputAt,
                  Over::TOUCH},
        StripCase{"MacroMonoBelowLane", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kMonoBelow, inputAt,
                  Over::MACRO},
        // LEVEL and PAN Lanes whose values hold while the smoothing settles, then step inside a run:
        // a settled gain or pan is held only while its target holds.
        StripCase{"LevelLaneSettlesAndSteps", everyInsert(ModType::OFF, DriveType::SOFT), 20000, true, kLevel,
                  signalAt, Over::NONE, settlingSteps},
        StripCase{"PanLaneSettlesAndSteps", [](Track&) {}, 20000, true, kPan, signalAt, Over::NONE, settlingSteps},
        StripCase{"RestingLevelLaneSettlesAndSteps", [](Track&) {}, 20000, true, kLevel, inputAt, Over::NONE,
                  settlingSteps},
        // A touch moves: the frames read it as it is seen.
        StripCase{"TouchMoves", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kTouchLane},
        StripCase{"LockedPanLane", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kPan, inputAt,
                  Over::LOCK},
        // LEVEL, TRIM and PAN Lanes of a sounding strip, through the gain caches from their
        // played values: off on some frames, or held still under a Macro or a touch.
        StripCase{"TrimLane", everyInsert(ModType::CHORUS, DriveType::SOFT), 6000, true, kTrim},
        StripCase{"LevelLaneWithGaps", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kLevel, inputAt,
                  Over::NONE, laneWithGaps},
        StripCase{"PanLaneWithGaps", everyInsert(ModType::OFF, DriveType::HARD), 6000, true, kPan, inputAt,
                  Over::NONE, laneWithGaps},
        StripCase{"TrimLaneWithGaps", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kTrim, inputAt,
                  Over::NONE, laneWithGaps},
        StripCase{"MacroLevelLane", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kLevel, inputAt,
                  Over::MACRO},
        StripCase{"TouchedTrimLane", everyInsert(ModType::OFF, DriveType::TUBE), 6000, true, kTrim, inputAt,
                  Over::TOUCH},
        StripCase{"TouchedPanLane", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kPan, inputAt,
                  Over::TOUCH},
        // A track's Lane with BOOST I moving the sends too: the sends from the run's list, the
        // track's send amounts moving or held.
        StripCase{"HighpassLaneWithBoost", everyInsert(ModType::CHORUS, DriveType::SOFT), 6000, true, kHighpass,
                  inputAt, Over::NONE, nullptr, true},
        StripCase{"Send1LaneWithBoost", everyInsert(ModType::OFF, DriveType::SOFT), 6000, true, kSend1, inputAt,
                  Over::NONE, nullptr, true},
        // Lanes of each target a resting strip reads, from their columns; LEVEL and TRIM under a
        // Macro and a touch, which hold them still.
        StripCase{"RestingTrimLane", [](Track&) {}, 12000, true, kTrim},
        StripCase{"RestingDuckReleaseLane",
                  [](Track& tr) {
                      tr.duckAmount = 0.5f;
                      tr.duckRelease = 0.0002f;
                  },
                  12000, true, kDuckRelease},
        StripCase{"RestingCrushRateLane", [](Track&) {}, 12000, true, kCrushRate},
        StripCase{"RestingModMixLane", [](Track& tr) { tr.modType = std::uint8_t(ModType::CHORUS); }, 12000, true,
                  kModMix},
        StripCase{"RestingMacroLevelLane", [](Track&) {}, 12000, true, kLevel, inputAt, Over::MACRO},
        StripCase{"RestingTouchedTrimLane", [](Track&) {}, 12000, true, kTrim, inputAt, Over::TOUCH},
        // A silent strip whose quiet ROOM moves on, its values moving: a Lane of a target a resting
        // frame reads (from its column), of one it does not read, and a touch.
        StripCase{"QuietRoomLevelLane", quietRoom, 40000, true, kLevel},
        StripCase{"QuietRoomPanLane", quietRoom, 40000, true, kPan, inputAt, Over::NONE, laneWithGaps},
        StripCase{"QuietRoomDuckAmountLane", quietRoom, 40000, true, kDuckAmount, inputAt, Over::NONE,
                  duckAmountsWithGaps},
        StripCase{"QuietRoomHighpassLane", quietRoom, 40000, true, kHighpass},
        StripCase{"QuietRoomTouchMoves", quietRoom, 40000, true, kTouchLane},
        // The EQ with some bands at 0 dB, which pass: each set of passing bands, on signed zeros.
        StripCase{"EqLowOnly", eqOnly(3, 0, 0), 6000, true, kNoLane, signedZeros},
        StripCase{"EqMidOnly", eqOnly(0, -2, 0), 6000, true, kNoLane, signedZeros},
        StripCase{"EqHighOnly", eqOnly(0, 0, 1.5f), 6000, true, kNoLane, signedZeros},
        StripCase{"EqLowAndMid", eqOnly(3, -2, 0), 6000, true, kNoLane, signedZeros},
        StripCase{"EqLowAndHigh", eqOnly(3, 0, 1.5f), 6000, true, kNoLane, signedZeros},
        StripCase{"EqMidAndHigh", eqOnly(0, -2, 1.5f), 6000, true, kNoLane, signedZeros},
        // An EQ_LOW Lane reaching 0 dB on some control frames: the band passes only once its states
        // have come to +0.
        StripCase{"EqLowLaneToZero", eqOnly(0, 0, 1.5f), 6000, true, kEqLow, signedZeros},
        // Levels that take the samples a passing band hears beyond its bound, and its products
        // past the float range, where its states turn NaN while the band after it stays finite.
        StripCase{"EqPassesHugeSamples", eqOnly(0, -2, 0, 1e30f), 6000, true, kNoLane, signedZeros},
        StripCase{"EqPassesInfiniteProducts", eqOnly(0, 0, 1.5f, 2e38f), 6000, true, kNoLane, signedZeros},
        // Every band on, its products past the float range: the three bands' NaN states side by side.
        StripCase{"EqInfiniteProducts", eqOnly(3, -2, 1.5f, 2e38f), 6000, true, kNoLane, signedZeros},
        // Silent after the first notes: the states decay through the flush threshold and rest at +0
        // while the CHORUS keeps the chain running.
        StripCase{"EqDecaysThroughTheFlush", eqOnly(3, -2, 1.5f), 40000, true},
        StripCase{"EqBandDecaysThroughTheFlush", eqOnly(0, -2, 0), 40000, true}),
    [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

// A song whose track 0 plays a short note every two seconds through a ROOM with a short tail: in
// between, the track falls silent and its ROOM goes quiet, and the strip rests with the ROOM
// moving on, until the next note. Against the full chain, bit for bit.
struct RoomSongCase {
    const char* name;
    void (*setUp)(Project&);
    int playingFrames, stoppedFrames;
};

void PrintTo(const RoomSongCase& c, std::ostream* os) { *os << c.name; }

class StripQuietRooms : public ::testing::TestWithParam<RoomSongCase> {};

struct RoomRender {
    std::vector<float> left, right;
    int quietBlocks = 0;  // blocks that ended with track 0's ROOM state all +0
    int wokeBlocks = 0;   // blocks that ended with it no longer so after being so
};

RoomRender renderRoomSong(const Project& project, bool reference, int playingFrames, int stoppedFrames) {
    auto engine = std::make_unique<Engine>(48000.0);
    engine->state().referencePaths = reference;
    EXPECT_TRUE(engine->submitProject(project));
    engine->playFrom(0);
    RoomRender out;
    std::vector<float> l(256), r(256);
    bool wasQuiet = false;
    const auto render = [&](int frames) {
        for (int done = 0; done < frames; done += 256) {
            engine->render(l.data(), r.data(), 256);
            out.left.insert(out.left.end(), l.begin(), l.end());
            out.right.insert(out.right.end(), r.begin(), r.end());
            const dsp::Room& room = engine->state().strips.strips[0].room;
            const bool quiet = room.zeroFrames >= room.quietLength;
            out.quietBlocks += quiet;
            out.wokeBlocks += wasQuiet && !quiet;
            wasQuiet = quiet;
        }
    };
    render(playingFrames);
    engine->setPlaying(false);
    render(stoppedFrames);
    return out;
}

TEST_P(StripQuietRooms, RestingStripsMatchTheFullChain) {
    auto p = test::songOf(48);
    p->trackCount = 2;
    p->tracks[0] = defaultTrack(TrackKind::MELODIC);
    p->tracks[0].roomMix = 0.5f;
    p->tracks[0].roomDecay = 0.1f;
    p->tracks[0].roomSize = 0.3f;
    Step s{};
    s.notes[0] = test::noteOf(57, 110, 0, 0, 64);
    setStep(*p, 0, 0, 0, s);
    GetParam().setUp(*p);
    const RoomSongCase& c = GetParam();
    const RoomRender fast = renderRoomSong(*p, false, c.playingFrames, c.stoppedFrames);
    const RoomRender reference = renderRoomSong(*p, true, c.playingFrames, c.stoppedFrames);
    ASSERT_EQ(fast.left.size(), reference.left.size());
    long difference = -1;
    float peak = 0;
    for (std::size_t i = 0; i < fast.left.size() && difference < 0; ++i) {
        if (!same(fast.left[i], reference.left[i]) || !same(fast.right[i], reference.right[i])) difference = long(i);
        peak = std::max({peak, std::fabs(fast.left[i]), std::fabs(fast.right[i])});
    }
    EXPECT_EQ(difference, -1);
    EXPECT_GT(peak, 1e-3f);
    // The ROOM's state went to +0 between the notes and woke for the next one, on the same blocks
    // as on the full chain.
    EXPECT_GT(fast.quietBlocks, 50);
    EXPECT_GE(fast.wokeBlocks, 1);
    EXPECT_EQ(fast.quietBlocks, reference.quietBlocks);
    EXPECT_EQ(fast.wokeBlocks, reference.wokeBlocks);
}

void roomLane(Project& p, int slot, automation::TrackTarget target, std::vector<double> values) {
    const std::vector<double> times = {0, 256, 384, 448, 512};
    automation::setBreakpoints(p, slot, times.data(), values.data(), int(times.size()));
    p.lanes[std::size_t(slot)].target = std::uint8_t(int(target) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Strip, StripQuietRooms,
    ::testing::Values(
        RoomSongCase{"Plain", [](Project&) {}, 216000, 0},
        // The other stages' states flush to 0 before the ROOM's do; pan and width on the way out.
        RoomSongCase{"EqWidthPan",
                     [](Project& p) {
                         Track& t = p.tracks[0];
                         t.eqLow = 4, t.eqMid = -3, t.eqHigh = 2, t.highpass = 200, t.lowpass = 5000;
                         t.width = 1.6f, t.monoBelow = 150, t.pan = -0.4f, t.duckAmount = 0.5f;
                     },
                     216000, 0},
        // Lanes move the ROOM's size and mix, quiet or not; the mix falls to 0, the ROOM clears, and
        // the mix comes back.
        RoomSongCase{"RoomLanes",
                     [](Project& p) {
                         roomLane(p, 0, automation::TrackTarget::ROOM_SIZE, {0.2, 0.9, 0.1, 0.6, 0.4});
                         roomLane(p, 1, automation::TrackTarget::ROOM_MIX, {0.5, 0.7, 0.0, 0.0, 0.6});
                     },
                     216000, 0},
        // Track 1's kicks duck track 0 all along: the envelope moves on through the rests.
        RoomSongCase{"DuckedByKicks",
                     [](Project& p) {
                         p.tracks[1] = defaultTrack(TrackKind::DRUMS);
                         p.tracks[0].duckAmount = 0.8f;
                         p.tracks[0].duckSource = 9;  // every note of track 1
                         const int id = addPattern(p, 1, 16);
                         for (int step = 2; step < 16; step += 4) {
                             Step kick{};
                             kick.notes[0] = test::noteOf(0, 120, 0, 0, 64);
                             setStep(p, 1, id, step, kick);
                         }
                         addClip(p, Clip{.track = 1, .repeats = 1, .pattern = std::uint16_t(id), .length = 48});
                     },
                     216000, 0},
        // The transport stops while the ROOM is quiet: the strip counts its silence and sleeps.
        RoomSongCase{"StopsAndSleeps", [](Project&) {}, 172800, 40000}),
    [](const ::testing::TestParamInfo<RoomSongCase>& info) { return std::string(info.param.name); });

// The strip's peak over runs of levels against decayPeak frame by frame: the peak coming in
// and the levels around the flush threshold, above and below the decaying peak, at 0, infinite
// and NaN.
struct PeakCase {
    const char* name;
    float start;
    float (*level)(int frame);
};

void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

class PeakRuns : public ::testing::TestWithParam<PeakCase> {};

TEST_P(PeakRuns, RunMatchesFrameByFrame) {
    const PeakCase& c = GetParam();
    // The levels as given, or (magnitudes) with every other one's sign set for the run to drop.
    for (const auto& [encoded, magnitudes] :
         {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}, std::pair{true, true}}) {
        if (encoded && !dsp::kAvx2) continue;
        SCOPED_TRACE(std::string(encoded ? "encoded" : "plain") + (magnitudes ? ", magnitudes" : ""));
        TrackStrip strip;
        strip.peak = c.start;
        float peak = c.start;
        int i = 0;
        for (int r = 0; i < 20000; ++r) {
            const int n = lengthOf(r);
            float levels[kRunFrames], signedLevels[kRunFrames];
            for (int k = 0; k < n; ++k) {
                levels[k] = c.level(i + k);
                signedLevels[k] = (i + k) % 2 == 1 ? -levels[k] : levels[k];
            }
            float before = -1;
            peak = magnitudes ? stripstage::magnitudePeakRun(peak, signedLevels, n, before, encoded)
                              : stripstage::peakRun(peak, levels, n, before, encoded);
            float expectedBefore = strip.peak;
            for (int k = 0; k < n; ++k, ++i) {
                expectedBefore = strip.peak;
                stripstage::decayPeak(strip, levels[k]);
            }
            ASSERT_TRUE(same(strip.peak, peak)) << "frame " << i << ": " << strip.peak << " " << peak;
            ASSERT_TRUE(same(expectedBefore, before)) << "frame " << i << ": " << expectedBefore << " " << before;
        }
    }
}

// Noise bursts whose levels rise above the decaying peak and fall below it.
float burstLevels(int frame) { return std::fabs(signalAt(frame, 9)) * (frame % 500 < 40 ? 1.0f : 0.05f); }
// Levels spread over the flush threshold and the subnormals, with zeros between.
float tinyLevels(int frame) {
    constexpr float kTiny[] = {0.0f, 1e-20f, 9.9e-21f, 1.0005e-20f, 1e-30f, 1e-40f, 0.0f, 3e-20f};
    return kTiny[(frame / 3) % 8];
}
float silence(int) { return 0; }
// A NaN every 97 frames among the noise.
float nanLevels(int frame) {
    return frame % 97 == 5 ? std::numeric_limits<float>::quiet_NaN() : std::fabs(signalAt(frame, 4));
}
float infiniteLevels(int frame) { return frame % 301 == 0 ? std::numeric_limits<float>::infinity() : 0.25f; }
// The products of a peak starting at 1 and only decaying, frame by frame: levels exactly at the
// decayed peak, and every 37th frame one step above it.
float decayedPeakAt(int frame) {
    static const std::vector<float> chain = [] {
        std::vector<float> c(20100);
        float peak = 1.0f;
        for (float& x : c) x = peak = dsp::flush(peak * stripstage::kPeakDecay);
        return c;
    }();
    return chain[std::size_t(frame)];
}
float levelsAtThePeak(int frame) { return decayedPeakAt(frame); }
float levelsAboveThePeak(int frame) {
    const float at = decayedPeakAt(frame);
    return frame % 37 == 20 ? std::nextafter(at, 2.0f) : at;
}
// A slow swell: crests above the decaying peak, long stretches below it.
float swellLevels(int frame) { return 0.5f * std::fabs(std::sin(float(frame) * 0.003f)); }

INSTANTIATE_TEST_SUITE_P(
    Strip, PeakRuns,
    ::testing::Values(PeakCase{"Bursts", 0.0f, burstLevels}, PeakCase{"DecaysThroughTheFlush", 1e-17f, silence},
                      PeakCase{"StartsAtTheFlush", 1.002e-20f, silence}, PeakCase{"TinyLevels", 2e-20f, tinyLevels},
                      PeakCase{"NaNLevels", 0.5f, nanLevels},
                      PeakCase{"StartsAtNaN", std::numeric_limits<float>::quiet_NaN(), burstLevels},
                      PeakCase{"InfiniteLevels", 0.0f, infiniteLevels},
                      PeakCase{"LevelsAtThePeak", 1.0f, levelsAtThePeak},
                      PeakCase{"LevelsAboveThePeak", 1.0f, levelsAboveThePeak},
                      PeakCase{"Swell", 0.0f, swellLevels}),
    [](const ::testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

// The EQ's runs with every band on, four lanes and eight wide, against eqProcess band by band,
// frame by frame: noise and signed zeros, then silence long enough that the left channel's states
// decay through the flush threshold and rest at +0; the right channel hears samples whose products
// may pass the float range (infinite or NaN states in its lanes alone).
float eqInput(int frame, std::uint32_t seed) {
    if (frame >= 12000) return 0.0f;
    if (frame % 5 == 0) return -0.0f;
    return (seed == 6 && frame >= 9000 && frame < 9100 ? 2e38f : 1.0f) * signalAt(frame, seed);
}

// One run of the EQ over n frames from frame i (which it moves on), held to eqProcess band by band,
// frame by frame (the input as it is while the EQ is off), and the bands' states after it.
template <typename Input>
void expectEqRunIsFrameByFrame(std::array<TrackEqSection, 2>& frames, std::array<TrackEqSection, 2>& runs,
                               Input input, int& i, int n, bool wide, const float (&gains)[3]) {
    float L[kRunFrames], R[kRunFrames];
    for (int k = 0; k < n; ++k) {
        L[k] = input(i + k, 5);
        R[k] = input(i + k, 6);
    }
    stripstage::eqRun(runs, L, R, n, wide);
    for (int k = 0; k < n; ++k, ++i) {
        float l = input(i, 5), rr = input(i, 6);
        if (frames[0].active) {
            for (TrackEqBiquad& b : frames[0].bands) l = stripstage::eqProcess(b, l);
            for (TrackEqBiquad& b : frames[1].bands) rr = stripstage::eqProcess(b, rr);
        }
        ASSERT_TRUE(same(l, L[k]) && same(rr, R[k]))
            << (wide ? "wide" : "narrow") << ", gains " << gains[0] << " " << gains[1] << " " << gains[2]
            << ", frame " << i << ": " << l << " " << L[k] << ", " << rr << " " << R[k];
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int b = 0; b < 3; ++b) {
            const TrackEqBiquad &x = frames[ch].bands[b], &y = runs[ch].bands[b];
            ASSERT_TRUE(same(x.s1, y.s1) && same(x.s2, y.s2)) << "frame " << i << ", band " << b;
        }
}

TEST(EqRuns, MatchTheBandsFrameByFrame) {
    // All three bands, and every set of passing bands: before, between and after the running ones.
    constexpr float kGains[][3] = {{3, -2, 1.5f}, {12, -12, 9}, {-0.5f, 0.25f, -0.75f}, {3, 0, 0}, {0, -2, 0},
                                   {0, 0, 1.5f},  {3, -2, 0},  {3, 0, 1.5f},           {0, -2, 1.5f}};
    for (const bool wide : {false, true}) {
        if (wide && !dsp::kAvx2) continue;
        for (const auto& gains : kGains) {
            std::array<TrackEqSection, 2> frames{}, runs{};
            for (std::array<TrackEqSection, 2>* eq : {&frames, &runs})
                for (TrackEqSection& section : *eq) designTrackEq(section, gains[0], gains[1], 900, gains[2], 48000);
            int i = 0;
            for (int r = 0; i < 40000; ++r) {
                const int n = lengthOf(r);
                ASSERT_NO_FATAL_FAILURE(expectEqRunIsFrameByFrame(frames, runs, eqInput, i, n, wide, gains));
            }
            for (const TrackEqBiquad& b : runs[0].bands) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(b.s1), 0u);
                EXPECT_EQ(std::bit_cast<std::uint32_t>(b.s2), 0u);
            }
        }
    }
}

// The EQ's runs while its bands are designed to 0 dB and away again between runs, against
// eqProcess frame by frame: a band at 0 dB whose states have not yet settled at +0 must still run,
// one that has passes, and one designed away from 0 dB runs again at once; some runs go silent, some
// hear samples beyond the passing bands' bound, and the whole EQ turns off and on.
TEST(EqRuns, FollowBandsRedesignedToAndFromTheIdentity) {
    constexpr float kGains[][3] = {{3, 0, 0},  {3, -2, 0},   {0, -2, 0}, {0, 0, 0},   {0, 0, 1.5f}, {3, 0, 1.5f},
                                   {0, 0, 0},  {-6, 4, 2},   {0, 4, 0},  {0, 0, 0.5f}, {3, 0, 0},   {0, -2, 1.5f}};
    for (const bool wide : {false, true}) {
        if (wide && !dsp::kAvx2) continue;
        std::array<TrackEqSection, 2> frames{}, runs{};
        int i = 0;
        for (int r = 0; i < 60000; ++r) {
            const auto& gains = kGains[std::size_t(r / 5) % std::size(kGains)];
            for (std::array<TrackEqSection, 2>* eq : {&frames, &runs})
                for (TrackEqSection& section : *eq) designTrackEq(section, gains[0], gains[1], 700, gains[2], 48000);
            const int n = lengthOf(r);
            const auto input = [&](int frame, std::uint32_t seed) {
                if ((frame / 3000) % 4 == 3) return 0.0f;
                if (frame % 7 == 0) return -0.0f;
                return (seed == 6 && frame % 9000 >= 4000 && frame % 9000 < 4040 ? 2e32f : 1.0f) *
                       signalAt(frame, seed);
            };
            ASSERT_NO_FATAL_FAILURE(expectEqRunIsFrameByFrame(frames, runs, input, i, n, wide, gains));
        }
    }
}

// A sample for the meter and mix kernels: noise, signed zeros, and on some frames values whose
// squares reach far below and above the others'.
float kernelSample(int frame, std::uint32_t seed) {
    if (frame % 13 == 0) return -0.0f;
    const float x = signalAt(frame, seed);
    return frame % 17 == 0 ? x * 1e-20f : frame % 19 == 0 ? x * 1e15f : x;
}

// The meters' tone sums and the pan and sends' mix over runs of every length, four frames at a
// time and, where the processor has them, with the wider registers, against step 14's and 15-17's
// sums frame by frame.
TEST(MeterAndMixRuns, MatchTheFrames) {
    for (const bool wide : {false, true}) {
        if (wide && !dsp::kAvx2) continue;
        TrackStrip frames, runs;
        StripMeters frameMeters, runMeters;
        for (TrackStrip* strip : {&frames, &runs}) {
            strip->toneSquares = 0.25;
            strip->toneDiffs = 0.125;
            strip->previousMono = 0.5f;
        }
        frameMeters.toneSquares = runMeters.toneSquares = 3;
        frameMeters.toneDiffs = runMeters.toneDiffs = 1;
        auto scratch = std::make_unique<RunScratch>();
        RunScratch& run = *scratch;
        int i = 0;
        for (int r = 0; r < 400; ++r) {
            const int n = 1 + r % kRunFrames;
            float L[kRunFrames], R[kRunFrames], panLeft[kRunFrames], panRight[kRunFrames], send1[kRunFrames],
                send2[kRunFrames];
            for (int k = 0; k < n; ++k) {
                L[k] = kernelSample(i + k, 7);
                R[k] = kernelSample(i + k, 8);
                panLeft[k] = 0.5f + 0.25f * signalAt(i + k, 9);
                panRight[k] = 0.5f + 0.25f * signalAt(i + k, 10);
                send1[k] = float((i + k) % 7) * 0.125f;
                send2[k] = float((i + k) % 5) * 0.3f;
                for (auto* sums : {&run.dryLeft, &run.dryRight, &run.sendILeft, &run.sendIRight, &run.sendIILeft,
                                   &run.sendIIRight})
                    (*sums)[std::size_t(k)] = 0.01f * float(k);
            }
            const float peak = float(r) * 0.001f;
            stripstage::metersRun(runs, runMeters, peak, L, R, n, wide);
            stripstage::mixRun(run, L, R, panLeft, panRight, send1, send2, n, wide);
            for (int k = 0; k < n; ++k, ++i) {
                float l = kernelSample(i, 7), rr = kernelSample(i, 8);
                const float mono = (l + rr) * 0.5f;
                const double difference = double(mono) - double(frames.previousMono);
                frames.toneSquares += double(mono) * double(mono);
                frames.toneDiffs += difference * difference;
                frames.previousMono = mono;
                frameMeters.toneSquares += double(mono) * double(mono);
                frameMeters.toneDiffs += difference * difference;
                l *= panLeft[k];
                rr *= panRight[k];
                const std::size_t at = std::size_t(k);
                const float base = 0.01f * float(k);
                ASSERT_TRUE(same(l, L[k]) && same(rr, R[k])) << "frame " << i;
                ASSERT_TRUE(same(base + l, run.dryLeft[at]) && same(base + rr, run.dryRight[at])) << "frame " << i;
                ASSERT_TRUE(same(base + l * send1[k], run.sendILeft[at]) &&
                            same(base + rr * send1[k], run.sendIRight[at]) &&
                            same(base + l * send2[k], run.sendIILeft[at]) &&
                            same(base + rr * send2[k], run.sendIIRight[at]))
                    << "frame " << i;
            }
            ASSERT_EQ(std::bit_cast<std::uint64_t>(frames.toneSquares), std::bit_cast<std::uint64_t>(runs.toneSquares))
                << (wide ? "wide" : "narrow") << ", run " << r;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(frames.toneDiffs), std::bit_cast<std::uint64_t>(runs.toneDiffs));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(frameMeters.toneSquares),
                      std::bit_cast<std::uint64_t>(runMeters.toneSquares));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(frameMeters.toneDiffs),
                      std::bit_cast<std::uint64_t>(runMeters.toneDiffs));
            ASSERT_TRUE(same(frames.previousMono, runs.previousMono));
            ASSERT_TRUE(same(runs.peak, peak));
        }
    }
}

// silentRun against each sum's comparison with 0: one sum of the run set to a value whose bits
// are all but the sign's clear or whose sign alone is set, or that is NaN, a subnormal or
// infinite, at each place of each run length, in the mid or the side sums; four frames at a time
// and eight.
TEST(SilentRuns, MatchTheComparisonWithZero) {
    const float values[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::bit_cast<float>(0x80000001u),
                            std::bit_cast<float>(0x7f800001u),
                            1.0f};
    for (int n = 1; n <= kRunFrames; ++n) {
        for (int at = 0; at < n; ++at) {
            for (const float x : values) {
                for (int which = 0; which < 2; ++which) {
                    float mid[kRunFrames] = {}, side[kRunFrames] = {};
                    // The other frames hold signed zeros, which compare equal to 0.
                    for (int k = 0; k < n; ++k) (k % 3 == 0 ? mid : side)[k] = -0.0f;
                    (which == 0 ? mid : side)[at] = x;
                    bool silent = true;
                    for (int k = 0; k < n; ++k) silent = silent && mid[k] == 0 && side[k] == 0;
                    for (const bool wide : {false, true}) {
                        if (wide && !dsp::kAvx2) continue;
                        ASSERT_EQ(stripstage::silentRun(mid, side, n, wide), silent)
                            << "n " << n << ", frame " << at << ", bits " << std::bit_cast<std::uint32_t>(x) << ", "
                            << (which == 0 ? "mid" : "side") << (wide ? ", wide" : ", narrow");
                    }
                }
            }
        }
    }
}

}  // namespace strip_runs_test
}  // namespace kelvo::test
