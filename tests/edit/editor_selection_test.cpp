// Note editor: results, capacity, placement, overlap trimming, note order and the selection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/editor.h"
#include "edit/editor_support.h"
#include "edit/result.h"

namespace kelvo::edit::test {
namespace editor_selection_test {

// Checks the editor from the bottom up: first Result, capacity, placeNote, trimOverlaps and
// noteOrder on bare Step vectors, then the selection methods on a Song. The Editor tests work on
// shared state: selected ids, focus, cursor and an optional range. They pin down which of these a
// call changes and which it leaves alone. Ids are Step * 8 + slot throughout, and sanitize is what
// brings this state back in line after the Project or the context changes under it.
TEST(EditResult, ThreeForms) {
    constexpr Result refused = Result::refused("No");
    constexpr Result same = Result::unchanged();
    constexpr Result applied = Result::applied("Deleted");
    EXPECT_FALSE(refused.ok || refused.changed);
    EXPECT_STREQ(refused.message, "No");
    EXPECT_TRUE(same.ok && !same.changed);
    EXPECT_STREQ(same.message, "");
    EXPECT_TRUE(applied.ok && applied.changed);
    EXPECT_STREQ(applied.message, "Deleted");
    // A default Result still has a message to read, so callers can compare or print it without a
    // null check.
    EXPECT_NE(Result{}.message, nullptr);
}

TEST(EditCapacity, DrumsEightElsePolyphonyClamped) {
    Song song;
    Project& p = song.p();
    EXPECT_EQ(capacity(p, kDrums), 8);
    struct Case {
        int polyphony;
        int expected;
    } cases[] = {{1, 4}, {4, 4}, {6, 6}, {8, 8}, {12, 8}};
    // Polyphony is clamped to 4..8: a Track set to 1 still takes four notes at a start, and one
    // set to 12 takes eight, the number of slots in a Step.
    for (const Case& c : cases) {
        p.tracks[kMelodic].polyphony = static_cast<std::uint8_t>(c.polyphony);
        EXPECT_EQ(capacity(p, kMelodic), c.expected) << c.polyphony;
    }
    p.tracks[0].polyphony = 6;
    p.tracks[15].polyphony = 7;
    // An index outside the Tracks is clamped to the nearest one: -3 reads Track 0 and gives 6, 40
    // reads Track 15 and gives 7.
    EXPECT_EQ(capacity(p, -3), 6);
    EXPECT_EQ(capacity(p, 40), 7);
    // Out-of-range indexes read a Track's polyphony even when that Track is Drums.
    p.tracks[0] = defaultTrack(TrackKind::DRUMS);
    p.tracks[0].polyphony = 5;
    EXPECT_EQ(capacity(p, -1), 5);
    EXPECT_EQ(capacity(p, 0), 8);
}

TEST(PlaceNote, RefusalsInOrder) {
    std::vector<Step> steps(4);
    Note n{};
    n.pitch = 60;
    n.velocity = 100;
    struct Case {
        const char* name;
        bool drums;
        int velocity, length, pitch;
        const char* message;
    } cases[] = {
        {"velocity 0", false, 0, 256, 60, "Invalid note"},
        {"velocity 128 as a signed byte", false, 128, 256, 60, "Invalid note"},
        {"length 0", false, 100, 0, 60, "Invalid note"},
        {"pitch 128", false, 100, 256, 128, "Invalid note"},
        {"pad 8", true, 100, 256, 8, "Invalid note"},
    };
    for (const Case& c : cases) {
        Note bad{};
        // The value 128 survives the cast to an unsigned byte, so placeNote itself has to reject
        // velocities above 127.
        bad.velocity = static_cast<std::uint8_t>(c.velocity);
        bad.length = static_cast<std::uint16_t>(c.length);
        // The same number can be fine or not depending on the drums flag: 8 is an ordinary melodic
        // pitch but one past the last Pad.
        bad.pitch = static_cast<std::uint8_t>(c.pitch);
        int id = -1;
        Result r = placeNote(steps, c.drums, 0, bad, id, 8);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_STREQ(r.message, c.message) << c.name;
    }
    int id = -1;
    ASSERT_TRUE(placeNote(steps, false, 2, n, id, 4).ok);
    // The id is written back through the reference: Step 2 times 8, plus slot 0, the first one
    // free.
    EXPECT_EQ(id, 16);
    EXPECT_STREQ(placeNote(steps, false, 2, n, id, 4).message, "Same pitch already starts here");
    // Pitches 61 to 63 fill slots 1 to 3, ids 17 to 19, and bring the Step to its capacity of
    // four.
    for (int pitch = 61; pitch < 64; ++pitch) {
        n.pitch = static_cast<std::uint8_t>(pitch);
        ASSERT_TRUE(placeNote(steps, false, 2, n, id, 4).ok);
        EXPECT_EQ(id, 16 + pitch - 60);
    }
    // Pitch 70 is new to the Step, so the count alone refuses it.
    n.pitch = 70;
    EXPECT_STREQ(placeNote(steps, false, 2, n, id, 4).message, "Too many notes at this start");
    // The same-pitch check comes before the count.
    n.pitch = 61;
    EXPECT_STREQ(placeNote(steps, false, 2, n, id, 4).message, "Same pitch already starts here");

    // Drums: a hit goes into its Pad's slot, which a stored hit of another Pad may hold.
    std::vector<Step> pads(1);
    Note hit{};
    hit.velocity = 90;
    hit.pitch = 3;
    ASSERT_TRUE(placeNote(pads, true, 0, hit, id, 8).ok);
    EXPECT_EQ(id, 3);
    // Slot 5 now holds a hit whose pitch says Pad 1. The later hit for Pad 5 is refused because
    // its slot is taken, although no stored hit has pitch 5.
    pads[0].notes[5] = hit;
    pads[0].notes[5].pitch = 1;
    hit.pitch = 5;
    EXPECT_STREQ(placeNote(pads, true, 0, hit, id, 8).message, "Drum pad already starts here");
}

TEST(TrimOverlaps, CutsMarkedNotesAtTheNextStartOfTheirPitch) {
    struct Case {
        const char* name;
        bool drums;
        int length, nextNudge, expected;
    } cases[] = {
        {"two Steps over the next", false, 512, 0, 256},
        {"next nudged earlier", false, 512, -32, 192},
        {"ends exactly at the next", false, 256, 0, 256},
        {"drums are never cut", true, 512, 0, 512},
    };
    for (const Case& c : cases) {
        std::vector<Step> steps(4);
        Note a{};
        a.velocity = 100;
        a.pitch = c.drums ? 2 : 60;
        a.length = static_cast<std::uint16_t>(c.length);
        Note b = a;
        b.length = 256;
        // Nudge counts in 128ths of a Step, two length units each. A next note nudged by -32
        // starts 64 units early, at 256 - 64 = 192, and the earlier note is cut to that length.
        b.nudge = static_cast<std::int8_t>(c.nextNudge);
        steps[0].notes[0] = a;
        // Slot 3 shows that the next note is found by its pitch; the slots need not match.
        steps[1].notes[3] = b;
        std::bitset<kNoteIds> marked;
        marked.set(0);
        trimOverlaps(steps, 4, c.drums, marked);
        EXPECT_EQ(steps[0].notes[0].length, c.expected) << c.name;
    }
    // Neither note marked: nothing happens; another pitch in between does not count as next.
    std::vector<Step> steps(4);
    Note a{};
    a.velocity = 100;
    a.length = 1024;
    steps[0].notes[0] = a;
    Note other = a;
    other.pitch = 64;
    // This note has another pitch and lies between the two equal ones. Were it taken as the next
    // start, the first note would be cut to 256 and not to 512.
    steps[1].notes[0] = other;
    steps[2].notes[0] = a;
    std::bitset<kNoteIds> marked;
    // Id 8 is the note of pitch 64, which has no later note of its pitch, so marking it changes
    // nothing.
    marked.set(8);
    trimOverlaps(steps, 4, false, marked);
    EXPECT_EQ(steps[0].notes[0].length, 1024);
    // Id 16 is the later of the two equal notes. Marking either side of an overlap is enough: the
    // unmarked earlier note is cut to 2 * 256 = 512.
    marked.set(16);
    trimOverlaps(steps, 4, false, marked);
    EXPECT_EQ(steps[0].notes[0].length, 512);
}

TEST(NoteOrder, ByStepThenPitchStable) {
    std::vector<Step> steps(3);
    auto set = [&](int step, int slot, int pitch) {
        steps[step].notes[slot].velocity = 100;
        steps[step].notes[slot].pitch = static_cast<std::uint8_t>(pitch);
    };
    set(0, 0, 64);
    set(0, 1, 60);
    set(0, 2, 64);
    set(0, 3, 62);
    set(2, 0, 50);  // beyond the length given
    // Step 0 sorts to slot 1 (60), slot 3 (62), then slots 0 and 2 (both 64) in their stored
    // order. The length of 2 keeps Step 2 out of the answer.
    EXPECT_EQ(noteOrder(steps, 2), (std::vector<int>{1, 3, 0, 2}));
    // With three Steps counted, the note on Step 2, slot 0 comes last as id 16, although its pitch
    // is the lowest of them: the Step outranks the pitch.
    EXPECT_EQ(noteOrder(steps, 3).back(), 16);
}

TEST(EditorSelection, ZeroEditorSanitizes) {
    auto p = std::make_unique<Project>();
    addLoop(*p, 0, 16, 0, 0);
    auto e = std::make_unique<Editor>();
    // Zero bytes overwrite whatever the constructor set, and the cast to void keeps compilers from
    // warning about memset on a class type.
    std::memset(static_cast<void*>(e.get()), 0, sizeof(Editor));
    e->sanitize(*p);
    EXPECT_EQ(e->state.track, 0);
    EXPECT_EQ(e->state.cursor, 0);
    // A zeroed focus would name Step 0, slot 0. That slot is empty here, so sanitize turns it into
    // -1, which means no focus.
    EXPECT_EQ(e->state.focus, -1);
    EXPECT_TRUE(e->state.selected.none());
    EXPECT_FALSE(e->state.range);
}

TEST(EditorSelection, SelectNoteAndChord) {
    Song song;
    int a = song.put(2, 0, 60);
    int b = song.put(2, 1, 64);
    int c = song.put(5, 0, 67);
    Editor& e = song.e();
    e.selectNote(song.p(), 5, 0, false);
    EXPECT_TRUE(e.state.selected.test(c));
    // An empty slot without toggle empties the selection and still moves the cursor.
    e.selectNote(song.p(), 9, 3, false);
    EXPECT_TRUE(e.state.selected.none());
    EXPECT_EQ(e.state.cursor, 9);
    // Out of range: nothing at all.
    e.selectNote(song.p(), 16, 0, false);
    e.selectNote(song.p(), 2, 8, false);
    EXPECT_EQ(e.state.cursor, 9);
    // The selection is empty at this point, so the first toggle adds the note and the second takes
    // it out again.
    e.selectNote(song.p(), 2, 0, true);
    e.selectNote(song.p(), 2, 0, true);
    EXPECT_TRUE(e.state.selected.none());

    e.selectChord(song.p(), 2, false);
    EXPECT_TRUE(e.state.selected.test(a) && e.state.selected.test(b));
    EXPECT_EQ(e.state.cursor, 2);
    e.selectChord(song.p(), 2, true);  // all selected: deselects them all
    EXPECT_TRUE(e.state.selected.none());
    e.state.selected.set(a);
    e.selectChord(song.p(), 2, true);  // one missing: all become selected
    EXPECT_TRUE(e.state.selected.test(a) && e.state.selected.test(b));
    // Toggling a chord on another Step adds to what is selected: two notes from Step 2 and one
    // from Step 5.
    e.selectChord(song.p(), 5, true);
    EXPECT_EQ(e.state.selected.count(), 3u);
}

TEST(EditorSelection, RangeAndAll) {
    Song song;
    song.put(0, 0, 60);
    song.put(3, 0, 62);
    song.put(15, 0, 64);
    Editor& e = song.e();
    e.state.cursor = 7;
    // An empty range, and below one that ends at 17 in 16 Steps, are ignored rather than clamped.
    e.selectRange(song.p(), 3, 3);
    EXPECT_FALSE(e.state.range);
    e.selectRange(song.p(), 0, 17);
    EXPECT_FALSE(e.state.range);
    // The end is exclusive, so 16 covers the whole Pattern. An accepted range also pulls the
    // cursor to its begin.
    e.selectRange(song.p(), 0, 16);
    EXPECT_TRUE(e.state.range);
    EXPECT_EQ(e.state.cursor, 0);
    EXPECT_EQ(e.state.selected.count(), 3u);
    // The note on Step 15 falls outside 3..15, and the selection is rebuilt from the new range,
    // not added to the old one.
    e.selectRange(song.p(), 3, 15);
    EXPECT_EQ(e.state.selected.count(), 1u);
    EXPECT_EQ(e.targetSteps(song.p()), 1);
    e.state.cursor = 7;
    // selectAll leaves range mode but, unlike selectRange, does not touch the cursor.
    e.selectAll(song.p());
    EXPECT_FALSE(e.state.range);
    EXPECT_EQ(e.state.cursor, 7);
    EXPECT_EQ(e.targetCount(song.p()), 3);
    EXPECT_EQ(e.targetSteps(song.p()), 3);
}

TEST(EditorSelection, MarqueeTakesNotesEndingAfterItsStart) {
    Song song;
    // From Step 3 a length of 256 ends exactly where Step 4 begins and does not count as reaching
    // into it; 257 ends one unit later and does.
    int exact = song.put(3, 0, 60, 256);
    int longer = song.put(3, 1, 62, 257);
    int high = song.put(5, 0, 90);
    // Its pitch is within the marquee, but it starts on Step 8, the exclusive end.
    int late = song.put(8, 0, 61);
    Editor& e = song.e();
    e.marquee(song.p(), 4, 8, 0, 80, false);
    EXPECT_FALSE(e.state.selected.test(exact));
    EXPECT_TRUE(e.state.selected.test(longer));
    EXPECT_FALSE(e.state.selected.test(high));
    EXPECT_FALSE(e.state.selected.test(late));
    // The last argument adds to the selection: pitch 62 is outside 85..95 and stays selected from
    // the first marquee.
    e.marquee(song.p(), 0, 16, 85, 95, true);
    EXPECT_TRUE(e.state.selected.test(longer) && e.state.selected.test(high));
}

TEST(EditorSelection, FocusNextWalksTheSelection) {
    Song song;
    int a = song.put(1, 0, 64);
    int b = song.put(1, 1, 60);  // lower pitch: first in note order
    int c = song.put(4, 0, 60);
    song.put(6, 0, 60);
    song.select({a, b, c});
    Editor& e = song.e();
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        e.focusNext(song.p());
        seen.push_back(e.state.focus);
    }
    // One round visits the selected notes by Step and pitch, then passes through -1, where no note
    // is focused, before starting over. The unselected note on Step 6 is skipped.
    EXPECT_EQ(seen, (std::vector<int>{b, a, c, -1, b}));
    // Five calls end on a focused note, so edits target that one note and not the three selected.
    EXPECT_EQ(e.targetCount(song.p()), 1);
}

TEST(EditorSelection, SelectNextWrapsAndWalksChords) {
    Song song;
    int first = song.put(0, 0, 60);
    int c1 = song.put(4, 0, 60);
    int c2 = song.put(4, 1, 64);
    int n1 = song.put(6, 0, 62);
    int n2 = song.put(6, 1, 65);
    int last = song.put(9, 0, 70);
    Editor& e = song.e();
    // From the last note, going forward wraps to the first, and going back from there returns to
    // the last.
    song.select({last});
    e.selectNext(song.p(), 1);
    EXPECT_TRUE(e.state.selected.test(first));
    EXPECT_EQ(e.state.selected.count(), 1u);
    e.selectNext(song.p(), -1);
    EXPECT_TRUE(e.state.selected.test(last));
    // When the selection is a whole chord, the walk goes chord by chord and takes both notes of
    // Step 6 at once.
    song.select({c1, c2});
    e.selectNext(song.p(), 1);
    EXPECT_EQ(e.state.selected.count(), 2u);
    EXPECT_TRUE(e.state.selected.test(n1) && e.state.selected.test(n2));
    EXPECT_EQ(e.state.cursor, 6);
    // With nothing selected, going back begins at the Pattern's last note and not at the cursor,
    // which is still on Step 6.
    song.select({});
    e.selectNext(song.p(), -1);
    EXPECT_TRUE(e.state.selected.test(last));
}

TEST(EditorSelection, SanitizeAfterThePatternShrinks) {
    Song song;
    int kept = song.put(2, 0, 60);
    int past = song.put(12, 0, 60);
    Editor& e = song.e();
    e.selectRange(song.p(), 0, 16);
    e.state.cursor = 14;
    e.state.focus = past;
    // The Pattern is shortened directly in the Project, so the editor still holds a range to 16, a
    // cursor on 14 and a note id on Step 12 until sanitize runs.
    ASSERT_TRUE(setPatternLengthKeepingPasses(song.p(), kMelodic, song.pattern[kMelodic], 8));
    e.sanitize(song.p());
    EXPECT_TRUE(e.state.selected.test(kept));
    EXPECT_FALSE(e.state.selected.test(past));
    EXPECT_FALSE(e.state.range);
    EXPECT_EQ(e.state.focus, -1);
    // The cursor is clamped to the last remaining Step, whereas a focus or selected id past the
    // end is dropped and not moved.
    EXPECT_EQ(e.state.cursor, 7);
    e.state.focus = 9000;
    // Track 99 is clamped to 15, but the Pattern number still belongs to Track 0, so the context
    // is invalid after clamping and the selection is emptied.
    e.state.track = 99;
    e.sanitize(song.p());
    EXPECT_EQ(e.state.focus, -1);
    EXPECT_EQ(e.state.track, 15);
    EXPECT_EQ(e.state.cursor, 0);  // Track 15 has no such Pattern
    EXPECT_TRUE(e.state.selected.none());
}

TEST(EditorSelection, InvalidContextDoesNothing) {
    Song song;
    song.put(2, 0, 60);
    Editor& e = song.e();
    // No such Pattern exists. Selection calls must then return before touching the cursor, and the
    // target counts must be 0.
    e.state.pattern = 77;
    e.state.cursor = 5;
    e.selectAll(song.p());
    e.selectNote(song.p(), 2, 0, false);
    e.selectChord(song.p(), 2, false);
    EXPECT_TRUE(e.state.selected.none());
    EXPECT_EQ(e.state.cursor, 5);
    EXPECT_EQ(e.targetCount(song.p()), 0);
    EXPECT_EQ(e.targetSteps(song.p()), 0);
}

}  // namespace editor_selection_test
}  // namespace kelvo::edit::test
