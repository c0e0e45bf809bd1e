// Note editor: moving and copying notes under a collision policy.
#include <gtest/gtest.h>

#include "edit/editor.h"
#include "edit/editor_support.h"

namespace kelvo::edit::test {
namespace editor_move_test {

// Drives Editor::move over a small Song: a test stores notes, marks them selected, moves by Steps
// and semitones under a collision policy, then reads back slots, ids and editor state. A note's id
// is its Step times 8 plus its slot, so a literal such as 24 says that the note must have landed
// on Step 3, slot 0. Refused moves run through expectRefused, which also compares the Project's
// bytes, while applied ones are checked for where selection, focus, cursor and range went.
TEST(EditorMove, RefusalsInTheirOrder) {
    struct Case {
        const char* name;
        int steps, semitones;
        const char* message;
    } cases[] = {
        {"too many Steps", 1025, 0, "Move outside supported range"},
        {"too few Steps", -1025, 0, "Move outside supported range"},
        {"128 semitones", 0, 128, "Move outside supported range"},
        {"past the end", 2, 0, "Note start leaves the pattern"},
        {"before the start", -15, 0, "Note start leaves the pattern"},
        {"above MIDI", 0, 68, "Pitch leaves MIDI range"},
        {"below MIDI", 0, -61, "Pitch leaves MIDI range"},
    };
    // A fresh Song per case keeps the arithmetic simple: the note sits on Step 14 at pitch 60.
    // Moving by 2 gives Step 16, one past the last; by -15 gives Step -1; 60 + 68 is 128 and 60 -
    // 61 is -1, each just outside its range.
    for (const Case& c : cases) {
        Song song;
        song.select({song.put(14, 0, 60)});
        expectRefused(song, c.message,
                      [&] { return song.e().move(song.p(), c.steps, c.semitones, false, Collision::Refuse); });
    }
    Song song;
    song.e().state.pattern = 99;
    expectRefused(song, "Invalid editor context",
                  [&] { return song.e().move(song.p(), 1, 0, false, Collision::Refuse); });
    // Besides clearing the selection, this restores the valid Pattern that was overwritten with
    // 99; otherwise the context refusal would hide the empty-selection answer.
    song.edit(kMelodic);
    expectUnchanged(song, "Nothing selected", [&] { return song.e().move(song.p(), 1, 0, false, Collision::Refuse); });
    song.select({song.put(3, 0, 60)});
    // A zero offset is accepted with an empty message, so a caller can tell it from the empty
    // selection above.
    expectUnchanged(song, "", [&] { return song.e().move(song.p(), 0, 0, false, Collision::Refuse); });
    // Copy-dragging onto itself: the source stays where the copy would land.
    expectRefused(song, "Same pitch already starts here",
                  [&] { return song.e().move(song.p(), 0, 0, true, Collision::Refuse); });
    // Swap gives no way round this, because the note in the way is the copied source itself and
    // not another note.
    expectRefused(song, "Same pitch already starts here",
                  [&] { return song.e().move(song.p(), 0, 0, true, Collision::Swap); });
}

TEST(EditorMove, RefuseOrSwapWithANoteInTheWay) {
    Song song;
    // Both notes share a pitch, so their velocities, 90 and 40, are what tells them apart after
    // the swap.
    int a = song.put(2, 0, 60, 256, 90);
    song.put(3, 0, 60, 256, 40);
    song.select({a});
    expectRefused(song, "Same pitch already starts here",
                  [&] { return song.e().move(song.p(), 1, 0, false, Collision::Refuse); });
    expectApplied(song.e().move(song.p(), 1, 0, false, Collision::Swap));
    EXPECT_EQ(song.at(3, 0).velocity, 90);
    EXPECT_EQ(song.at(2, 0).velocity, 40);
    // Selection follows the moved note to its new id, 3 * 8 + 0, and does not stay on the slot it
    // left, which now holds the other note.
    EXPECT_TRUE(song.e().state.selected.test(24));
    EXPECT_EQ(song.e().state.selected.count(), 1u);
    EXPECT_EQ(song.e().state.cursor, 3);
    song.valid();

    // Any other policy value acts as Refuse.
    expectRefused(song, "Same pitch already starts here",
                  [&] { return song.e().move(song.p(), -1, 0, false, static_cast<Collision>(7)); });

    // Copying with Swap replaces the note in the way.
    song.select({24});
    expectApplied(song.e().move(song.p(), -1, 0, true, Collision::Swap));
    EXPECT_EQ(song.at(2, 0).velocity, 90);
    EXPECT_EQ(song.at(3, 0).velocity, 90);
    // Id 16 is Step 2, slot 0: after a copy the selection names the copy and drops the source on
    // Step 3.
    EXPECT_TRUE(song.e().state.selected.test(16));
    EXPECT_EQ(song.e().state.selected.count(), 1u);
}

TEST(EditorMove, SwapAcrossPitches) {
    Song song;
    int a = song.put(2, 0, 60, 256, 90);
    song.put(2, 1, 62, 256, 40);
    song.select({a});
    expectApplied(song.e().move(song.p(), 0, 2, false, Collision::Swap));
    // The note in the way takes the moving note's old pitch on its Step.
    Step s = stepAt(song.p(), kMelodic, song.pattern[kMelodic], 2);
    int found = 0;
    // Searches by velocity because the slots the two notes end up in are not part of what is
    // promised here.
    for (const Note& n : s.notes) {
        if (n.velocity == 90) {
            EXPECT_EQ(n.pitch, 62);
            ++found;
        }
        if (n.velocity == 40) {
            EXPECT_EQ(n.pitch, 60);
            ++found;
        }
    }
    // Without this count the loop would also pass if one of the notes had vanished.
    EXPECT_EQ(found, 2);
}

TEST(EditorMove, ChordIntoAFullStep) {
    Song song;
    // Polyphony 8 gives the Step its full eight slots. Step 5 holds three notes and the chord
    // brings six, so 9 exceeds 8; the pitches 40 to 42 and 60 to 65 are distinct, which leaves the
    // count as the sole reason to refuse.
    song.p().tracks[kMelodic].polyphony = 8;
    for (int i = 0; i < 3; ++i) song.put(5, i, 40 + i);
    for (int i = 0; i < 6; ++i) song.put(1, i, 60 + i);
    song.e().selectChord(song.p(), 1, false);
    expectRefused(song, "Too many notes at this start",
                  [&] { return song.e().move(song.p(), 4, 0, false, Collision::Refuse); });
    // Into a Step with room it lands whole.
    expectApplied(song.e().move(song.p(), 2, 0, false, Collision::Refuse));
    EXPECT_EQ(song.notesOn(3), 6);
    EXPECT_EQ(song.notesOn(1), 0);
    EXPECT_EQ(song.e().state.selected.count(), 6u);
}

TEST(EditorMove, DrumHitsMoveAcrossPads) {
    Song song;
    song.edit(kDrums);
    // For a drum hit the slot and the pitch are both the Pad, here 6. Moving by 2 semitones asks
    // for Pad 8, past the last one, while 1 reaches Pad 7 and must change slot and pitch together.
    song.select({song.put(4, 6, 6)});
    expectRefused(song, "Hit leaves the pads", [&] { return song.e().move(song.p(), 0, 2, false, Collision::Refuse); });
    expectApplied(song.e().move(song.p(), 0, 1, false, Collision::Refuse));
    EXPECT_TRUE(song.activeAt(4, 7));
    EXPECT_EQ(song.at(4, 7).pitch, 7);
    EXPECT_FALSE(song.activeAt(4, 6));
    song.valid();
}

TEST(EditorMove, RangeMode) {
    Song song;
    song.put(4, 0, 60);
    song.put(7, 0, 62);
    song.put(12, 0, 50);  // overwritten by nothing: other pitch
    Editor& e = song.e();
    e.selectRange(song.p(), 4, 8);
    // The range is half open, 4 to 8, so moving by 9 would end it at 17 in a 16-Step Pattern, and
    // by -5 would begin it at -1. Both ends are checked even though the notes on Steps 4 and 7
    // might still fit.
    expectRefused(song, "Range leaves the pattern", [&] { return e.move(song.p(), 9, 0, false, Collision::Refuse); });
    expectRefused(song, "Range leaves the pattern", [&] { return e.move(song.p(), -5, 0, false, Collision::Refuse); });
    expectApplied(e.move(song.p(), 8, 0, false, Collision::Refuse));
    EXPECT_EQ(e.state.begin, 12);
    // An end of 16 is allowed because it is exclusive; the last Step covered is 15.
    EXPECT_EQ(e.state.end, 16);
    EXPECT_EQ(e.state.cursor, 12);
    EXPECT_TRUE(e.state.range);
    for (int s = 4; s < 8; ++s) EXPECT_EQ(song.notesOn(s), 0) << s;
    // Pitch 60 goes to slot 1 since pitch 50 already holds slot 0 of Step 12. The move merges into
    // the target Steps and does not clear them.
    EXPECT_EQ(song.at(12, 1).pitch, 60);
    EXPECT_EQ(song.at(15, 0).pitch, 62);
    EXPECT_EQ(song.notesOn(12), 2);
    song.valid();
}

TEST(EditorMove, AnEmptyRangeStillMoves) {
    Song song;
    Editor& e = song.e();
    e.selectRange(song.p(), 2, 4);
    // No note is moved, yet the edit reports a change because the range itself shifts from 2..4 to
    // 5..7.
    expectApplied(e.move(song.p(), 3, 0, false, Collision::Refuse));
    EXPECT_EQ(e.state.begin, 5);
    EXPECT_EQ(e.state.end, 7);
}

TEST(EditorMove, MovedNoteIsTrimmedAgainstTheNextOfItsPitch) {
    Song song;
    int a = song.put(0, 0, 60, 1024);
    song.put(6, 0, 60, 256);
    song.select({a});
    expectApplied(song.e().move(song.p(), 3, 0, false, Collision::Refuse));
    // A Step is 256 long, so 1024 would reach from Step 3 to Step 7. The same pitch starts on Step
    // 6, which leaves (6 - 3) * 256 = 768.
    EXPECT_EQ(song.at(3, 0).length, 768);
}

TEST(EditorMove, FocusFollowsTheMovedNote) {
    Song song;
    int a = song.put(2, 0, 60);
    int b = song.put(5, 0, 62);
    song.select({a, b});
    // With a focus set, the move acts on that one note although two are selected.
    song.e().state.focus = b;
    expectApplied(song.e().move(song.p(), 1, 0, false, Collision::Refuse));
    EXPECT_EQ(song.e().state.focus, 48);
    EXPECT_TRUE(song.e().state.selected.test(a));  // unmoved notes keep their ids
    EXPECT_TRUE(song.e().state.selected.test(48));
    EXPECT_TRUE(song.activeAt(2, 0));

    // Copying with a focus: the focus names the copy.
    expectApplied(song.e().move(song.p(), 2, 0, true, Collision::Refuse));
    // The focused note went from Step 5 to 6 and its copy lands on 8, hence id 64. Unlike the
    // plain move, copying reduces the selection to the copy, so the other selected note is
    // dropped.
    EXPECT_EQ(song.e().state.focus, 64);
    EXPECT_EQ(song.e().state.selected.count(), 1u);
    EXPECT_TRUE(song.activeAt(6, 0) && song.activeAt(8, 0));
}

}  // namespace editor_move_test
}  // namespace kelvo::edit::test
