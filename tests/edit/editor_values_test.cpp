// Note editor: lengths, velocities, pitches, erase, clipboard, duplicate, chord replacement, insert.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "edit/editor.h"
#include "edit/editor_support.h"

namespace kelvo::edit::test {
namespace editor_values_test {

// Exercises the edits that change note values or note content: setValue and its named forms,
// erase, the clipboard, duplicate, replaceSelected and insert. Tests store notes with put(), mark
// them with select() or a range, run an edit and read the slots back. Focus, selection and range
// decide which notes an edit touches, and the clipboard lives in the Editor, so it outlasts a
// change of selection or Track. Lengths count 256 to a Step, and a note that would run into the
// next of its pitch is cut there. The last test fills the note arena to show which edits need
// room.
TEST(EditorValues, RefusalsAndAnswers) {
    Song song;
    song.select({song.put(2, 0, 60, 256, 100)});
    struct Case {
        const char* name;
        int kind, value;
        bool relative;
        bool refused;
        const char* message;
    } cases[] = {
        {"length 0", 0, 0, false, true, "Value outside supported range"},
        {"length 65536", 0, 65536, false, true, "Value outside supported range"},
        {"velocity 128", 1, 128, false, true, "Value outside supported range"},
        {"velocity 0", 1, 0, false, true, "Value outside supported range"},
        {"pitch -1", 2, -1, false, true, "Value outside supported range"},
        {"unknown kind", 3, 1, false, true, "Value outside supported range"},
        {"velocity at its floor", 1, -200, false, true, "Value outside supported range"},
        {"no room to grow", 1, 0, true, false, "Selection reached its limit"},
    };
    // One Song serves the whole table because none of these cases may change the Project. Kinds 0,
    // 1 and 2 are length, velocity and pitch; 3 is none of them and shares the range refusal.
    for (const Case& c : cases) {
        auto run = [&] { return song.e().setValue(song.p(), c.kind, c.value, c.relative, false); };
        if (c.refused) expectRefused(song, c.message, run);
        else expectUnchanged(song, c.message, run);
    }
    // Setting the value a note already has is accepted with an empty message, while the relative
    // change by 0 above answers that the limit is reached.
    expectUnchanged(song, "", [&] { return song.e().setVelocity(song.p(), 100); });
    song.select({});
    expectUnchanged(song, "Nothing selected", [&] { return song.e().setVelocity(song.p(), 90); });
    song.e().state.pattern = 50;
    // The selection is still empty here, so this also shows that the context is checked before the
    // selection.
    expectRefused(song, "Invalid editor context", [&] { return song.e().setVelocity(song.p(), 90); });
}

TEST(EditorValues, ResizeTogetherOrEach) {
    Song song;
    int a = song.put(1, 0, 60, 100);
    int b = song.put(1, 1, 62, 65500);
    song.select({a, b});
    // Moving together keeps the difference between the notes: the second has room for 65535 -
    // 65500 = 35, so both grow by 35 and not by 64.
    expectApplied(song.e().resize(song.p(), 64, false));
    EXPECT_EQ(song.at(1, 0).length, 135);
    EXPECT_EQ(song.at(1, 1).length, 65535);
    // One note at its maximum leaves the group no room, although the other could still grow.
    expectUnchanged(song, "Selection reached its limit", [&] { return song.e().resize(song.p(), 64, false); });

    Song each;
    each.select({each.put(1, 0, 60, 100), each.put(1, 1, 62, 65500)});
    // With each note on its own, the first takes the full 64 and becomes 164, and the second stops
    // at its own limit.
    expectApplied(each.e().resize(each.p(), 64, true));
    EXPECT_EQ(each.at(1, 0).length, 164);
    EXPECT_EQ(each.at(1, 1).length, 65535);
    each.valid();
}

TEST(EditorValues, VelocityAndLength) {
    Song song;
    song.select({song.put(1, 0, 60, 256, 100), song.put(4, 0, 62, 256, 120)});
    // The note at 120 has room for 7, so both rise by 7, giving 107 and 127.
    expectApplied(song.e().velocity(song.p(), 20, false));
    EXPECT_EQ(song.at(1, 0).velocity, 107);
    EXPECT_EQ(song.at(4, 0).velocity, 127);
    expectApplied(song.e().setLength(song.p(), 300));
    EXPECT_EQ(song.at(1, 0).length, 300);
    // Lengthening into the next note of the same pitch is trimmed.
    song.put(2, 0, 60);
    // Id 8 is the note on Step 1. The one just stored on Step 2 has its pitch, so a length of 1000
    // is cut to the single Step between them.
    song.select({8});
    expectApplied(song.e().setLength(song.p(), 1000));
    EXPECT_EQ(song.at(1, 0).length, 256);
}

TEST(EditorValues, PitchRules) {
    Song song;
    int a = song.put(3, 0, 60);
    song.put(3, 1, 64);
    song.select({a});
    // Pitch 64 is already held by slot 1 of the same Step; 67 is free, and the note then changes
    // pitch without changing slot.
    expectRefused(song, "Same pitch already starts here", [&] { return song.e().setPitch(song.p(), 64); });
    expectApplied(song.e().setPitch(song.p(), 67));
    EXPECT_EQ(song.at(3, 0).pitch, 67);

    song.edit(kDrums);
    song.select({song.put(3, 2, 2)});
    // On Drums the pitch is the Pad, and the answer names that rule and not the range, although 60
    // is no Pad either.
    expectRefused(song, "Drum events cannot be transposed", [&] { return song.e().setPitch(song.p(), 60); });
}

TEST(EditorValues, DrumLengthNeedsGateRelease) {
    Song song;
    song.edit(kDrums);
    // Clears the gates of the whole kit so that the first answer does not depend on the default
    // Drums Track.
    song.p().tracks[kDrums].drumGate = {};
    int hit = song.put(3, 2, 2, 256);
    song.select({hit});
    expectUnchanged(song, "Drum hits have no length · a pad with GATE RELEASE has",
                    [&] { return song.e().resize(song.p(), 64, false); });
    // The gate is looked up by the hit's Pad, here 2. Once it is above zero the same resize works
    // and gives 256 + 64 = 320.
    song.p().tracks[kDrums].drumGate[2] = 0.5f;
    expectApplied(song.e().resize(song.p(), 64, false));
    EXPECT_EQ(song.at(3, 2).length, 320);
}

TEST(EditorErase, WithFocusOrSelectionOrRange) {
    Song song;
    int a = song.put(1, 0, 60);
    int b = song.put(2, 0, 62);
    int c = song.put(3, 0, 64);
    song.select({a, b, c});
    // The focus narrows the first erase to one note and then falls back to -1, so the second erase
    // takes the two that are still selected.
    song.e().state.focus = b;
    expectApplied(song.e().erase(song.p()), "Deleted");
    EXPECT_FALSE(song.activeAt(2, 0));
    EXPECT_TRUE(song.e().state.selected.test(a) && song.e().state.selected.test(c));
    EXPECT_EQ(song.e().state.selected.count(), 2u);
    EXPECT_EQ(song.e().state.focus, -1);
    expectApplied(song.e().erase(song.p()), "Deleted");
    EXPECT_EQ(song.notesOn(1) + song.notesOn(3), 0);
    EXPECT_TRUE(song.e().state.selected.none());
    // Erasing with nothing selected answers an empty message, where setting a value answers
    // Nothing selected.
    expectUnchanged(song, "", [&] { return song.e().erase(song.p()); });

    song.put(5, 0, 60);
    // Slot 3 on an otherwise empty Step shows that a range finds notes in any slot, not just the
    // first.
    song.put(6, 3, 61);
    song.put(9, 0, 62);
    song.e().selectRange(song.p(), 5, 9);
    expectApplied(song.e().erase(song.p()), "Deleted");
    EXPECT_EQ(song.notesOn(5) + song.notesOn(6), 0);
    // Step 9 is the exclusive end of the range, so its note stays.
    EXPECT_TRUE(song.activeAt(9, 0));
    EXPECT_FALSE(song.e().state.range);
    song.valid();
}

TEST(EditorClipboard, CopyShapesTheClipboard) {
    Song song;
    song.select({song.put(4, 0, 60, 256), song.put(6, 0, 62, 300)});
    // Copying writes the Editor's clipboard and no byte of the Project, which is why it counts as
    // unchanged.
    expectUnchanged(song, "Copied", [&] { return song.e().copy(song.p()); });
    // This is a reference into the Editor, so it shows what each later copy leaves there.
    const Clipboard& clip = song.e().clipboard;
    EXPECT_TRUE(clip.valid);
    EXPECT_FALSE(clip.range || clip.drums);
    ASSERT_EQ(clip.count, 2);
    // Steps are stored relative to the earliest copied note: 4 and 6 become 0 and 2.
    EXPECT_EQ(clip.notes[0].step, 0);
    EXPECT_EQ(clip.notes[1].step, 2);
    EXPECT_EQ(clip.notes[1].note.length, 300);
    // The last note ends at 2 * 256 + 300 = 812 units, a little over three Steps, and the duration
    // rounds up to 4.
    EXPECT_EQ(clip.duration, 4);

    song.select({});
    Result r = song.e().copy(song.p());
    EXPECT_FALSE(r.ok);
    EXPECT_STREQ(r.message, "Nothing selected");
    EXPECT_EQ(song.e().clipboard.count, 2);  // a refused copy keeps the old clipboard

    song.e().selectRange(song.p(), 10, 13);
    // An empty range can be copied, unlike an empty selection. With a count of 0, the valid and
    // range flags and the duration, 13 - 10 = 3, carry its meaning.
    EXPECT_STREQ(song.e().copy(song.p()).message, "Copied");
    EXPECT_TRUE(song.e().clipboard.valid && song.e().clipboard.range);
    EXPECT_EQ(song.e().clipboard.count, 0);
    EXPECT_EQ(song.e().clipboard.duration, 3);
}

TEST(EditorClipboard, PasteRefusals) {
    Song song;
    expectRefused(song, "Clipboard is empty", [&] { return song.e().paste(song.p(), 0, false); });
    song.select({song.put(0, 0, 60), song.put(1, 0, 61)});
    ASSERT_TRUE(song.e().copy(song.p()).ok);
    expectRefused(song, "Paste starts outside the pattern", [&] { return song.e().paste(song.p(), 16, false); });
    expectRefused(song, "Paste starts outside the pattern", [&] { return song.e().paste(song.p(), -1, false); });
    // Pasting onto the copied notes themselves replaces them (melodic Steps are cleared first).
    expectApplied(song.e().paste(song.p(), 0, false));

    Song drums;
    drums.edit(kDrums);
    drums.select({drums.put(0, 1, 1)});
    ASSERT_TRUE(drums.e().copy(drums.p()).ok);
    // Only the editing context changes here; the clipboard still holds the drum hit and remembers
    // that it came from Drums.
    drums.e().state.track = kMelodic;
    drums.e().state.pattern = drums.pattern[kMelodic];
    expectRefused(drums, "Drum and melodic clipboards differ", [&] { return drums.e().paste(drums.p(), 0, false); });

    // Every entry past the end: refused for a note clipboard.
    Song late(4);
    late.e().clipboard.valid = true;
    late.e().clipboard.count = 1;
    late.e().clipboard.duration = 6;
    // Pasted at 0, this entry would land on Step 5 of a 4-Step Pattern, and with no other entry
    // nothing is left to place.
    late.e().clipboard.notes[0].step = 5;
    late.e().clipboard.notes[0].note.velocity = 100;
    expectRefused(late, "Nothing fits before the pattern's end", [&] { return late.e().paste(late.p(), 0, false); });
    late.e().clipboard.notes[0].note.velocity = 200;
    // The entry must fit the Pattern again, or the refusal for its position would hide the one for
    // velocity 200.
    late.e().clipboard.notes[0].step = 0;
    expectRefused(late, "Invalid note", [&] { return late.e().paste(late.p(), 0, false); });
}

TEST(EditorClipboard, PasteNearTheEndLeavesNotesOut) {
    Song song;
    song.select({song.put(0, 0, 60), song.put(3, 0, 62)});
    ASSERT_TRUE(song.e().copy(song.p()).ok);
    // The notes would land on 14 and 17. The paste still applies when a part of it fits, and the
    // message tells the user that the rest was dropped.
    expectApplied(song.e().paste(song.p(), 14, false), "Pasted · notes past the pattern's end left out");
    EXPECT_TRUE(song.activeAt(14, 0));
    EXPECT_EQ(song.e().state.selected.count(), 1u);
    // Only the note that was placed is selected, by its new id 14 * 8 = 112.
    EXPECT_TRUE(song.e().state.selected.test(14 * 8));
    EXPECT_EQ(song.e().state.cursor, 14);
    song.valid();
}

TEST(EditorClipboard, PastedChordReplacesTheStep) {
    Song song;
    song.select({song.put(0, 0, 60), song.put(0, 1, 64)});
    ASSERT_TRUE(song.e().copy(song.p()).ok);
    song.put(5, 0, 50);
    song.put(5, 1, 53);
    song.put(5, 2, 57);
    expectApplied(song.e().paste(song.p(), 5, false));
    EXPECT_EQ(song.notesOn(5), 2);
    // Landing in slots 0 and 1 means that the three old notes were gone before the chord was
    // placed.
    EXPECT_EQ(song.at(5, 0).pitch, 60);
    EXPECT_EQ(song.at(5, 1).pitch, 64);

    // Drums: only the hits on the pasted Pads go.
    song.edit(kDrums);
    song.select({song.put(0, 2, 2)});
    ASSERT_TRUE(song.e().copy(song.p()).ok);
    // Velocity 30 marks the old hit on Pad 2; the copied one has 100, so the check below shows
    // which of them survived.
    song.put(7, 2, 2, 256, 30);
    song.put(7, 4, 4);
    expectApplied(song.e().paste(song.p(), 7, false));
    EXPECT_EQ(song.at(7, 2).velocity, 100);
    EXPECT_TRUE(song.activeAt(7, 4));
    song.valid();
}

TEST(EditorClipboard, RangePasteClearsAndSetsTheRange) {
    Song song;
    song.put(0, 0, 60);
    song.put(8, 0, 40);
    song.put(9, 0, 41);
    song.e().selectRange(song.p(), 0, 4);
    ASSERT_TRUE(song.e().copy(song.p()).ok);
    expectApplied(song.e().paste(song.p(), 8, true));
    EXPECT_EQ(song.at(8, 0).pitch, 60);
    // The copied range had no note on its second Step, yet Step 9 is emptied: the silence in a
    // range is pasted too.
    EXPECT_FALSE(song.activeAt(9, 0));
    EXPECT_TRUE(song.e().state.range);
    EXPECT_EQ(song.e().state.begin, 8);
    EXPECT_EQ(song.e().state.end, 12);
    // Near the end the span is cut to the Pattern.
    expectApplied(song.e().paste(song.p(), 14, true));
    // Four Steps from 14 would end at 18, so the range is cut to 16.
    EXPECT_EQ(song.e().state.end, 16);
}

TEST(EditorDuplicate, ToTheRight) {
    Song song;
    song.select({song.put(0, 0, 60, 256)});
    // The span of one note of length 256 is one Step, so its copy goes to Step 1 and becomes the
    // new selection.
    expectApplied(song.e().duplicate(song.p()));
    EXPECT_TRUE(song.activeAt(1, 0));
    EXPECT_EQ(song.e().state.cursor, 1);
    EXPECT_TRUE(song.e().state.selected.test(8));
    EXPECT_EQ(song.e().state.selected.count(), 1u);

    // A same-pitch note in the way pushes the copy on by another span.
    song.put(2, 0, 60);
    // The copy is made from Step 1 now. Step 2 already has pitch 60, so it goes one span further,
    // to Step 3.
    expectApplied(song.e().duplicate(song.p()));
    EXPECT_TRUE(song.activeAt(3, 0));
    EXPECT_EQ(song.e().state.cursor, 3);

    // From the last Step the first possible place is 16, outside the Pattern, which is a refusal
    // and not a copy left out as in paste.
    song.select({song.put(15, 0, 70)});
    expectRefused(song, "No free room to the right in the pattern", [&] { return song.e().duplicate(song.p()); });
    song.select({});
    expectUnchanged(song, "Nothing selected", [&] { return song.e().duplicate(song.p()); });
    song.valid();
}

TEST(EditorDuplicate, RangeModeKeepsTheClipboard) {
    Song song;
    song.select({song.put(12, 0, 72)});
    ASSERT_TRUE(song.e().copy(song.p()).ok);
    song.put(1, 0, 60);
    song.put(2, 0, 62);
    song.e().selectRange(song.p(), 0, 4);
    // A range is repeated by its own length, not by where its notes end: Steps 1 and 2 become 5
    // and 6, and the range moves on to 4..8.
    expectApplied(song.e().duplicate(song.p()));
    EXPECT_EQ(song.at(5, 0).pitch, 60);
    EXPECT_EQ(song.at(6, 0).pitch, 62);
    EXPECT_EQ(song.e().state.begin, 4);
    EXPECT_EQ(song.e().state.end, 8);
    // The note of pitch 72 copied earlier must still be there, so duplicating cannot leave its own
    // content in the clipboard.
    ASSERT_EQ(song.e().clipboard.count, 1);
    EXPECT_EQ(song.e().clipboard.notes[0].note.pitch, 72);
    EXPECT_FALSE(song.e().clipboard.range);
}

TEST(EditorReplace, EverySelectedChord) {
    Song song;
    Note locked{};
    locked.velocity = 80;
    locked.pitch = 48;
    locked.length = 400;
    locked.locks[0] = Lock{.target = 3, .reserved = 0, .value = 1000};
    ASSERT_TRUE(setNote(song.p(), kMelodic, song.pattern[kMelodic], 2, 1, locked));
    int a = song.put(2, 0, 50, 256, 100);
    int b = song.put(6, 0, 55, 256, 60);
    // Id 17 is the locked note in slot 1. Together the three ids cover all notes of two Steps,
    // which makes two chords to replace.
    song.select({a, 2 * 8 + 1, b});
    const int chord[] = {60, 64, 67};
    expectApplied(song.e().replaceSelected(song.p(), chord, 3), "Replaced every selected chord");
    // Two Steps with three new notes each, all selected afterwards.
    EXPECT_EQ(song.e().state.selected.count(), 6u);
    EXPECT_EQ(song.notesOn(2), 3);
    // The new notes take values from across the old chord: velocity 100 comes from the note in
    // slot 0, length 400 and the lock from the one in slot 1.
    EXPECT_EQ(song.at(2, 0).velocity, 100);
    EXPECT_EQ(song.at(2, 0).length, 400);
    EXPECT_EQ(song.at(2, 2).locks[0].target, 3);
    EXPECT_EQ(song.at(6, 1).velocity, 60);
    // Locks stay with their own Step; the chord on Step 6 had none and gains none.
    EXPECT_EQ(song.at(6, 1).locks[0].target, 0);
    song.valid();

    song.e().selectChord(song.p(), 6, false);
    const int two[] = {61, 65};
    // One Step gives the singular message, and going from three notes to two leaves no old note
    // behind.
    expectApplied(song.e().replaceSelected(song.p(), two, 2), "Replaced the chord");
    EXPECT_EQ(song.notesOn(6), 2);
}

TEST(EditorReplace, Refusals) {
    Song song;
    song.select({song.put(2, 0, 50)});
    const int pitches[] = {60, 61, 62, 63, 64};
    expectRefused(song, "Chord exceeds track note capacity",
                  [&] { return song.e().replaceSelected(song.p(), pitches, 0); });
    // A null pitch list is refused with the same answer as a bad count, before it is read.
    expectRefused(song, "Chord exceeds track note capacity",
                  [&] { return song.e().replaceSelected(song.p(), nullptr, 1); });
    expectRefused(song, "Chord exceeds track note capacity",
                  [&] { return song.e().replaceSelected(song.p(), pitches, 5); });
    const int bad[] = {60, 128};
    expectRefused(song, "Invalid pitch", [&] { return song.e().replaceSelected(song.p(), bad, 2); });
    // The repeat is inside the given chord itself; nothing stored on the Step has pitch 60.
    const int twice[] = {60, 60};
    expectRefused(song, "Same pitch already starts here", [&] { return song.e().replaceSelected(song.p(), twice, 2); });
    song.select({});
    // Here an empty selection is a refusal, while move, setVelocity and duplicate accept it
    // without change.
    expectRefused(song, "Nothing selected", [&] { return song.e().replaceSelected(song.p(), pitches, 2); });
    song.edit(kDrums);
    song.select({song.put(2, 0, 0)});
    const int pad[] = {8};
    expectRefused(song, "Invalid pitch", [&] { return song.e().replaceSelected(song.p(), pad, 1); });
}

TEST(EditorInsert, PlacesAChord) {
    Song song;
    song.put(3, 0, 50);
    const int chord[] = {60, 64};
    // With the last argument false the chord joins what is there: pitch 50 keeps slot 0 and the
    // new notes take slots 1 and 2. The selection holds just the two inserted.
    expectApplied(song.e().insert(song.p(), 3, chord, 2, 90, 512, false));
    EXPECT_EQ(song.notesOn(3), 3);
    EXPECT_EQ(song.at(3, 1).pitch, 60);
    EXPECT_EQ(song.at(3, 2).pitch, 64);
    EXPECT_EQ(song.e().state.cursor, 3);
    EXPECT_EQ(song.e().state.selected.count(), 2u);

    expectApplied(song.e().insert(song.p(), 5, chord, 1, 90, 256, false));
    // With the last argument true the Step is replaced. The pointer is moved on by one, so the
    // single pitch read is 64, and the 60 inserted before it is gone.
    expectApplied(song.e().insert(song.p(), 5, chord + 1, 1, 90, 256, true));
    EXPECT_EQ(song.notesOn(5), 1);
    EXPECT_EQ(song.at(5, 0).pitch, 64);
    // A longer note placed before one of its pitch is trimmed to end where that starts.
    expectApplied(song.e().insert(song.p(), 4, chord + 1, 1, 90, 1024, false));
    EXPECT_EQ(song.at(4, 0).length, 256);
    song.valid();
}

TEST(EditorInsert, Refusals) {
    Song song;
    const int five[] = {60, 62, 64, 65, 67};
    struct Case {
        const char* name;
        int step, count, velocity, length;
        const char* message;
    } cases[] = {
        {"five on polyphony 4", 0, 5, 100, 256, "Chord exceeds track note capacity"},
        {"no pitches", 0, 0, 100, 256, "Chord exceeds track note capacity"},
        {"start past the end", 16, 1, 100, 256, "Note start leaves the pattern"},
        {"velocity 0", 0, 1, 0, 256, "Invalid note value"},
        {"length 65536", 0, 1, 100, 65536, "Invalid note value"},
    };
    for (const Case& c : cases)
        expectRefused(song, c.message,
                      [&] { return song.e().insert(song.p(), c.step, five, c.count, c.velocity, c.length, false); });
    const int bad[] = {60, -1};
    // The second pitch is bad and replacing is asked for, so the pitches must be checked before
    // the Step is cleared or the first note written.
    expectRefused(song, "Invalid pitch", [&] { return song.e().insert(song.p(), 0, bad, 2, 100, 256, true); });
    // Four notes fill the Step at this Track's capacity. The fifth pitch, 67, is not among them,
    // so the refusal is about the count and not about a repeated pitch.
    song.put(0, 0, 60);
    song.put(0, 1, 61);
    song.put(0, 2, 62);
    song.put(0, 3, 63);
    expectRefused(song, "Too many notes at this start",
                  [&] { return song.e().insert(song.p(), 0, five + 4, 1, 100, 256, false); });
    song.edit(kDrums);
    const int pads[] = {3, 9};
    expectRefused(song, "Invalid pitch", [&] { return song.e().insert(song.p(), 0, pads, 2, 100, 256, false); });
    // The count of 1 stops before Pad 9, so the same array is now accepted.
    expectApplied(song.e().insert(song.p(), 0, pads, 1, 100, 256, false));
    EXPECT_TRUE(song.activeAt(0, 3));
}

// Fills the note arena from two other Tracks so that any growth of the edited Pattern fails.
void fillNoteArena(Song& song) {
    for (int track = 2; track < 4; ++track) {
        int id = addLoop(song.p(), track, kMaxPatternLength, 0, 0);
        // A failed assertion here leaves this helper only, not the test that called it, so the
        // caller checks the note count again.
        ASSERT_GE(id, 0);
        // Takes what is left in the arena, at most one Pattern's worth of slots; the second Track
        // gets what the first could not hold.
        int room = std::min(kMaxNotes - song.p().noteCount, kMaxPatternLength * kSlotsPerStep);
        std::vector<Step> steps(kMaxPatternLength);
        // Fills slot after slot: i = 9 is Step 1, slot 1, pitch 1. Using the slot as the pitch
        // keeps pitches distinct within a Step.
        for (int i = 0; i < room; ++i) {
            Note& n = steps[i / kSlotsPerStep].notes[i % kSlotsPerStep];
            // Velocity 1 is the smallest value that counts as a note, and just such notes take up
            // room in the arena.
            n.velocity = 1;
            n.pitch = static_cast<std::uint8_t>(i % kSlotsPerStep);
        }
        ASSERT_TRUE(setSteps(song.p(), track, id, steps.data(), static_cast<int>(steps.size())));
    }
}

TEST(EditorEdits, ProjectFullRefuses) {
    Song song;
    // Stored before the arena is filled, as there is no room for another note afterwards.
    int a = song.put(2, 0, 60);
    fillNoteArena(song);
    ASSERT_EQ(song.p().noteCount, kMaxNotes);
    const int chord[] = {64};
    expectRefused(song, "Project full", [&] { return song.e().insert(song.p(), 4, chord, 1, 100, 256, false); });
    song.select({a});
    // The same move succeeds below without copying: a copy needs one note more, a plain move does
    // not.
    expectRefused(song, "Project full", [&] { return song.e().move(song.p(), 1, 0, true, Collision::Refuse); });
    expectRefused(song, "Project full", [&] { return song.e().duplicate(song.p()); });
    // The clipboard is outside the Project, so copying works in a full arena and it is the paste
    // that is refused.
    ASSERT_TRUE(song.e().copy(song.p()).ok);
    expectRefused(song, "Project full", [&] { return song.e().paste(song.p(), 8, false); });
    // Edits that keep the note count still work in a full arena.
    expectApplied(song.e().move(song.p(), 1, 0, false, Collision::Refuse));
    song.valid();
}

}  // namespace editor_values_test
}  // namespace kelvo::edit::test
