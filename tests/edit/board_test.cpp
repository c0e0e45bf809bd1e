// Board queries and Clip creation: gaps, links, the magnet and the creation operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "board_support.h"

namespace kelvo::board::test {
namespace board_test {

// Checks the read-only board queries first, then the operations that create Clips, on boards of a
// few hand-placed Clips. The gap around a Step decides where a new Clip may start and how far it
// may reach, so the creation tests lean on the same half-open Step ranges as the gap test. Refused
// creations are compared byte for byte with a copy taken before.
TEST(BoardGap, AroundClipsAndOutsideTracks) {
    auto p = emptyBoard();
    // A Track without Clips and a Track number out of range both answer with the whole song, so a
    // caller cannot tell a bad Track from the gap alone.
    EXPECT_EQ(gapAt(*p, 0, 5), std::make_pair(0u, kSongEnd));
    EXPECT_EQ(gapAt(*p, 16, 5), std::make_pair(0u, kSongEnd));
    EXPECT_EQ(gapAt(*p, -1, 5), std::make_pair(0u, kSongEnd));
    place(*p, 0, 16, 16);
    place(*p, 0, 48, 8);
    // Inside a Clip the gap is empty and sits at the asked Step, so from == to means occupied.
    EXPECT_EQ(gapAt(*p, 0, 20), std::make_pair(20u, 20u));
    EXPECT_EQ(gapAt(*p, 0, 32), std::make_pair(32u, 48u));  // a Clip's end Step begins the gap
    EXPECT_EQ(gapAt(*p, 0, 3), std::make_pair(0u, 16u));
    EXPECT_EQ(gapAt(*p, 0, 60), std::make_pair(56u, kSongEnd));
}

TEST(BoardLinked, CountsClipsOfTheSameTrackAndPattern) {
    auto p = emptyBoard();
    int alone = place(*p, 0, 0, 16);
    int shared = place(*p, 1, 0, 16);
    ASSERT_TRUE(placeOn(*p, 1, shared, 32, 16));
    int other = place(*p, 2, 0, 16);
    // Pattern ids count per Track, so equal ids on two Tracks are different Patterns and linked()
    // has to compare the Track as well.
    ASSERT_EQ(other, shared);  // same id on another Track
    EXPECT_FALSE(linked(*p, *clipOf(*p, 0, 0)));
    EXPECT_TRUE(linked(*p, *clipOf(*p, 1, 0)));
    EXPECT_TRUE(linked(*p, *clipOf(*p, 1, 32)));
    EXPECT_FALSE(linked(*p, *clipOf(*p, 2, 0)));
    (void)alone;
}

TEST(BoardMagnet, GridWhenNothingInReach) {
    auto p = emptyBoard();
    workspace::Selection none;
    // The arguments after the position are dragged length, grid, tolerance and held target. On
    // grid 4, 6.5 is nearer to 8 than to 4.
    Snap s = magnet(*p, none, 6.5, 4, 4, 1, -1);
    EXPECT_EQ(s.step, 8);
    EXPECT_FALSE(s.snapped);
    EXPECT_EQ(s.target, -1);
    EXPECT_EQ(magnet(*p, none, 6.5, 0, 0, 1, -1).step, 7);  // grid 0: whole Steps, halves away
    EXPECT_EQ(magnet(*p, none, -2.5, 0, 0, 1, -1).step, -3);
    // A position that is not a number falls back to Step 0 and never reaches the rounding.
    EXPECT_EQ(magnet(*p, none, std::nan(""), 0, 4, 1, -1).step, 0);
}

TEST(BoardMagnet, EdgesTiesAndHeldTarget) {
    auto p = emptyBoard();
    place(*p, 0, 16, 16);  // edges 16 and 32
    place(*p, 1, 40, 8);   // edges 40 and 48
    ASSERT_TRUE(addMarker(*p, 36, "B"));
    workspace::Selection none;

    Snap s = magnet(*p, none, 17, 4, 16, 2, -1);  // start 1 from 16
    EXPECT_TRUE(s.snapped);
    EXPECT_EQ(s.step, 16);
    EXPECT_EQ(s.target, 16);

    // The dragged span is 30 to 34. Had its end been put on 32, the step would be 32 - 4 = 28; had
    // it caught the Marker at 36, the target would be 36.
    s = magnet(*p, none, 30, 4, 16, 3, -1);  // start and end both 2 from 32 (and the end from 36)
    EXPECT_EQ(s.target, 32);
    EXPECT_EQ(s.step, 32);  // the dragged start was tested first

    s = magnet(*p, none, 44, 0, 16, 4, -1);  // 40 and 48 both 4 away: the earlier candidate
    EXPECT_EQ(s.target, 40);

    // Held 36 at distance 2.3 beats 40 at distance 1.7 (2.3 - 1 < 1.7), past the plain tolerance.
    s = magnet(*p, none, 38.3, 0, 16, 2, 36);
    EXPECT_EQ(s.target, 36);
    EXPECT_EQ(s.step, 36);
    // Even with the 1 Step bonus for the held target, 2.8 - 1 = 1.8 loses to the 1.2 from 33.2 to
    // 32.
    s = magnet(*p, none, 33.2, 0, 16, 2, 36);  // 2.8 from 36: within 1.5 tolerances, but 32 is nearer
    EXPECT_EQ(s.target, 32);

    workspace::Selection own;
    own.clips.push_back({0, 16});
    // The grid of 16 gives the same Step as the Clip's edge would, so only the snapped flag shows
    // which one decided.
    s = magnet(*p, own, 17, 0, 16, 2, -1);  // the selected Clip does not catch
    EXPECT_FALSE(s.snapped);
    EXPECT_EQ(s.step, 16);  // grid
}

TEST(BoardCreate, CreateAtOnTheGridInsideTheGap) {
    auto p = emptyBoard();
    // Track -1 matches no real result, so the comparison below proves that the key was written.
    workspace::ClipKey key{-1, 0};
    ASSERT_TRUE(createAt(*p, 0, 37.6, 16, &key).changed);
    EXPECT_EQ(key, (workspace::ClipKey{0, 32}));
    const Clip* c = clipOf(*p, 0, 32);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->length, 16u);
    EXPECT_EQ(patternLength(*p, 0, c->pattern), 16);
    expectValid(*p);

