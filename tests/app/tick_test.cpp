// The tick with an injected clock and a fake engine: submissions, recovery copies, device checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/tick.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace tick_test {

// Drives one tick at a time with a clock the test advances and checks what the tick did through
// counters. FakeHost stands in for everything the tick calls and owns the FakeEngine it hands out;
// Rig joins both to a real ControllerState, a RefreshSchedule and a TickState. A test changes the
// state or the engine's next telemetry, calls step, then reads the counters. Telemetry set in the
// fake stays in place for later reads, so repeated steps also show that one event is handled once.
struct FakeEngine : TickEngine {
    int submissions = 0;
    bool refuse = false;
    Telemetry next;
    bool submitProject(const Project&) override {
        if (refuse) return false;
        ++submissions;
        return true;
    }
    bool readTelemetry(Telemetry& out) override {
        out = next;
        return true;
    }
};

struct FakeHost : TickHost {
    FakeEngine fake;
    bool running = true;
    bool open = true;
    bool due = false;
    int refreshes = 0, viewports = 0, recoveries = 0, restarts = 0;
    // Has to point at the schedule passed to tick before a refresh can run, since refresh and
    // refreshViewport write through it without a null check. Rig's constructor does it for its own
    // host; a test that builds another host has to do it too.
    RefreshSchedule* schedule = nullptr;
    TickEngine* engine() override { return running ? &fake : nullptr; }
    // Clears both flags because a full refresh also covers the viewport. If they stayed set, the
    // next tick would find the same work pending and the counts of one refresh would not hold.
    void refresh() override {
        ++refreshes;
        schedule->refreshPending = false;
        schedule->viewportPending = false;
    }
    void refreshViewport() override {
        ++viewports;
        schedule->viewportPending = false;
    }
    void queueRecovery() override { ++recoveries; }
    bool outputOpen() override { return open; }
    bool restartDue() override { return due; }
    void restartAudio() override { ++restarts; }
    int parked = 0, rollMarks = 0, playheads = 0, knobs = 0, lights = 0, presents = 0;
    bool shown = true, paced = true;
    void playheadParked() override { ++parked; }
    void markRollDirty() override { ++rollMarks; }
    void updatePlayheads() override { ++playheads; }
    void refreshTopKnobs() override { ++knobs; }
    void transportLightsMoved() override { ++lights; }
    bool windowShown() override { return shown; }
    bool framePaced() override { return paced; }
    // The check sits in the fake, so a forced present fails whichever test the tick is running in,
    // not just the one about presenting.
    void presentScreen(bool force) override {
        EXPECT_FALSE(force);
        ++presents;
    }
    // The rest of the tick's steps, counted where no test looks closer.
    int others = 0;
    bool popTiming(AudioHost::Timing&) override { return false; }
    void logTiming(const AudioHost::Timing&) override { ++others; }
    void finishModeOpening(int) override { ++others; }
    void drainRecordedNotes() override { ++others; }
    void tickNoteTake() override { ++others; }
    void syncLoop() override { ++others; }
    void tickSampler() override { ++others; }
    void tickPhrase() override { ++others; }
    bool mouseHeld() const override { return false; }
    bool typingAside() const override { return false; }
    void resumeSession() override { ++others; }
    void tickKnobs() override { ++others; }
    void updateTouch() override { ++others; }
    void flushAutomationCommands() override { ++others; }
    void followTransport() override { ++others; }
    void runQA(double) override { ++others; }
    void refreshAgentMark() override { ++others; }
};

// A ready launch state in which nothing is due, so whatever a step triggers comes from the test's
// own change. The host keeps a pointer to the schedule in the same Rig, so a Rig has to stay where
// it was built: a moved one would still point at the old schedule.
struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    RefreshSchedule schedule;
    TickState ticks;
    FakeHost host;
    double now = 1000;
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        host.schedule = &schedule;
        // Launch leaves the copy and device check fresh.
        ticks.lastAutosave = now;
        ticks.lastDeviceCheck = now;
        // Equal revisions mean there is no change to copy. An edit moves editRevision ahead, and
        // the tests then see a recovery copy fall due.
        state->recoveryRevision = state->editRevision;
        state->parkSeen = 0;  // the stopped transport's playhead is parked at the start already
    }
    // The clock moves before the tick, so the first default step runs at about 1000.033. Thirty
    // steps make one second, give or take the rounding of 1/30.
    void step(double seconds = 1.0 / 30) {
        now += seconds;
        tick(*state, schedule, ticks, host, now);
    }
    // A complete gesture from beginEdit to endEdit. It leaves no transaction open, so it does not
    // hold back the recovery copy as a bare beginEdit would.
    void edit(float bpm) {
        state->beginEdit();
        state->project.bpm = bpm;
        state->changed();
        state->endEdit();
    }
};

