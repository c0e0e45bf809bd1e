// The render frame loop and the state construction: commands per call, publication, no allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine_harness.h"
#include "support/alloc_counter.h"

namespace kelvo {
namespace render_loop_test {

using test::latest;
using test::Renderer;

// Exercises the engine's render call from outside and checks the state it leaves behind. Commands
// wait in a ring until a render call drains them; that call also refreshes the per-call track
// values and publishes telemetry, which readTelemetry hands out once. The tests therefore queue
// commands or submit a project, render, and only then look at engine->state() or the telemetry.
// Later tests compare kept values with plain formulas, count heap allocations, and check what a
// new engine holds before its first render.
TEST(RenderLoop, NullBuffersDoNothingAndZeroFramesStillDrainAndPublish) {
    auto engine = std::make_unique<Engine>(48000);
    std::vector<float> buffer(16);
    engine->setPlaying(true);
    engine->render(nullptr, buffer.data(), 16);
    engine->render(buffer.data(), nullptr, 16);
    // The setPlaying command is still queued: one null buffer is enough to make render return
    // before it drains or publishes anything.
    EXPECT_EQ(engine->state().commands.size(), 1u) << "not even the drain runs";
    Telemetry t{};
    EXPECT_FALSE(engine->readTelemetry(t));

    // Zero frames write no samples, yet the call takes the queued command and publishes, so
    // playing reads true while frames stays 0.
    engine->render(buffer.data(), buffer.data() + 8, 0);
    EXPECT_EQ(engine->state().commands.size(), 0u);
    ASSERT_TRUE(engine->readTelemetry(t));
    EXPECT_TRUE(t.playing);
    EXPECT_EQ(t.frames, 0u);
    EXPECT_FALSE(engine->readTelemetry(t)) << "read twice without a render: once";
}

TEST(RenderLoop, WritesEveryFrameFiniteAndPublishesEvery800FramesAt48k) {
    auto engine = std::make_unique<Engine>(48000);
    // 7 serves as a marker well outside normal output, so a frame that render skipped would still
    // hold it.
    std::vector<float> left(1000, 7.0f), right(1000, 7.0f);
    engine->render(left.data(), right.data(), 1000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
        ASSERT_NE(left[i], 7.0f) << "frame " << i << " not written";
    }
    // The call passed the mark at 800, so the next one is 1600. The telemetry read below is
    // stamped 1000, the end of the call, not 800.
    EXPECT_EQ(engine->state().nextPublishFrame, 1600u);
    const Telemetry t = latest(*engine);
    EXPECT_EQ(t.frames, 1000u);
    EXPECT_FLOAT_EQ(t.sampleRate, 48000.0f);
    EXPECT_DOUBLE_EQ(t.seconds, 1000.0 / 48000.0);
}

TEST(RenderLoop, OneFrameCallsKeepTheSameClockAsOneLongCall) {
    auto a = std::make_unique<Engine>(48000);
    auto b = std::make_unique<Engine>(48000);
    // The second argument is the size of each render call: one frame against 4096. The step must
    // agree exactly, while the phase may differ by rounding.
    Renderer ra(*a, 1), rb(*b, 4096);
    for (Engine* e : {a.get(), b.get()}) e->setPlaying(true);
    ra.frames(20000);
    rb.frames(20000);
    EXPECT_EQ(a->state().transport.step, b->state().transport.step);
    EXPECT_NEAR(a->state().transport.stepPhase, b->state().transport.stepPhase, 1e-9);
}

TEST(RenderLoop, PerCallTrackGainsAndPan) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    auto song = test::songOf(16);
    song->trackCount = 3;
    song->tracks[0].level = 0.5f;
    song->tracks[0].trim = 6;
    song->tracks[0].pan = -1;
    song->tracks[1].mute = true;
    song->tracks[2].pan = 1;
    ASSERT_TRUE(engine->submitProject(*song));
    render.drain();
    // A reference into the engine's state, so the checks after each later drain see the new values
    // without fetching it again.
    const CallValues& call = engine->state().call;
    // A trim of 6 dB is a factor of about 1.995, which makes the gain 0.5 * 1.995 = 0.998.
    EXPECT_NEAR(call.blockGain[0], 0.5 * std::pow(10.0, 6.0 / 20.0), 1e-6);
    EXPECT_EQ(call.blockGain[1], 0.0f) << "muted";
    EXPECT_FLOAT_EQ(call.blockGain[2], song->tracks[2].level);
    EXPECT_EQ(call.blockGain[3], 0.0f) << "beyond the track count";
    // Pan -1..1 maps to an angle of 0 to a quarter turn, with the cosine on the left and the sine
    // on the right, so each end silences the other side.
    EXPECT_NEAR(call.panLeft[0], 1.0, 1e-6);
    EXPECT_NEAR(call.panRight[0], 0.0, 1e-6);
    EXPECT_NEAR(call.panLeft[2], 0.0, 1e-6);
    EXPECT_NEAR(call.panRight[2], 1.0, 1e-6);

