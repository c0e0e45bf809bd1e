// Clip edges: ends and starts of repeating and one-shot Clips, selection edges, extending.
#include <gtest/gtest.h>

#include <memory>

#include "board_support.h"
#include "edit/board_edges.h"

namespace kelvo::board::test {
namespace board_edges_test {

// Checks the edits that move a clip's left or right edge: setEnd and setStart for one clip,
// setEdges for a selection, extend for a jump to the next stopping point, and frontRoom for the
// steps that still fit before a pattern. The tests build a small board with place, which puts a
// clip on a new pattern (16 steps unless told otherwise), and placeOn, which links a further clip
// to an existing pattern. Some then set clip fields by hand to reach a special state. A key or
// selection passed to an edit follows a clip whose start moves, so later calls can reuse it.
Note pitch(int p) { return Note{.pitch = static_cast<std::uint8_t>(p), .velocity = 100}; }

TEST(BoardEdges, EndOfAOneShotClipDragsItsPattern) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 16);
    ASSERT_TRUE(placeOn(*p, 0, id, 64, 16));
    workspace::ClipKey key{0, 0};
    // The end is an absolute step, and the two flags are push and loop. Growing this one-shot clip
    // to 24 steps grows its 16-step pattern too, while the linked clip at 64 keeps its own length.
    ASSERT_TRUE(setEnd(*p, key, 24, false, false).changed);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 24u);
    EXPECT_EQ(patternLength(*p, 0, id), 24);
    EXPECT_EQ(clipOf(*p, 0, 64)->length, 16u);
    ASSERT_TRUE(setEnd(*p, key, 16, false, false).changed);
    EXPECT_EQ(patternLength(*p, 0, id), 24);  // never shrinks here
    // An end at or before the start still leaves one step, so dragging can't erase the clip.
    // Asking for end 1 afterwards is therefore no change.
    ASSERT_TRUE(setEnd(*p, key, 0, false, false).changed);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 1u);
    EXPECT_FALSE(setEnd(*p, key, 1, false, false).changed);
    expectValid(*p);
}

TEST(BoardEdges, OneShotEndStopsAtTheLongestPatternUnlessLooped) {
    auto p = emptyBoard();
    place(*p, 0, 100, 8);
    p->clips[0].offset = 8;  // plays Steps 8..15 of its 16-Step Pattern
    workspace::ClipKey key{0, 100};
    ASSERT_TRUE(setEnd(*p, key, 3000, false, false).changed);
    // A pattern holds at most 1024 steps and this clip begins 8 steps into its own, which leaves
    // 1024 - 8 = 1016 steps to play.
    EXPECT_EQ(clipEnd(*clipOf(*p, 0, 100)), 100 + 1016);
    expectValid(*p);
    // With the loop flag set, the clip repeats instead of needing more pattern, so the 1024-step
    // limit no longer bounds its end.
    ASSERT_TRUE(setEnd(*p, key, 3000, false, true).changed);
    EXPECT_EQ(clipEnd(*clipOf(*p, 0, 100)), 3000);
    EXPECT_EQ(clipOf(*p, 0, 100)->repeats, 1);
    expectValid(*p);
}

TEST(BoardEdges, LoopingAPartOfALinkedPatternUnlinksIt) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 8);
    ASSERT_TRUE(placeOn(*p, 0, id, 32, 16));
    for (int s = 0; s < 16; ++s) ASSERT_TRUE(setNote(*p, 0, id, s, 0, pitch(40 + s)));
    p->clips[0].offset = 4;
    workspace::ClipKey key{0, 0};
    // The clip plays steps 4 to 11 of a shared pattern. Looping just that part needs a pattern of
    // its own, so those 8 steps move to a new one, the offset becomes 0 and step 0 holds pitch 40
    // + 4 = 44. The other clip's pattern keeps its 16 steps.
    edit::Result r = setEnd(*p, key, 24, false, true);
    ASSERT_TRUE(r.changed);
    EXPECT_STREQ(r.message, "Unlinked");
    const Clip* c = clipOf(*p, 0, 0);
    EXPECT_NE(c->pattern, id);
    EXPECT_EQ(c->offset, 0);
    EXPECT_EQ(c->repeats, 1);
    EXPECT_EQ(patternLength(*p, 0, c->pattern), 8);
    EXPECT_EQ(stepAt(*p, 0, c->pattern, 0).notes[0].pitch, 44);
    EXPECT_EQ(patternLength(*p, 0, id), 16);
    expectValid(*p);
}