    auto q = emptyBoard();
    place(*q, 0, 20, 16);  // ends at 36
    place(*q, 0, 40, 8);
    // The grid would start the Clip at 32, which is taken, so the start moves up to 36 and the
    // next Clip at 40 leaves 4 Steps.
    ASSERT_TRUE(createAt(*q, 0, 37, 16, &key).changed);
    EXPECT_EQ(key.start, 36u);
    EXPECT_EQ(clipOf(*q, 0, 36)->length, 4u);
    expectValid(*q);
}

TEST(BoardCreate, RefusalsLeaveTheBytes) {
    auto p = emptyBoard(4, true);
    place(*p, 0, 0, 16);
    place(*p, 0, kSongEnd - 16, 16);
    auto before = std::make_unique<Project>(*p);
    struct Case {
        int track;
        double at;
        const char* message;
    } cases[] = {
        {0, 4, "There is a clip here"},
        {0, 2e9, "There is a clip here"},  // clamped to the last Step, inside the last Clip
        {-1, 4, "No such track"},
        {4, 4, "No such track"},
    };
    for (const Case& c : cases) {
        edit::Result r = createAt(*p, c.track, c.at, 16, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_STREQ(r.message, c.message);
        EXPECT_TRUE(sameBytes(*p, *before));
    }
    // createClip() does not shorten a Clip to fit: 8 Steps from 4 before the end are refused.
    edit::Result r = createClip(*p, 2, kSongEnd - 4, 8, nullptr);
    EXPECT_STREQ(r.message, "No room: the song ends there");
    EXPECT_TRUE(sameBytes(*p, *before));
}

TEST(BoardCreate, SpanEitherWayInsideTheGap) {
    auto p = emptyBoard();
    workspace::ClipKey key;
    // Dragging backwards swaps the ends, and the later one is exclusive: 5 to 20 is 15 Steps.
    ASSERT_TRUE(createSpan(*p, 0, 20, 5, &key).changed);
    EXPECT_EQ(key.start, 5u);
    EXPECT_EQ(clipOf(*p, 0, 5)->length, 15u);

    // A span without width still gives one Step, since a Clip cannot be empty.
    ASSERT_TRUE(createSpan(*p, 1, 20, 20, &key).changed);
    EXPECT_EQ(clipOf(*p, 1, 20)->length, 1u);

    place(*p, 2, 40, 8);
    ASSERT_TRUE(createSpan(*p, 2, 30, 100, &key).changed);
    EXPECT_EQ(clipOf(*p, 2, 30)->length, 10u);

    // A Pattern stops at 1024 Steps, so the longer Clip has to loop it to fill 2000.
    ASSERT_TRUE(createSpan(*p, 3, 0, 2000, &key).changed);
    const Clip* c = clipOf(*p, 3, 0);
    EXPECT_EQ(c->length, 2000u);
    EXPECT_EQ(patternLength(*p, 3, c->pattern), 1024);
    EXPECT_EQ(c->repeats, 1);
    expectValid(*p);

    auto before = std::make_unique<Project>(*p);
    edit::Result r = createSpan(*p, 2, 44, 0, nullptr);
    EXPECT_STREQ(r.message, "There is a clip here");
    EXPECT_TRUE(sameBytes(*p, *before));
}

TEST(BoardCreate, FullPatternArenaRefuses) {
    auto p = emptyBoard(16);
    // Sixteen Tracks are filled bar by bar: i = 17 goes to Track 1 at Step 16. Step 5000 stays
    // free, so the refusal comes from storage and not from a Clip in the way.
    for (int i = 0; i < kMaxPatterns; ++i) ASSERT_GE(place(*p, i % 16, (i / 16) * 16, 16), 0);
    auto before = std::make_unique<Project>(*p);
    edit::Result r = createAt(*p, 0, 5000, 16, nullptr);
    EXPECT_STREQ(r.message, "Project full");
    EXPECT_TRUE(sameBytes(*p, *before));
}

}  // namespace board_test
}  // namespace kelvo::board::test
