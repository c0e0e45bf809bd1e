// Dropping selected Clips: destination refusals, overwriting, inserting, Pattern copies.
#include <gtest/gtest.h>

#include <memory>

#include "board_support.h"
#include "edit/board_move.h"

namespace kelvo::board::test {
namespace board_move_test {

// Checks dropping selected clips at a track and step offset, both on the real board through move
// and through the previews that announce its effects: moveRefusal, overwritten, pushed and
// insertStep. By default a drop cuts whatever lies under it; the insert flag pushes neighbours
// aside, and the copy flag leaves the sources in place. After a successful move the selection
// names the clips at their new places, while a refusal leaves both project and selection alone.
// The last test covers clearSpan, which empties a range of steps on one track.
workspace::Selection keys(std::initializer_list<workspace::ClipKey> list) {
    workspace::Selection s;
    s.clips = list;
    return s;
}

TEST(BoardMove, NothingToDoAndCopiesOverThemselves) {
    auto p = emptyBoard();
    place(*p, 0, 0, 16);
    auto before = std::make_unique<Project>(*p);
    auto sel = keys({{0, 0}});
    edit::Result r = move(*p, sel, 0, 0, 0);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(sameBytes(*p, *before));

    // The copy covers its source completely, so the source goes and the count stays at 1, yet this
    // still counts as a change.
    r = move(*p, sel, 0, 0, kDropCopy | kDropLinked);  // lays the copy over its source
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(p->clipCount, 1);
    expectValid(*p);
}

TEST(BoardMove, DestinationRefusalsLeaveTheBytes) {
    // The Drums track has index 1 here, so the first case takes a clip off it and the second drops
    // a melodic clip onto it.
    auto p = emptyBoard(4, true);  // Track 1 Drums
    place(*p, 0, 0, 16);
    place(*p, 1, 0, 16);
    place(*p, 3, 32, 8);
    auto before = std::make_unique<Project>(*p);
    // Cases refused because of the track use a step offset of 0 and the others do not; the check
    // in the loop relies on that split. The two extreme offsets make sure that adding them to a
    // start can't wrap round into a valid step.
    struct Case {
        workspace::ClipKey key;
        int trackOffset;
        std::int64_t stepOffset;
        const char* message;
    } cases[] = {
        {{1, 0}, 1, 0, "Drums clips go on a Drums track"},
        {{0, 0}, 1, 0, "Melodic clips go on a melodic track"},
        {{3, 32}, 2, 0, "No track there"},
        {{0, 0}, -1, 0, "No track there"},
        {{3, 32}, 0, -33, "Clips start at the song's start at the earliest"},
        {{3, 32}, 0, kSongEnd - 39, "No room: the song ends there"},
        {{3, 32}, 0, INT64_MAX, "No room: the song ends there"},
        {{3, 32}, 0, INT64_MIN, "Clips start at the song's start at the earliest"},
        {{2, 0}, 0, 4, "Select clips to move"},
    };
    for (const Case& c : cases) {
        auto sel = keys({c.key});
        // moveRefusal is given no step offset, so it can speak for track problems alone. The case
        // on track 2 selects no clip and is left out of this comparison.
        if (c.key.track != 2) {
            EXPECT_EQ(moveRefusal(*p, sel, c.trackOffset) != nullptr, c.stepOffset == 0);
        }
        edit::Result r = move(*p, sel, c.trackOffset, c.stepOffset, 0);
        EXPECT_FALSE(r.ok);
        EXPECT_STREQ(r.message, c.message);
        EXPECT_TRUE(sameBytes(*p, *before));
        EXPECT_EQ(sel.clips.size(), 1u);
    }
    auto sel = keys({{3, 32}});
    // The clip starts at 32 and is 8 long: 32 + kSongEnd - 40 + 8 = kSongEnd. One step further is
    // the refused case above.
    EXPECT_TRUE(move(*p, sel, 0, kSongEnd - 40, 0).changed);  // ends exactly at the song's end
    expectValid(*p);
}

TEST(BoardMove, OverwriteSplitsAndTheRightPiecePlaysOn) {
    auto p = emptyBoard();
    place(*p, 0, 0, 32, 32);
    place(*p, 1, 0, 8);
    auto sel = keys({{1, 0}});
    // The 8-step clip would land on 12 to 20, in the middle of a 32-step clip. The end of a cut is
    // exclusive, and an insert cuts nothing here.
    std::vector<Cut> cuts = overwritten(*p, sel, -1, 12, 0);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].track, 0);
    EXPECT_EQ(cuts[0].from, 12u);
    EXPECT_EQ(cuts[0].to, 20u);
    EXPECT_TRUE(overwritten(*p, sel, -1, 12, kDropInsert).empty());