TEST(BoardEdges, PushMovesLaterClipsBothWays) {
    auto p = emptyBoard();
    place(*p, 0, 0, 16);
    place(*p, 0, 16, 8);
    place(*p, 0, 40, 8);
    p->clips[0].repeats = 1;
    workspace::ClipKey key{0, 0};
    // The end moves from 16 to 20, so the clips at 16 and 40 both shift by 4. Pulling it back to
    // 10 shifts them by -10, to 10 and 34.
    ASSERT_TRUE(setEnd(*p, key, 20, true, false).changed);
    EXPECT_NE(clipOf(*p, 0, 20), nullptr);
    EXPECT_NE(clipOf(*p, 0, 44), nullptr);
    ASSERT_TRUE(setEnd(*p, key, 10, true, false).changed);
    EXPECT_NE(clipOf(*p, 0, 10), nullptr);
    EXPECT_NE(clipOf(*p, 0, 34), nullptr);
    expectValid(*p);

    auto q = emptyBoard();
    place(*q, 0, 0, 16);
    place(*q, 0, kSongEnd - 8, 8);
    q->clips[0].repeats = 1;
    auto before = std::make_unique<Project>(*q);
    // The last clip already touches the song's end, so a push of 4 has nowhere to go. The whole
    // edit is refused, including the growth of the dragged clip.
    EXPECT_STREQ(setEnd(*q, key, 20, true, false).message, "No room: the song ends there");
    EXPECT_TRUE(sameBytes(*q, *before));
    EXPECT_STREQ(setEnd(*q, key, kSongEnd + 1, false, false).message, "No room: the song ends there");
}

TEST(BoardEdges, StartBeforeTheOneShotPatternRestoresParkedSteps) {
    auto p = emptyBoard();
    int id = place(*p, 0, 32, 16);
    ASSERT_TRUE(placeOn(*p, 0, id, 64, 16));
    for (int s = 0; s < 16; ++s) ASSERT_TRUE(setNote(*p, 0, id, s, 0, pitch(40 + s)));
    // Park four Steps, as trimming the Pattern's start does.
    ASSERT_TRUE(parkFront(*p, 0, id, 4));
    // The lengths are set by hand to agree with the four parked steps: 16 - 4 = 12.
    p->patterns[patternIndex(*p, 0, id)].length = 12;
    p->clips[0].length = 12;
    p->clips[1].length = 12;
    workspace::ClipKey key{0, 32};
    // Starting 4 steps earlier needs 4 more steps at the pattern's front, and the parked ones
    // return with their notes. Existing steps then sit 4 places later, so the linked clip's offset
    // has to go from 0 to 4.
    ASSERT_TRUE(setStart(*p, key, 28, false).changed);
    EXPECT_EQ(key.start, 28u);
    const Clip* c = clipOf(*p, 0, 28);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->offset, 0);
    EXPECT_EQ(c->length, 16u);
    EXPECT_EQ(patternLength(*p, 0, id), 16);
    EXPECT_EQ(stepAt(*p, 0, id, 0).notes[0].pitch, 40);
    const Clip* other = clipOf(*p, 0, 64);
    EXPECT_EQ(other->offset, 4);  // still sounds what it did
    EXPECT_EQ(stepAt(*p, 0, id, other->offset).notes[0].pitch, 44);
    expectValid(*p);

    // The clip now ends at 28 + 16 = 44, so the start is held at 43. The key receives the clamped
    // start, not the requested 200.
    ASSERT_TRUE(setStart(*p, key, 200, false).changed);
    EXPECT_EQ(key.start, 43u);  // end - 1
    EXPECT_EQ(clipOf(*p, 0, 43)->length, 1u);
}

TEST(BoardEdges, RepeatingClipTrimmedLeftWrapsItsOffset) {
    auto p = emptyBoard();
    place(*p, 0, 0, 64);  // loops a 16-Step Pattern
    workspace::ClipKey key{0, 0};
    // Cutting 20 steps skips one full pass of 16 and 4 steps of the next, hence offset 4.
    ASSERT_TRUE(setStart(*p, key, 20, false).changed);
    EXPECT_EQ(clipOf(*p, 0, 20)->offset, 4);
    EXPECT_EQ(clipOf(*p, 0, 20)->length, 44u);
}

