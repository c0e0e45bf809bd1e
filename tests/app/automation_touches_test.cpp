// Automation touches: the hand on an automated knob plays over the Lane until the next loop start,
// and while knobs record, the turn is written into the Lane as the transport moves.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/automation_touches.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/project.h"
#include "sound/knobs.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace automation_touches_test {

constexpr int kMelodic = 1;  // track 0 of a new song is the Drums
constexpr int kCutoff = 4;   // a melodic track's automation target

// Logs the touches it accepts, in order. While full is set it refuses every call, as a full ring
// would; a refused touch isn't logged, but refused playback and submit calls are still counted.
struct FakeEngine : TouchEngine {
    std::vector<std::tuple<int, int, float, bool>> touches;
    int playbackCalls = 0, submits = 0;
    bool full = false;
    bool setTouch(int row, int target, float value, bool held) override {
        if (full) return false;
        touches.emplace_back(row, target, value, held);
        return true;
    }
    bool setAutomationPlayback(bool) override { return ++playbackCalls, !full; }
    bool submitProject(const Project&) override { return ++submits, !full; }
};

// With audio off there is no engine at all and touchEngine() returns null, which differs from an
// engine that refuses because it is full.
struct FakeHost : TouchHost {
    FakeEngine engine;
    bool audio = true;
    std::vector<std::pair<std::string, int>> hints;
    std::vector<int> followed;
    int scrubsCancelled = 0;
    TouchEngine* touchEngine() override { return audio ? &engine : nullptr; }
    void knobHint(const std::string& text, int kind) override { hints.emplace_back(text, kind); }
    void followRecordedKnob(int target) override { followed.push_back(target); }
    void cancelScrubs() override { ++scrubsCancelled; }
};

// Members are built in the order they are declared, and touches takes state and host, so it has to
// stay below both. Tests change state directly and AutomationTouches sees it, since both work on
// the same object.
struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    FakeHost host;
    AutomationTouches touches{*state, host};
    Rig() {
        state->resetSelection();
        makeProject(state->project);
        state->track = kMelodic;
        // Cleared so that a flush has just touches to send unless a test sets the flag itself.
        state->automationPlaybackPending = false;
    }
    // A Lane on the cutoff of the open track, at 0.25 from Step 0 to 64.
    void automate() {
        // A failed ASSERT in this helper leaves the helper, not the calling test, which would go
        // on without a Lane.
        ASSERT_TRUE(knobs::record(state->project, kMelodic, kCutoff, 0, 64, 0.25f, 0.25f).ok);
        ASSERT_GE(knobs::automationLane(state->project, kMelodic, kCutoff), 0);
    }
    // Places the playhead by splitting the position: 4.03 becomes Step 4 with a phase of 0.03. The
    // transport's own count is set to the same place, which holds until a loop wraps.
    void play(double position) {
        Telemetry& t = state->telemetry;
        t.playing = true;
        t.countIn = 0;
        t.step = int(position);
        t.stepPhase = position - int(position);
        t.transportStep = position;
    }
    // Recording needs both flags and an open edit, because the open edit is what marks the knob as
    // held.
    void recordKnobs() {
        state->knobRecorderOn = true;
        state->recordKnobs = true;
        state->beginEdit();
    }
    // The Lane is looked up on every call, since recording may just have created it. Call this and
    // points() only once a Lane exists; without one the index is negative.
    float laneAt(double step) const {
        const int index = knobs::automationLane(state->project, kMelodic, kCutoff);
        return laneValueAt(state->project, workspace::laneSlot(kMelodic, index), step);
    }
    std::size_t points() const {
        const int index = knobs::automationLane(state->project, kMelodic, kCutoff);
        return state->project.lanes[std::size_t(workspace::laneSlot(kMelodic, index))].count;
    }
};

