// The transport: play, pause, stop, locate, loops, Markers, count-ins and the Step clock.
#include "engine/transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine_harness.h"

namespace kelvo {
namespace transport_test {

using test::latest;
using test::Renderer;

// Holds for 48 kHz, 120 BPM and no swing. Tests that change the rate, the tempo or the swing carry
// their own frame counts.
constexpr int kStepFrames = 6000;  // 15 x 48000 / 120

// The step at the start of each of the next `count` steps, the first one frame from now.
std::vector<int> nextSteps(Engine& engine, Renderer& render, int count) {
    // Expects the transport to sit on a step boundary, with a start just queued or the previous
    // step fully rendered. The single frame enters the first step, so each later render of
    // kStepFrames lands one frame inside the next step, not on its edge. On return the last listed
    // step has played only one frame.
    std::vector<int> steps;
    render.frames(1);
    steps.push_back(engine.state().transport.step);
    for (int i = 1; i < count; ++i) {
        render.frames(kStepFrames);
        steps.push_back(engine.state().transport.step);
    }
    return steps;
}

// The end is exclusive, like a loop's end: range(32, 64) gives 32 to 63, the steps a 32 to 64 loop
// plays.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

// Takes the first list by value, so it can be extended and returned while the caller's lists stay
// unchanged.
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TransportTest : ::testing::Test {
    // Must stay declared before the renderer, which binds to *engine while the members are
    // initialised in order.
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(48000);
    Renderer render{*engine};
    // The live transport state, not the published telemetry that latest() reads. Some tests also
    // write through it, for instance to clear clickLevel.
    Transport& t() { return engine->state().transport; }
    // Drains after submitting, so the tests can read state derived from the Project straight away.
    void submit(const Project& p) {
        ASSERT_TRUE(engine->submitProject(p));
        render.drain();
    }
};

TEST_F(TransportTest, StepsLastTheFramesTheTempoGives) {
    struct Case {
        float bpm;
        double rate;
        double frames;
    };
    // Frames per step are 15 x rate / bpm: 15 x 44100 / 90 = 7350 and 15 x 96000 / 240 = 6000. The
    // rate is fixed when an Engine is built, so each case makes its own.
    for (const Case c : {Case{120, 48000, 6000}, Case{90, 44100, 7350}, Case{240, 96000, 6000}}) {
        auto e = std::make_unique<Engine>(c.rate);
        Renderer r(*e, 97);
        auto song = test::songOf(64);
        song->bpm = c.bpm;
        ASSERT_TRUE(e->submitProject(*song));
        e->setPlaying(true);
        const auto whole = std::uint64_t(c.frames);
        // After exactly one step's frames the transport still reports step 0, with its phase at 1.
        // The step changes on the frame that follows.
        r.frames(whole);
        EXPECT_EQ(e->state().transport.step, 0) << c.bpm;
        EXPECT_NEAR(latest(*e).stepPhase, 1.0, 1e-9);
        r.frames(1);
        EXPECT_EQ(e->state().transport.step, 1) << c.bpm;
        // Already one frame into step 1, so nine more whole steps end one frame into step 10.
        r.frames(whole * 9);
        EXPECT_EQ(e->state().transport.step, 10) << c.bpm;
        EXPECT_EQ(e->state().transport.stepCount, 10u);
    }
}

TEST_F(TransportTest, SwingAlternatesLongEvenAndShortOddSteps) {
    auto song = test::songOf(64);
    song->swing = 0.66f;
    submit(*song);
    // Swing divides a pair of steps, 12000 frames, without changing its total: 0.66 x 12000 = 7920
    // and the remaining 4080.
    EXPECT_NEAR(engine->state().call.evenStepFrames, 7920, 1e-3);
    EXPECT_NEAR(engine->state().call.oddStepFrames, 4080, 1e-3);
    // The stored swing is the float nearest 0.66, so a step may end one frame late; the lengths
    // still alternate 7920 and 4080.
    engine->setPlaying(true);
    // The reads bracket each boundary to allow for a late one: 7919 and 7922 frames around 7920,
    // then 11996 and 12002 around 12000.
    render.frames(7919);
    EXPECT_EQ(t().step, 0);
    render.frames(3);
    EXPECT_EQ(t().step, 1);
    render.frames(4080 - 6);
    EXPECT_EQ(t().step, 1);
    render.frames(6);
    EXPECT_EQ(t().step, 2);
}

TEST_F(TransportTest, PauseResumesInPlaceAndTwoStopsReturnToTheRunStartThenZero) {
    submit(*test::songOf(64));
    engine->playFrom(8);
    // The extra 100 frames leave step 11 partly played, so its phase is not zero and a resume that
    // restarted the step would show.
    render.frames(kStepFrames * 3 + 100);
    EXPECT_EQ(t().step, 11);
    engine->setPlaying(false);
    // Two steps of rendering would reach step 13 if the pause let time run on.
    render.frames(kStepFrames * 2);
    Telemetry tel = latest(*engine);
    EXPECT_FALSE(tel.playing);
    EXPECT_TRUE(tel.paused);
    EXPECT_FALSE(tel.parked);
    EXPECT_EQ(tel.step, 11) << "a pause holds the place";
    const double phase = t().stepPhase;
    engine->setPlaying(true);
    render.drain();
    EXPECT_EQ(t().step, 11);
    EXPECT_DOUBLE_EQ(t().stepPhase, phase) << "resume does not restart the step";

    // The run started at 8 through playFrom, and the pause and resume in between did not move that
    // start to 11.
    engine->stopPlayback();
    render.drain();
    EXPECT_EQ(t().step, 8) << "the first stop returns to where the run started";
    EXPECT_TRUE(t().parked);
    engine->stopPlayback();
    render.drain();
    EXPECT_EQ(t().step, 0) << "the second stop returns to the Song's start";
    engine->setPlaying(true);
    render.drain();
    EXPECT_EQ(t().step, 0);
    EXPECT_EQ(t().stepPhase, 0);
}

TEST_F(TransportTest, LoopFrom32To64PlayedFromZero) {
    submit(*test::songOf(128));
    engine->setLoop({true, 32, 64});
    engine->playFrom(0);
    // Playing from before the loop runs 0 to 31 once, enters the span and then repeats it: 64
    // steps, then two more passes of 32.
    EXPECT_EQ(nextSteps(*engine, render, 64 + 32 + 32), concat(concat(range(0, 64), range(32, 64)), range(32, 64)));
    const Telemetry tel = latest(*engine);
    EXPECT_EQ(tel.loopBegin, 32);
    EXPECT_EQ(tel.loopEnd, 64);
}

TEST_F(TransportTest, PlayStartsAtTheLoopWhenOutsideIt) {
    submit(*test::songOf(128));
    engine->setLoop({true, 32, 64});
    // Unlike playFrom(0) in the test above, a plain play from step 0 moves into the span, and the
    // run's start moves with it.
    engine->setPlaying(true);
    render.drain();
    EXPECT_EQ(t().step, 32);
    EXPECT_EQ(t().startStep, 32);
}

TEST_F(TransportTest, ShortSongEndsAfterSixteenStepsOrRepeatsThem) {
    submit(*test::songOf(5));
    engine->setLoop({false, 0, 0});
    engine->setPlaying(true);
    EXPECT_EQ(nextSteps(*engine, render, 16), range(0, 16));
    // nextSteps left step 15 one frame in, so one more step length crosses the end.
    render.frames(kStepFrames);
    EXPECT_FALSE(t().playing);
    EXPECT_TRUE(t().ended);
    // The end position is kept just below 16, so it still falls within step 15. The step itself
    // has already gone back to 0, which is why playheadPosition is checked separately.
    EXPECT_NEAR(t().endedAt, 15.999999, 1e-12);
    EXPECT_EQ(t().songEnds, 1);
    EXPECT_EQ(t().step, 0);
    EXPECT_NEAR(playheadPosition(t()), 15.999999, 1e-12);
    EXPECT_EQ(latest(*engine).songEnds, 1u);

    // A loop that is on but empty repeats the whole Song, here all 16 steps twice.
    engine->setLoop({true, 0, 0});
    engine->setPlaying(true);
    EXPECT_EQ(nextSteps(*engine, render, 32), concat(range(0, 16), range(0, 16)));
    EXPECT_TRUE(t().playing);
}

TEST_F(TransportTest, StopAtThenPlayFromStopsAndReturns) {
    submit(*test::songOf(128));
    // Set before the start, and playFrom keeps it. The stop step is exclusive: 95 is the last step
    // played.
    engine->stopAt(96);
    engine->playFrom(64);
    EXPECT_EQ(nextSteps(*engine, render, 32), range(64, 96));
    render.frames(kStepFrames);
    EXPECT_FALSE(t().playing);
    EXPECT_EQ(t().step, 64);
    // The stop is used up once reached, and it does not count as the Song ending.
    EXPECT_EQ(t().stopAt, -1);
    EXPECT_FALSE(t().ended);
}

TEST_F(TransportTest, RestoreAndJumpPlaceTheStoppedTransport) {
    auto song = test::songOf(64);
    ASSERT_TRUE(addMarker(*song, 0, "A"));
    ASSERT_TRUE(addMarker(*song, 24, "B"));
    submit(*song);
    // The whole part becomes the step and the step count, and the fraction becomes the phase:
    // 12.25 gives 12 and 0.25.
    engine->restorePausedTransport(12.25);
    render.drain();
    EXPECT_EQ(t().step, 12);
    EXPECT_EQ(t().stepCount, 12u);
    EXPECT_DOUBLE_EQ(t().stepPhase, 0.25);
    EXPECT_TRUE(t().placed);
    EXPECT_FALSE(t().playing);

    // The argument is a Marker index, not a step: index 1 is B, at step 24. While stopped, the
    // move does not wait for a Section to end.
    engine->jumpTo(1);
    render.drain();
    EXPECT_EQ(t().step, 24);
    engine->setPlaying(true);
    render.drain();
    EXPECT_EQ(t().step, 24) << "a placed position survives the fresh start";
    // There are only two Markers, so index 7 leaves no jump pending even while playing.
    engine->jumpTo(7);
    render.drain();
    EXPECT_EQ(t().pendingMarker, -1);
}

TEST_F(TransportTest, HeldMarkerJumpsAtTheSectionEndAndLoopsItsSection) {
    auto song = test::songOf(64);
    ASSERT_TRUE(addMarker(*song, 0, "A"));
    ASSERT_TRUE(addMarker(*song, 16, "B"));
    ASSERT_TRUE(addMarker(*song, 24, "C"));
    submit(*song);
    engine->setLoop({false, 0, 0});
    engine->setPlaying(true);
    // Ends on the last frame of step 4, so the first frame nextSteps renders begins step 5.
    render.frames(kStepFrames * 5);
    ASSERT_EQ(t().step, 4);
    engine->holdMarker(2, true);
    render.drain();
    EXPECT_EQ(t().heldMarker, 2);
    EXPECT_EQ(t().pendingMarker, 2);
    // Section A ends at 16: steps 5..15 play, then C's Section 24..63 repeats while held.
    EXPECT_EQ(nextSteps(*engine, render, 11 + 40 + 5), concat(concat(range(5, 16), range(24, 64)), range(24, 29)));
    // The pending jump is cleared once taken, while the hold stays and keeps the Section
    // repeating. Telemetry reports that Section's start as the loop start although the loop is
    // off.
    EXPECT_EQ(t().pendingMarker, -1);
    EXPECT_EQ(latest(*engine).loopBegin, 24);
    engine->holdMarker(1, false);
    render.drain();
    EXPECT_EQ(t().heldMarker, 2) << "releasing another Marker changes nothing";
    engine->holdMarker(2, false);
    render.drain();
    EXPECT_EQ(t().heldMarker, -1);
}

TEST_F(TransportTest, CountInOf16ClicksEveryFourStepsThenPlays) {
    submit(*test::songOf(64));
    engine->countIn(16, true);
    engine->playFrom(0);
    render.drain();
    EXPECT_EQ(t().countSteps, 16);
    EXPECT_FLOAT_EQ(t().clickLevel, 0.13f);
    EXPECT_FLOAT_EQ(t().clickFrequency, 1800.0f);
    // Clearing the level first proves that a new click began. The extra frame in the first pass
    // moves every later read one frame past a beat boundary, where the click has just started.
    for (int beat = 1; beat <= 3; ++beat) {
        t().clickLevel = 0;
        render.frames(kStepFrames * 4 + (beat == 1 ? 1 : 0));
        EXPECT_EQ(t().countSteps, 16 - 4 * beat);
        // The click started on the last frame rendered, which the master stage already sounded.
        EXPECT_FLOAT_EQ(t().clickLevel, 0.13f * 0.995f) << beat;
        EXPECT_FLOAT_EQ(t().clickFrequency, 1200.0f) << beat;
        // Telemetry counts beats, rounded up: 12, 8 and 4 remaining steps give 3, 2 and 1.
        EXPECT_EQ(latest(*engine).countIn, (16 - 4 * beat + 3) / 4);
    }
    // The loop rendered 72001 frames, so this brings the total to 96000, exactly 16 steps. As with
    // played steps, the count changes only on the next frame.
    render.frames(kStepFrames * 4 - 1);
    EXPECT_EQ(t().countSteps, 1);
    EXPECT_EQ(t().step, 0);
    render.frames(1);
    EXPECT_EQ(t().countSteps, 0);
    EXPECT_EQ(t().step, 0) << "the first played step follows the 16th count Step";
    render.frames(kStepFrames);
    EXPECT_EQ(t().step, 1);
}

TEST_F(TransportTest, CountInOf20KeepsTheStepParityAlternating) {
    auto song = test::songOf(64);
    song->swing = 0.66f;
    submit(*song);
    engine->countIn(20, true);
    engine->playFrom(0);
    render.drain();
    EXPECT_FLOAT_EQ(t().clickFrequency, 1200.0f) << "20 is not a multiple of 16";
    render.frames(7919);
    EXPECT_EQ(t().countSteps, 20) << "16 - 20 = -4 is even: the long length";
    // The total is now 7922 frames, past the long step. The next count step has 16 - 19 = -3,
    // which is odd, so it lasts 4080 frames.
    render.frames(3);
    EXPECT_EQ(t().countSteps, 19);
    render.frames(4080 - 6);
    EXPECT_EQ(t().countSteps, 19);
    render.frames(6);
    EXPECT_EQ(t().countSteps, 18) << "then the short one";
}

TEST_F(TransportTest, RecordingCountInOnPlay) {
    submit(*test::songOf(64));
    engine->setRecording(true);
    // With recording and count-in both on, a plain play counts 16 steps without a countIn call.
    // resumeStep holds the step to play afterwards.
    engine->setCountIn(true);
    engine->setPlaying(true);
    render.drain();
    EXPECT_EQ(t().countSteps, 16);
    EXPECT_EQ(t().resumeStep, 0);
    EXPECT_FLOAT_EQ(t().clickFrequency, 1800.0f);
}

TEST_F(TransportTest, MetronomeClicksOnBeatsWithTheBarAccented) {
    submit(*test::songOf(64));
    engine->setMetronome(true);
    engine->setTick(true);
    engine->setPlaying(true);
    render.frames(1);
    // Each tick starts on the last frame rendered, which the master stage already sounded.
    const float decay = float(std::exp(-1.0 / (48000 * 0.0015)));
    EXPECT_FLOAT_EQ(t().clickLevel, 0.1f * decay) << "bar start: accented tick";
    // Each read falls one frame into a step: 4, 8 and 12 give the plain tick, 16 the accented one,
    // and the others leave the cleared level at zero.
    for (int step = 1; step <= 16; ++step) {
        t().clickLevel = 0;
        render.frames(kStepFrames);
        const float expected = (step % 16 == 0 ? 0.1f : (step % 4 == 0 ? 0.06f : 0.0f)) * decay;
        EXPECT_FLOAT_EQ(t().clickLevel, expected) << step;
    }
}

TEST(NextStep, TheRuleAcrossSpansAndMarkers) {
    auto engine = std::make_unique<Engine>(48000);
    Renderer render(*engine);
    auto song = test::songOf(40);
    // Placed at 8 rather than 0, so the Song has a first Section, 0 to 7, that belongs to no
    // Marker.
    ASSERT_TRUE(addMarker(*song, 8, "A"));
    ASSERT_TRUE(engine->submitProject(*song));
    render.drain();
    EngineState& s = engine->state();
    // The transport fields to set, then the expected result. A next of -1 means nothing follows,
    // and took tells whether the pending Marker was used.
    struct Case {
        bool loopOn;
        int loopBegin, loopEnd, held, pending, step, next;
        bool took;
    };
    const Case cases[] = {
        {false, 0, 0, -1, -1, 5, 6, false},   {false, 0, 0, -1, -1, 39, -1, false},  // the Song's end
        {true, 0, 0, -1, -1, 39, 0, false},    // an empty loop repeats the whole Song
        {true, 4, 12, -1, -1, 11, 4, false},   // the loop's end
        {true, 4, 12, -1, -1, 20, 21, false},  // outside the span: on to the end
        {true, 4, 12, -1, -1, 39, 4, false},   // then back to the span
        {false, 0, 0, 0, -1, 39, 8, false},    // held Marker: its Section 8..40 repeats
        {false, 0, 0, -1, 0, 7, 8, true},      // pending Marker at the end of the first Section
        {false, 0, 0, -1, 0, 3, 4, false},
    };
    // Writes the fields directly and renders nothing, so each row tests the rule alone. Every row
    // sets all six fields, so nothing carries over from the row before.
    for (const Case& c : cases) {
        s.transport.loopOn = c.loopOn;
        s.transport.loopBegin = c.loopBegin;
        s.transport.loopEnd = c.loopEnd;
        s.transport.heldMarker = c.held;
        s.transport.pendingMarker = c.pending;
        s.transport.step = c.step;
        bool took = false;
        EXPECT_EQ(nextStep(s, took), c.next) << "step " << c.step;
        // Needed as well as the step: from step 7 the next step is 8 with or without the pending
        // Marker, and only this flag tells them apart.
        EXPECT_EQ(took, c.took) << "step " << c.step;
    }
}

}  // namespace transport_test
}  // namespace kelvo
