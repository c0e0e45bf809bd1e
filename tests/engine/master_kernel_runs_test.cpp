// The master's kernels over a run against their frame-by-frame form, bit for bit: the limiter
// (its outputs, gains, what holdsNothing reads and its whole state after), the compressor, the
// saturation and the DC blocker, with the input, the amounts and the ceiling moving; the steady
// master EQ; and the phase wrap the HALL's control step takes four lines at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "engine/dsp.h"
#include "engine/limiter.h"
#include "engine/master_dynamics.h"
#include "engine/master_eq.h"
#include "engine/performance_effects.h"
#include "engine/time_effects.h"

namespace kelvo {
namespace master_kernel_runs_test {

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

struct Signal {
    std::vector<float> left, right, ceiling;
};

struct LimiterCase {
    const char* name;
    double rate;
    Signal (*make)(int frames);
};

// Bursts that decay over several hold windows, so the held peak leaves the hold frame after frame.
Signal decayingBursts(int frames) {
    Signal s;
    for (int k = 0; k < frames; ++k) {
        const float envelope = 3.0f * std::exp(-float(k % 3000) / 400.0f);
        s.left.push_back(envelope * std::sin(0.031f * float(k)));
        s.right.push_back(0.7f * envelope * std::sin(0.057f * float(k) + 1.0f));
        s.ceiling.push_back(0.9f);
    }
    return s;
}

// Full-scale squares: many equal peaks, the newest of them held; silent stretches between.
Signal squaresAndSilence(int frames) {
    Signal s;
    for (int k = 0; k < frames; ++k) {
        const bool on = (k / 1500) % 2 == 0;
        const float x = on ? ((k / 37) % 2 == 0 ? 1.6f : -1.6f) : 0.0f;
        s.left.push_back(x);
        s.right.push_back(on ? -0.5f * x : 0.0f);
        s.ceiling.push_back(1.0f);
    }
    return s;
}

// Steps down between levels held for a while: once a step's ringing leaves the hold, many equal
// peaks are left in it, and the newest of them is the one held.
Signal staircase(int frames) {
    Signal s;
    for (int k = 0; k < frames; ++k) {
        const float level = 3.0f - 0.25f * float((k / 90) % 10);
        s.left.push_back(level);
        s.right.push_back(-0.5f * level);
        s.ceiling.push_back(0.8f);
    }
    return s;
}

// The ceiling moves every frame over a hot noisy mix with a few non-finite and huge samples.
Signal movingCeiling(int frames) {
    Signal s;
    std::uint32_t seed = 12345;
    for (int k = 0; k < frames; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = float(std::int32_t(seed)) / 2147483648.0f;
        float left = 2.0f * noise * std::sin(0.002f * float(k));
        if (k % 997 == 0) left = NAN;
        if (k % 1301 == 0) left = 5000.0f;
        s.left.push_back(left);
        s.right.push_back(0.5f * noise);
        s.ceiling.push_back(0.5f + 0.45f * std::sin(0.01f * float(k)));
    }
    return s;
}

// One channel plays while the other is silent, by turns, now hot and now about the loudness the
// quiet count ends on: the count follows whichever channel is loud, never one side alone.
Signal channelsByTurns(int frames) {
    Signal s;
    for (int k = 0; k < frames; ++k) {
        const int turn = (k / 700) % 3;  // the left alone, the right alone, then neither
        const float level = (k / 2100) % 2 == 0 ? 1.5f : 2e-7f;
        const float tone = level * std::sin(0.05f * float(k));
        s.left.push_back(turn == 0 ? tone : 0.0f);
        s.right.push_back(turn == 1 ? tone : 0.0f);
        s.ceiling.push_back(0.9f);
    }
    return s;
}

// Each case with the true peaks four frames at a time and, where the processor has the registers,
// eight.
class LimiterRuns : public testing::TestWithParam<std::tuple<LimiterCase, bool>> {
protected:
    void SetUp() override {
        if (wide() && !dsp::wideLimiterPeaks()) GTEST_SKIP() << "no eight-lane registers here";
    }
    const LimiterCase& limiterCase() const { return std::get<0>(GetParam()); }
    bool wide() const { return std::get<1>(GetParam()); }
};

bool sameHold(const dsp::Limiter& a, const dsp::Limiter& b) {
    return a.heldAge == b.heldAge && same(a.heldMax, b.heldMax) && same(a.released, b.released) &&
           a.quietFrames == b.quietFrames && std::bit_cast<std::uint64_t>(a.gainSum) == std::bit_cast<std::uint64_t>(b.gainSum);
}

// Runs of 1 to 32 frames (in a fixed, uneven order) against frame by frame, the held peak and
// the gain's state compared after every run.
TEST_P(LimiterRuns, RunMatchesFrameByFrame) {
    constexpr int kFrames = 12000;
    const Signal in = limiterCase().make(kFrames);
    dsp::Limiter byFrame, byRun;
    byFrame.prepare(limiterCase().rate);
    byRun.prepare(limiterCase().rate);
    std::vector<float> frameLeft(in.left), frameRight(in.right), runLeft(in.left), runRight(in.right);
    int moves = 0;
    float lastGain = 1;
    for (int k = 0, step = 0; k < kFrames; ++step) {
        const int n = std::min(1 + (step * 7) % dsp::Limiter::kMaxRun, kFrames - k);
        float gains[dsp::Limiter::kMaxRun];
        bool holds[dsp::Limiter::kMaxRun];
        dsp::limiterRun(byRun, runLeft.data() + k, runRight.data() + k, in.ceiling.data() + k, gains, holds, n, wide());
        for (int j = 0; j < n; ++j, ++k) {
            dsp::limiterFrame(byFrame, frameLeft[k], frameRight[k], in.ceiling[k]);
            ASSERT_TRUE(same(runLeft[k], frameLeft[k])) << "frame " << k;
            ASSERT_TRUE(same(runRight[k], frameRight[k])) << "frame " << k;
            ASSERT_TRUE(same(gains[j], byFrame.gain)) << "frame " << k;
            ASSERT_EQ(holds[j], dsp::holdsNothing(byFrame)) << "frame " << k;
            if (byFrame.gain != lastGain) ++moves;
            lastGain = byFrame.gain;
        }
        ASSERT_TRUE(sameHold(byRun, byFrame)) << "after frame " << k;
    }
    EXPECT_GT(moves, 100) << "the gain should move";
    EXPECT_EQ(byRun.writeIndex, byFrame.writeIndex);
    EXPECT_EQ(byRun.historyAt, byFrame.historyAt);
    EXPECT_TRUE(same(byRun.gain, byFrame.gain));
    EXPECT_EQ(byRun.left, byFrame.left);
    EXPECT_EQ(byRun.right, byFrame.right);
    EXPECT_EQ(byRun.peak, byFrame.peak);
    EXPECT_EQ(byRun.gains, byFrame.gains);
    EXPECT_EQ(byRun.historyLeft, byFrame.historyLeft);
    EXPECT_EQ(byRun.historyRight, byFrame.historyRight);
}

// A run asked for no frame's hold (the transport playing) counts the quiet frames a group at a time:
// the same outputs, gains and state after every run, silences and look-aheads of every kind.
TEST_P(LimiterRuns, RunWithoutHoldsMatchesFrameByFrame) {
    constexpr int kFrames = 12000;
    Signal in = limiterCase().make(kFrames);
    // Quiet stretches of every length up to past the detect delay, ending on each of a group's frames.
    for (int k = 0; k < kFrames; ++k) {
        const int at = k % 400;
        if (at >= 300 && at < 300 + (k / 400) % 24) in.left[k] = in.right[k] = (k % 3 == 0) ? 0.0f : 5e-8f;
    }
    dsp::Limiter byFrame, byRun;
    byFrame.prepare(limiterCase().rate);
    byRun.prepare(limiterCase().rate);
    std::vector<float> frameLeft(in.left), frameRight(in.right), runLeft(in.left), runRight(in.right);
    for (int k = 0, step = 0; k < kFrames; ++step) {
        const int n = std::min(1 + (step * 5) % dsp::Limiter::kMaxRun, kFrames - k);
        float gains[dsp::Limiter::kMaxRun];
        dsp::limiterRun(byRun, runLeft.data() + k, runRight.data() + k, in.ceiling.data() + k, gains, nullptr, n,
                        wide());
        for (int j = 0; j < n; ++j, ++k) {
            dsp::limiterFrame(byFrame, frameLeft[k], frameRight[k], in.ceiling[k]);
            ASSERT_TRUE(same(runLeft[k], frameLeft[k])) << "frame " << k;
            ASSERT_TRUE(same(runRight[k], frameRight[k])) << "frame " << k;
            ASSERT_TRUE(same(gains[j], byFrame.gain)) << "frame " << k;
        }
        ASSERT_TRUE(sameHold(byRun, byFrame)) << "after frame " << k;
        ASSERT_EQ(dsp::holdsNothing(byRun), dsp::holdsNothing(byFrame)) << "after frame " << k;
    }
    EXPECT_EQ(byRun.left, byFrame.left);
    EXPECT_EQ(byRun.right, byFrame.right);
    EXPECT_EQ(byRun.gains, byFrame.gains);
}

// The runs keep their hold queue from run to run; frames taken one by one in between (the master
// waking or falling asleep) leave it stale, and the next run that rescans builds it afresh.
TEST_P(LimiterRuns, RunsBetweenSingleFramesMatchFrameByFrame) {
    constexpr int kFrames = 12000;
    const Signal in = limiterCase().make(kFrames);
    dsp::Limiter byFrame, mixed;
    byFrame.prepare(limiterCase().rate);
    mixed.prepare(limiterCase().rate);
    std::vector<float> frameLeft(in.left), frameRight(in.right), mixedLeft(in.left), mixedRight(in.right);
    for (int k = 0, step = 0; k < kFrames; ++step) {
        const int n = std::min(1 + (step * 11) % dsp::Limiter::kMaxRun, kFrames - k);
        if (step % 5 == 3) {
            for (int j = k; j < k + n; ++j) dsp::limiterFrame(mixed, mixedLeft[j], mixedRight[j], in.ceiling[j]);
        } else {
            float gains[dsp::Limiter::kMaxRun];
            bool holds[dsp::Limiter::kMaxRun];
            dsp::limiterRun(mixed, mixedLeft.data() + k, mixedRight.data() + k, in.ceiling.data() + k, gains, holds, n,
                            wide());
        }
        for (int j = 0; j < n; ++j, ++k) {
            dsp::limiterFrame(byFrame, frameLeft[k], frameRight[k], in.ceiling[k]);
            ASSERT_TRUE(same(mixedLeft[k], frameLeft[k])) << "frame " << k;
            ASSERT_TRUE(same(mixedRight[k], frameRight[k])) << "frame " << k;
        }
        ASSERT_TRUE(sameHold(mixed, byFrame)) << "after frame " << k;
    }
}

// The gain at rest as the runs find it: the release's step lands on the released gain again and
// every gain in the window equals it.
bool atRest(const dsp::Limiter& lim) {
    if (!(lim.released * lim.release + 1.0f * (1.0f - lim.release) == lim.released)) return false;
    for (int age = 1; age <= lim.window; ++age)
        if (!(lim.gains[(lim.writeIndex - age + dsp::Limiter::kRing) % dsp::Limiter::kRing] == lim.released))
            return false;
    return true;
}

// A quiet mix under the ceiling with a loud burst now and then: the gain rests at 1, falls, comes
// back to rest just under 1 (where the release's rounding stops it) and falls again, once under a
// lowered ceiling. The runs take the resting frames' gain from the frame before, with frames taken
// one by one in between or not, and the ring's last slot starting the sum afresh as they rest.
TEST(LimiterRests, RunsMatchFrameByFrame) {
    for (const double rate : {48000.0, 8000.0}) {
        for (const bool mixed : {false, true}) {
            SCOPED_TRACE(std::to_string(rate) + (mixed ? " mixed" : " runs"));
            const int frames = rate > 10000 ? 90000 : 30000;
            const int period = frames / 3;
            Signal in;
            for (int k = 0; k < frames; ++k) {
                const bool loud = k % period >= period / 4 && k % period < period / 4 + 300;
                const float level = loud ? (k / period == 1 ? 1.05f : 2.0f) : 0.3f;
                in.left.push_back(level * std::sin(0.021f * float(k)));
                in.right.push_back(0.8f * level * std::sin(0.033f * float(k) + 0.5f));
                in.ceiling.push_back(k / period == 2 && k % period > period / 2 ? 0.31f : 1.0f);
            }
            dsp::Limiter byFrame, byRun;
            byFrame.prepare(rate);
            byRun.prepare(rate);
            std::vector<float> frameLeft(in.left), frameRight(in.right), runLeft(in.left), runRight(in.right);
            int rested = 0;
            for (int k = 0, step = 0; k < frames; ++step) {
                const int n = std::min(1 + (step * 13) % dsp::Limiter::kMaxRun, frames - k);
                float gains[dsp::Limiter::kMaxRun];
                bool holds[dsp::Limiter::kMaxRun];
                if (mixed && step % 41 == 7) {
                    for (int j = k; j < k + n; ++j) {
                        dsp::limiterFrame(byRun, runLeft[j], runRight[j], in.ceiling[j]);
                        gains[j - k] = byRun.gain;
                    }
                } else {
                    if (atRest(byRun)) ++rested;
                    dsp::limiterRun(byRun, runLeft.data() + k, runRight.data() + k, in.ceiling.data() + k, gains,
                                    holds, n, dsp::wideLimiterPeaks());
                }
                for (int j = 0; j < n; ++j, ++k) {
                    dsp::limiterFrame(byFrame, frameLeft[k], frameRight[k], in.ceiling[k]);
                    ASSERT_TRUE(same(runLeft[k], frameLeft[k])) << "frame " << k;
                    ASSERT_TRUE(same(runRight[k], frameRight[k])) << "frame " << k;
                    ASSERT_TRUE(same(gains[j], byFrame.gain)) << "frame " << k;
                }
                ASSERT_TRUE(sameHold(byRun, byFrame)) << "after frame " << k;
                ASSERT_TRUE(same(byRun.gain, byFrame.gain)) << "after frame " << k;
            }
            EXPECT_GT(rested, 100) << "the runs should find the gain at rest";
            EXPECT_EQ(byRun.gains, byFrame.gains);
            EXPECT_EQ(byRun.left, byFrame.left);
            EXPECT_EQ(byRun.right, byFrame.right);
        }
    }
}

// Runs asked for no frame's hold that rest over a quiet mix (the transport playing) pass their
// frames' peaks to the hold's queue at once: a decaying level leaves the held peak every frame,
// steps hold many equal peaks, silences empty the hold and the ceiling falls now and then to
// just above the peaks; then a burst takes the gain down and a ceiling under the peaks keeps it
// there. At 8 kHz the hold is two frames, so a run's own peaks leave it too.
TEST(LimiterRests, RunsWithoutHoldsMatchFrameByFrame) {
    for (const double rate : {48000.0, 8000.0, 384000.0}) {
        SCOPED_TRACE(std::to_string(rate));
        const int frames = 60000;
        Signal in;
        for (int k = 0; k < frames; ++k) {
            const int at = k % 6000;
            const float decay = 0.4f * std::exp(-float(at % 1500) / 300.0f);
            const float step = 0.05f * float((at / 70) % 5 + 1);
            float level = at < 3000 ? decay : step;
            if (at >= 5000 && at < 5300) level = 0.0f;
            if (k >= 40000 && k < 40200) level = 1.6f;
            in.left.push_back(level * std::sin(0.021f * float(k)));
            in.right.push_back(0.8f * level * std::sin(0.033f * float(k) + 0.5f));
            float ceiling = 1.0f;
            if (k < 40000 && k % 9000 > 7000) ceiling = 0.41f;
            if (k >= 52000 && k < 54000) ceiling = 0.27f;
            in.ceiling.push_back(ceiling);
        }
        dsp::Limiter byFrame, byRun;
        byFrame.prepare(rate);
        byRun.prepare(rate);
        std::vector<float> frameLeft(in.left), frameRight(in.right), runLeft(in.left), runRight(in.right);
        int rested = 0;
        for (int k = 0, step = 0; k < frames; ++step) {
            const int n = std::min(1 + (step * 13) % dsp::Limiter::kMaxRun, frames - k);
            float gains[dsp::Limiter::kMaxRun];
            if (step % 53 == 9) {
                for (int j = k; j < k + n; ++j) {
                    dsp::limiterFrame(byRun, runLeft[j], runRight[j], in.ceiling[j]);
                    gains[j - k] = byRun.gain;
                }
            } else {
                if (atRest(byRun)) ++rested;
                dsp::limiterRun(byRun, runLeft.data() + k, runRight.data() + k, in.ceiling.data() + k, gains, nullptr,
                                n, dsp::wideLimiterPeaks());
            }
            for (int j = 0; j < n; ++j, ++k) {
                dsp::limiterFrame(byFrame, frameLeft[k], frameRight[k], in.ceiling[k]);
                ASSERT_TRUE(same(runLeft[k], frameLeft[k])) << "frame " << k;
                ASSERT_TRUE(same(runRight[k], frameRight[k])) << "frame " << k;
                ASSERT_TRUE(same(gains[j], byFrame.gain)) << "frame " << k;
            }
            ASSERT_TRUE(sameHold(byRun, byFrame)) << "after frame " << k;
            ASSERT_TRUE(same(byRun.gain, byFrame.gain)) << "after frame " << k;
            ASSERT_EQ(dsp::holdsNothing(byRun), dsp::holdsNothing(byFrame)) << "after frame " << k;
        }
        EXPECT_GT(rested, 1000) << "the runs should find the gain at rest";
        EXPECT_EQ(byRun.gains, byFrame.gains);
        EXPECT_EQ(byRun.peak, byFrame.peak);
        EXPECT_EQ(byRun.left, byFrame.left);
        EXPECT_EQ(byRun.right, byFrame.right);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LimiterRuns,
                         testing::Combine(testing::Values(LimiterCase{"decaying_bursts", 48000, decayingBursts},
                                                          LimiterCase{"squares_and_silence", 48000, squaresAndSilence},
                                                          LimiterCase{"staircase", 48000, staircase},
                                                          LimiterCase{"moving_ceiling", 44100, movingCeiling},
                                                          LimiterCase{"channels_by_turns", 48000, channelsByTurns},
                                                          // The longest look-ahead: a run's later frames
                                                          // reuse ring slots its earlier ones still read.
                                                          LimiterCase{"longest_look_ahead", 384000, decayingBursts}),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<LimiterCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_wide" : "_four");
                         });

// The compressor, the saturation and the DC blocker over runs of a moving amount against their
// frames, each kernel's state carried from run to run.
TEST(DynamicsRuns, RunsMatchFrameByFrame) {
    constexpr int kFrames = 6000;
    const Signal in = decayingBursts(kFrames);
    std::vector<float> amount(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        // Off, on, one amount held over whole runs, and moving each frame.
        const int part = (k / 1000) % 3;
        amount[k] = part == 0 ? 0.0f : part == 1 ? 0.6f : 0.5f + 0.5f * std::sin(0.003f * float(k));
    }
    Compressor frameComp, runComp;
    frameComp.prepare(48000);
    runComp.prepare(48000);
    frameComp.refresh(48000, 0.1f);
    runComp.refresh(48000, 0.1f);
    DcBlocker frameDc, runDc;
    std::vector<float> fl(in.left), fr(in.right), fg(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        fl[k] = saturate(fl[k], amount[k]);
        fr[k] = saturate(fr[k], amount[k]);
        fg[k] = frameComp.frame(fl[k], fr[k], amount[k]);
        frameDc.frame(fl[k], fr[k]);
    }
    std::vector<float> rl(in.left), rr(in.right), rg(kFrames);
    for (int k = 0, step = 0; k < kFrames; ++step) {
        const int n = std::min(1 + (step * 5) % 32, kFrames - k);
        // saturateRun takes one amount: each frame on its own where the amount moves in the run.
        bool held = true;
        for (int j = 1; j < n; ++j) held = held && amount[k + j] == amount[k];
        if (held) {
            saturateRun(rl.data() + k, n, amount[k]);
            saturateRun(rr.data() + k, n, amount[k]);
        } else {
            for (int j = k; j < k + n; ++j) {
                saturateRun(rl.data() + j, 1, amount[j]);
                saturateRun(rr.data() + j, 1, amount[j]);
            }
        }
        runComp.run(rl.data() + k, rr.data() + k, amount.data() + k, rg.data() + k, n);
        runDc.run(rl.data() + k, rr.data() + k, n);
        k += n;
    }
    int reduced = 0;
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_TRUE(same(rl[k], fl[k])) << "frame " << k;
        ASSERT_TRUE(same(rr[k], fr[k])) << "frame " << k;
        ASSERT_TRUE(same(rg[k], fg[k])) << "frame " << k;
        if (fg[k] < 0.99f) ++reduced;
    }
    EXPECT_GT(reduced, 100) << "the compressor should work";
    EXPECT_TRUE(same(runComp.envelope, frameComp.envelope));
    EXPECT_TRUE(same(runComp.makeup, frameComp.makeup));
    EXPECT_EQ(runDc.previousIn, frameDc.previousIn);
    EXPECT_EQ(runDc.previousOut, frameDc.previousOut);
}

// The compressor with MASTER's smoothing and the DC blocker taken frame by frame inside its run
// against the three one after another per frame, over runs of a moving amount and a moving
// level, each state carried from run to run; the run as the processor would take it, then in
// either encoding.
TEST(DynamicsRuns, CompressLevelAndBlockMatchesTheStagesInTurn) {
    for (const int encoding : {-1, 0, 1}) {
        if (encoding == 1 && !dsp::kAvx2) continue;
        SCOPED_TRACE(encoding < 0 ? "as taken" : encoding == 0 ? "plain" : "encoded");
        constexpr int kFrames = 6000;
        const Signal in = decayingBursts(kFrames);
        std::vector<float> amount(kFrames), target(kFrames);
        for (int k = 0; k < kFrames; ++k) {
            const int part = (k / 1000) % 3;
            amount[k] = part == 0 ? 0.0f : part == 1 ? 0.6f : 0.5f + 0.5f * std::sin(0.003f * float(k));
            // Held, then a step, then moving each frame.
            target[k] = k < 2000 ? 0.8f : k < 4000 ? 0.3f : 0.6f + 0.4f * std::sin(0.002f * float(k));
        }
        Compressor frameComp, runComp;
        for (Compressor* c : {&frameComp, &runComp}) {
            c->prepare(48000);
            c->refresh(48000, 0.1f);
        }
        DcBlocker frameDc, runDc;
        float frameLevel = 1, runLevel = 1, frameLowest = 1, runLowest = 1;
        std::vector<float> fl(in.left), fr(in.right), fg(kFrames);
        for (int k = 0; k < kFrames; ++k) {
            fg[k] = frameComp.frame(fl[k], fr[k], amount[k]);
            frameLowest = std::min(frameLowest, fg[k]);
            frameLevel += 0.003f * (target[k] - frameLevel);
            fl[k] *= frameLevel * 1.25f;
            fr[k] *= frameLevel * 1.25f;
            frameDc.frame(fl[k], fr[k]);
        }
        std::vector<float> rl(in.left), rr(in.right), rg(kFrames);
        for (int k = 0, step = 0; k < kFrames; ++step) {
            const int n = std::min(1 + (step * 5) % 32, kFrames - k);
            if (encoding < 0)
                compressLevelAndBlock(runComp, runDc, rl.data() + k, rr.data() + k, amount.data() + k, rg.data() + k,
                                      target.data() + k, runLevel, runLowest, n);
            else
                compressLevelAndBlock(runComp, runDc, rl.data() + k, rr.data() + k, amount.data() + k, rg.data() + k,
                                      target.data() + k, runLevel, runLowest, n, encoding == 1);
            k += n;
        }
        int reduced = 0;
        for (int k = 0; k < kFrames; ++k) {
            ASSERT_TRUE(same(rl[k], fl[k])) << "frame " << k;
            ASSERT_TRUE(same(rr[k], fr[k])) << "frame " << k;
            ASSERT_TRUE(same(rg[k], fg[k])) << "frame " << k;
            if (fg[k] < 0.99f) ++reduced;
        }
        EXPECT_GT(reduced, 100) << "the compressor should work";
        EXPECT_TRUE(same(runLowest, frameLowest));
        EXPECT_TRUE(same(runLevel, frameLevel));
        EXPECT_TRUE(same(runComp.envelope, frameComp.envelope));
        EXPECT_EQ(runDc.previousIn, frameDc.previousIn);
        EXPECT_EQ(runDc.previousOut, frameDc.previousOut);
    }
}

// The saturation over runs of every length up to 40, in either encoding, against saturate sample
// by sample: samples either side of both halves' bounds, ±0, the largest floats, infinities and
// NaN, at each amount, each run's samples starting at a different place in the list.
TEST(SaturationRuns, EitherEncodingMatchesSampleBySample) {
    const float inf = std::numeric_limits<float>::infinity(), big = std::numeric_limits<float>::max();
    std::vector<float> samples = {0.0f, -0.0f, 1e-30f, -1e-30f, 0.05f, -0.05f, 0.3f, -0.3f, 0.7f, -0.7f, 1.0f, -1.0f,
                                  1.9f, -1.9f, 4.4f, -4.4f, 6.0f, -6.0f, 40.0f, -40.0f, big, -big, inf, -inf, NAN};
    for (int k = 0; k < 64; ++k) samples.push_back(1.6f * std::sin(0.37f * float(k)) + 0.2f * std::cos(1.3f * float(k)));
    const int count = int(samples.size());
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        for (const float amount : {-0.5f, 0.0f, 0.02f, 0.35f, 0.8f, 1.0f, 1.7f}) {
            for (int n = 1; n <= 40; ++n) {
                for (int from = 0; from < count; from += 7) {
                    std::vector<float> run(n), expected(n);
                    for (int k = 0; k < n; ++k) {
                        run[std::size_t(k)] = samples[std::size_t((from + k) % count)];
                        expected[std::size_t(k)] = saturate(run[std::size_t(k)], amount);
                    }
                    saturateRun(run.data(), n, amount, encoded);
                    for (int k = 0; k < n; ++k)
                        ASSERT_TRUE(same(run[std::size_t(k)], expected[std::size_t(k)]))
                            << (encoded ? "encoded" : "plain") << " amount " << amount << " n " << n << " from "
                            << from << " sample " << k << ": " << run[std::size_t(k)] << " vs "
                            << expected[std::size_t(k)];
                }
            }
        }
    }
}

// A held amount's compressor over levels that sweep slowly through the foot of its knee, from
// 8 dB under it to 4 dB over and back: the envelopes just under the run's quiet bound skip the log,
// those just over it and in the knee take it, and every frame's gain and samples match the frames'.
class CompressorKneeFoot : public testing::TestWithParam<float> {};

TEST_P(CompressorKneeFoot, HeldAmountMatchesFrameByFrame) {
    const float amount = GetParam();
    const float c = std::min(amount, 1.0f), threshold = compressorThreshold(c);
    const float foot = std::pow(10.0f, (threshold - 3.0f) / 20.0f);
    constexpr int kFrames = 24000;
    std::vector<float> level(kFrames), amounts(kFrames, amount), target(kFrames, 0.8f);
    for (int k = 0; k < kFrames; ++k) {
        const float u = float(k < kFrames / 2 ? k : kFrames - k) / float(kFrames / 2);  // 0 .. 1 .. 0
        level[k] = foot * std::pow(10.0f, (-8.0f + 12.0f * u) / 20.0f);
    }
    Compressor frameComp, runComp;
    for (Compressor* c : {&frameComp, &runComp}) {
        c->prepare(48000);
        c->refresh(48000, 0.05f);
    }
    Compressor probe;
    const float quiet = probe.quietBelow(c, threshold);
    EXPECT_LT(quiet, foot);
    DcBlocker frameDc, runDc;
    float frameLevel = 1, runLevel = 1, frameLowest = 1, runLowest = 1;
    std::vector<float> fl(kFrames), fr(kFrames), fg(kFrames);
    int justUnder = 0, justOverReduced = 0;
    for (int k = 0; k < kFrames; ++k) {
        fl[k] = level[k];
        fr[k] = -0.5f * level[k];
        fg[k] = frameComp.frame(fl[k], fr[k], amount);
        const float envelope = frameComp.envelope;
        if (envelope < quiet && envelope > 0.8f * quiet) ++justUnder;
        if (fg[k] < 1.0f && envelope < 1.1f * foot) ++justOverReduced;
        frameLowest = std::min(frameLowest, fg[k]);
        frameLevel += 0.003f * (target[k] - frameLevel);
        fl[k] *= frameLevel * 1.25f;
        fr[k] *= frameLevel * 1.25f;
        frameDc.frame(fl[k], fr[k]);
    }
    EXPECT_GT(justUnder, 100) << "envelopes just under the quiet bound";
    EXPECT_GT(justOverReduced, 100) << "reduced gains just over the knee's foot";
    std::vector<float> rl(kFrames), rr(kFrames), rg(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        rl[k] = level[k];
        rr[k] = -0.5f * level[k];
    }
    for (int k = 0, step = 0; k < kFrames; ++step) {
        const int n = std::min(1 + (step * 7) % 32, kFrames - k);
        compressLevelAndBlock(runComp, runDc, rl.data() + k, rr.data() + k, amounts.data() + k, rg.data() + k,
                              target.data() + k, runLevel, runLowest, n);
        k += n;
    }
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_TRUE(same(rg[k], fg[k])) << "frame " << k;
        ASSERT_TRUE(same(rl[k], fl[k])) << "frame " << k;
        ASSERT_TRUE(same(rr[k], fr[k])) << "frame " << k;
    }
    EXPECT_TRUE(same(runLowest, frameLowest));
    EXPECT_TRUE(same(runComp.envelope, frameComp.envelope));
}

