/*
 * Drives app::StepEntry without a window or an audio engine and checks what it writes into the
 * Project, the cursor and the playhead. A test builds a Rig, calls entry as key and button
 * handlers would, then reads the shared ControllerState and editing fields back. What StepEntry
 * asks of or tells the rest of the app goes through Hooks, which answers from flags and records
 * calls. A hold runs from beginStep to endStep, with stretching or pitch toggles in between;
 * cursor entry runs from placeCursor through inputChord to finishInput.
 */
#include "app/step_entry.h"

#include <gtest/gtest.h>

#include "edit/workspace.h"
#include "model/arena.h"
#include "support/roll_owner.h"

namespace step_entry_test {

using namespace kelvo;
using namespace kelvo::rolltest;

// Stands in for the app around StepEntry. The flags start false, so a fresh Rig is in plain Step
// entry with no engine, and a test turns on just the condition it is about.
struct Hooks : app::StepEntryHooks {
    bool editorMode() override { return modes; }
    bool writeMode() override { return write; }
    void action(int tag) override { actions.push_back(tag); }
    // The kind is appended to the text, so one string comparison checks both. A caret hint is
    // stored without a suffix, which keeps the two sorts apart in the same list.
    void rollHint(const std::string& text, int kind) override { hints.push_back(text + " #" + std::to_string(kind)); }
    void caretHint(const std::string& text) override { hints.push_back(text); }
    std::vector<std::pair<int, int>> heldNoteKeys() override { return held; }
    bool hasEngine() override { return engine; }
    bool submitProject() override {
        ++submits;
        return true;
    }
    void restorePausedTransport(int step) override { restored.push_back(step); }
    void closeSession() override { calls.push_back("closeSession"); }
    void cancelRollGesture() override { calls.push_back("cancelRollGesture"); }
    void setRecording(bool on) override { calls.push_back(on ? "record on" : "record off"); }
    void fitInsertedNotes(int step) override { calls.push_back("fit " + std::to_string(step)); }
    void redrawRoll() override {}
    void pasteAt(int songStep) override { pastes.push_back(songStep); }
    bool heldKeyPlays(int) override { return false; }
    bool modes = false, write = false, engine = false;
    std::vector<int> actions, restored, pastes;
    std::vector<std::string> calls;
    std::vector<std::string> hints;
    // Pairs of Track and pitch: {1, 64} is pitch 64 held on Track 1.
    std::vector<std::pair<int, int>> held;
    int submits = 0;
};

// Track 1 open on its first Clip with a 16-Step Pattern.
struct Rig {
    Rig() : entry(owner.state(), owner.editing(), owner.services(), fields, hooks) {
        app::ControllerState& s = owner.state();
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(workspace::setPatternLength(s.project, s.track, s.openPattern(), 16, true).ok);
        s.project.clips[s.openClipIndex()].repeats = 1;
        // One repetition of 16 Steps, so a roll step and a Pattern step are the same number until
        // a test lengthens the Clip.
        s.project.clips[s.openClipIndex()].length = 16;
        // In Steps, where one Step is 256 length units: 0.75 gives Notes 192 long and still moves
        // the cursor one whole Step.
        s.entryLength = 0.75;
    }
    app::ControllerState& s() { return owner.state(); }
    // The paused transport at a roll step of the open Clip.
    void pauseAt(int rollStep) {
        s().telemetry.playing = false;
        s().telemetry.paused = true;
        // Telemetry counts in song steps, so the roll step needs the open Clip's origin added.
        s().telemetry.step = s().rollOrigin() + rollStep;
    }
    TestRollOwner owner;
    app::StepEntryState fields;
    Hooks hooks;
    // Declared last because members are built in declaration order: its constructor takes the
    // owner's state and references to fields and hooks, which must exist by then. It is also
    // destroyed before them.
    app::StepEntry entry;
};

// The new length counts both end Steps and wraps at the Pattern's 16. From 4 to 2 it is (2 - 4 +
// 16) % 16 + 1 = 15 Steps, 15 * 256 = 3840. From 4 to 7 it is 4 Steps, 1024, and from 15 to 0 it
// is 2 Steps, 512.
TEST(StepEntry, SecondStepKeyStretchesTheHeldStepAcrossTheWrap) {
    struct Case {
        int held, pressed, length;
    };
    // Step 5 then Step 3 reaches round the end: 15 Steps.
    for (const Case& c : {Case{4, 2, 3840}, Case{4, 7, 1024}, Case{15, 0, 512}}) {
        Rig rig;
        rig.owner.addNote(c.held, 60);
        rig.entry.beginStep(c.held, true);
        rig.entry.beginStep(c.pressed, true);
        EXPECT_EQ(rig.owner.noteAt(c.held, 0).length, c.length) << c.held << " " << c.pressed;
        // Read after the stretch but before the release, so the comparison below shows that
        // endStep adds no entry of its own.
        const std::size_t undo = rig.s().undoStack.size();
        rig.entry.endStep();
        EXPECT_EQ(rig.s().undoStack.size(), undo) << "the hold is one undo step";
        EXPECT_FALSE(rig.s().gesture);
        EXPECT_EQ(rig.owner.editing().stepTarget, -1) << "a changed hold is not latched";
    }
}

// A hold that changed nothing leaves its Step as stepTarget on release, and pitches can then be
// toggled with no Step held. A hold that did change something leaves -1.
TEST(StepEntry, ReleasedStepStaysLatchedUntilAPitchIsToggled) {
    Rig rig;
    rig.entry.beginStep(4, true);
    EXPECT_EQ(rig.s().heldStep, 4);
    EXPECT_TRUE(rig.s().gesture);
    rig.entry.endStep();
    EXPECT_EQ(rig.owner.editing().stepTarget, 4);
    ASSERT_FALSE(rig.hooks.hints.empty());
    // Step 4 counts from zero, while the text counts from one: first bar, second beat, first Step.
    // The "#0" is the kind added by Hooks.
    EXPECT_EQ(rig.hooks.hints.back(), "Step 1.2.1 · play notes to add or remove them · Esc ends it #0");

    // A latched Step: each toggle is its own edit, adding then removing the pitch.
    const std::size_t undo = rig.s().undoStack.size();
    rig.entry.toggleStepPitch(62);
    EXPECT_EQ(rig.owner.noteAt(4, 0).pitch, 62);
    EXPECT_TRUE(rig.entry.pitchLit(62));
    EXPECT_FALSE(rig.s().gesture);
    EXPECT_EQ(rig.s().undoStack.size(), undo + 1);
    rig.entry.toggleStepPitch(62);
    // A removed Note is recognised by velocity 0, which is how an empty slot reads throughout
    // these tests.
    EXPECT_EQ(rig.owner.noteAt(4, 0).velocity, 0);
    EXPECT_FALSE(rig.entry.pitchLit(62));

    // Toggling during a hold ends the latch on release.
    rig.entry.beginStep(6, true);
    // This toggle falls inside the open hold, so the hold counts as changed and its release clears
    // stepTarget instead of setting it to 6.
    rig.entry.toggleStepPitch(64);
    rig.entry.endStep();
    EXPECT_EQ(rig.owner.noteAt(6, 0).pitch, 64);
    EXPECT_EQ(rig.owner.editing().stepTarget, -1);
}

TEST(StepEntry, HoldWritesTheHeldNoteKeysAndModesActAsStepButtons) {
    Rig rig;
    rig.hooks.held = {{1, 64}, {0, 70}, {1, 60}};
    rig.entry.beginStep(3, false);
    // Nothing was toggled: beginStep itself wrote the keys that were already down.
    EXPECT_EQ(rig.owner.noteAt(3, 0).velocity > 0, true);
    const Step s = stepAt(rig.s().project, rig.s().track, rig.s().openPattern(), 3);
    int count = 0;
    // Looks through the whole Step because the slot a pitch lands in is not part of what is
    // checked.
    for (const Note& n : s.notes) count += n.velocity > 0 && (n.pitch == 60 || n.pitch == 64);
    EXPECT_EQ(count, 2) << "only the selected Track's keys";
    rig.entry.endStep();
    EXPECT_EQ(rig.owner.editing().stepTarget, -1);

    Rig modes;
    // In this mode a Step press is passed on as an action tag, here 1113 for Step 13 of bar 0, and
    // no hold begins, so heldStep stays -1.
    modes.hooks.modes = true;
    modes.s().bar = 0;
    modes.entry.beginStep(13, true);
    EXPECT_EQ(modes.hooks.actions, std::vector<int>{1113});
    EXPECT_EQ(modes.s().heldStep, -1);
    modes.entry.beginStep(16, true);  // past the Pattern
    // Valid Steps are 0 to 15, so 16 is the first one refused and the action list keeps its single
    // entry.
    EXPECT_EQ(modes.hooks.actions.size(), 1u);
}

// The result of stepShortcut tells whether the key was taken. A refused key must leave the hold
// state as it was.
TEST(StepEntry, ShiftNumberKeysHoldOnePageStep) {
    Rig rig;
    app::KeyEvent one;
    one.code = 18;
    one.shift = true;
    app::KeyEvent withOption = one;
    withOption.option = true;
    EXPECT_FALSE(rig.entry.stepShortcut(withOption, true));
    EXPECT_EQ(rig.s().heldStep, -1);
    app::KeyEvent letter = one;
    letter.code = 0;
    EXPECT_FALSE(rig.entry.stepShortcut(letter, true));

    EXPECT_TRUE(rig.entry.stepShortcut(one, true));
    EXPECT_EQ(rig.s().heldStep, 0);
    // The key's code is kept with the hold, so the release of a different key can be told apart
    // and does not end it.
    EXPECT_EQ(rig.owner.editing().heldStepCode, 18);
    app::KeyEvent repeat = one;
    repeat.repeat = true;
    const std::size_t undo = rig.s().undoStack.size();
    // A repeat of the held key is taken, so it goes no further, but it neither starts a second
    // hold nor adds an undo entry.
    EXPECT_TRUE(rig.entry.stepShortcut(repeat, true));
    EXPECT_EQ(rig.s().undoStack.size(), undo);
    EXPECT_FALSE(rig.entry.stepShortcut(letter, false)) << "another key's release";
    EXPECT_TRUE(rig.entry.stepShortcut(one, false));
    EXPECT_EQ(rig.s().heldStep, -1);
    EXPECT_EQ(rig.owner.editing().stepTarget, -1) << "a key hold does not latch";

    struct Case {
        std::uint16_t code;
        int step;
    };
    // The codes do not follow Step order evenly, so they need a lookup: 23 is Step 4 but 29 is
    // Step 9. A code that is no Step key, such as 1, gives -1.
    for (const Case& c : {Case{23, 4}, Case{29, 9}, Case{42, 14}, Case{50, 15}, Case{1, -1}})
        EXPECT_EQ(app::StepEntry::stepKeyIndex(c.code), c.step) << c.code;
}

TEST(StepEntry, ChordWrittenAtTheCursorMovesItOn) {
    Rig rig;
    rig.entry.placeCursor(2);
    ASSERT_EQ(rig.hooks.hints.size(), 1u);
    EXPECT_EQ(rig.hooks.hints[0], "The keys enter notes at the playhead · Esc lets them only play");
    EXPECT_TRUE(rig.entry.stepEntry());
    // The chord is a set indexed by pitch, so the order in which keys went down is not kept.
    rig.owner.editing().inputChord.set(64).set(60);
    rig.entry.finishInput();
    const Note a = rig.owner.noteAt(2, 0), b = rig.owner.noteAt(2, 1);
    // Compared by minimum and maximum, so either slot order passes.
    EXPECT_EQ(std::min(a.pitch, b.pitch), 60);
    EXPECT_EQ(std::max(a.pitch, b.pitch), 64);
    EXPECT_EQ(a.length, 192);
    EXPECT_EQ(rig.s().editor.state.cursor, 3) << "ceil(0.75) Steps on";
    EXPECT_TRUE(rig.owner.editing().inputChord.none());
    EXPECT_FALSE(rig.s().gesture);

    // From Step 3, ceil(2.5) = 3 Steps on gives 6.
    rig.s().entryLength = 2.5;
    rig.s().editor.clearSelection();
    rig.owner.editing().inputChord.set(67);
    rig.entry.finishInput();
    EXPECT_EQ(rig.s().editor.state.cursor, 6);
    rig.entry.placeCursor(1);
    EXPECT_EQ(rig.hooks.hints.size(), 1u) << "the caret hint shows once a run";

    // Step entry gives way to a latched Step, to write mode and to a missing cursor. Each
    // condition is undone before the next is set, so each is seen to be enough alone.
    rig.owner.editing().stepTarget = 5;
    EXPECT_FALSE(rig.entry.stepEntry());
    rig.owner.editing().stepTarget = -1;
    rig.hooks.write = true;
    EXPECT_FALSE(rig.entry.stepEntry());
    rig.hooks.write = false;
    rig.entry.removeCursor();
    EXPECT_FALSE(rig.entry.stepEntry());
}

// With Notes selected the move is as long as the longest of them, here 3 * 256 units or 3 Steps.
// The move clears the selection, so the next one falls back to entryLength.
TEST(StepEntry, StepCursorMovesByTheLongestSelectedNote) {
    Rig rig;
    rig.owner.addNote(0, 60, 3 * 256);
    rig.entry.placeCursor(0);
    rig.s().editor.selectNote(rig.s().project, 0, 0, false);
    rig.entry.stepCursor(1);
    EXPECT_EQ(rig.s().editor.state.cursor, 3);
    EXPECT_FALSE(rig.s().editor.state.selected.any());
    rig.entry.stepCursor(1);  // entryLength 0.75 → 1
    EXPECT_EQ(rig.s().editor.state.cursor, 4);
    // Five moves back from Step 4 are one more than needed: the last finds the cursor at 0 and
    // leaves it there.
    rig.entry.stepCursor(-1);
    rig.entry.stepCursor(-1);
    rig.entry.stepCursor(-1);
    rig.entry.stepCursor(-1);
    rig.entry.stepCursor(-1);
    EXPECT_EQ(rig.s().editor.state.cursor, 0);
}

TEST(StepEntry, CursorParksThePlayheadInTheRepetitionItStandsIn) {
    Rig rig;
    Clip& clip = rig.s().project.clips[rig.s().openClipIndex()];
    // Two repetitions of the 16-Step Pattern. Roll step 20 is in the second, so cursor 3 parks at
    // 16 + 3 = 19, and roll step 26 puts the cursor at 26 - 16 = 10.
    clip.length = 32;
    ASSERT_EQ(rig.s().rollSteps(), 32);
    rig.pauseAt(20);
    rig.entry.placeCursor(3);
    EXPECT_EQ(rig.s().telemetry.step, rig.s().rollOrigin() + 19);
    EXPECT_EQ(rig.entry.parkedRollStep(), 19);
    EXPECT_TRUE(rig.s().telemetry.parked);
    EXPECT_EQ(rig.s().parkSeen, rig.s().telemetry.step);

    // Parking on the roll brings the cursor along; so does a playhead placed elsewhere.
    rig.entry.parkRollStep(26);
    EXPECT_EQ(rig.s().editor.state.cursor, 10);
    rig.s().telemetry.step = rig.s().rollOrigin() + 5;
    rig.entry.playheadParked();
    EXPECT_EQ(rig.s().editor.state.cursor, 5);
    EXPECT_EQ(rig.fields.cursorSeen, 5);
    // The list holds this one entry, so placeCursor and parkRollStep above sent no paste position.
    // The value is a song step, not a roll step.
    EXPECT_EQ(rig.hooks.pastes, (std::vector<int>{rig.s().rollOrigin() + 5})) << "the board's paste caret is told";

    // Outside the Clip the playhead is not parked in the roll and step entry waits.
    rig.s().telemetry.step = rig.s().rollOrigin() + 40;
    EXPECT_EQ(rig.entry.parkedRollStep(), -1);
    EXPECT_FALSE(rig.entry.stepEntry());
}

// writeMoved decides which side follows. While it is false the cursor goes to the playhead; when
// it is true the playhead goes to the cursor and the flag is used up.
TEST(StepEntry, TakeWriteStepLetsTheParkedPlayheadLead) {
    Rig rig;
    rig.pauseAt(2);
    rig.entry.placeCursor(2);
    rig.s().telemetry.step = rig.s().rollOrigin() + 9;  // moved on the board, cursor untouched
    rig.entry.takeWriteStep();
    EXPECT_EQ(rig.s().editor.state.cursor, 9);

    rig.s().editor.state.cursor = 12;  // the user moved the cursor
    rig.fields.writeMoved = true;
    rig.entry.takeWriteStep();
    EXPECT_EQ(rig.s().telemetry.step, rig.s().rollOrigin() + 12);
    EXPECT_FALSE(rig.fields.writeMoved);
}

// The asked step is held within 0 to 1048575. Parking also stops playback, drops the fraction of a
// step in stepPhase, and submits a pending Project once, clearing its flag.
TEST(StepEntry, ParkSongClampsAndTellsTheEngine) {
    struct Case {
        int asked, parked;
    };
    for (const Case& c : {Case{2000000, 1048575}, Case{-5, 0}, Case{300, 300}}) {
        Rig rig;
        rig.hooks.engine = true;
        rig.s().pendingSubmit = true;
        rig.s().telemetry.playing = true;
        rig.s().telemetry.stepPhase = 0.5;
        rig.entry.parkSong(c.asked);
        EXPECT_EQ(rig.hooks.restored, std::vector<int>{c.parked});
        EXPECT_EQ(rig.hooks.submits, 1);
        EXPECT_FALSE(rig.s().pendingSubmit);
        const Telemetry& t = rig.s().telemetry;
        EXPECT_FALSE(t.playing);
        EXPECT_TRUE(t.paused && t.parked);
        EXPECT_EQ(t.step, c.parked);
        EXPECT_EQ(t.startStep, c.parked);
        EXPECT_EQ(t.stepPhase, 0);
        EXPECT_EQ(rig.s().parkSeen, c.parked);
    }
    Rig alone;  // without an engine the copy still shows it
    alone.entry.parkSong(40);
    // The transport is not told when there is no engine, yet telemetry still moves to the asked
    // step.
    EXPECT_TRUE(alone.hooks.restored.empty());
    EXPECT_EQ(alone.s().telemetry.step, 40);
}

// After the cut to 8 Steps the last valid one is 7. A latched Step 12 is dropped, not moved to 7,
// while the cursor and the current step do end up on 7.
TEST(StepEntry, KeepValidDropsATargetPastTheEnd) {
    Rig rig;
    rig.entry.beginStep(12, true);
    rig.entry.endStep();
    ASSERT_EQ(rig.owner.editing().stepTarget, 12);
    ASSERT_TRUE(workspace::setPatternLength(rig.s().project, rig.s().track, rig.s().openPattern(), 8, true).ok);
    rig.entry.keepValid(false);
    EXPECT_EQ(rig.owner.editing().stepTarget, -1);

    rig.s().step = 30;
    rig.s().editor.selectAll(rig.s().project);
    rig.entry.keepValid(true);
    EXPECT_EQ(rig.s().editor.state.cursor, 7);
    EXPECT_FALSE(rig.s().editor.state.selected.any());
    EXPECT_EQ(rig.s().step, 7);
}

}  // namespace step_entry_test
