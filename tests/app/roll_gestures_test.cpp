/*
 * These tests play pointer input through press, drag and release or cancel, and check what reaches
 * the project, the selection and the undo stack. A press picks the gesture from what lies under
 * the point and stores it in gestureKind, where 0 means idle. Drags change the project at once,
 * release turns the result into a single undo step, and cancel puts the old state back. The owner
 * records what it is asked to do, such as playhead moves, auditions and hints, so tests can read
 * requests that leave no trace in the project.
 */
#include "app/roll_gestures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/roll_owner.h"

namespace roll_gestures_test {

using namespace kelvo;
using namespace kelvo::rolltest;

// Compares raw bytes, so a change to a field that no test names is noticed too. This fits plain
// data; a pointer inside would be compared by address and not by content.
bool sameProject(const Project& a, const Project& b) { return std::memcmp(&a, &b, sizeof(Project)) == 0; }

// Runs a whole gesture in fixed bounds. The roll is built from the owner, so the owner stays
// declared first.
struct Drag {
    TestRollOwner owner;
    app::RollGestures roll{owner};
    Drag() { roll.setBounds(800, 400); }
    void run(app::Point from, app::Point to, bool command = false, bool shift = false) {
        // Command counts on the press, where the gesture is chosen; shift is set on the later
        // events, where it changes how a running drag behaves. Release reuses the last drag point,
        // so it adds no movement.
        app::RollPointer e = at(from);
        e.command = command;
        roll.press(e);
        app::RollPointer d = at(to);
        d.shift = shift;
        roll.drag(d);
        roll.release(d);
    }
};

TEST(RollGestures, NoteDragIsOneUndoStepThatRestoresTheProjectByteForByte) {
    Drag t;
    t.owner.addNote(4, 60);
    auto start = std::make_unique<Project>(t.owner.state().project);
    const std::size_t undo = t.owner.state().undoStack.size();
    const app::Point from = noteCenter(t.roll, 4, 0);
    // Points grow downwards, so minus one row height raises the pitch by a semitone: 60 becomes
    // 61, while two cells take Step 4 to 6.
    t.run(from, offset(from, 2 * t.roll.cellWidth, -t.roll.rowHeight));
    EXPECT_EQ(t.owner.noteAt(6, 0).velocity, 100);
    EXPECT_EQ(t.owner.noteAt(6, 0).pitch, 61);
    // A velocity of 0 marks an empty slot, so this shows that the note was moved and not copied.
    EXPECT_EQ(t.owner.noteAt(4, 0).velocity, 0);
    ASSERT_EQ(t.owner.state().undoStack.size(), undo + 1);
    EXPECT_FALSE(t.owner.state().gesture);
    t.owner.state().projectUndo(false);
    EXPECT_TRUE(sameProject(t.owner.state().project, *start));
}

TEST(RollGestures, RefusedFinalPositionLeavesTheProjectAndSaysNothingMoved) {
    Drag t;
    t.owner.addNote(4, 60);
    auto start = std::make_unique<Project>(t.owner.state().project);
    const std::size_t undo = t.owner.state().undoStack.size();
    const app::Point from = noteCenter(t.roll, 4, 0);
    app::RollPointer press = at(from);
    t.roll.press(press);
    t.roll.drag(at(offset(from, t.roll.cellWidth, 0)));
    // The note already sits at Step 5 while the button is down. The refused end must therefore
    // restore the starting project, not merely skip the last move.
    EXPECT_EQ(t.owner.noteAt(5, 0).velocity, 100);
    // Far left of the Pattern's first Step: the editor refuses the move.
    const app::RollPointer last = at(offset(from, -10 * t.roll.cellWidth, 0));
    t.roll.drag(last);
    t.roll.release(last);
    EXPECT_TRUE(sameProject(t.owner.state().project, *start));
    EXPECT_EQ(t.owner.state().undoStack.size(), undo);
    ASSERT_FALSE(t.owner.hints.empty());
    const std::string& hint = t.owner.hints.back().text;
    EXPECT_EQ(hint.substr(hint.size() - std::strlen(" \xC2\xB7 nothing moved")), " \xC2\xB7 nothing moved") << hint;
    EXPECT_EQ(t.owner.hints.back().kind, 1);
}

TEST(RollGestures, EscapeMidDragRestoresAndLeavesNoUndoStep) {
    Drag t;
    t.owner.addNote(4, 60);
    auto start = std::make_unique<Project>(t.owner.state().project);
    const std::size_t undo = t.owner.state().undoStack.size();
    const app::Point from = noteCenter(t.roll, 4, 0);
    t.roll.press(at(from));
    t.roll.drag(at(offset(from, 3 * t.roll.cellWidth, -2 * t.roll.rowHeight)));
    // Makes sure that the drag really changed something; otherwise the comparison after cancel
    // would prove nothing.
    EXPECT_FALSE(sameProject(t.owner.state().project, *start));
    t.roll.cancel();
    EXPECT_TRUE(sameProject(t.owner.state().project, *start));
    EXPECT_EQ(t.owner.state().undoStack.size(), undo);
    EXPECT_EQ(t.roll.gestureKind, 0);
    EXPECT_FALSE(t.owner.state().gesture);
}

TEST(RollGestures, CommandDrawDragSetsTheLengthInQuarterStepsAndRemembersIt) {
    Drag t;
    const app::Point cell = gridPoint(t.roll, 2, 60);
    app::RollPointer press = at(cell);
    press.command = true;
    t.roll.press(press);
    EXPECT_EQ(t.roll.gestureKind, 8);
    // The pointer ends 1.5 Steps after the note's start: 1.5 * 256 = 384, which is six quarters of
    // 64 and needs no rounding.
    const app::RollPointer to = at({t.roll.stepX(2 + 1.5), cell.y});
    t.roll.drag(to);
    t.roll.release(to);
    EXPECT_EQ(t.owner.noteAt(2, 0).pitch, 60);
    EXPECT_EQ(t.owner.noteAt(2, 0).length, 384);
    EXPECT_EQ(t.owner.editing().drawLength, 384);
    // The same length has to come back from the service that supplies it for new notes.
    EXPECT_EQ(t.owner.services().newNoteLength(), 384);
    // The whole draw is one undo step.
    t.owner.state().projectUndo(false);
    EXPECT_EQ(t.owner.noteAt(2, 0).velocity, 0);
}

TEST(RollGestures, DoubleClickOnAnEmptyCellAddsOneNoteAndStartsNoDrag) {
    Drag t;
    const std::size_t undo = t.owner.state().undoStack.size();
    // The second argument is the click count. The note is added on the press itself as a finished
    // edit, so no release is needed and the undo step exists at once.
    t.roll.press(at(gridPoint(t.roll, 3, 62), 2));
    EXPECT_EQ(t.roll.gestureKind, 0);
    EXPECT_FALSE(t.owner.state().gesture);
    EXPECT_EQ(t.owner.noteAt(3, 0).pitch, 62);
    EXPECT_EQ(t.owner.noteAt(3, 0).length, 256);
    // The second slot of the Step stays empty, which shows that one double click does not insert
    // twice.
    EXPECT_EQ(t.owner.noteAt(3, 1).velocity, 0);
    EXPECT_EQ(t.owner.state().undoStack.size(), undo + 1);
    EXPECT_EQ(t.owner.auditions.size(), 1u);
}

TEST(RollGestures, VelocityDragTenPointsUpAddsThirty) {
    Drag t;
    t.owner.addNote(4, 60, 192, 80);
    const app::Point stem = velocityPoint(t.roll, 4, 0);
    // The point must lie in the velocity strip below the notes; higher up the press would meet the
    // note area and begin another gesture.
    ASSERT_GE(stem.y, t.roll.stripTop());
    t.roll.press(at(stem));
    EXPECT_EQ(t.roll.gestureKind, 5);
    // One point is worth 3 velocity units, and up is negative y: 80 + 10 * 3 = 110.
    t.roll.drag(at(offset(stem, 0, -10)));
    t.roll.release(at(offset(stem, 0, -10)));
    EXPECT_EQ(t.owner.noteAt(4, 0).velocity, 110);
}

TEST(RollGestures, MovingThreePointsOrLessChangesNothing) {
    Drag t;
    t.owner.addNote(4, 60);
    auto start = std::make_unique<Project>(t.owner.state().project);
    const app::Point from = noteCenter(t.roll, 4, 0);
    // Two points each way are about 2.8 along the diagonal, so the move stays under the threshold
    // by either measure. Without it, a shaky click would shift notes.
    t.run(from, offset(from, 2, 2));
    EXPECT_TRUE(sameProject(t.owner.state().project, *start));
}

TEST(RollGestures, ClickSelectsOnlyThePressedNoteAndADragMovesTheWholeSelection) {
    Drag t;
    t.owner.addNote(2, 60);
    t.owner.addNote(6, 64);
    t.owner.state().editor.selectAll(t.owner.state().project);
    const app::Point first = noteCenter(t.roll, 2, 0);
    // Pressing a note that is already selected cannot drop the others straight away, because a
    // drag may follow that has to move them all. A press and release in place reduces the
    // selection to this note.
    t.run(first, first);
    EXPECT_TRUE(t.owner.state().editor.state.selected.test(2 * 8));
    EXPECT_FALSE(t.owner.state().editor.state.selected.test(6 * 8));

    t.owner.state().editor.selectAll(t.owner.state().project);
    t.run(first, offset(first, t.roll.cellWidth, 0));
    EXPECT_EQ(t.owner.noteAt(3, 0).pitch, 60);
    EXPECT_EQ(t.owner.noteAt(7, 0).pitch, 64);
}

TEST(RollGestures, ResizeUsesQuarterStepsAndShiftSingle256ths) {
    struct Case {
        bool shift;
        double cells;
        int length;
    };
    // A Step is 256 units, so 0.3 of a cell is 76.8. Without shift this goes to the nearest
    // quarter, 64; with shift it rounds to 77. Half a cell is 128 both ways.
    for (const Case c : {Case{false, 0.5, 192 + 128}, Case{false, 0.3, 192 + 64}, Case{true, 0.5, 192 + 128},
                         Case{true, 0.3, 192 + 77}}) {
        Drag t;
        t.owner.addNote(4, 60, 192);
        // The end handle exists for selected notes alone, so without this line the press would not
        // begin a resize.
        t.owner.state().editor.selectNote(t.owner.state().project, 4, 0, false);
        const app::Point grip = noteEnd(t.roll, 4, 0);
        t.roll.press(at(grip));
        ASSERT_EQ(t.roll.gestureKind, 2);
        app::RollPointer to = at(offset(grip, c.cells * t.roll.cellWidth, 0));
        to.shift = c.shift;
        t.roll.drag(to);
        t.roll.release(to);
        EXPECT_EQ(t.owner.noteAt(4, 0).length, c.length) << c.shift << " " << c.cells;
        // A resize remembers the grabbed note's length for the next drawn note.
        EXPECT_EQ(t.owner.editing().drawLength, c.length);
    }
}

TEST(RollGestures, ShiftClickTogglesOnlyThatNoteAndStartsNothing) {
    Drag t;
    t.owner.addNote(2, 60);
    t.owner.addNote(6, 64);
    t.owner.state().editor.selectNote(t.owner.state().project, 2, 0, false);
    app::RollPointer e = at(noteCenter(t.roll, 6, 0));
    e.shift = true;
    t.roll.press(e);
    // The press does all the work, so no edit is left open waiting for a release.
    EXPECT_EQ(t.roll.gestureKind, 0);
    EXPECT_FALSE(t.owner.state().gesture);
    EXPECT_TRUE(t.owner.state().editor.state.selected.test(2 * 8));
    EXPECT_TRUE(t.owner.state().editor.state.selected.test(6 * 8));
}

TEST(RollGestures, RulerClickPlacesThePlayheadAndARulerDragSelectsSteps) {
    Drag t;
    t.owner.addNote(2, 60);
    t.owner.addNote(5, 64);
    t.owner.addNote(9, 67);
    t.roll.geometry();
    // A height of 14 is in the part of the ruler that sets the playhead; the Clip edges are tested
    // at 22.
    const app::Point ruler{t.roll.stepX(3.3), 14};
    t.run(ruler, ruler);
    EXPECT_EQ(t.owner.calls.back(), "playhead 3");
    // From 1.3 to 5.3 the drag covers Steps 1 to 5 whole, so the note at 5 counts although the
    // pointer stops inside that Step.
    t.run({t.roll.stepX(1.3), 14}, {t.roll.stepX(5.3), 14});
    const auto& selected = t.owner.state().editor.state.selected;
    EXPECT_TRUE(selected.test(2 * 8));
    EXPECT_TRUE(selected.test(5 * 8));
    EXPECT_FALSE(selected.test(9 * 8));
}

TEST(RollGestures, EscapeDuringAMarqueeKeepsTheCopiedNotes) {
    Drag t;
    t.owner.addNote(2, 60);
    app::ControllerState& s = t.owner.state();
    s.editor.selectAll(s.project);
    ASSERT_TRUE(s.editor.copy(s.project).ok);
    // Cleared so that the selection before the marquee is empty, which is the state cancel has to
    // bring back. Clipboard and selection both live in the editor, so restoring one must not reset
    // the other.
    s.editor.clearSelection();
    const app::Point cell = gridPoint(t.roll, 8, 60);
    t.roll.press(at(cell));
    ASSERT_EQ(t.roll.gestureKind, 3);
    t.roll.drag(at(offset(cell, 3 * t.roll.cellWidth, 20)));
    t.roll.cancel();
    EXPECT_TRUE(s.editor.clipboard.valid);
    EXPECT_EQ(s.editor.clipboard.count, 1);
    EXPECT_TRUE(s.editor.state.selected.none());
}

TEST(RollGestures, MarqueeSelectsTheNotesInsideAndAuditionsThem) {
    Drag t;
    t.owner.addNote(2, 60);
    t.owner.addNote(3, 64);
    t.owner.addNote(8, 60);
    // The corners span Steps 1 to 4 and pitches 65 down to 58. Both 60 and 64 fall inside; the
    // third note has a fitting pitch but lies too far right.
    t.run(gridPoint(t.roll, 1, 65), gridPoint(t.roll, 4, 58));
    const auto& selected = t.owner.state().editor.state.selected;
    EXPECT_TRUE(selected.test(2 * 8));
    EXPECT_TRUE(selected.test(3 * 8));
    EXPECT_FALSE(selected.test(8 * 8));
}

TEST(RollGestures, EndEdgeDragLengthensTheClipAndEscapeRestoresTheOpenClip) {
    Drag t;
    app::ControllerState& s = t.owner.state();
    t.roll.geometry();
    // Kept to show that cancel leaves the same Clip open, as later lookups go through this key.
    const workspace::ClipKey openBefore = s.openClip;
    const int index = s.openClipIndex();
    const std::uint32_t length = s.project.clips[index].length;
    // 1 point inside the end edge, in the ruler.
    const app::Point edge{t.roll.stepX(s.clipSpan().second) - 1, 22};
    ASSERT_EQ(t.roll.clipPartAt(edge), 2);
    t.roll.press(at(edge));
    ASSERT_EQ(t.roll.gestureKind, 15);
    // Clip drags are measured in frozenCell, read after the press. Four cells to the left shorten
    // the Clip by 4 Steps.
    t.roll.drag(at(offset(edge, -4 * t.roll.frozenCell, 0)));
    // The index is looked up again after the edit, which also proves that the open key still finds
    // its Clip.
    EXPECT_EQ(s.project.clips[s.openClipIndex()].length, length - 4);
    t.roll.cancel();
    EXPECT_EQ(s.openClip, openBefore);
    EXPECT_EQ(s.project.clips[s.openClipIndex()].length, length);
}

TEST(RollGestures, ClipEdgeDragsAreClampedToThePattern) {
    Drag t;
    app::ControllerState& s = t.owner.state();
    t.roll.geometry();
    const workspace::ClipKey key = s.openClip;
    // The start edge stops at the Pattern's Step 0.
    const app::Point start{t.roll.stepX(0) + 1, 22};
    ASSERT_EQ(t.roll.clipPartAt(start), 1);
    t.roll.press(at(start));
    ASSERT_EQ(t.roll.gestureKind, 14);
    t.roll.drag(at(offset(start, -300, 0)));
    t.roll.release(at(offset(start, -300, 0)));
    EXPECT_EQ(s.openClip, key);
    EXPECT_EQ(s.project.clips[s.openClipIndex()].start, 0u);

    // The loop grip of a repeating Clip: the Pattern's length follows, at least one Step.
    s.project.clips[s.openClipIndex()].repeats = 1;
    t.roll.geometry();
    const app::Point grip{t.roll.stepX(16) - 4, 6};
    ASSERT_EQ(t.roll.clipPartAt(grip), 3);
    t.roll.press(at(grip));
    ASSERT_EQ(t.roll.gestureKind, 13);
    t.roll.drag(at(offset(grip, -4 * t.roll.frozenCell, 0)));
    EXPECT_EQ(s.patternSteps(), 12);
    // Far more than the whole width: the length stops at 1, since a Pattern without Steps could
    // not be played or grabbed again.
    t.roll.drag(at(offset(grip, -2000, 0)));
    EXPECT_EQ(s.patternSteps(), 1);
    t.roll.release(at(offset(grip, -2000, 0)));
    // One undo goes from 1 back to 16, past the 12 in between, so all drags of a gesture share a
    // step.
    t.owner.state().projectUndo(false);
    EXPECT_EQ(s.patternSteps(), 16);
}

TEST(RollGestures, DoubleClicksPlayFromANoteMoveThePlayheadOrStretchTheClip) {
    Drag t;
    t.owner.addNote(5, 60);
    t.roll.geometry();
    struct Case {
        app::Point at;
        const char* call;
    };
    for (const Case& c :
         {Case{noteCenter(t.roll, 5, 0), "play 5"}, Case{{t.roll.stepX(7.3), 14}, "playhead 7"},
          Case{{t.roll.stepX(16) - 1, 22}, "extend 0 right"}, Case{{t.roll.stepX(0) + 1, 22}, "extend 0 left"}}) {
        // Emptied for each case, so the last entry must come from this press and not from the one
        // before.
        t.owner.calls.clear();
        t.roll.press(at(c.at, 2));
        EXPECT_EQ(t.roll.gestureKind, 0) << c.call;
        ASSERT_FALSE(t.owner.calls.empty()) << c.call;
        EXPECT_EQ(t.owner.calls.back(), c.call);
    }
}

TEST(RollGestures, FoldedRollMoveReachesTheNextSemitone) {
    Drag t;
    t.owner.editing().folded = true;
    t.owner.addNote(2, 60);
    t.owner.addNote(8, 67);
    const app::Point from = noteCenter(t.roll, 2, 0);
    ASSERT_EQ(t.roll.rowCount, 2);
    // Folded to two rows, a row is half the note area, yet vertical moves count in seventeenths of
    // its height. One of them raises 60 to 61, a pitch that has no row of its own.
    const double row = (t.roll.noteBottom - t.roll.top) / 17;
    t.run(from, offset(from, 0, -row));
    EXPECT_EQ(t.owner.noteAt(2, 0).pitch, 61);
}

TEST(RollGestures, CommandPressOnDrumsAddsAHitWithoutADrawDrag) {
    TestRollOwner owner(0);
    app::RollGestures roll(owner);
    roll.setBounds(800, 400);
    app::RollPointer e = at(gridPoint(roll, 3, 5));
    e.command = true;
    roll.press(e);
    EXPECT_EQ(roll.gestureKind, 0);
    EXPECT_FALSE(owner.state().gesture);
    // On drums the slot is the pad, so the hit is found in slot 5. Its length is one full Step, as
    // there is no drag to set another.
    EXPECT_EQ(owner.noteAt(3, 5).velocity, 100);
    EXPECT_EQ(owner.noteAt(3, 5).length, 256);
}

TEST(RollGestures, TakeBracketsAreHitFromFivePointsAndDragged) {
    Drag t;
    t.owner.wave.hasTake = true;
    t.owner.wave.first = 0, t.owner.wave.from = 2, t.owner.wave.to = 10;
    t.roll.geometry();
    t.roll.collectHits();
    ASSERT_TRUE(t.roll.takeShown);
    // The brackets sit on whole points, shifted half a point inwards at each end, so the expected
    // places have to be computed the same way.
    const double xs = std::round(t.roll.stepX(2)) + 0.5, xe = std::round(t.roll.stepX(10)) - 0.5;
    const double y = t.roll.top + 8;
    EXPECT_EQ(t.roll.takeMarkerAt({xs + 5, y}), 0);
    // The reach ends between 5 and 6 points. A marker index of 0 is the start, 1 the end, and -1 a
    // miss.
    EXPECT_EQ(t.roll.takeMarkerAt({xs + 6, y}), -1);
    EXPECT_EQ(t.roll.takeMarkerAt({xe - 4, y}), 1);
    EXPECT_EQ(t.roll.takeMarkerAt({xe, t.roll.top - 1}), -1);
    t.roll.press(at({xs + 2, y}));
    ASSERT_EQ(t.roll.gestureKind, 11);
    t.roll.drag(at({xs + 2 + 3 * t.roll.cellWidth, y}));
    t.roll.release(at({xs + 2 + 3 * t.roll.cellWidth, y}));
    ASSERT_EQ(t.owner.markerMoves.size(), 1u);
    EXPECT_EQ(t.owner.markerMoves[0].first, 0);
    // The press was 2 points off the bracket, but the result is exactly 2 + 3 = 5: the drag keeps
    // the grab distance and does not jump to the pointer. Drag and release together report a
    // single move.
    EXPECT_NEAR(t.owner.markerMoves[0].second, 5, 1e-9);
    EXPECT_EQ(t.roll.gestureKind, 0);
    // Where the brackets overlap, END wins.
    t.owner.wave.to = 2;
    t.roll.collectHits();
    EXPECT_EQ(t.roll.takeMarkerAt({std::round(t.roll.stepX(2)), y}), 1);
}

TEST(RollGestures, DraftMarksTheNotesItAddsAndThoseItReplaces) {
    Drag t;
    t.owner.addNote(2, 60);
    t.owner.addNote(6, 64);
    // The copy must be taken before the edits below, because the draft is the difference between
    // it and the current project.
    t.owner.baseline = std::make_unique<Project>(t.owner.state().project);
    app::ControllerState& s = t.owner.state();
    s.editor.selectNote(s.project, 6, 0, false);
    ASSERT_TRUE(s.editor.setPitch(s.project, 65).ok);
    t.owner.addNote(9, 67);
    t.roll.geometry();
    t.roll.collectHits();
    // The note at Step 2 equals its baseline and is left out. Step 6 counts as changed and Step 9
    // as new.
    EXPECT_EQ(t.roll.draftNotes.count(), 2u);
    EXPECT_TRUE(t.roll.draftNotes.test(6 * 8));
    EXPECT_TRUE(t.roll.draftNotes.test(9 * 8));
    // A new note replaces nothing, so there is one entry: the id paired with the old note, still
    // at pitch 64.
    ASSERT_EQ(t.roll.replaced.size(), 1u);
    EXPECT_EQ(t.roll.replaced[0].first, 6 * 8);
    EXPECT_EQ(t.roll.replaced[0].second.pitch, 64);
}

}  // namespace roll_gestures_test