// The lowest and highest thresholds, and between.
INSTANTIATE_TEST_SUITE_P(Amounts, CompressorKneeFoot, testing::Values(0.001f, 0.25f, 0.6f, 1.0f, 1.5f));

// The steady master EQ over runs of every length that puts its sections' wavefront out of step
// (shorter than the cascade, as long, longer) against its frames, the state carried between runs:
// a hot mix, silence where the states flush to 0, and tiny values.
// Each length with one section to a register and, where the processor has the wider ones, two.
class MasterEqRuns : public testing::TestWithParam<std::tuple<int, bool>> {
protected:
    void SetUp() override {
        if (std::get<1>(GetParam()) && !dsp::wideMasterEq()) GTEST_SKIP() << "no four-lane registers here";
    }
};

// The pair through one EQ frame by frame and through the other in runs of `length`, the states
// carried between runs: every frame and the states after the last the same to the bit.
void expectRunsMatchFrames(dsp::RunningMasterEq& frameEq, dsp::RunningMasterEq& runEq, const std::vector<float>& left,
                           const std::vector<float>& right, int length, bool wide) {
    const int frames = int(left.size());
    dsp::MasterEqRunState frameState, runState;
    dsp::takeEqState(frameEq, frameState);
    dsp::takeEqState(runEq, runState);
    std::vector<float> fl(left), fr(right), rl(left), rr(right);
    for (int k = 0; k < frames; ++k) dsp::masterEqRunFrame(frameEq, frameState, fl[k], fr[k]);
    for (int k = 0; k < frames; k += length)
        dsp::masterEqRun(runEq, runState, rl.data() + k, rr.data() + k, std::min(length, frames - k), wide);
    for (int k = 0; k < frames; ++k) {
        ASSERT_TRUE(same(rl[k], fl[k])) << "frame " << k;
        ASSERT_TRUE(same(rr[k], fr[k])) << "frame " << k;
    }
    dsp::giveEqState(frameState, frameEq);
    dsp::giveEqState(runState, runEq);
    for (std::size_t i = 0; i < frameEq.state.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(runEq.state[i]), std::bit_cast<std::uint64_t>(frameEq.state[i])) << i;
}