TEST(Tick, OneChangeOneSubmission) {
    Rig r;
    r.step();
    EXPECT_EQ(r.host.fake.submissions, 0);
    r.edit(100);
    r.edit(101);  // a second change before the tick still costs one submission
    r.step();
    EXPECT_EQ(r.host.fake.submissions, 1);
    EXPECT_FALSE(r.state->pendingSubmit);
    r.step();
    EXPECT_EQ(r.host.fake.submissions, 1);
}

// The fake counts accepted submissions, not attempts. The refused step therefore leaves the count
// at 0, and the 1 after the second step shows that pendingSubmit survived the refusal and was
// cleared by the success.
TEST(Tick, RefusedSubmissionIsRetried) {
    Rig r;
    r.edit(100);
    r.host.fake.refuse = true;
    r.step();
    EXPECT_TRUE(r.state->pendingSubmit);
    r.host.fake.refuse = false;
    r.step();
    EXPECT_EQ(r.host.fake.submissions, 1);
    EXPECT_FALSE(r.state->pendingSubmit);

    // No engine: the change waits for one.
    r.edit(90);
    r.host.running = false;
    r.step();
    EXPECT_TRUE(r.state->pendingSubmit);
}

TEST(Tick, NoRecoveryCopyDuringAGestureThenOneAfterThreeSeconds) {
    Rig r;
    r.state->beginEdit();
    r.state->project.bpm = 77;
    r.state->changed();
    for (int i = 0; i < 300; ++i) r.step();  // ten seconds inside the gesture
    EXPECT_EQ(r.host.recoveries, 0);
    r.state->endEdit();
    r.step();
    EXPECT_EQ(r.host.recoveries, 1);
    // An exact comparison works here because the tick stores the very time it was given. The three
    // seconds count from this copy, not from the edit or from the end of the gesture.
    EXPECT_EQ(r.ticks.lastAutosave, r.now);

    // The next change waits until 3 s after that copy.
    r.state->recoveryRevision = r.state->editRevision;  // the copy was written
    r.edit(78);
    for (int i = 0; i < 80; ++i) r.step();  // 2.67 s
    EXPECT_EQ(r.host.recoveries, 1);
    // Brings the total to 100 steps, about 3.33 s after the first copy. That is past the 3 s limit
    // but well short of a second interval, so exactly one more copy is expected.
    for (int i = 0; i < 20; ++i) r.step();
    EXPECT_EQ(r.host.recoveries, 2);
}

TEST(Tick, NoCopyWithoutAChange) {
    Rig r;
    for (int i = 0; i < 200; ++i) r.step();
    EXPECT_EQ(r.host.recoveries, 0);
}

// With both flags set, the full refresh runs and the viewport refresh is skipped. The flag is then
// set alone to show the cheaper path, and a last step with nothing pending adds no refresh.
TEST(Tick, DueRefreshRunsOnceAndViewportOnlyAlone) {
    Rig r;
    r.schedule.refreshPending = true;
    r.schedule.viewportPending = true;
    r.step();
    EXPECT_EQ(r.host.refreshes, 1);
    EXPECT_EQ(r.host.viewports, 0);
    r.schedule.viewportPending = true;
    r.step();
    EXPECT_EQ(r.host.viewports, 1);
    r.step();
    EXPECT_EQ(r.host.refreshes, 1);
}

TEST(Tick, SongEndStopsPlayingOncePerEnd) {
    Rig r;
    r.state->playing = true;
    // The fake keeps reporting songEnds as 1 on later reads. The tick must react to the number
    // changing, not to its being nonzero, or playback started again after the end would be stopped
    // on the next step.
    r.host.fake.next.songEnds = 1;
    r.step();
    EXPECT_FALSE(r.state->playing);
    const int refreshes = r.host.refreshes;
    r.state->playing = true;
    r.step();
    EXPECT_TRUE(r.state->playing) << "the same end is not seen twice";
    EXPECT_EQ(r.host.refreshes, refreshes);
}

