// The editor's buttons and the roll's keys over a real song and note editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/editor_actions.h"
#include "edit/workspace.h"
#include "field_fixture.h"

namespace kelvo::app {
namespace editor_actions_test {

using field_fixture::kDrumTrack;

// Presses the editor's buttons by tag and sends the roll's keys to EditorActions, then checks what
// that leaves in the song, the selection, the hints and the undo stack. The fixture is itself the
// host and the note-edit hooks, so whatever the actions ask of the app comes back here and is
// logged, counted or answered with a fixed value. The services, chord input and actions share one
// state and one NoteEditing, which lets a test set up a field directly and see the next action
// react to it. Tests that need a second starting point build a second fixture instead of resetting
// the first.
struct ActionsFixture : field_fixture::FieldFixture, EditorHost, NoteEditHooks {
    NoteEditing editing;
    // Members are built in declaration order: services needs editing, chords needs keyMenu, and
    // actions needs services, editing and chords, so this order must stay. The cast picks the
    // hooks base out of this object.
    NoteServices services{*state, editing, *static_cast<NoteEditHooks*>(this)};
    KeyMenu keyMenu{*state};
    ChordInput chords{fields, keyMenu};
    EditorActions actions{services, editing, fields, chords, *static_cast<EditorHost*>(this)};

    std::vector<std::pair<int, std::string>> controlHints;
    std::vector<EngineAudition> heard;
    std::vector<bool> recording;
    // Counters, except steps, which holds the number of the last latched Step.
    int leaves = 0, follows = 0, hidden = 0, steps = 0;
    bool entry = false;

    void controlHint(int tag, const std::string& text, int) override { controlHints.emplace_back(tag, text); }
    void hideHint() override { ++hidden; }
    void setRecording(bool on) override { recording.push_back(on); }
    void leaveStep() override { ++leaves; }
    void beginStep(int step, bool latch) override {
        // A Step begun without the latch leaves no trace here, so a test that expects a number in
        // steps also proves the latch was asked for.
        if (latch) steps = step;
    }
    bool audition(const EngineAudition& a) override {
        heard.push_back(a);
        return true;
    }
    bool stepEntry() const override { return entry; }
    void followOff() override { ++follows; }
    // The qualified name is needed: a plain refresh() would call this override again without end.
    // The same goes for beep and rollHint below.
    void refresh() override { FieldFixture::refresh(); }
    void beep() override { FieldFixture::beep(); }
    void rollHint(const std::string& text, int kind) override { FieldFixture::rollHint(text, kind); }
    void cancelScrubLabels() override {}
    // Changes the shared editing state instead of logging, so later actions see the cursor gone.
    void removeCursor() override { editing.cursorPlaced = false; }
    void closeSession() override {}
    void clearTouches() override {}
    void resetScroll() override { calls.push_back("resetScroll"); }
    void rollCancel() override { calls.push_back("rollCancel"); }
    void releaseKeys() override { calls.push_back("releaseKeys"); }
    void endStep() override { calls.push_back("endStep"); }
    void fitView() override { calls.push_back("fitView"); }
    void fitToNotes() override { calls.push_back("fitToNotes"); }
    void followTransport() override { calls.push_back("followTransport"); }
    void openFileMenu() override { calls.push_back("fileMenu"); }
    void openKeyMenu() override { calls.push_back("keyMenu"); }
    void focusNotePanel(bool backwards) override { calls.push_back(backwards ? "notePanel back" : "notePanel"); }
    void finishInput() override { calls.push_back("finishInput"); }
    void stepCursor(int delta) override { calls.push_back("stepCursor " + std::to_string(delta)); }
    bool textEditing() const override { return typing; }
    bool boardFocused() const override { return false; }
    bool rollFocused() const override { return true; }
    std::vector<std::string> calls;
    bool typing = false;
    // No take is running, so none can silence the auditions that the tests count in heard.
    bool phraseRecording() override { return false; }
    bool submitProject() override { return true; }