TEST_P(MasterEqRuns, RunMatchesFrameByFrame) {
    const int length = std::get<0>(GetParam());
    const bool wide = std::get<1>(GetParam());
    constexpr int kFrames = 4000;
    Signal in = decayingBursts(kFrames);
    for (int k = 1500; k < 2500; ++k) in.left[k] = in.right[k] = k < 2000 ? 0.0f : 1e-30f * float(k % 7);
    const float gains[dsp::kMasterEqBands] = {6, -3, 2, 0, -12, 4, 0, 9, -6, 3};
    dsp::RunningMasterEq frameEq, runEq;
    dsp::loadMasterEq(frameEq, dsp::designMasterEq(gains, 48000), true);
    dsp::loadMasterEq(runEq, dsp::designMasterEq(gains, 48000), true);
    ASSERT_TRUE(runEq.active && runEq.rampCount == 0 && !runEq.target.flat) << "the steady path";
    expectRunsMatchFrames(frameEq, runEq, in.left, in.right, length, wide);
}

// The states start about the flush's bound (over, under, either sign, -0) and the input is silence,
// then values about the bound, then silence: at every step some states fall under the bound and
// flush to +0 while others stay, as the frames flush them.
TEST_P(MasterEqRuns, StatesAboutTheFlushBoundMatchFrameByFrame) {
    const int length = std::get<0>(GetParam());
    const bool wide = std::get<1>(GetParam());
    constexpr int kFrames = 3000;
    std::vector<float> in(kFrames, 0.0f);
    for (int k = 1000; k < 2000; ++k) in[k] = 1e-30f * float(k % 5 - 2);
    const float gains[dsp::kMasterEqBands] = {6, -3, 2, 0, -12, 4, 0, 9, -6, 3};
    dsp::RunningMasterEq frameEq, runEq;
    dsp::loadMasterEq(frameEq, dsp::designMasterEq(gains, 48000), true);
    dsp::loadMasterEq(runEq, dsp::designMasterEq(gains, 48000), true);
    constexpr double kAbout[] = {3e-30, -2e-30, 1.01e-30, 0.99e-30, -0.5e-30, -0.0, 1e-31, 4e-29};
    for (std::size_t i = 0; i < frameEq.state.size(); ++i)
        frameEq.state[i] = runEq.state[i] = kAbout[i % std::size(kAbout)];
    std::vector<float> right(in);
    for (float& x : right) x *= -0.5f;
    expectRunsMatchFrames(frameEq, runEq, in, right, length, wide);
}