TEST(Tick, DeviceCheckOnceASecond) {
    struct Case {
        bool open, due, background, sleeping;
        int restarts;
    };
    // In order: open and not due leaves the audio alone; a due restart and a closed output each
    // restart it; background QA blocks the restart of a closed output; and sleeping blocks one
    // that is due.
    const Case cases[] = {
        {true, false, false, false, 0}, {true, true, false, false, 1}, {false, false, false, false, 1},
        {false, false, true, false, 0}, {true, true, false, true, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        r.host.open = c.open;
        r.host.due = c.due;
        r.ticks.backgroundQA = c.background;
        r.ticks.sleeping = c.sleeping;
        r.state->playing = true;
        r.state->telemetry.playing = true;
        // The engine goes on reporting a running transport, so a stopped one afterwards comes from
        // the restart and not from the telemetry.
        r.host.fake.next.playing = true;
        for (int i = 0; i < 29; ++i) r.step();  // not yet a second
        EXPECT_EQ(r.host.restarts, 0);
        // 29 steps reach about 0.97 s. The check belongs to the 30th, but summed thirtieths can
        // fall just short of a second, so up to three steps are allowed. The loop ends at the
        // restart, before another read of the telemetry could show playing again.
        for (int i = 0; i < 3 && r.host.restarts == 0; ++i) r.step();
        EXPECT_EQ(r.host.restarts, c.restarts) << c.open << c.due << c.background << c.sleeping;
        if (c.restarts) {
            EXPECT_FALSE(r.state->playing);
            EXPECT_FALSE(r.state->telemetry.playing) << "a restart shows a stopped transport";
        }
    }
}

TEST(Tick, AudioRestartClosesTheTouchAndClearsTouches) {
    // Records the reason passed to finishModeOpening instead of merely counting it. Rig::step
    // always passes the Rig's own host, so the loop below advances the clock and calls tick
    // itself.
    struct Host : FakeHost {
        std::vector<int> openings;
        void finishModeOpening(int reason) override { openings.push_back(reason); }
    };
    Rig r;
    Host host;
    host.schedule = &r.schedule;
    host.open = false;  // audio failed: the next check restarts it
    ControllerState& s = *r.state;
    s.beginEdit();  // the touch's transaction
    s.project.bpm = 90;
    s.changed();
    s.touchActive = true;
    s.touched[3].set(7);
    s.touched[18].set(70);
    s.automationPlaybackPending = false;
    s.modeOpening = true;
    // Forty steps are about 1.33 s, enough to reach the first device check. Stopping at the first
    // restart keeps the state as that tick left it.
    for (int i = 0; i < 40 && host.restarts == 0; ++i) {
        r.now += 1.0 / 30;
        tick(s, r.schedule, r.ticks, host, r.now);
    }
    ASSERT_EQ(host.restarts, 1);
    EXPECT_EQ(host.openings, std::vector<int>{18});
    EXPECT_FALSE(s.touchActive);
    EXPECT_TRUE(s.gesture) << "a Draft mode still opening keeps the transaction";
    s.modeOpening = false;
    EXPECT_TRUE(s.touched[3].none() && s.touched[18].none());
    EXPECT_TRUE(s.automationPlaybackPending);

    // Without a Draft opening the touch's transaction closes as one undo step.
    Rig plain;
    plain.host.open = false;
    ControllerState& p = *plain.state;
    p.beginEdit();
    p.project.bpm = 91;
    p.changed();
    p.touchActive = true;
    for (int i = 0; i < 40 && plain.host.restarts == 0; ++i) plain.step();
    ASSERT_EQ(plain.host.restarts, 1);
    EXPECT_FALSE(p.gesture);
    EXPECT_EQ(p.undoStack.size(), 1u);
}

TEST(Tick, OnePassRunsItsPartsInOrder) {
    // Writes the calls into one list so that their order can be compared, not just their number.
    // Its refresh also calls the base version, because the pending flags still have to be cleared.
    struct Log : FakeHost {
        std::vector<std::string> calls;
        bool held = false, typing = false;
        void refresh() override {
            calls.push_back("refresh");
            FakeHost::refresh();
        }
        void queueRecovery() override { calls.push_back("recovery"); }
        void playheadParked() override { calls.push_back("parked"); }
        void drainRecordedNotes() override { calls.push_back("drain"); }
        void tickNoteTake() override { calls.push_back("noteTake"); }
        void syncLoop() override { calls.push_back("syncLoop"); }
        void tickSampler() override { calls.push_back("sampler"); }
        void tickPhrase() override { calls.push_back("phrase"); }
        bool mouseHeld() const override { return held; }
        bool typingAside() const override { return typing; }
        void resumeSession() override { calls.push_back("resume"); }
        void tickKnobs() override { calls.push_back("knobs"); }
        void updateTouch() override { calls.push_back("touch"); }
        void flushAutomationCommands() override { calls.push_back("flush"); }
        void followTransport() override { calls.push_back("follow"); }
        void updatePlayheads() override { calls.push_back("playheads"); }
        void transportLightsMoved() override { calls.push_back("lights"); }
        void refreshAgentMark() override { calls.push_back("agentMark"); }
        void runQA(double) override { calls.push_back("qa"); }
    };
    Rig r;
    Log host;
    host.schedule = &r.schedule;
    r.schedule.refreshPending = true;
    r.state->modeSuspended = true;
    // An edit revision ahead of the recovery revision makes a copy due without opening a gesture,
    // which would hold the copy back.
    r.state->editRevision = r.state->recoveryRevision + 1;
    r.ticks.qaSeconds = 5;
    host.fake.next.step = 3;  // parked elsewhere, and the step lights move
    r.now += 3.5;             // a copy and a device check are due
    tick(*r.state, r.schedule, r.ticks, host, r.now);
    // Refresh appears twice: the first answers the pending flag, the second follows the parked
    // playhead, whose step moved from 0 to 3. The recovery copy comes after the steps that may
    // still change the state, such as draining recorded notes.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"refresh", "parked", "refresh", "drain", "noteTake", "syncLoop",
                                                    "sampler", "phrase", "resume", "knobs", "touch", "flush", "follow",
                                                    "playheads", "lights", "recovery", "agentMark", "qa"}));

    // A held button or typing elsewhere keeps the session suspended; a perf run has its own QA.
    for (const auto& [held, typing] : {std::pair{true, false}, std::pair{false, true}}) {
        // A new Log starts with an empty list while the Rig is kept. Its suspended mode was not
        // cleared by the logged resume call, so a missing resume here is due to the held button or
        // the typing. The 1.5 s step is long enough for the once-a-second agent mark to run again.
        Log quiet;
        quiet.schedule = &r.schedule;
        quiet.held = held;
        quiet.typing = typing;
        r.ticks.perfActive = true;
        r.now += 1.5;
        tick(*r.state, r.schedule, r.ticks, quiet, r.now);
        EXPECT_EQ(std::count(quiet.calls.begin(), quiet.calls.end(), "resume"), 0) << held << typing;
        EXPECT_EQ(std::count(quiet.calls.begin(), quiet.calls.end(), "qa"), 0);
        EXPECT_EQ(std::count(quiet.calls.begin(), quiet.calls.end(), "agentMark"), 1);
    }
}