    song->tracks[2].solo = true;
    ASSERT_TRUE(engine->submitProject(*song));
    render.drain();
    EXPECT_EQ(call.blockGain[0], 0.0f) << "another track is soloed";
    EXPECT_GT(call.blockGain[2], 0.0f);

    // A muted track that the running Audition plays is heard.
    Engine::Audition phrase{};
    phrase.track = 1;
    phrase.count = 1;
    ASSERT_TRUE(engine->audition(phrase));
    render.drain();
    // Track 1 is still muted and track 2 still soloed; the audition overrides both, and the gain
    // is the plain level.
    EXPECT_FLOAT_EQ(call.blockGain[1], song->tracks[1].level);
}

// The per-call conversions kept from the call before must give what the plain formulas give.
struct CallChange {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // A plain function pointer, so the lambdas given here can't capture anything.
    void (*change)(Track&);
};

class KeptCallValues : public testing::TestWithParam<CallChange> {};

TEST_P(KeptCallValues, MatchThePlainFormulasBitForBit) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    auto song = test::songOf(16);
    song->trackCount = 2;
    song->tracks[0].trim = 3;
    song->tracks[1].pan = 0.25f;
    ASSERT_TRUE(engine->submitProject(*song));
    render.drain();
    EngineState& s = engine->state();
    // Compares representations rather than values: == would call 0.0 and -0.0 equal, and would
    // fail on a NaN even when both sides hold the same one.
    const auto bits = [](float x) {
        std::uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    for (int call = 0; call < 3; ++call) {
        // Edited in place between the calls, as nothing but the Project's taking would do: the
        // first call after takes the change, the next keeps it.
        if (call == 1)
            for (Track& t : s.projects[s.activeSlot].tracks) GetParam().change(t);
        render.drain();
        const CallValues& v = s.call;
        for (int k = 0; k < 2; ++k) {
            const Track& t = s.playingTrack(k);
            // Float arithmetic throughout, since a double step could change the last bit. A trim
            // of 3 gives a factor of about 1.413; a trim of -0.0 compares equal to 0 and leaves
            // the level as it is.
            const float gain = t.trim == 0 ? t.level : t.level * std::pow(10.0f, t.trim / 20.0f);
            // Worked out in double and narrowed only after the cosine or sine. Pan 0.25 gives 1.25
            // * pi / 4 = 0.982, so left is about 0.556 and right 0.831.
            const double angle = (t.pan + 1.0) * M_PI / 4.0;
            EXPECT_EQ(bits(v.blockGain[k]), bits(gain)) << call << " " << k;
            EXPECT_EQ(bits(v.panLeft[k]), bits(float(std::cos(angle)))) << call << " " << k;
            EXPECT_EQ(bits(v.panRight[k]), bits(float(std::sin(angle)))) << call << " " << k;
            // Multiplying by this factor rate * timbreDecay times brings a value down to 1/e. The
            // release factor uses -7 instead, which ends near 0.0009, about -61 dB.
            EXPECT_EQ(bits(v.timbreDecayFactor[k]), bits(float(std::exp(-1.0 / (s.rate * t.timbreDecay)))))
                << call << " " << k;
            EXPECT_EQ(bits(v.timbreReleaseFactor[k]), bits(float(std::exp(-7.0 / (s.rate * t.timbreRelease)))))
                << call << " " << k;
        }
        // No track setting enters here, so it must come out the same in all three calls: 0.0015 s
        // is 72 frames at 48000 Hz.
        EXPECT_EQ(bits(v.tickDecay), bits(float(std::exp(-1.0 / (s.rate * 0.0015)))));
    }
}

// "nothing" is the control case. The zero trims switch to the branch without a power, -0.0 differs
// from 0 only in its sign bit, and a NaN pan compares unequal even to itself, which a check for
// changed values has to cope with.
INSTANTIATE_TEST_SUITE_P(
    Changes, KeptCallValues,
    testing::Values(CallChange{"nothing", [](Track&) {}}, CallChange{"trim", [](Track& t) { t.trim = -4.5f; }},
                    CallChange{"trim_to_zero", [](Track& t) { t.trim = 0; }},
                    CallChange{"negative_zero_trim", [](Track& t) { t.trim = -0.0f; }},
                    CallChange{"pan", [](Track& t) { t.pan = -0.6f; }},
                    CallChange{"nan_pan", [](Track& t) { t.pan = std::numeric_limits<float>::quiet_NaN(); }},
                    CallChange{"timbre_decay", [](Track& t) { t.timbreDecay = 0.7f; }},
                    CallChange{"timbre_release", [](Track& t) { t.timbreRelease = 2.5f; }},
                    CallChange{"all", [](Track& t) {
                                   t.trim = 1;
                                   t.pan = 0.9f;
                                   t.timbreDecay = 0.05f;
                                   t.timbreRelease = 0.01f;
                               }}),
    [](const testing::TestParamInfo<CallChange>& info) { return std::string(info.param.name); });

// Everything the render thread does for the callers' commands, with the rings, the triple buffer and
// the Project hand-over, must run without touching the heap.
TEST(RenderLoop, RenderingAllocatesNothing) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine, 256);
    auto song = test::songOf(64);
    Note n = test::noteOf(60, 100, -32, 0x06 | 0x80);  // accent, ratchet, chance, nudged
    for (int step = 0; step < 16; ++step) setNote(*song, 0, 0, step, 0, n);
    song->humanize = 0.5f;
    ASSERT_TRUE(addMarker(*song, 0, "A"));
    ASSERT_TRUE(addMarker(*song, 32, "B"));
    ASSERT_TRUE(engine->submitProject(*song));
    // The phrase, telemetry and note are set up before the counting starts, so only the engine
    // calls and rendering fall inside it.
    Engine::Audition phrase{};
    phrase.track = 0;
    phrase.count = 3;
    Telemetry t{};
    RecordedNote recorded{};

    render.frames(1);  // the first call may fault in pages, never allocate; count from here
    // Counts from here to the end of the test, so the control calls (setLoop, audition,
    // readTelemetry and the rest) must not allocate either, not just render.
    test::AllocationScope scope;
    engine->setMetronome(true);
    engine->setLoop({true, 8, 40});
    engine->setPlaying(true);
    render.frames(48000);
    engine->holdMarker(1, true);
    engine->noteOn(0, 64, 90);
    engine->setTouch(0, 7, 0.3f, true);
    engine->setTouch(18, 70, 0.3f, true);
    render.frames(48000);
    engine->noteOff(0, 64);
    engine->setPlaying(false);
    engine->panic();
    render.frames(4800);
    engine->stopPlayback();
    engine->audition(phrase);
    render.frames(48000);
    engine->countIn(8, true);
    engine->stopAt(20);
    engine->playFrom(4);
    render.frames(96000);
    engine->restorePausedTransport(3.5);
    engine->retireSample(3);
    // Queues 300 commands with no render between them, so the next call meets a long backlog.
    for (int i = 0; i < 300; ++i) engine->setTick(i % 2 == 0);
    render.frames(4800);
    engine->readTelemetry(t);
    engine->pollRecorded(recorded);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(StateConstruction, RateIsLimitedAndNaNReadsAs48k) {
    struct Case {
        double given, rate;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Finite rates are clamped to 22050..192000. Infinity is not clamped to the upper limit but
    // falls back to 48000, as NaN does.
    for (const Case c : {Case{8000, 22050}, Case{384000, 192000}, Case{std::nan(""), 48000}, Case{inf, 48000},
                         Case{-inf, 48000}, Case{44100, 44100}}) {
        auto engine = std::make_unique<Engine>(c.given);
        EXPECT_DOUBLE_EQ(engine->sampleRate(), c.rate) << c.given;
        Telemetry t{};
        EXPECT_FALSE(engine->readTelemetry(t)) << "nothing published before the first render";
        Renderer(*engine).drain();
        ASSERT_TRUE(engine->readTelemetry(t));
        EXPECT_FLOAT_EQ(t.sampleRate, float(c.rate));
    }
}

TEST(StateConstruction, NewEnginePlaysTheNewSongFromSlotZero) {
    auto engine = std::make_unique<Engine>(48000);
    const EngineState& s = engine->state();
    // The state must start on a 64-byte boundary even though the Engine itself comes from
    // make_unique.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&s) % 64, 0u);
    EXPECT_EQ(s.activeSlot, 0);
    // The starting song takes slot 0 as if it had been submitted; the other slots must be free to
    // receive projects.
    EXPECT_EQ(s.slotState[0].load(), ProjectSlotState::READY);
    for (int i = 1; i < kProjectSlots; ++i) EXPECT_EQ(s.slotState[i].load(), ProjectSlotState::FREE);
    EXPECT_EQ(s.project().trackCount, 4) << "the new song";
    // clipStart has one entry beyond the last track, and that entry holds the total number of
    // clips.
    EXPECT_EQ(s.song().clipStart[kMaxTracks], s.project().clipCount);
    EXPECT_GT(s.project().clipCount, 0);
    EXPECT_EQ(s.song().songEnd, std::int32_t(songEnd(s.project())));
    for (int lane = 0; lane < kLaneCount; ++lane) ASSERT_EQ(s.laneCursors[lane], -1);
    EXPECT_TRUE(s.transport.paused && s.transport.parked && !s.transport.playing);
    EXPECT_TRUE(s.transport.loopOn);
    EXPECT_EQ(s.transport.stopAt, -1);
    // NaN marks a control nobody touches, because 0 would be a real touch value.
    EXPECT_TRUE(std::isnan(s.touches.track[0][0]));
    EXPECT_TRUE(std::isnan(s.touches.bus[0]));
    EXPECT_TRUE(s.automationPlayback);
    for (const AuditionSlot& slot : s.auditions) {
        // Track -1 marks an idle slot. Its notes are prefilled all the same, with one step (256)
        // and velocity 100.
        EXPECT_EQ(slot.audition.track, -1);
        EXPECT_EQ(slot.audition.notes[5].length, 256);
        EXPECT_EQ(slot.audition.notes[5].velocity, 100);
    }
    // exp(-7 / 1440) is about 0.99515; 1440 multiplications, 30 ms at this rate, bring a voice
    // down to about 0.0009.
    EXPECT_NEAR(s.stealFade, std::exp(-7.0 / (0.03 * 48000)), 1e-9);
}

TEST(StateConstruction, SineTableAndWavetables) {
    auto engine = std::make_unique<Engine>(48000);
    const EngineState& s = engine->state();
    for (int i = 0; i < 2048; i += 97) EXPECT_FLOAT_EQ(s.sine[i], float(std::sin(2.0 * M_PI * i / 2048.0)));
    // The closing entry is neither 0 nor a copy of entry 0: it is the sine of 2 pi rounded to
    // float, which lies about 1.75e-7 above the true value.
    EXPECT_FLOAT_EQ(s.sine[2048], 1.7484555e-7f);
    // Gain of the fundamental in tables 0 to 2. The last 0 is not used, since table 3 takes its
    // gain from the formula below.
    const double g0[4] = {1, 1, 0.6, 0};
    for (int w = 0; w < kWavetables; ++w) {
        for (int f = 0; f < kWavetableFrames; ++f) {
            // Position of the frame within its table: the four frames lie at 0, 1/3, 2/3 and 1.
            const double c = f / 3.0;
            const double gain = w == 3 ? 0.55 * std::cos(2 * c + 0.5) + 0.45 : g0[w];
            const double phase = w == 1 ? 0.7 * c : (w == 3 ? 0.3 * c : 0.0);
            for (int m = 0; m < kWavetableLevels; ++m) {
                const float* level =
                    &s.wavetables[((w * kWavetableFrames + f) * kWavetableLevels + m) * kWavetableLength];
                // Each level holds 256 samples plus a copy of the first, so reading between sample
                // 255 and the next needs no wrap.
                EXPECT_EQ(level[256], level[0]) << w << f << m;
                // Level 5 holds the fundamental alone, so one sine describes it; the lower levels
                // carry more harmonics and get only the wrap check.
                if (m != 5) continue;
                for (int j = 0; j < 256; j += 17)
                    EXPECT_NEAR(level[j], 0.48 * gain * std::sin(2 * M_PI * j / 256 + phase), 1e-6) << w << f << j;
            }
        }
    }
    // Table 0, frame 3, level 4 has the fundamental and harmonic 2 at 1 / 2^1.1.
    const float* t0 = &s.wavetables[((0 * 4 + 3) * 6 + 4) * 257];
    const double j = 10;
    // With 2^-1.1 = 0.4665 this is 0.48 * (0.2430 + 0.4665 * 0.4714), about 0.222.
    EXPECT_NEAR(t0[10], 0.48 * (std::sin(2 * M_PI * j / 256) + std::pow(2.0, -1.1) * std::sin(4 * M_PI * j / 256)),
                1e-6);
}

}  // namespace render_loop_test
}  // namespace kelvo