INSTANTIATE_TEST_SUITE_P(Lengths, MasterEqRuns, testing::Combine(testing::Values(1, 2, 5, 8, 9, 10, 11, 19, 31, 32), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_wide" : "_narrow");
                         });

// The performance effects' filters over runs against their frames, state carried from run to run:
// a value that sweeps, holds, switches off (NaN) for a while and comes back, so the effects fade
// in, redesign on the 16th frames, fade out and stand idle; WASHOUT also without a Lane while its
// dry gain recovers; the filters also parked open by their Lane (and past it, then held there),
// over signed zeros and an infinite sample.
struct PerformanceCase {
    const char* name;
    int effect;  // 0 WASHOUT with a Lane, 1 WASHOUT without, 2 LOWPASS, 3 HIGHPASS
    bool parked = false;
};

class PerformanceRuns : public testing::TestWithParam<PerformanceCase> {};

float performanceValue(int k, int effect, bool parked) {
    if (parked && (k / 700) % 5 == 4) {
        const float open = effect == 3 ? 0.0f : 1.0f, past = effect == 3 ? -0.2f : 1.5f;
        return k % 700 < 350 && k % 3 == 0 ? past : open;
    }
    const int part = (k / 700) % 4;
    if (part == 2) return NAN;
    if (part == 3) return 0.35f;
    return 0.5f + 0.49f * std::sin(0.004f * float(k));
}