    // The clip underneath splits into 0 to 12 and 20 to 32. The right piece gets offset 20, so it
    // goes on with the step it would have reached anyway.
    ASSERT_TRUE(move(*p, sel, -1, 12, 0).changed);
    ASSERT_EQ(p->clipCount, 3);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 12u);
    EXPECT_EQ(clipOf(*p, 0, 12)->length, 8u);
    const Clip* right = clipOf(*p, 0, 20);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->length, 12u);
    EXPECT_EQ(right->offset, 20);
    EXPECT_EQ(sel.clips, (std::vector<workspace::ClipKey>{{0, 12}}));
    expectValid(*p);
}

TEST(BoardMove, OverwritePreviewSkipsTheMovedClips) {
    auto p = emptyBoard();
    place(*p, 0, 0, 16);
    place(*p, 0, 16, 16);
    auto sel = keys({{0, 0}, {0, 16}});
    EXPECT_TRUE(overwritten(*p, sel, 0, 8, 0).empty());
    // The copies land on 8 to 24 and 24 to 40. The first cuts both sources and the second cuts the
    // later source again, which makes three cuts.
    EXPECT_EQ(overwritten(*p, sel, 0, 8, kDropCopy).size(), 3u);  // copies cut their sources
}

TEST(BoardMove, InsertPushesRightOrLeft) {
    auto p = emptyBoard();
    place(*p, 0, 4, 8);
    place(*p, 0, 16, 16);
    place(*p, 0, 40, 8);
    place(*p, 1, 0, 8);
    auto sel = keys({{1, 0}});

    // The drop takes 18 to 26, so the clip at 16 must move to 26, by 10. The clip at 40 moves by
    // the same 10, though 2 would be enough to clear it.
    std::vector<Shift> right = pushed(*p, sel, -1, 18, kDropInsert);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0].start, 16u);
    EXPECT_EQ(right[0].by, 10);
    EXPECT_EQ(right[1].start, 40u);
    EXPECT_EQ(right[1].by, 10);

    // At 26 the clip at 16 goes left instead, ending where the drop starts. Leftward shifts are no
    // larger than needed: it moves by 6 to 10, and the clip ending at 12 moves by 2. The list runs
    // outwards from the drop.
    std::vector<Shift> left = pushed(*p, sel, -1, 26, kDropInsert);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].start, 16u);
    EXPECT_EQ(left[0].by, -6);
    EXPECT_EQ(left[1].start, 4u);
    EXPECT_EQ(left[1].by, -2);

    auto q = std::make_unique<Project>(*p);
    ASSERT_TRUE(move(*q, sel, -1, 18, kDropInsert).changed);
    EXPECT_NE(clipOf(*q, 0, 26), nullptr);
    EXPECT_NE(clipOf(*q, 0, 50), nullptr);
    EXPECT_NE(clipOf(*q, 0, 18), nullptr);
    expectValid(*q);

    auto sel2 = keys({{1, 0}});
    ASSERT_TRUE(move(*p, sel2, -1, 26, kDropInsert).changed);
    EXPECT_NE(clipOf(*p, 0, 2), nullptr);
    EXPECT_NE(clipOf(*p, 0, 10), nullptr);
    EXPECT_NE(clipOf(*p, 0, 26), nullptr);
    expectValid(*p);
}