TEST(BoardEdges, SelectionRightEdgesGrowIntoTheNext) {
    auto p = emptyBoard();
    place(*p, 0, 0, 32);
    place(*p, 0, 32, 32);
    workspace::Selection sel;
    sel.clips = {{0, 0}, {0, 32}};
    // Without push, the first clip's growth eats 4 steps off the front of the second, which moves
    // to 36 with offset 4. Its own right edge also grows by 4, so its length stays 32.
    ASSERT_TRUE(setEdges(*p, sel, true, 4, false, false).changed);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 36u);
    const Clip* next = clipOf(*p, 0, 36);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->length, 32u);
    EXPECT_EQ(next->offset, 4);
    EXPECT_EQ(sel.clips, (std::vector<workspace::ClipKey>{{0, 0}, {0, 36}}));
    expectValid(*p);
}

TEST(BoardEdges, SelectionEdgesShareOneClampedDelta) {
    auto p = emptyBoard();
    place(*p, 0, 8, 32);
    place(*p, 1, 20, 48);
    workspace::Selection sel;
    sel.clips = {{0, 8}, {1, 20}};
    // The clip at 8 can go left by 8 at most, and that limit holds for the whole selection: the
    // starts become 0 and 12.
    ASSERT_TRUE(setEdges(*p, sel, false, -100, false, false).changed);  // repeating: 8 Steps at most
    EXPECT_NE(clipOf(*p, 0, 0), nullptr);
    EXPECT_NE(clipOf(*p, 1, 12), nullptr);
    // The shorter clip can lose 40 - 1 = 39 steps, so the other goes from 56 to 17. After that the
    // shared delta is 0 and a repeat changes nothing.
    ASSERT_TRUE(setEdges(*p, sel, true, -1000, false, false).changed);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 1u);
    EXPECT_EQ(clipOf(*p, 1, 12)->length, 17u);
    EXPECT_FALSE(setEdges(*p, sel, true, -1000, false, false).changed);
    expectValid(*p);

    sel.clips.clear();
    EXPECT_STREQ(setEdges(*p, sel, true, 4, false, false).message, "Select clips to trim");
}

TEST(BoardEdges, SelectionRightEdgesWithPush) {
    auto p = emptyBoard();
    place(*p, 0, 0, 32);
    place(*p, 0, 32, 32);
    place(*p, 0, 100, 8);
    workspace::Selection sel;
    sel.clips = {{0, 0}, {0, 32}};
    // With push, the second clip moves by 4 intact and then grows by 4 itself, so the clip at 100
    // moves by the sum, 8.
    ASSERT_TRUE(setEdges(*p, sel, true, 4, true, false).changed);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 36u);
    EXPECT_EQ(clipOf(*p, 0, 36)->length, 36u);
    EXPECT_NE(clipOf(*p, 0, 108), nullptr);
    EXPECT_EQ(sel.clips, (std::vector<workspace::ClipKey>{{0, 0}, {0, 36}}));
    expectValid(*p);
}

TEST(BoardEdges, ExtendToNeighboursMarkersAndTheSongsEnd) {
    auto p = emptyBoard();
    place(*p, 0, 0, 16);
    place(*p, 0, 64, 16);
    place(*p, 1, 8, 64);  // repeating
    ASSERT_TRUE(addMarker(*p, 40, "B"));
    workspace::ClipKey key{0, 0};
    // The marker at 40 is nearer than the next clip at 64, so it sets the end.
    ASSERT_TRUE(extend(*p, key, true).changed);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 40u);
    workspace::ClipKey last{0, 64};
    EXPECT_STREQ(extend(*p, last, true).message, "Nothing to extend to");
    workspace::ClipKey first{1, 8};
    ASSERT_TRUE(extend(*p, first, false).changed);
    EXPECT_NE(clipOf(*p, 1, 0), nullptr);
    EXPECT_STREQ(extend(*p, key, false).message, "Nothing to extend to");
    workspace::ClipKey none{2, 0};
    EXPECT_STREQ(extend(*p, none, false).message, "No such clip");
}

TEST(BoardEdges, FrontRoom) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 16, 1000);
    EXPECT_EQ(frontRoom(*p, 0, id), 24);
    // The note lies beyond the pattern's 1000 steps but still takes up storage. Room is now
    // counted from step 1013: 1024 - 1014 = 10.
    ASSERT_TRUE(setNote(*p, 0, id, 1013, 0, pitch(40)));
    EXPECT_EQ(frontRoom(*p, 0, id), 10);
}

}  // namespace board_edges_test
}  // namespace kelvo::board::test