bool sameSvf(const dsp::Svf& a, const dsp::Svf& b) {
    return same(a.k, b.k) && same(a.a1, b.a1) && same(a.a2, b.a2) && same(a.a3, b.a3) && same(a.s1, b.s1) &&
           same(a.s2, b.s2) && same(a.lp, b.lp) && same(a.bp, b.bp) && same(a.hp, b.hp);
}

TEST_P(PerformanceRuns, RunMatchesFrameByFrame) {
    constexpr int kFrames = 6000;
    const int effect = GetParam().effect;
    const bool parked = GetParam().parked;
    Signal in = decayingBursts(kFrames);
    if (parked) {
        for (int k = 0; k < kFrames; k += 5) in.left[k] = -0.0f;
        in.right[4 * 700 + 500] = INFINITY;  // inside the first parked hold
    }
    const Signal wet = staircase(kFrames);
    std::vector<float> values(kFrames);
    for (int k = 0; k < kFrames; ++k) values[k] = performanceValue(k, effect, parked);
    Washout frameWash, runWash;
    frameWash.prepare(48000);
    runWash.prepare(48000);
    if (effect == 1) frameWash.dryGain = runWash.dryGain = 0.2f;
    SweepFilter frameSweep, runSweep;
    frameSweep.prepare(48000, effect == 3);
    runSweep.prepare(48000, effect == 3);
    std::vector<float> fl(in.left), fr(in.right), fwl(wet.left), fwr(wet.right);
    for (int k = 0; k < kFrames; ++k) {
        const bool redesign = k % 16 == 0;
        if (effect <= 1) frameWash.frame(effect == 0, values[k], redesign, fl[k], fr[k], fwl[k], fwr[k]);
        else frameSweep.frame(values[k], redesign, fl[k], fr[k]);
    }
    std::vector<float> rl(in.left), rr(in.right), rwl(wet.left), rwr(wet.right);
    int changed = 0;
    for (int k = 0, step = 0; k < kFrames; ++step) {
        const int n = std::min(1 + (step * 13) % 32, kFrames - k);
        if (effect <= 1)
            runWash.run(effect == 0, values.data() + k, std::uint32_t(k), rl.data() + k, rr.data() + k, rwl.data() + k,
                        rwr.data() + k, n);
        else runSweep.run(values.data() + k, std::uint32_t(k), rl.data() + k, rr.data() + k, n);
        k += n;
    }
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_TRUE(same(rl[k], fl[k])) << "frame " << k;
        ASSERT_TRUE(same(rr[k], fr[k])) << "frame " << k;
        ASSERT_TRUE(same(rwl[k], fwl[k])) << "frame " << k;
        ASSERT_TRUE(same(rwr[k], fwr[k])) << "frame " << k;
        if (!same(fl[k], in.left[k]) || !same(fwl[k], wet.left[k])) ++changed;
    }
    EXPECT_GT(changed, kFrames / 4) << "the effect should work";
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_TRUE(sameSvf(runWash.wetHighpass[ch], frameWash.wetHighpass[ch]));
        EXPECT_TRUE(sameSvf(runSweep.filter[ch], frameSweep.filter[ch]));
    }
    EXPECT_TRUE(same(runWash.dryGain, frameWash.dryGain));
    EXPECT_TRUE(same(runWash.fade, frameWash.fade));
    EXPECT_TRUE(same(runWash.fadeFor, frameWash.fadeFor));
    EXPECT_TRUE(same(runWash.designedFor, frameWash.designedFor) ||
                (std::isnan(runWash.designedFor) && std::isnan(frameWash.designedFor)));
    EXPECT_TRUE(same(runSweep.mix, frameSweep.mix));
    EXPECT_TRUE(same(runSweep.cutoffHz, frameSweep.cutoffHz));
}