TEST(BoardMove, InsertNearTheStartMovesTheDropRight) {
    auto p = emptyBoard();
    place(*p, 0, 0, 16);
    place(*p, 1, 0, 8);
    auto sel = keys({{1, 0}});
    // The clip at 0 can't go further left, so the first workable step is its end, 16. insertStep
    // reports that step, but move with the unadjusted offset refuses.
    EXPECT_EQ(insertStep(*p, sel, -1, 10, kDropInsert), 16);
    EXPECT_EQ(insertStep(*p, sel, -1, 10, 0), 10);
    auto before = std::make_unique<Project>(*p);
    edit::Result r = move(*p, sel, -1, 10, kDropInsert);
    EXPECT_STREQ(r.message, "No room: the song starts there");
    EXPECT_TRUE(sameBytes(*p, *before));
}

TEST(BoardMove, CopiesShareOneNewPatternOrStayLinked) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 16);
    ASSERT_TRUE(placeOn(*p, 0, id, 32, 16));
    ASSERT_TRUE(setNote(*p, 0, id, 3, 0, Note{.pitch = 50, .velocity = 90}));

    auto other = std::make_unique<Project>(*p);
    auto sel = keys({{0, 0}, {0, 32}});
    // Both sources share a pattern, and so do their copies: one new pattern is made for the pair,
    // not one for each.
    ASSERT_TRUE(move(*other, sel, 1, 0, kDropCopy).changed);
    const Clip* a = clipOf(*other, 1, 0);
    const Clip* b = clipOf(*other, 1, 32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->pattern, b->pattern);
    EXPECT_EQ(other->patternCount, 2);
    EXPECT_EQ(stepAt(*other, 1, a->pattern, 3).notes[0].pitch, 50);
    expectValid(*other);

    auto fresh = std::make_unique<Project>(*p);
    sel = keys({{0, 0}});
    ASSERT_TRUE(move(*fresh, sel, 0, 64, kDropCopy).changed);
    EXPECT_NE(clipOf(*fresh, 0, 64)->pattern, id);

    sel = keys({{0, 0}});
    // With the linked flag the copy stays on the source's pattern, so no pattern is added.
    ASSERT_TRUE(move(*p, sel, 0, 64, kDropCopy | kDropLinked).changed);
    EXPECT_EQ(clipOf(*p, 0, 64)->pattern, id);
    EXPECT_EQ(p->patternCount, 1);
}

TEST(BoardClearSpan, FullArenaRefusesASplit) {
    auto p = emptyBoard(16);
    // Fills the clip array to its limit with 32-step clips laid end to end on 16 tracks. The first
    // round creates a pattern per track and later rounds link to it.
    for (int i = 0; i < kMaxClips; ++i) {
        int track = i % 16;
        std::uint32_t start = static_cast<std::uint32_t>(i / 16) * 32;
        if (i < 16) ASSERT_GE(place(*p, track, start, 32), 0);
        else ASSERT_TRUE(placeOn(*p, track, 0, start, 32));
    }
    auto before = std::make_unique<Project>(*p);
    // Clearing 4 to 8 would leave a piece on either side, which takes one more clip than the full
    // array can hold.
    EXPECT_FALSE(clearSpan(*p, 0, 4, 8));
    EXPECT_TRUE(sameBytes(*p, *before));
    // This removes the clip at 0 and trims the one at 32 to start at 40, so its offset becomes 8.
    EXPECT_TRUE(clearSpan(*p, 0, 0, 40));  // no split: one removed, one shortened
    EXPECT_EQ(p->clipCount, kMaxClips - 1);
    EXPECT_EQ(clipOf(*p, 0, 40)->offset, 8);
}

}  // namespace board_move_test
}  // namespace kelvo::board::test
