/*
 * Exercises the note editing services against a TestRollOwner, which supplies the controller state
 * and logs the hints, beeps, refreshes, auditions and other calls it receives. A test sets up
 * notes or flags, calls a service, then compares the log and the state, since a service works
 * through both. Note indices are Step times 8 plus the slot, and lengths count 256 to a Step.
 * TestRollOwner(0) starts on the drum track, while the default owner auditions on track 1.
 */
#include "app/note_editing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "model/names.h"
#include "support/roll_owner.h"

namespace note_editing_test {

using namespace kelvo;
using namespace kelvo::rolltest;

// The hint kind does not follow from the Result's flags alone: the two unchanged results that
// carry a message differ just in their text, yet one expects kind 0 and the other kind 1.
TEST(NoteEditing, EditResultHintsBeepsAndMarksChanges) {
    struct Case {
        edit::Result result;
        int kind;  // -1: no hint
        int beeps;
        bool changed;
    };
    for (const Case& c :
         {Case{edit::Result::refused("Nothing selected"), 1, 1, false},
          Case{edit::Result::applied("Deleted"), 2, 0, true}, Case{edit::Result::unchanged("Copied"), 0, 0, false},
          Case{edit::Result::unchanged("Selection reached its limit"), 1, 0, false},
          Case{edit::Result::unchanged(), -1, 0, false}}) {
        // Each case needs its own owner, because hints, beeps and refreshes add up over an owner's
        // life.
        TestRollOwner owner;
        // Both flags start opposite to what a change leaves behind, so the checks below can tell a
        // write from no write.
        owner.editing().pastePreview = true;
        owner.state().pendingSubmit = false;
        const std::uint64_t revision = owner.state().editRevision;
        owner.services().editResult(c.result);
        if (c.kind < 0) {
            EXPECT_TRUE(owner.hints.empty());
        } else {
            ASSERT_EQ(owner.hints.size(), 1u) << c.result.message;
            EXPECT_EQ(owner.hints[0].text, c.result.message);
            EXPECT_EQ(owner.hints[0].kind, c.kind) << c.result.message;
        }
        EXPECT_EQ(owner.beeps, c.beeps) << c.result.message;
        EXPECT_EQ(owner.state().editRevision != revision, c.changed) << c.result.message;
        EXPECT_EQ(owner.editing().pastePreview, !c.changed) << c.result.message;
        // A refused edit raises the flag too, although it changed nothing. "Copied" is ok and
        // unchanged, so there it stays false.
        EXPECT_EQ(owner.state().pendingSubmit, !c.result.ok || c.changed) << c.result.message;
        EXPECT_GE(owner.refreshes, 1);
    }
}

TEST(NoteEditing, CancelEditUndoesTheOpenGesture) {
    TestRollOwner owner;
    app::ControllerState& s = owner.state();
    owner.addNote(1, 60);
    // The snapshot is taken after the first note and before beginEdit, so cancelling must keep
    // note 60 and drop note 64.
    auto start = std::make_unique<Project>(s.project);
    const edit::State editorBefore = s.editor.state;
    // Clear when the gesture begins and set by changed(), so the last check on it shows that
    // cancelEdit brings back the earlier value.
    s.dirty = false;
    s.beginEdit();
    owner.addNote(5, 64);
    s.changed();
    ASSERT_TRUE(s.dirty);
    // Counted while the gesture is open, so it includes the entry the gesture pushed; cancelEdit
    // takes that entry off again.
    const std::size_t undo = s.undoStack.size();
    owner.services().cancelEdit();
    // Compares raw bytes, padding included, so a restore that only made the fields equal could
    // still fail here.
    EXPECT_EQ(std::memcmp(&s.project, start.get(), sizeof(Project)), 0);
    EXPECT_EQ(s.editor.state.selected, editorBefore.selected);
    EXPECT_EQ(s.undoStack.size(), undo - 1);
    EXPECT_FALSE(s.gesture);
    EXPECT_FALSE(s.dirty);
    EXPECT_TRUE(s.pendingSubmit);
}

// With no gesture open there is no edit to undo; cancelling instead drops the selection, the paste
// preview and the input chord.
TEST(NoteEditing, CancelEditWithoutAGestureKeepsTheClipboard) {
    TestRollOwner owner;
    app::ControllerState& s = owner.state();
    owner.addNote(1, 60);
    s.editor.selectAll(s.project);
    ASSERT_TRUE(s.editor.copy(s.project).ok);
    owner.editing().pastePreview = true;
    owner.editing().inputChord.set(60);
    owner.services().cancelEdit();
    EXPECT_TRUE(s.editor.clipboard.valid);
    EXPECT_TRUE(s.editor.state.selected.none());
    EXPECT_FALSE(owner.editing().pastePreview);
    EXPECT_TRUE(owner.editing().inputChord.none());
    // Comparing the whole list fixes the order of the calls and also proves that closeSession is
    // not among them.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"clearTouches", "removeCursor", "cancelScrubLabels"}));
}

// modeOpening takes precedence: the call list is just closeSession, and the selected bit 8 (Step
// 1, slot 0) survives, unlike in the ordinary cancel above.
TEST(NoteEditing, CancelEditWhileADraftOpensOnlyClosesTheSession) {
    TestRollOwner owner;
    owner.state().modeOpening = true;
    owner.state().editor.state.selected.set(8);
    owner.services().cancelEdit();
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"closeSession"}));
    EXPECT_TRUE(owner.state().editor.state.selected.test(8));
}