INSTANTIATE_TEST_SUITE_P(Effects, PerformanceRuns,
                         testing::Values(PerformanceCase{"washout", 0}, PerformanceCase{"washout_recovering", 1},
                                         PerformanceCase{"lowpass", 2}, PerformanceCase{"highpass", 3},
                                         PerformanceCase{"lowpass_parked", 2, true},
                                         PerformanceCase{"highpass_parked", 3, true}),
                         [](const testing::TestParamInfo<PerformanceCase>& info) { return std::string(info.param.name); });

// WASHOUT held by its Lane long enough for the dry gain to settle (at 0, at values between, at the
// top, -0 and past the bounds, and with no value), then moved again, over runs of every length:
// the settled runs against the frames bit for bit, state carried from run to run, their frames in
// each encoding.
TEST(WashoutRuns, SettledRunsMatchFrameByFrame) {
    for (const bool encoded : {false, true}) {
        if (encoded && !dsp::kAvx2) continue;
        SCOPED_TRACE(encoded ? "three-operand encoding" : "plain encoding");
        const std::vector<float> holds = {NAN, 0.35f, 0.0f, 1.0f, -0.0f, 0.7f, 1.5f, -0.2f, NAN, 0.35f};
        constexpr int kHold = 9000;  // long enough for the dry gain to stop moving
        const int frames = int(holds.size()) * kHold + 500;
        std::vector<float> values(static_cast<std::size_t>(frames));
        for (int k = 0; k < frames; ++k) {
            const std::size_t part = std::size_t(k / kHold);
            // A short sweep between holds, so each hold starts with the fade and the design moving.
            values[std::size_t(k)] = part >= holds.size() || k % kHold < 40 ? 0.5f + 0.003f * float(k % kHold)
                                                                            : holds[part];
        }
        const Signal in = decayingBursts(frames);
        const Signal wet = staircase(frames);
        Washout frameWash, runWash;
        frameWash.prepare(48000);
        runWash.prepare(48000);
        std::vector<float> fl(in.left), fr(in.right), fwl(wet.left), fwr(wet.right);
        for (int k = 0; k < frames; ++k)
            frameWash.frame(true, values[std::size_t(k)], k % 16 == 0, fl[k], fr[k], fwl[k], fwr[k]);
        std::vector<float> rl(in.left), rr(in.right), rwl(wet.left), rwr(wet.right);
        for (int k = 0, step = 0; k < frames; ++step) {
            const int n = std::min(1 + (step * 13) % 32, frames - k);
            runWash.run(true, values.data() + k, std::uint32_t(k), rl.data() + k, rr.data() + k, rwl.data() + k,
                        rwr.data() + k, n, encoded);
            k += n;
        }
        int attenuated = 0;
        for (int k = 0; k < frames; ++k) {
            ASSERT_TRUE(same(rl[k], fl[k])) << "frame " << k;
            ASSERT_TRUE(same(rr[k], fr[k])) << "frame " << k;
            ASSERT_TRUE(same(rwl[k], fwl[k])) << "frame " << k;
            ASSERT_TRUE(same(rwr[k], fwr[k])) << "frame " << k;
            if (in.left[k] != 0.0f && std::fabs(fl[k]) < 0.9f * std::fabs(in.left[k])) ++attenuated;
        }
        EXPECT_GT(attenuated, frames / 8) << "the held values should fade the dry mix";
        for (int ch = 0; ch < 2; ++ch) EXPECT_TRUE(sameSvf(runWash.wetHighpass[ch], frameWash.wetHighpass[ch]));
        EXPECT_TRUE(same(runWash.dryGain, frameWash.dryGain));
        EXPECT_TRUE(same(runWash.fade, frameWash.fade));
        EXPECT_TRUE(same(runWash.fadeFor, frameWash.fadeFor));
        EXPECT_TRUE(same(runWash.designedFor, frameWash.designedFor));
    }
}

