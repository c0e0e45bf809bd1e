// Note Locks from knobs: Alt at the start of a gesture decides whether a turn writes Locks on the
// selected notes, and the selection the knobs see is bounded and narrowed to a focused note.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/note_locks.h"
#include "app/parameter_bridge.h"
#include "app/shortcuts.h"
#include "model/arena.h"
#include "model/registry.h"
#include "sound/knobs.h"
#include "sound/new_song.h"

namespace kelvo::app {
namespace note_locks_test {

constexpr int kMelodic = 1;  // track 0 of a new song is the Drums

// Stands on both sides of the test: NoteLocks and ParameterBridge each see it as their host, and
// the bridge's questions about lock mode are passed on to the NoteLocks under test. A turn through
// the bridge therefore runs the real lock code.
struct Host : LockHost, BridgeHost {
    // NoteLocks needs the Host to be built first, so this pointer is filled in afterwards by Rig.
    // lockMode() and writeKnobLocks() dereference it and must not be called before that.
    NoteLocks* locks = nullptr;
    bool held = false, recording = false;
    // One list for the three kinds of hint, with the kind's digit put directly before the text, as
    // in "1This knob cannot lock notes". cancelRollGesture logs here too, so a size check also
    // covers that call.
    std::vector<std::string> hints;
    bool stepHeld() const override { return held; }
    bool knobsRecording() const override { return recording; }
    void codeHint(const std::string& text, int, int kind) override { hints.push_back(std::to_string(kind) + text); }
    void slotHint(const std::string& text, int, int kind) override { hints.push_back(std::to_string(kind) + text); }
    void rollHint(const std::string& text, int kind) override { hints.push_back(std::to_string(kind) + text); }
    // Every knob index answers with the cutoff's code, so knob 0 in the tests below means the
    // cutoff.
    int parameterCode(int) const override { return knobs::codeOf(*param::find("cutoff")); }
    void cancelRollGesture() override { hints.push_back("cancelRollGesture"); }
    bool lockMode() const override { return locks->lockMode(); }
    void writeKnobLocks(int code, float value) override { locks->writeKnobLocks(code, value); }
    // The rest of the bridge's questions, as an idle controller answers them.
    bool thresholdKnob(int) const override { return false; }
    int panelCode(int) const override { return -1; }
    std::string panelCaption(int) const override { return {}; }
    bool modeActive() const override { return false; }
    bool modeOpening() const override { return false; }
    bool phraseBusy() const override { return false; }
    int modeKnobCount() const override { return 0; }
    DraftKnob modeKnob(int) const override { return {}; }
    float modeKnobRaw(int) const override { return 0; }
    std::string modeReading(int, float) const override { return {}; }
    void setModeParameter(int, double) override {}
    void resetModeKnob(int) override {}
    bool mapping() const override { return false; }
    bool mappable(int) const override { return false; }
    bool mapShows(int, float&) const override { return false; }
    void mapCode(int, float) override {}
    bool lockView(int, float&) const override { return false; }
    bool liveValue(int, float&) const override { return false; }
    bool liveKnob(int, float) override { return false; }
    void touchScreen(int) override {}
    std::string macroReading(int, float) const override { return {}; }
};

// The order of the members matters: locks and bridge hold references to the state and the host,
// and members are built in the order they are declared.
struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    Host host;
    NoteLocks locks{*state, host};
    ParameterBridge bridge{*state, host};
    int pattern = -1;
    int code = knobs::codeOf(*param::find("cutoff"));
    // The track has to be set before openPattern(), which finds the Pattern for it. The editor
    // keeps its own track and Pattern, and these must match the controller's or the selection
    // would point into another Clip. The constructor uses EXPECT because a fatal assertion cannot
    // stand in a constructor.
    Rig() {
        host.locks = &locks;
        state->resetSelection();
        makeProject(state->project);
        state->track = kMelodic;
        pattern = state->openPattern();  // a new song's melodic track has its Clip
        EXPECT_GE(pattern, 0);
        state->editor.state.track = kMelodic;
        state->editor.state.pattern = pattern;
        // No focus, so that the whole selection of Steps 0 and 4 counts until a test narrows it.
        state->editor.state.focus = -1;
        for (int step : {0, 4}) select(step);
    }
    // Writes a note into slot 0 and marks it selected. If setNote fails, the assertion returns
    // from this helper before the bit is set, but the test itself goes on.
    void select(int step) {
        Note n;
        n.pitch = 60;
        n.velocity = 100;
        ASSERT_TRUE(setNote(state->project, kMelodic, pattern, step, 0, n));
        state->editor.state.selected.set(std::size_t(step * kSlotsPerStep));
    }
    // Reads the Locks straight from the project, past NoteLocks, so a test checks what was stored
    // and not what the class reports.
    knobs::LockView view() const {
        return knobs::lockView(state->project, kMelodic, pattern, state->editor.state.selected, code);
    }
    // The track's own cutoff, kept apart from the Locks on its notes; tests compare the two to see
    // where a turn went.
    float cutoff() const { return knobs::trackValue(state->project, kMelodic, 0, code); }
};

TEST(NoteLocks, AltWithSelectedNotesEntersLockModeButNotOnABusAStepKeyOrWhileRecording) {
    Rig r;
    EXPECT_FALSE(r.locks.lockMode()) << "Alt not held";
    // From here all conditions hold. Each one is then broken by itself and put back, so every
    // refusal has a single cause. No gesture is open, which lets lockMode() follow the current
    // state.
    r.locks.modifiersChanged(kOptionFlag);
    EXPECT_TRUE(r.locks.lockMode());
    r.state->bus = 0;
    EXPECT_FALSE(r.locks.lockMode()) << "a bus row";
    r.state->bus = -1;
    r.host.held = true;
    EXPECT_FALSE(r.locks.lockMode()) << "a held step key";
    r.host.held = false;
    r.host.recording = true;
    EXPECT_FALSE(r.locks.lockMode()) << "knob recording";
    r.host.recording = false;
    r.state->editor.state.selected.reset();
    EXPECT_FALSE(r.locks.lockMode()) << "no targeted note";
}

TEST(NoteLocks, AGestureKeepsTheModeItBeganInWhateverAltDoesMidDrag) {
    Rig r;
    const float sound = r.cutoff();
    // beginEdit fixes the mode for the whole gesture. Alt arrives one line later and has to wait
    // for the next one.
    r.state->beginEdit();  // a drag without Alt
    r.locks.modifiersChanged(kOptionFlag);
    EXPECT_FALSE(r.locks.lockMode());
    // The bridge asks the host for the lock mode and writes either the track's sound or the Locks.
    // Here it must take the first way.
    r.bridge.applyCode(r.code, 900);
    EXPECT_FALSE(r.view().someLocked) << "pressing Alt mid-drag writes no Lock";
    EXPECT_NEAR(r.cutoff(), 900, 1) << "the sound changed";
    r.state->endEdit();

    // Puts the sound back outside a gesture, so the second half can compare with the original
    // value. This adds no undo step; the two at the end come from the two gestures.
    knobs::setTrackValue(r.state->project, kMelodic, 0, r.code, sound);
    r.state->beginEdit();  // Alt is held: a lock drag
    r.locks.modifiersChanged(0);
    EXPECT_TRUE(r.locks.lockMode()) << "releasing Alt mid-drag stays in lock mode";
    r.bridge.applyCode(r.code, 700);
    r.state->endEdit();
    const knobs::LockView v = r.view();
    EXPECT_TRUE(v.firstLocked);
    EXPECT_TRUE(v.someLocked);
    EXPECT_NEAR(v.value, 700, 1);
    EXPECT_NEAR(r.cutoff(), sound, 1e-3) << "a lock turn leaves the sound";
    EXPECT_EQ(r.state->undoStack.size(), 2u);
}

TEST(NoteLocks, ALockDragMovesFromTheGesturesSnapshotKeepingDifferences) {
    Rig r;
    const knobs::LockKind kind = knobs::lockKind(r.state->project, r.code, kMelodic);
    // Two different starting values, 1000 and 4000, so that the test can see whether a drag keeps
    // the notes apart.
    ASSERT_TRUE(knobs::setNoteLock(r.state->project, kMelodic, r.pattern, 0, 0, r.code, kind, 1000).ok);
    ASSERT_TRUE(knobs::setNoteLock(r.state->project, kMelodic, r.pattern, 4, 0, r.code, kind, 4000).ok);
    r.locks.modifiersChanged(kOptionFlag);
    r.state->beginEdit();
    // Each write gives the value for the first note and is applied to the state at beginEdit. Only
    // the last one counts: the first note goes from 1000 to 2000, and 1200 and 1500 leave no
    // trace.
    for (float v : {1200.0f, 1500.0f, 2000.0f}) r.locks.writeKnobLocks(r.code, v);
    r.state->endEdit();
    const knobs::LockView v = r.view();
    EXPECT_NEAR(v.value, 2000, 2);
    EXPECT_TRUE(v.mixed) << "the second note moved by the whole drag once, not three times";
    bool locked = false;
    const float second = knobs::noteValue(r.state->project, kMelodic, r.pattern, 4, 0, r.code, kind, locked);
    EXPECT_TRUE(locked);
    // The second note has to follow in the same direction; its exact value is left open.
    EXPECT_GT(second, 4000);
}

TEST(NoteLocks, ARefusedWriteShowsWhyAtTheKnob) {
    Rig r;
    r.locks.modifiersChanged(kOptionFlag);
    // This parameter takes no note Locks, so even with Alt held and notes selected the write ends
    // in a hint of kind 1.
    r.locks.writeKnobLocks(knobs::codeOf(*param::find("lfo2_rate")), 1);
    ASSERT_EQ(r.host.hints.size(), 1u);
    EXPECT_EQ(r.host.hints[0], "1This knob cannot lock notes");
}

TEST(NoteLocks, ClearingAndResettingSayWhatHappenedAndLeaveNoStepForNothing) {
    Rig r;
    r.state->beginEdit();
    // Returns whether a Lock was removed. With none to remove it stays silent, and the empty edit
    // around it leaves no undo step.
    EXPECT_FALSE(r.locks.clearKnobLocks(0)) << "no selected note has the Lock";
    r.state->endEdit();
    EXPECT_TRUE(r.host.hints.empty());
    EXPECT_TRUE(r.state->undoStack.empty());

    // Unlike clearing one knob, resetting the selection does speak when it finds nothing, yet it
    // still leaves no undo step.
    r.locks.resetSelectionLocks();
    ASSERT_EQ(r.host.hints.size(), 1u);
    EXPECT_EQ(r.host.hints[0], "1No locks on the selected notes");
    EXPECT_TRUE(r.state->undoStack.empty());
    EXPECT_FALSE(r.locks.selectionLocked());

    const knobs::LockKind kind = knobs::lockKind(r.state->project, r.code, kMelodic);
    // Only the second of the two selected notes gets a Lock, which is already enough for
    // selectionLocked() and for the clear to succeed.
    ASSERT_TRUE(knobs::setNoteLock(r.state->project, kMelodic, r.pattern, 4, 0, r.code, kind, 500).ok);
    EXPECT_TRUE(r.locks.selectionLocked());
    r.state->beginEdit();
    EXPECT_TRUE(r.locks.clearKnobLocks(0));
    r.state->endEdit();
    EXPECT_EQ(r.host.hints.back(), "2Lock removed from the selected notes");
    EXPECT_FALSE(r.locks.selectionLocked());
    EXPECT_EQ(r.state->undoStack.size(), 1u);

    ASSERT_TRUE(knobs::setNoteLock(r.state->project, kMelodic, r.pattern, 0, 0, r.code, kind, 500).ok);
    // Called without an edit around it, and the undo count still rises to 2, so it opens its own.
    // clearKnobLocks above ran inside the edit opened by the test.
    r.locks.resetSelectionLocks();
    EXPECT_EQ(r.host.hints.back(), "2Locks removed");
    EXPECT_FALSE(r.locks.selectionLocked());
    EXPECT_EQ(r.state->undoStack.size(), 2u);
}

TEST(NoteLocks, TheSelectionIsBoundedNarrowedToTheFocusAndGivesItsFirstStep) {
    Rig r;
    // Makes sure that Step 20 really lies outside; with a longer Pattern the count below would
    // prove nothing.
    ASSERT_LE(patternExtent(r.state->project, kMelodic, r.pattern), 16);
    r.state->editor.state.selected.set(20 * kSlotsPerStep + 1);  // past the Pattern's end
    knobs::NoteSelection notes = r.locks.selectedNotes();
    EXPECT_EQ(notes.count(), 2u) << "Step 20 lies past the Pattern";
    EXPECT_EQ(r.locks.firstSelectedStep(), 0);
    // The focused note is one of the selected ones, so the selection shrinks from two notes to
    // that one and the first step moves from 0 to 4.
    r.state->editor.state.focus = 4 * kSlotsPerStep;
    notes = r.locks.selectedNotes();
    EXPECT_EQ(notes.count(), 1u);
    EXPECT_TRUE(notes.test(4 * kSlotsPerStep));
    EXPECT_EQ(r.locks.firstSelectedStep(), 4);
    // The focus still points at Step 4, but without a selected note it does not count, and the
    // controller's step is the answer.
    r.state->editor.state.selected.reset();
    r.state->step = 9;
    EXPECT_EQ(r.locks.firstSelectedStep(), 9) << "none selected: the controller's step";
}

}  // namespace note_locks_test
}  // namespace kelvo::app
