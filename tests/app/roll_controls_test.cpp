/*
 * These tests drive the roll's view and loop controls without a user interface and check the
 * results. A Rig ties a TestRollOwner, which holds the project and editing state, to recording
 * hooks and the controls under test. Tests change that shared state directly, call one control,
 * then read back the state, the undo stack or the hook counters. The controls keep references to
 * the owner's state, so a change made through s() is seen by the next call.
 */
#include "app/roll_controls.h"

#include <gtest/gtest.h>

#include "edit/workspace.h"
#include "model/arena.h"
#include "support/roll_owner.h"

namespace roll_controls_test {

using namespace kelvo;
using namespace kelvo::rolltest;

// Stands in for the user interface: callbacks are counted or written down, so a test can tell a
// silent refusal from one that beeps and hints. The value of held is the answer given to
// followHeld, which lets a test pretend that the view is being held.
struct Hooks : app::RollControlHooks {
    void leaveStep() override { ++leaves; }
    void resetScroll() override { ++resets; }
    void fieldHint(int tag, const std::string& text, int kind) override {
        // One string holds tag, text and kind, so a single comparison checks all three, as in
        // "2130 No such pattern #1".
        hints.push_back(std::to_string(tag) + " " + text + " #" + std::to_string(kind));
    }
    void beep() override { ++beeps; }
    bool followHeld() override { return held; }
    void boardFollow() override { ++boardFollows; }
    void openPlayingClip() override {}
    bool held = false;
    int leaves = 0, resets = 0, beeps = 0, boardFollows = 0;
    std::vector<std::string> hints;
};

// Track 1 open on a looping Clip of `clipSteps` roll steps over a Pattern of `patternSteps`.
struct Rig {
    // The members are built in the order they are declared, not in the order of this list. The
    // owner and hooks must stay declared above controls, which is constructed from them.
    explicit Rig(int patternSteps = 16, int clipSteps = 16)
        : controls(owner.state(), owner.editing(), owner.services(), hooks) {
        app::ControllerState& s = owner.state();
        EXPECT_TRUE(workspace::setPatternLength(s.project, s.track, s.openPattern(), patternSteps, true).ok);
        Clip& clip = s.project.clips[s.openClipIndex()];
        // With repeats set and no offset, a Clip longer than the Pattern plays it again: Rig(64,
        // 128) gives two passes of 64 steps, a roll of 128.
        clip.repeats = 1, clip.offset = 0, clip.length = std::uint32_t(clipSteps);
    }
    app::ControllerState& s() { return owner.state(); }
    TestRollOwner owner;
    Hooks hooks;
    app::RollControls controls;
};

TEST(RollControls, ZoomCyclesSixteenThirtyTwoAndTheWholeRoll) {
    Rig rig(64, 128);
    rig.controls.syncView(true);
    EXPECT_EQ(rig.owner.services().viewCount(), 64) << "the width follows the loop";
    // The first zoom starts at 64, which is not a stop of the cycle, and goes to the whole roll.
    // From there the order is 16, 32, whole roll, 16.
    const int expected[] = {128, 16, 32, 128, 16};
    for (const int width : expected) {
        rig.controls.zoomTwice();
        EXPECT_EQ(rig.owner.services().viewCount(), width);
        EXPECT_FALSE(rig.s().rollFollowsLoop);
    }
    // Widths other than 16 and 32 end as the whole roll. The loop above stopped at 16, so asking
    // for 30 really has to change the width.
    for (const int asked : {30, 128, 2}) {
        rig.owner.services().setViewport(asked);
        EXPECT_EQ(rig.owner.services().viewCount(), 128) << asked;
    }
    rig.controls.syncView(false);  // a chosen width stays
    EXPECT_EQ(rig.owner.services().viewCount(), 128);
}

TEST(RollControls, FollowTurnsThePagesWithThePlayhead) {
    Rig rig(64, 128);
    rig.owner.services().setViewport(16);
    rig.owner.editing().followPlayback = true;
    rig.s().telemetry.playing = true;
    // With pages of 16 steps, step 40 lies on page 40 / 16 = 2, which begins at step 32.
    rig.s().telemetry.step = rig.s().rollOrigin() + 40;
    const int resets = rig.hooks.resets;
    rig.controls.followTransport();
    EXPECT_EQ(rig.s().viewStart, 32);
    EXPECT_EQ(rig.hooks.resets, resets + 1);
    EXPECT_EQ(rig.hooks.boardFollows, 1) << "the board follows with the roll";
    rig.controls.followTransport();
    EXPECT_EQ(rig.hooks.resets, resets + 1) << "the same page resets nothing";
    // A held view stays where it is, and the board with it.
    rig.hooks.held = true;
    // Step 70 belongs to the page starting at 64, so a view that followed would leave 32. The
    // board count of 2 comes from the repeated call above; the held call adds nothing.
    rig.s().telemetry.step = rig.s().rollOrigin() + 70;
    rig.controls.followTransport();
    EXPECT_EQ(rig.s().viewStart, 32);
    EXPECT_EQ(rig.hooks.boardFollows, 2);
    rig.hooks.held = false;
    rig.s().telemetry.step = rig.s().rollOrigin() + 70;
    rig.owner.editing().followPlayback = false;
    rig.controls.followTransport();
    EXPECT_EQ(rig.s().viewStart, 32);
}

TEST(RollControls, FitPutsTheNotesInThePitchWindow) {
    struct Case {
        int low, high;  // -1: no notes
        int pitchLow, pitchCount;
    };
    // A margin of 2 semitones is added on both sides, then the window is widened to at least 17
    // around the middle. 40-80 becomes 38-82, 45 rows; 60-64 would need 9, so it gets 17 around
    // 62, from 54. 0-127 has no room for margins, and without notes the window centres on the
    // current pitch: 48 - 8 = 40.
    for (const Case& c : {Case{60, 64, 54, 17}, Case{40, 80, 38, 45}, Case{0, 127, 0, 128}, Case{-1, -1, 40, 17}}) {
        Rig rig;
        rig.s().currentPitch = 48;
        if (c.low >= 0) {
            rig.owner.addNote(2, c.low);
            rig.owner.addNote(6, c.high);
        }
        rig.controls.fitNotes();
        EXPECT_EQ(rig.owner.editing().pitchLow, c.pitchLow) << c.low << "-" << c.high;
        EXPECT_EQ(rig.owner.editing().pitchCount, c.pitchCount) << c.low << "-" << c.high;
    }
    Rig selected;  // the selection alone is fitted
    selected.owner.addNote(1, 40);
    selected.owner.addNote(3, 90);
    selected.s().editor.selectNote(selected.s().project, 3, 0, false);
    selected.controls.fitNotes();
    // 90 - 8 = 82: the unselected note at 40 has no influence on the window.
    EXPECT_EQ(selected.owner.editing().pitchLow, 82);
}

TEST(RollControls, EditorStatsOverTheSelectedNotes) {
    Rig rig;
    rig.owner.addNote(1, 60, 192, 100);
    rig.owner.addNote(5, 67, 512, 80);
    EXPECT_EQ(rig.controls.editorStats(1).count, 0);
    rig.s().editor.selectAll(rig.s().project);
    // A focused note narrows the statistics to itself, as the end of this test shows, so the focus
    // is cleared to measure the whole selection.
    rig.s().editor.state.focus = -1;
    // Rows are indexed by kind: step, pitch, length and velocity, as lowest and highest value over
    // both notes.
    const int expected[4][2] = {{1, 5}, {60, 67}, {192, 512}, {80, 100}};
    for (int kind = 0; kind < 4; ++kind) {
        const app::EditorStats stats = rig.controls.editorStats(kind);
        EXPECT_EQ(stats.low, expected[kind][0]) << kind;
        EXPECT_EQ(stats.high, expected[kind][1]) << kind;
        EXPECT_EQ(stats.count, 2) << kind;
    }
    // The focus is a note index, step times slots per step plus slot; this one is slot 0 of step
    // 5, the note with pitch 67.
    rig.s().editor.state.focus = 5 * kSlotsPerStep;
    EXPECT_EQ(rig.controls.editorStats(1).count, 1);
    EXPECT_EQ(rig.controls.editorStats(1).low, 67);
}

TEST(RollControls, StepBarFollowsTheHeldStepCursorOrView) {
    Rig rig(64, 64);
    // Bars have 16 steps and count from 0, so 37 / 16 = 2. Once the view is 16 wide its start
    // decides, 48 / 16 = 3, and a held step outranks both, 20 / 16 = 1.
    rig.s().editor.state.cursor = 37;
    EXPECT_EQ(rig.controls.stepBar(), 2) << "the whole roll: the cursor's page";
    rig.owner.services().setViewport(16);
    rig.s().viewStart = 48;
    EXPECT_EQ(rig.controls.stepBar(), 3);
    rig.s().heldStep = 20;
    EXPECT_EQ(rig.controls.stepBar(), 1);
}

// Clips of tracks 0..count-1 chosen on the board with the given lengths.
void chooseClips(app::ControllerState& s, std::initializer_list<int> lengths, bool looping) {
    s.boardSelection.clips.clear();
    int track = 0;
    for (const int length : lengths) {
        const int pattern = firstPattern(s.project, track);
        ASSERT_GE(pattern, 0) << track;
        int index = -1;
        for (int i = 0; i < s.project.clipCount && index < 0; ++i)
            if (s.project.clips[i].track == track) index = i;
        ASSERT_GE(index, 0);
        s.project.clips[index].length = std::uint32_t(length);
        s.project.clips[index].repeats = looping ? 1 : 0;
        s.boardSelection.clips.push_back({track, s.project.clips[index].start});
        ++track;
    }
}

TEST(RollControls, LoopTextShowsTheCommonLength) {
    Rig rig;
    EXPECT_EQ(rig.controls.loopText(), "16");
    chooseClips(rig.s(), {16, 16, 32}, false);
    EXPECT_EQ(rig.controls.loopText(), "—");
    // The open Pattern still has 16 steps, so for Clips that do not repeat the text is taken from
    // the Clip length.
    chooseClips(rig.s(), {24, 24}, false);
    EXPECT_EQ(rig.controls.loopText(), "24");
}

TEST(RollControls, LoopLengthChangesEveryPatternInOneStep) {
    Rig rig;
    chooseClips(rig.s(), {16, 16}, true);
    const auto patterns = rig.s().loopPatterns();
    ASSERT_EQ(patterns.size(), 2u);
    // The old lengths are copied first because the call overwrites them. A true second argument
    // adds to each length, a false one sets it.
    std::vector<int> before;
    for (const auto& [track, pattern] : patterns) before.push_back(patternLength(rig.s().project, track, pattern));
    const std::size_t undo = rig.s().undoStack.size();
    rig.controls.setLoopLength(8, true);
    for (std::size_t i = 0; i < patterns.size(); ++i)
        EXPECT_EQ(patternLength(rig.s().project, patterns[i].first, patterns[i].second), before[i] + 8) << i;
    EXPECT_EQ(rig.s().undoStack.size(), undo + 1) << "both Patterns in one undo step";
    rig.controls.setLoopLength(2000, false);
    for (std::size_t i = 0; i < patterns.size(); ++i)
        EXPECT_EQ(patternLength(rig.s().project, patterns[i].first, patterns[i].second), 1024) << "clamped";
    EXPECT_EQ(rig.s().undoStack.size(), undo + 2);
    EXPECT_EQ(rig.hooks.leaves, 2);
    EXPECT_FALSE(rig.s().gesture);
    EXPECT_EQ(rig.hooks.beeps, 0);
}

TEST(RollControls, LoopLengthRefusedPartWayChangesNothing) {
    Rig rig;
    chooseClips(rig.s(), {16, 16}, true);
    const auto before = rig.s().loopPatterns();
    ASSERT_EQ(before.size(), 2u);
    const int firstLength = patternLength(rig.s().project, before[0].first, before[0].second);
    // The second chosen Clip names a Pattern that is gone: its length change is refused.
    for (int i = 0; i < rig.s().project.clipCount; ++i)
        if (rig.s().project.clips[i].track == before[1].first) rig.s().project.clips[i].pattern = 999;
    const std::size_t undo = rig.s().undoStack.size();
    // Cleared here so that the later check sees what the refused call does to the flag, not what
    // the setup did.
    rig.s().dirty = false;
    rig.controls.setLoopLength(4, true);
    EXPECT_EQ(patternLength(rig.s().project, before[0].first, before[0].second), firstLength);
    EXPECT_EQ(rig.s().undoStack.size(), undo) << "no half-changed undo step";
    EXPECT_FALSE(rig.s().dirty);
    EXPECT_EQ(rig.hooks.beeps, 1);
    ASSERT_EQ(rig.hooks.hints.size(), 1u);
    EXPECT_EQ(rig.hooks.hints[0], "2130 No such pattern #1");

    // Inside an edit opened elsewhere the earlier Patterns are put back too.
    rig.s().beginEdit();
    rig.controls.setLoopLength(4, true);
    EXPECT_TRUE(rig.s().gesture);
    EXPECT_EQ(patternLength(rig.s().project, before[0].first, before[0].second), firstLength);
    rig.s().endEdit();
    EXPECT_EQ(rig.s().undoStack.size(), undo);
}

TEST(RollControls, LoopLengthWithoutAPatternBeeps) {
    Rig rig;
    // With a bus chosen there is no Pattern to change. The refusal comes before leaveStep, so the
    // held step is not disturbed.
    rig.s().bus = 0;
    rig.controls.setLoopLength(8, false);
    EXPECT_EQ(rig.hooks.beeps, 1);
    EXPECT_EQ(rig.hooks.leaves, 0);
}

}  // namespace roll_controls_test