// The time effects over runs against their frames: each effect in turn comes on, moves, goes off
// and fades out, with idle stretches (NaN and values under the thresholds) between, where the run
// only fills the history the next REPEAT or SPIN_BACK reads.
TEST(TimeEffectRuns, RunMatchesFrameByFrame) {
    constexpr int kFrames = 40000;
    const Signal in = decayingBursts(kFrames);
    std::vector<float> repeat(kFrames, NAN), tape(kFrames, NAN), spin(kFrames, NAN);
    for (int k = 0; k < kFrames; ++k) {
        const int part = (k / 2500) % 8;
        const float moving = 0.5f + 0.45f * std::sin(0.001f * float(k));
        if (part == 1) repeat[k] = moving;
        if (part == 2) repeat[k] = 0.01f;  // under the threshold: off
        if (part == 3) tape[k] = moving;
        if (part == 4) tape[k] = 0.0005f;
        if (part == 5) spin[k] = moving;
        if (part == 6 && k % 3000 < 1200) repeat[k] = 0.9f;  // on beneath a release still fading
        if (part == 6 && k % 3000 >= 1200) spin[k] = 0.3f;
    }
    MasterTimeEffects byFrame(48000), byRun(48000);
    std::vector<float> fl(in.left), fr(in.right), rl(in.left), rr(in.right);
    for (int k = 0; k < kFrames; ++k) byFrame.frame(fl[k], fr[k], repeat[k], tape[k], spin[k], 120);
    int busyRuns = 0;
    for (int k = 0, step = 0; k < kFrames; ++step) {
        const int n = std::min(1 + (step * 7) % 32, kFrames - k);
        busyRuns += byRun.busy() ? 1 : 0;
        byRun.run(rl.data() + k, rr.data() + k, repeat.data() + k, tape.data() + k, spin.data() + k, 120, n);
        k += n;
    }
    int moved = 0;
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_TRUE(same(rl[k], fl[k])) << "frame " << k;
        ASSERT_TRUE(same(rr[k], fr[k])) << "frame " << k;
        moved += same(fl[k], in.left[k]) ? 0 : 1;
    }
    EXPECT_GT(moved, kFrames / 4) << "the effects should play";
    EXPECT_GT(busyRuns, 100);
    EXPECT_EQ(byRun.busy(), byFrame.busy());
    EXPECT_EQ(byRun.repeatLength(), byFrame.repeatLength());
}