// The limits depend on the row. The melodic row takes 45 but not 46, then 176 up to 191, the last
// target. Row 0 holds the Drums and starts at 4. Row 18 takes neither 63 nor 162, and 19 and -1
// are no rows at all.
TEST(AutomationTouches, WhichRowsAndTargetsATouchMayHold) {
    Rig r;
    const Project& p = r.state->project;
    struct Case {
        int row, target;
        bool accepted;
    } cases[] = {
        {kMelodic, 0, true}, {kMelodic, 45, true}, {kMelodic, 46, false}, {kMelodic, 176, true},  {kMelodic, 191, true},
        {0, 3, false},       {0, 4, true},         {16, 64, true},        {17, 161, true},        {18, 63, false},
        {18, 162, false},    {19, 100, false},     {-1, 5, false},        {kMelodic, 192, false}, {kMelodic, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutomationTouches::accepted(p, c.row, c.target), c.accepted) << c.row << "/" << c.target;
}

TEST(AutomationTouches, AHeldTouchReachesTheEngineAndItsReleaseOnce) {
    Rig r;
    r.touches.setTouch(kMelodic, kCutoff, 1.5f, false);
    ASSERT_EQ(r.host.engine.touches.size(), 1u);
    EXPECT_EQ(r.host.engine.touches[0], std::make_tuple(kMelodic, kCutoff, 1.0f, true)) << "the value is clamped";
    r.touches.releaseTouch(kMelodic, kCutoff);
    ASSERT_EQ(r.host.engine.touches.size(), 2u);
    // The release goes out as one more message for the same cell, with held set to false.
    EXPECT_FALSE(std::get<3>(r.host.engine.touches[1]));
    // Releasing again, or out of range, sends nothing.
    r.touches.releaseTouch(kMelodic, kCutoff);
    r.touches.releaseTouch(19, kCutoff);
    r.touches.releaseTouch(kMelodic, 192);
    EXPECT_EQ(r.host.engine.touches.size(), 2u);
}

TEST(AutomationTouches, DrumsPadTargetsAreIgnoredAndAPendingOneClearsSilently) {
    Rig r;
    // A refused target isn't even marked as touched, so no release is owed for it later.
    r.touches.setTouch(0, 2, 0.5f, false);
    EXPECT_FALSE(r.state->touched[0].test(2));
    // Set by hand, because setTouch would refuse this target. The flush has to drop the bit
    // without sending it; otherwise it would stay pending for good.
    r.state->touchPending[0].set(1);  // left from before the track became Drums
    r.touches.flush();
    EXPECT_TRUE(r.host.engine.touches.empty());
    EXPECT_FALSE(r.state->touchPending[0].test(1));
}

TEST(AutomationTouches, WhatAFullRingRefusedIsSentOnALaterFlush) {
    Rig r;
    r.state->automationPlaybackPending = true;
    r.host.engine.full = true;
    r.touches.setTouch(kMelodic, kCutoff, 0.5f, false);
    // The touch isn't lost when the engine refuses it: the pending bit stays set and a later flush
    // sends the value again.
    EXPECT_TRUE(r.state->touchPending[kMelodic].test(kCutoff));
    EXPECT_TRUE(r.state->automationPlaybackPending);
    r.host.audio = false;
    r.touches.flush();  // no engine: everything waits
    r.host.audio = true;
    r.host.engine.full = false;
    r.touches.flush();
    // The playback change waits in the same way and is cleared once the engine accepts it.
    EXPECT_FALSE(r.state->automationPlaybackPending);
    ASSERT_EQ(r.host.engine.touches.size(), 1u);
    EXPECT_FALSE(r.state->touchPending[kMelodic].test(kCutoff));
    r.touches.flush();
    EXPECT_EQ(r.host.engine.touches.size(), 1u) << "sent once";
}

TEST(AutomationTouches, ATurnOnAnAutomatedKnobPlaysUntilTheLoopStartsAfterTheRelease) {
    Rig r;
    float value = -1;
    // The return value says who handles the turn. False leaves it to the caller, while true means
    // that the parameter must not be written.
    EXPECT_FALSE(r.touches.liveKnob(kCutoff, 0.8f)) << "no Lane: the bridge writes the parameter";
    EXPECT_FALSE(r.touches.liveValue(kCutoff, value));
    r.automate();
    ASSERT_TRUE(r.touches.liveValue(kCutoff, value));
    EXPECT_NEAR(value, 0.25f, 1e-4);

    r.state->beginEdit();  // the knob is held
    EXPECT_TRUE(r.touches.liveKnob(kCutoff, 0.8f));
    ASSERT_EQ(r.host.hints.size(), 1u);
    EXPECT_EQ(r.host.hints[0].first, "Automated · your value plays until the next loop, ● records it");
    ASSERT_TRUE(r.touches.liveValue(kCutoff, value));
    EXPECT_FLOAT_EQ(value, 0.8f);
    // Knob recording is off here, so the touch overrides what is heard and leaves the Lane's
    // points alone.
    EXPECT_NEAR(r.laneAt(8), 0.25f, 1e-4) << "the Lane itself stays";

    // A loop start lets go of a latched touch only when no edit is open. The first call comes
    // while the edit is still open and has to keep the cell; the one after endEdit() releases it.
    r.touches.releaseLatched();  // a loop start while the hand holds it
    EXPECT_TRUE(r.state->touched[kMelodic].test(kCutoff));
    r.state->endEdit();
    r.touches.releaseLatched();  // the first loop start after the release
    EXPECT_FALSE(r.state->touched[kMelodic].test(kCutoff));
    ASSERT_TRUE(r.touches.liveValue(kCutoff, value));
    EXPECT_NEAR(value, 0.25f, 1e-4);
    // The engine has to be told too, or it would go on playing 0.8 over the Lane.
    EXPECT_FALSE(std::get<3>(r.host.engine.touches.back()));
}

TEST(AutomationTouches, RecordingWritesStretchesAtLaneResolution) {
    Rig r;
    r.recordKnobs();
    // The first turn creates the Lane and writes a point at once, so the value can be read at Step
    // 4 before the playhead has moved.
    r.play(4);
    EXPECT_TRUE(r.touches.liveKnob(kCutoff, 0.5f));
    ASSERT_TRUE(r.state->touchActive);
    EXPECT_EQ(r.host.followed, std::vector<int>{kCutoff});
    EXPECT_NEAR(r.laneAt(4), 0.5f, 1e-4);

    // A second turn inside the same sixteenth of a Step writes nothing and keeps the old start.
    r.play(4.03);
    EXPECT_TRUE(r.touches.liveKnob(kCutoff, 0.9f));
    EXPECT_FLOAT_EQ(r.state->touchValue, 0.5f);
    EXPECT_DOUBLE_EQ(r.state->touchPosition, 4);

    // The 0.9 turned at 4.03 was dropped, so the ramp starts from 0.5 and passes 0.6 at Step 5.
    // Had it been kept, the Lane would read 0.8 there.
    r.play(6);
    EXPECT_TRUE(r.touches.liveKnob(kCutoff, 0.7f));
    EXPECT_FLOAT_EQ(r.state->touchValue, 0.7f);
    EXPECT_NEAR(r.laneAt(5), 0.6f, 0.01) << "a ramp from 0.5 at Step 4 to 0.7 at Step 6";

    // Another knob's turn is swallowed while this touch records.
    const Project before = r.state->project;
    // It returns true although nothing is written, so that the caller doesn't set the parameter
    // itself in the middle of a recording.
    EXPECT_TRUE(r.touches.liveKnob(kCutoff + 1, 0.1f));
    EXPECT_EQ(std::memcmp(&before, &r.state->project, sizeof(Project)), 0);

    // The hand rests: the tick holds the value flat.
    r.play(8);
    // No turn arrives while the hand rests, so this regular call has to write the stretch from
    // Step 6 to 8 at 0.7 and move the start on to 8.
    r.touches.updateTouch();
    EXPECT_NEAR(r.laneAt(7.5), 0.7f, 1e-3);
    EXPECT_DOUBLE_EQ(r.state->touchPosition, 8);
}

TEST(AutomationTouches, ALoopWrapWritesOnePointAtTheNewPosition) {
    Rig r;
    r.recordKnobs();
    // Two turns lay a ramp from 0.2 at Step 14 to 0.4 at Step 15, so the Lane reads 0.3 halfway.
    r.play(14);
    ASSERT_TRUE(r.touches.liveKnob(kCutoff, 0.2f));
    r.play(15);
    ASSERT_TRUE(r.touches.liveKnob(kCutoff, 0.4f));
    const std::size_t before = r.points();
    // The loop went back to Step 0; the transport's own count keeps growing.
    r.state->telemetry.step = 0;
    r.state->telemetry.stepPhase = 0.5;
    r.state->telemetry.transportStep = 16.5;
    // The position fell from 15 to 0.5. A stretch can't run backwards, so the touch writes a
    // single point at 0.5 and goes on recording from there.
    ASSERT_TRUE(r.touches.liveKnob(kCutoff, 0.9f));
    EXPECT_NEAR(r.laneAt(0.5), 0.9f, 1e-3);
    EXPECT_NEAR(r.laneAt(14.5), 0.3f, 0.01) << "the ramp before the wrap stays";
    EXPECT_GE(r.points(), before);
    EXPECT_DOUBLE_EQ(r.state->touchPosition, 0.5);
}

TEST(AutomationTouches, TheEditsEndFinishesTheTouchAndStoppingEndsTheGesture) {
    Rig r;
    r.recordKnobs();
    r.play(2);
    ASSERT_TRUE(r.touches.liveKnob(kCutoff, 0.6f));
    r.play(3);
    r.state->pendingSubmit = false;
    // The edit ends at Step 3 with the last turn at Step 2, so finishing has to write that stretch
    // itself, flat at 0.6.
    r.touches.finishTouch();
    EXPECT_FALSE(r.state->touchActive);
    EXPECT_NEAR(r.laneAt(2.5), 0.6f, 1e-3) << "the last stretch is written";
    EXPECT_EQ(r.host.engine.submits, 1) << "the engine hears the Lane before the touch lets go";
    EXPECT_FALSE(r.state->pendingSubmit);
    // A recorded touch lets go at once, unlike one that just plays over the Lane and waits for the
    // next loop start: the Lane now holds the value.
    EXPECT_FALSE(r.state->touched[kMelodic].test(kCutoff));

    // The transport stops under a recording touch: the tick ends the gesture.
    r.state->endEdit();
    // A fresh edit gives the next touch a gesture of its own, which the stopped transport then has
    // to close.
    r.state->beginEdit();
    r.play(4);
    ASSERT_TRUE(r.touches.liveKnob(kCutoff, 0.3f));
    r.state->telemetry.playing = false;
    // Without a moving transport there is no position to write to, so the tick closes the edit and
    // has the host cancel its scrubs as well.
    r.touches.updateTouch();
    EXPECT_FALSE(r.state->gesture);
    EXPECT_FALSE(r.state->touchActive);
    EXPECT_EQ(r.host.scrubsCancelled, 1);
}

TEST(AutomationTouches, AFirstWriteThatFailsIsAHintAndChangesNothing) {
    Rig r;
    r.recordKnobs();
    r.play(2);
    r.state->telemetry.step = -1;  // a position before the Song
    r.state->telemetry.stepPhase = 0;
    const Project before = r.state->project;
    // The turn still counts as handled even though the write was refused, so the parameter keeps
    // its value too and the whole project stays the same byte for byte.
    EXPECT_TRUE(r.touches.liveKnob(kCutoff, 0.6f));
    EXPECT_FALSE(r.state->touchActive);
    ASSERT_EQ(r.host.hints.size(), 1u);
    EXPECT_EQ(r.host.hints[0], std::make_pair(std::string("Invalid recording segment"), 1));
    EXPECT_EQ(std::memcmp(&before, &r.state->project, sizeof(Project)), 0);
}

TEST(AutomationTouches, ClearingReleasesEveryHeldCell) {
    Rig r;
    // One cell is set with the last flag true and the other with false, in different rows;
    // clearing has to release both kinds.
    r.touches.setTouch(kMelodic, kCutoff, 0.5f, true);
    r.touches.setTouch(16, 70, 0.5f, false);
    // The log is emptied so that the count below holds nothing but the releases.
    r.host.engine.touches.clear();
    r.touches.clearTouches();
    EXPECT_EQ(r.host.engine.touches.size(), 2u);
    for (const auto& t : r.host.engine.touches) EXPECT_FALSE(std::get<3>(t));
    EXPECT_TRUE(r.state->touched[kMelodic].none() && r.state->touchLatched[kMelodic].none());
}

}  // namespace automation_touches_test
}  // namespace kelvo::app