TEST(Tick, StepLightsFollowOnlyTheTransportValuesTheyShow) {
    struct Case {
        const char* name;
        void (*move)(Telemetry&);
        int lights;
    };
    const Case cases[] = {
        {"nothing", [](Telemetry&) {}, 0},
        {"step", [](Telemetry& t) { t.step = 5; }, 1},
        {"open track's clip", [](Telemetry& t) { t.clipStart[2] = 16; }, 1},
        {"another track's clip", [](Telemetry& t) { t.clipStart[3] = 16; }, 0},
        {"count-in", [](Telemetry& t) { t.countIn = 4; }, 1},
        {"pending marker", [](Telemetry& t) { t.pendingMarker = 1; }, 1},
        {"playing", [](Telemetry& t) { t.playing = true; }, 1},
        {"phase within the step", [](Telemetry& t) { t.stepPhase = 0.5; }, 0},
    };
    for (const Case& c : cases) {
        Rig r;
        r.state->track = 2;
        // The first step sets the baseline for the comparison: the fake's default telemetry must
        // not count as a move. The change is applied afterwards, and the third step reads the same
        // values again and must add nothing.
        r.step();
        ASSERT_EQ(r.host.lights, 0) << c.name;
        c.move(r.host.fake.next);
        r.step();
        EXPECT_EQ(r.host.lights, c.lights) << c.name;
        EXPECT_EQ(r.host.rollMarks, c.lights) << c.name;
        r.step();
        EXPECT_EQ(r.host.lights, c.lights) << c.name << ": once per move";
        EXPECT_EQ(r.host.playheads, 3) << "the playheads move every tick";
    }
}