// Idle runs long enough to wrap the four-second history, then REPEAT and SPIN BACK reading
// across the wrap: the runs' history is the frames'.
TEST(TimeEffectRuns, IdleRunsWrapTheHistoryAsFramesDo) {
    MasterTimeEffects byFrame(48000), byRun(48000);
    const int wrap = byFrame.historyFrames();
    const int kFrames = wrap + 12000;
    const Signal in = decayingBursts(kFrames);
    std::vector<float> repeat(kFrames, NAN), tape(kFrames, NAN), spin(kFrames, NAN);
    for (int k = wrap + 2000; k < wrap + 6000; ++k) repeat[k] = 0.2f;
    for (int k = wrap + 8000; k < wrap + 10000; ++k) spin[k] = 0.6f;
    std::vector<float> fl(in.left), fr(in.right), rl(in.left), rr(in.right);
    for (int k = 0; k < kFrames; ++k) byFrame.frame(fl[k], fr[k], repeat[k], tape[k], spin[k], 120);
    for (int k = 0, step = 0; k < kFrames; ++step) {
        const int n = std::min(1 + (step * 11) % 32, kFrames - k);
        byRun.run(rl.data() + k, rr.data() + k, repeat.data() + k, tape.data() + k, spin.data() + k, 120, n);
        k += n;
    }
    int moved = 0;
    for (int k = 0; k < kFrames; ++k) {
        ASSERT_TRUE(same(rl[k], fl[k])) << "frame " << k;
        ASSERT_TRUE(same(rr[k], fr[k])) << "frame " << k;
        moved += same(fl[k], in.left[k]) ? 0 : 1;
    }
    EXPECT_GT(moved, 4000) << "the effects should play past the wrap";
}

// wrap01x4 against wrap01 lane by lane: below and at 1, the steps of the floor, values too large
// to have a fraction, negatives and the non-finite ones.
TEST(Phases, WrapFourAtOnceMatchesOneByOne) {
    std::vector<float> phases = {0.0f, -0.0f, 0.999999f, 1.0f, std::nextafter(1.0f, 2.0f), 1.5f, 2.0f, 7.25f,
                                 -0.5f, -3.0f, 8388607.5f, 8388608.0f, 3e9f, 1e30f,
                                 std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
    dsp::Xorshift noise{0x2468aceu};
    for (int i = 0; i < 20000; ++i) phases.push_back(float(i % 5) * noise.uniform() + noise.uniform());
    while (phases.size() % 4 != 0) phases.push_back(0.125f);
    for (std::size_t i = 0; i < phases.size(); i += 4) {
        const dsp::Four p = {phases[i], phases[i + 1], phases[i + 2], phases[i + 3]};
        const dsp::Four four = dsp::wrap01x4(p);
        for (int lane = 0; lane < 4; ++lane) {
            const float one = dsp::wrap01(p[lane]);
            const bool bothNaN = std::isnan(one) && std::isnan(four[lane]);
            ASSERT_TRUE(bothNaN || same(four[lane], one)) << "phase " << p[lane] << ": " << four[lane] << " against " << one;
        }
    }
}

}  // namespace master_kernel_runs_test
}  // namespace kelvo
