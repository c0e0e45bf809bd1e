// The tick with an injected clock and a fake engine: submissions, recovery copies, device checks.
#include <gtest/gtest.h>

#include <memory>

#include "app/tick.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace {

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
    RefreshSchedule* schedule = nullptr;
    TickEngine* engine() override { return running ? &fake : nullptr; }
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
};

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
        state->recoveryRevision = state->editRevision;
    }
    void step(double seconds = 1.0 / 30) {
        now += seconds;
        tick(*state, schedule, ticks, host, now);
    }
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
    EXPECT_EQ(r.ticks.lastAutosave, r.now);

    // The next change waits until 3 s after that copy.
    r.state->recoveryRevision = r.state->editRevision;  // the copy was written
    r.edit(78);
    for (int i = 0; i < 80; ++i) r.step();  // 2.67 s
    EXPECT_EQ(r.host.recoveries, 1);
    for (int i = 0; i < 20; ++i) r.step();
    EXPECT_EQ(r.host.recoveries, 2);
}

TEST(Tick, NoCopyWithoutAChange) {
    Rig r;
    for (int i = 0; i < 200; ++i) r.step();
    EXPECT_EQ(r.host.recoveries, 0);
}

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
        r.host.fake.next.playing = true;
        for (int i = 0; i < 29; ++i) r.step();  // not yet a second
        EXPECT_EQ(r.host.restarts, 0);
        for (int i = 0; i < 3 && r.host.restarts == 0; ++i) r.step();
        EXPECT_EQ(r.host.restarts, c.restarts) << c.open << c.due << c.background << c.sleeping;
        if (c.restarts) {
            EXPECT_FALSE(r.state->playing);
            EXPECT_FALSE(r.state->telemetry.playing) << "a restart shows a stopped transport";
        }
    }
}

}  // namespace
}  // namespace kelvo::app