TEST(NoteEditing, CancelEditPutsAScrubbedFieldsStartValuesBack) {
    TestRollOwner owner;
    app::NoteEditing& e = owner.editing();
    // Sets up a scrub by hand: the start values differ from the current ones in all three fields,
    // so each must be written back for the test to pass.
    e.fieldScrubbing = true;
    e.fieldStartPitch = 50, e.fieldStartVelocity = 90, e.fieldStartLength = 1.5;
    owner.state().currentPitch = 70, owner.state().velocity = 20, owner.state().entryLength = 3;
    owner.services().cancelEdit();
    EXPECT_EQ(owner.state().currentPitch, 50);
    EXPECT_EQ(owner.state().velocity, 90);
    EXPECT_EQ(owner.state().entryLength, 1.5);
    EXPECT_FALSE(e.fieldScrubbing);
}

TEST(NoteEditing, AuditionPlaysTheChordOfOneStepOrOnlyTheClickedNote) {
    TestRollOwner owner;
    app::ControllerState& s = owner.state();
    const int chord[3] = {60, 64, 67};
    ASSERT_TRUE(s.editor.insert(s.project, 2, chord, 3, 100, 192, false).ok);
    // Index 17 is slot 1 of Step 2. Touching the middle note sounds the three pitches of the
    // chord, while touchedCount stays at 1.
    owner.services().auditionTouched(2 * 8 + 1);
    ASSERT_EQ(owner.auditions.size(), 1u);
    EXPECT_EQ(owner.auditions[0].count, 3);
    EXPECT_EQ(owner.auditions[0].track, 1);
    EXPECT_EQ(owner.auditions[0].notes[2].pitch, 67);
    EXPECT_EQ(owner.editing().touchedCount, 1);

    owner.addNote(5, 72);
    s.editor.selectAll(s.project);
    // The selection now spans Steps 2 and 5, four notes in all, but touching index 40 sounds the
    // one note there.
    owner.services().auditionTouched(5 * 8);
    ASSERT_EQ(owner.auditions.size(), 2u);
    EXPECT_EQ(owner.auditions[1].count, 1);
    EXPECT_EQ(owner.auditions[1].notes[0].pitch, 72);
    owner.services().auditionTouched(-1);
    EXPECT_EQ(owner.auditions.size(), 2u);

    // Nothing sounds while the transport plays or a phrase take counts in or records.
    owner.recordingPhrase = true;
    // The two blocking conditions are tried one at a time, with the first cleared before the
    // second is set, so each must be enough on its own.
    owner.services().auditionTouched(5 * 8);
    EXPECT_EQ(owner.auditions.size(), 2u);
    owner.recordingPhrase = false;
    s.telemetry.playing = true;
    owner.services().auditionTouched(5 * 8);
    EXPECT_EQ(owner.auditions.size(), 2u);
}

TEST(NoteEditing, AuditionCapsTheLengthAtOneSecond) {
    TestRollOwner owner;
    owner.state().project.bpm = 120;
    // 4096 is 16 Steps, two seconds at this tempo; one second is 8 * 256 = 2048.
    owner.addNote(0, 60, 4096);
    owner.services().auditionTouched(0);
    ASSERT_EQ(owner.auditions.size(), 1u);
    EXPECT_EQ(owner.auditions[0].notes[0].length, 2048);  // 8 Steps a second at 120 BPM
}

TEST(NoteEditing, ParsePitchReadsNoteNames) {
    TestRollOwner owner;
    struct Case {
        const char* text;
        int pitch;
    };
    // The number is (octave + 1) * 12 plus the semitone: F#3 gives 48 + 6 = 54 and G9 gives 127,
    // so G#9 would be 128 and is refused. In "bb3" the first b is the note and the second the
    // flat. The escaped names split their literal before the 4 because a hex escape would
    // otherwise swallow that digit.
    for (const Case& c : {Case{"C4", 60}, Case{"F#3", 54}, Case{"Bb3", 58}, Case{"bb3", 58}, Case{"C-1", 0},
                          Case{"G9", 127}, Case{" c4 ", 60},
                          Case{"C\xE2\x99\xAF"
                               "4",
                               61},
                          Case{"D\xE2\x99\xAD"
                               "4",
                               61},
                          Case{"H3", -1}, Case{"C", -1}, Case{"C#", -1}, Case{"G#9", -1}, Case{"C4x", -1}, Case{"", -1},
                          Case{"C-2", -1}, Case{"C+4", -1}}) {
        EXPECT_EQ(owner.services().parsePitch(c.text), c.pitch) << c.text;
    }
}

TEST(NoteEditing, ParsePitchOnDrumsReadsPadNames) {
    TestRollOwner owner(0);
    const char* name = padName(owner.state().project.tracks[0], 3);
    std::string lower = name;
    // std::tolower needs a value in unsigned char range; a negative char would be undefined
    // behaviour.
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(owner.services().parsePitch(lower), 3) << name;
}

TEST(NoteEditing, DrawLengthMemory) {
    TestRollOwner owner;
    app::NoteServices& services = owner.services();
    // One Step is the length until something has been drawn. Zero is ignored rather than stored,
    // and lengths above 65535 are clamped to it.
    EXPECT_EQ(services.newNoteLength(), 256);
    services.rememberDrawLength(0);
    EXPECT_EQ(services.newNoteLength(), 256);
    services.rememberDrawLength(384);
    EXPECT_EQ(services.newNoteLength(), 384);
    services.rememberDrawLength(100000);
    EXPECT_EQ(owner.editing().drawLength, 65535);

    TestRollOwner drums(0);
    // Drums neither store a drawn length nor use one: even a 500 written straight into the field
    // leaves new notes at 256.
    drums.services().rememberDrawLength(384);
    EXPECT_EQ(drums.editing().drawLength, 0);
    drums.editing().drawLength = 500;
    EXPECT_EQ(drums.services().newNoteLength(), 256);
}

}  // namespace note_editing_test