    std::vector<int> selected() const {
        std::vector<int> ids;
        // An id is step * 8 + slot, so 256 ids cover steps 0 to 31; a note selected further on
        // would be missed. The result is in ascending order, which the comparisons with literal
        // lists rely on.
        for (int id = 0; id < 256; ++id)
            if (state->editor.state.selected.test(std::size_t(id))) ids.push_back(id);
        return ids;
    }
    // Leaves the key's text at its default; a test that cares about text sets it afterwards.
    static RollKey keyOf(int code, bool shift = false, bool command = false, bool option = false) {
        RollKey k;
        k.code = code;
        k.shift = shift;
        k.command = command;
        k.option = option;
        return k;
    }
};

TEST(EditorActions, TheStepModesExcludeEachOtherAndChordInput) {
    ActionsFixture f;
    f.chords.chordPanel = true;
    ASSERT_TRUE(f.actions.action(editor_tag::kSelect));
    EXPECT_TRUE(f.actions.selectLatch);
    EXPECT_FALSE(f.chords.chordPanel);

    ASSERT_TRUE(f.actions.action(editor_tag::kRange));
    EXPECT_TRUE(f.actions.rangeSelecting);
    EXPECT_FALSE(f.actions.selectLatch);
    // Stops the test here if no hint came, because back() on an empty vector is undefined.
    ASSERT_FALSE(f.controlHints.empty());
    EXPECT_EQ(f.controlHints.back().second, "Range · choose the first, then the last step");

    // Live input and a held pitch are set up first so that entering Stamp has something to clear.
    f.state->liveInput = true;
    f.editing.inputChord.set(40);
    ASSERT_TRUE(f.actions.action(editor_tag::kWrite));
    EXPECT_TRUE(f.actions.writeChord);
    EXPECT_FALSE(f.actions.rangeSelecting);
    EXPECT_FALSE(f.state->liveInput);
    // Exactly one entry: Select and Range, pressed while live input was off, did not touch
    // recording.
    EXPECT_EQ(f.recording, std::vector<bool>{false});
    EXPECT_TRUE(f.editing.inputChord.none());
    EXPECT_EQ(f.controlHints.back().second, "Stamp · play the pitches, then press Steps");
    EXPECT_EQ(f.leaves, 3) << "every mode leaves step entry";

    // A second press of the same button turns the mode off and hides its hint.
    ASSERT_TRUE(f.actions.action(editor_tag::kWrite));
    EXPECT_FALSE(f.actions.writeChord);
    EXPECT_GE(f.hidden, 1);
    EXPECT_FALSE(f.actions.action(4242)) << "not the editor's tag";
}

TEST(EditorActions, RangeTakesTheStepsBetweenTwoPressesInEitherOrder) {
    ActionsFixture f;
    f.put(1, 0, 60);
    f.put(2, 0, 62);
    f.put(5, 0, 64);
    f.put(6, 0, 65);
    f.state->editor.clearSelection();
    f.actions.action(editor_tag::kRange);
    // The later step is pressed first, so the range has to be put in order: 5 then 2 gives begin 2
    // and end 6, where end is one past the last step.
    f.actions.action(editor_tag::kFirstStep + 5);
    EXPECT_EQ(f.actions.rangeAnchor, 5);
    EXPECT_EQ(f.state->editor.state.cursor, 5);
    EXPECT_EQ(f.controlHints.back().second, "Range · choose the last step");
    f.actions.action(editor_tag::kFirstStep + 2);
    EXPECT_FALSE(f.actions.rangeSelecting) << "RANGE ends after its second step";
    // -1 means no first step is waiting, so the next Range starts afresh.
    EXPECT_EQ(f.actions.rangeAnchor, -1);
    EXPECT_TRUE(f.state->editor.state.range);
    EXPECT_EQ(f.state->editor.state.begin, 2);
    EXPECT_EQ(f.state->editor.state.end, 6);
}

TEST(EditorActions, WriteStampsTheHeldPitchesAtEachPressedStep) {
    ActionsFixture f;
    f.actions.action(editor_tag::kWrite);
    // Pitches are set after Write is pressed, since entering the mode empties inputChord. 64 goes
    // in before 60, yet 60 lands in slot 0: the stamp runs from the lowest pitch up.
    f.editing.inputChord.set(64);
    f.editing.inputChord.set(60);
    f.actions.action(editor_tag::kFirstStep + 3);
    f.actions.action(editor_tag::kFirstStep + 7);
    EXPECT_EQ(f.at(3, 0).pitch, 60);
    EXPECT_EQ(f.at(3, 1).pitch, 64);
    EXPECT_EQ(f.at(7, 0).pitch, 60);
    // A Step is 256 units long, so 0.75 of it is 192.
    EXPECT_EQ(f.at(3, 0).length, 192) << "0.75 Step of entry length";
    EXPECT_EQ(f.state->editor.state.cursor, 7);
    EXPECT_EQ(f.editing.inputChord.count(), 2u) << "the stamp stays for the next Step";
    EXPECT_EQ(f.state->undoStack.size(), 2u) << "one step each";

    ActionsFixture g;
    g.actions.action(editor_tag::kWrite);
    g.state->currentPitch = 55;
    g.actions.action(editor_tag::kFirstStep);
    EXPECT_EQ(g.at(0, 0).pitch, 55) << "without held pitches the entry pitch is stamped";
}

TEST(EditorActions, SelectAddsChordsAndNoModeLatchesTheStep) {
    ActionsFixture f;
    f.put(2, 0, 60);
    f.put(2, 1, 64);
    f.put(9, 0, 67);
    f.state->editor.clearSelection();
    f.actions.action(editor_tag::kSelect);
    f.actions.action(editor_tag::kFirstStep + 2);
    f.actions.action(editor_tag::kFirstStep + 9);
    // Step 2 holds slots 0 and 1, giving 2 * 8 = 16 and 17; step 9 gives 9 * 8 = 72. The second
    // press added to the selection and did not replace it.
    EXPECT_EQ(f.selected(), (std::vector<int>{16, 17, 72}));

    // Pressing Select again leaves the mode, so the next step press latches instead of selecting.
    // On bar 1 button 4 means 1 * 16 + 4 = 20.
    f.actions.action(editor_tag::kSelect);
    f.state->bar = 1;
    f.actions.action(editor_tag::kFirstStep + 4);
    EXPECT_EQ(f.steps, 20) << "the step of the second page";
}

TEST(EditorActions, UpAndDownMoveTargetedNotesByOctavesButDrumsByOnePad) {
    struct Case {
        int track;
        bool shift;
        int expected;
    };
    for (const Case c : {Case{field_fixture::kSynthTrack, false, 61}, Case{field_fixture::kSynthTrack, true, 72},
                         Case{kDrumTrack, true, 3}, Case{kDrumTrack, false, 3}}) {
        ActionsFixture f;
        f.use(c.track);
        // On the drum track the pitch is a Pad number, so it starts at 2 and goes to 3 with or
        // without Shift, while 60 goes to 61, or to 72 with Shift.
        f.put(4, 0, c.track == kDrumTrack ? 2 : 60);
        EXPECT_TRUE(f.actions.key(ActionsFixture::keyOf(kKeyUp, c.shift)));
        int pitch = -1;
        // Looks through the slots for the one that sounds, as velocity 0 marks an empty slot. The
        // pitch stays -1 if the note was lost.
        for (int slot = 0; slot < kSlotsPerStep; ++slot)
            if (f.at(4, slot).velocity) pitch = f.at(4, slot).pitch;
        EXPECT_EQ(pitch, c.expected) << "track " << c.track << " shift " << c.shift;
        EXPECT_EQ(f.state->undoStack.size(), 1u);
        EXPECT_EQ(f.heard.size(), 1u) << "the moved note is heard";
    }
}

TEST(EditorActions, UpWithNothingTargetedMovesThePadOrTheEntryPitch) {
    ActionsFixture f;
    f.use(kDrumTrack);
    f.state->pad = 6;
    f.actions.key(ActionsFixture::keyOf(kKeyUp));
    f.actions.key(ActionsFixture::keyOf(kKeyUp, true));
    EXPECT_EQ(f.state->pad, 7) << "clamped to the last Pad";
    // Choosing a Pad is not an edit of the song, so there is nothing to undo.
    EXPECT_TRUE(f.state->undoStack.empty());

    ActionsFixture g;
    g.state->currentPitch = 120;
    // An octave up from 120 would be 132 and stops at 127; the octave down then starts from 127
    // and gives 115.
    g.actions.key(ActionsFixture::keyOf(kKeyUp, true));
    EXPECT_EQ(g.state->currentPitch, 127);
    g.actions.key(ActionsFixture::keyOf(kKeyDown, true));
    EXPECT_EQ(g.state->currentPitch, 115);
}

TEST(EditorActions, TabSelectsTheNextNoteAndAuditionsIt) {
    ActionsFixture f;
    f.put(2, 0, 60);
    // A velocity other than the usual 100 shows that the audition takes it from the note.
    f.put(6, 0, 67, 256, 90);
    f.state->editor.clearSelection();
    f.state->editor.selectNote(f.state->project, 2, 0, false);
    // A paste preview left open must end when Tab moves the selection.
    f.editing.pastePreview = true;
    EXPECT_TRUE(f.actions.key(ActionsFixture::keyOf(kKeyTab)));
    EXPECT_EQ(f.selected(), std::vector<int>{48});
    EXPECT_FALSE(f.editing.pastePreview);
    ASSERT_EQ(f.heard.size(), 1u);
    EXPECT_EQ(f.heard[0].count, 1);
    EXPECT_EQ(f.heard[0].notes[0].pitch, 67);
    EXPECT_EQ(f.heard[0].notes[0].velocity, 90);

    EXPECT_TRUE(f.actions.key(ActionsFixture::keyOf(kKeyTab, true)));
    EXPECT_EQ(f.selected(), std::vector<int>{16}) << "Shift goes back";
}

TEST(EditorActions, KeysAreReadByPositionNotByText) {
    ActionsFixture f;
    f.put(1, 0, 60);
    RollKey copy = ActionsFixture::keyOf(kKeyC, false, true);
    copy.text = "j";  // what a Dvorak layout types at that position
    EXPECT_TRUE(f.actions.key(copy));
    EXPECT_TRUE(f.state->editor.clipboard.valid);
    EXPECT_TRUE(f.editing.pastePreview);

    RollKey letter = ActionsFixture::keyOf(kKeyC);
    letter.text = "c";
    EXPECT_FALSE(f.actions.key(letter)) << "a plain letter is not the editor's";
}

TEST(EditorActions, ABusRowSwallowsEditingKeys) {
    ActionsFixture f;
    f.put(1, 0, 60);
    f.state->bus = 0;
    EXPECT_TRUE(f.actions.key(ActionsFixture::keyOf(kKeyDelete)));
    EXPECT_TRUE(f.actions.key(ActionsFixture::keyOf(kKeyA, false, true)));
    EXPECT_TRUE(f.actions.key(ActionsFixture::keyOf(kKeyEscape))) << "Escape still cancels";
    EXPECT_FALSE(f.actions.key(ActionsFixture::keyOf(6)));
    EXPECT_EQ(f.at(1, 0).velocity, 100) << "nothing was deleted";
}

TEST(EditorActions, DeleteAndCursorKeys) {
    ActionsFixture f;
    f.put(1, 0, 60);
    EXPECT_TRUE(f.actions.key(ActionsFixture::keyOf(kKeyForwardDelete)));
    EXPECT_EQ(f.at(1, 0).velocity, 0);

    f.state->editor.clearSelection();
    // Left at 0 stays at 0, then Option with the bracket and Right each add one step, giving 2.
    f.state->editor.state.cursor = 0;
    f.actions.key(ActionsFixture::keyOf(kKeyLeft));
    EXPECT_EQ(f.state->editor.state.cursor, 0) << "clamped to the Pattern";
    f.actions.key(ActionsFixture::keyOf(kKeyCloseBracket, false, false, true));
    f.actions.key(ActionsFixture::keyOf(kKeyRight));
    EXPECT_EQ(f.state->editor.state.cursor, 2);
    EXPECT_TRUE(f.actions.writeMoved);

    // With Command the arrow moves notes, and with none selected it only gives a hint.
    f.actions.key(ActionsFixture::keyOf(kKeyLeft, false, true));
    EXPECT_EQ(f.rollHints.back(), "Select notes to move them");
}

TEST(EditorActions, LoopFieldReadsWholeSteps) {
    struct Case {
        const char* text;
        // 0 can stand for refusal because it is itself outside the accepted range of 1 to 1024.
        int steps;  // 0 refused
    };
    for (const Case c :
         {Case{"32", 32}, Case{" 1024 ", 1024}, Case{"0", 0}, Case{"1025", 0}, Case{"8.5", 0}, Case{"4 steps", 0}}) {
        ActionsFixture f;
        f.actions.action(field::kLoop, c.text);
        if (c.steps) {
            EXPECT_EQ(f.loopSteps, std::vector<int>{c.steps}) << c.text;
        } else {
            EXPECT_TRUE(f.loopSteps.empty()) << c.text;
            // The wording depends on whether the state has length clips, so the test asks the
            // state rather than assuming.
            const bool clips = !f.state->lengthClips().empty();
            EXPECT_EQ(f.lastHint(), clips ? "Length must be 1–1024 steps" : "Loop must be 1–1024 steps") << c.text;
            EXPECT_EQ(f.beeps, 1) << c.text;
        }
    }
}

TEST(EditorActions, OctaveButtonsStayInsideThePitches) {
    ActionsFixture f;
    f.editing.pitchLow = 110;
    // With 17 rows shown the lowest row can be at most 128 - 17 = 111, so an octave up from 110
    // stops there and not at 122. Down from 5 stops at 0.
    f.editing.pitchCount = 17;
    f.editing.folded = true;
    f.actions.action(editor_tag::kOctaveUp);
    EXPECT_EQ(f.editing.pitchLow, 111);
    EXPECT_FALSE(f.editing.folded);
    f.editing.pitchLow = 5;
    f.actions.action(editor_tag::kOctaveDown);
    EXPECT_EQ(f.editing.pitchLow, 0);
}

TEST(EditorActions, ZoomGoesSixteenThirtyTwoThenTheWholeRoll) {
    ActionsFixture f;
    // The roll must be longer than 32 steps, or a view of 32 could not be told from the whole
    // roll, which viewSteps gives as 0.
    ASSERT_TRUE(workspace::setPatternLength(f.state->project, f.state->track, f.pattern(), 64, true).ok);
    ASSERT_GT(f.state->rollSteps(), 32);
    std::vector<int> widths;
    for (int press = 0; press < 3; ++press) {
        f.actions.action(editor_tag::kZoom);
        widths.push_back(f.editing.viewSteps);
    }
    EXPECT_EQ(widths, (std::vector<int>{16, 32, 0}));
}

TEST(EditorActions, ChordButtonRefusesDrumsAndNamesWhatKeysDo) {
    ActionsFixture f;
    f.use(kDrumTrack);
    f.actions.action(editor_tag::kChord);
    EXPECT_FALSE(f.chords.chordPanel);
    EXPECT_EQ(f.controlHints.back().second, "Choose a melodic track for chords");

    ActionsFixture g;
    g.state->project.tracks[g.state->track].voiceMode = 0;
    g.state->project.tracks[g.state->track].polyphony = 8;
    g.actions.action(editor_tag::kChord);
    EXPECT_TRUE(g.chords.chordPanel);
    EXPECT_EQ(g.controlHints.back().second, "Each key plays its triad in the Key");
}

}  // namespace editor_actions_test
}  // namespace kelvo::app