TEST(Tick, StoppedTransportParksThePlayheadOncePerStep) {
    Rig r;
    // parkSeen starts at 0 in the Rig, so a stopped transport at step 12 counts as a new place.
    // The tick then stores 12, which is why the second step at the same place neither parks nor
    // refreshes again.
    r.host.fake.next.step = 12;
    r.step();
    EXPECT_EQ(r.host.parked, 1);
    EXPECT_EQ(r.state->parkSeen, 12);
    const int refreshes = r.host.refreshes;
    EXPECT_GE(refreshes, 1);
    r.step();
    EXPECT_EQ(r.host.parked, 1);
    EXPECT_EQ(r.host.refreshes, refreshes);
    r.host.fake.next.playing = true;
    r.host.fake.next.step = 20;
    r.step();
    EXPECT_EQ(r.host.parked, 1) << "a running transport is not parked";
}

TEST(Tick, FreshNotesFadeAfterASecond) {
    Rig r;
    // After the step the two notes are about 1.53 s and 0.53 s old, on either side of the
    // one-second limit, so just the second remains. Its stored time must come through unchanged.
    r.state->freshNotes.push_back({RecordedNote{}, r.now - 1.5});
    r.state->freshNotes.push_back({RecordedNote{}, r.now - 0.5});
    r.step();
    ASSERT_EQ(r.state->freshNotes.size(), 1u);
    EXPECT_EQ(r.state->freshNotes[0].time, r.now - 1.0 / 30 - 0.5);
    EXPECT_EQ(r.host.rollMarks, 1);
}

TEST(Tick, TopKnobsFollowPlayPauseOrAnArmedRecorder) {
    struct Case {
        bool playing, paused, armed;
        int knobs;
    };
    const Case cases[] = {
        {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 1}, {false, false, true, 1}};
    for (const Case& c : cases) {
        Rig r;
        r.host.fake.next.playing = c.playing;
        r.host.fake.next.paused = c.paused;
        r.state->knobRecorderOn = c.armed;
        r.step();
        EXPECT_EQ(r.host.knobs, c.knobs) << c.playing << c.paused << c.armed;
    }
}

TEST(Tick, RecordingRedrawsTheRollEveryTick) {
    Rig r;
    r.host.fake.next.playing = true;
    r.host.fake.next.recording = true;
    r.step();
    // The baseline is taken after the first step because the start of playing marks the roll as
    // well. The telemetry then stays the same, so the one extra mark comes from recording alone.
    const int marks = r.host.rollMarks;
    r.step();
    EXPECT_EQ(r.host.rollMarks, marks + 1);
}

TEST(Tick, PresentsTheScreenOnlyWithoutAFrameCallback) {
    struct Case {
        bool shown, paced;
        int presents;
    };
    // The tick presents when the window is shown and no frame callback paces it. A hidden window
    // gets nothing, even without a callback.
    for (const Case& c : {Case{true, true, 0}, Case{true, false, 1}, Case{false, false, 0}}) {
        Rig r;
        r.host.shown = c.shown;
        r.host.paced = c.paced;
        r.step();
        EXPECT_EQ(r.host.presents, c.presents) << c.shown << c.paced;
    }
}

TEST(Tick, AgentMarkIsCheckedOnceASecond) {
    struct Host : FakeHost {
        int marks = 0;
        void refreshAgentMark() override { ++marks; }
    };
    Rig r;
    Host host;
    host.schedule = &r.schedule;
    // Seventy steps are about 2.33 s, so the marks fall near 1 s and 2 s and the third is still
    // well away. Rounding of the steps cannot change the count.
    for (int i = 0; i < 70; ++i) {
        r.now += 1.0 / 30;
        tick(*r.state, r.schedule, r.ticks, host, r.now);
    }
    EXPECT_EQ(host.marks, 2);
}

}  // namespace tick_test
}  // namespace kelvo::app
