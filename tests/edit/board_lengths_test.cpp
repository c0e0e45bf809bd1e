// Clip lengths by number, Pattern trims through a Clip, loop lengths and repeat on or off.
#include <gtest/gtest.h>

#include <memory>

#include "board_support.h"
#include "edit/board_lengths.h"

namespace kelvo::board::test {
namespace board_lengths_test {

// Checks edits that set clip and pattern lengths directly: setLength for a selection, trimPattern
// for cutting a pattern through one of its clips, setPatternLength for the loop itself and
// setRepeats for switching looping on or off. Linked clips matter throughout, since a change to a
// shared pattern must leave the others playing what they played. Refusals are compared byte for
// byte with a copy of the project taken beforehand, and successful edits are followed by a
// validity check.
Note pitch(int p) { return Note{.pitch = static_cast<std::uint8_t>(p), .velocity = 100}; }

// Fills in the clip list alone; anything else in the Selection keeps its default.
workspace::Selection keys(std::initializer_list<workspace::ClipKey> list) {
    workspace::Selection s;
    s.clips = list;
    return s;
}

TEST(BoardLength, StopsAtTheNextClip) {
    auto p = emptyBoard();
    place(*p, 0, 0, 8);
    place(*p, 1, 0, 8);
    place(*p, 1, 10, 4);
    place(*p, 2, 0, 8);
    auto sel = keys({{0, 0}, {1, 0}, {2, 0}});
    // A blocked clip doesn't stop the rest. The one on track 1 grows to 10, where its neighbour
    // starts, the other two reach 16, and the message comes with a successful, changed result.
    edit::Result r = setLength(*p, sel, 16, false);
    EXPECT_TRUE(r.changed);
    EXPECT_STREQ(r.message, "The next clip is in the way");
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 16u);
    EXPECT_EQ(clipOf(*p, 1, 0)->length, 10u);
    EXPECT_EQ(clipOf(*p, 2, 0)->length, 16u);
    expectValid(*p);

    sel = keys({{0, 0}});
    r = setLength(*p, sel, 16, false);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.changed);
    // A far too negative value bottoms out at one step instead of removing the clip.
    ASSERT_TRUE(setLength(*p, sel, -100, true).changed);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 1u);
    sel.clips.clear();
    EXPECT_STREQ(setLength(*p, sel, 4, false).message, "Select clips");
}

TEST(BoardTrim, StartSideParksAndRestores) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 16, 16);
    // The last argument is the offset: this linked clip plays from step 8 of the shared pattern.
    ASSERT_TRUE(placeOn(*p, 0, id, 32, 8, 8));
    for (int s = 0; s < 16; ++s) ASSERT_TRUE(setNote(*p, 0, id, s, 0, pitch(40 + s)));
    workspace::ClipKey key{0, 0};
    // The four steps cut from the front are parked, not lost. The old step 4 becomes step 0, and
    // the linked clip's offset drops from 8 to 4 so that it still begins on pitch 48.
    ASSERT_TRUE(trimPattern(*p, key, false, 4, false).changed);
    EXPECT_EQ(key.start, 4u);
    const Clip* c = clipOf(*p, 0, 4);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->offset, 0);
    EXPECT_EQ(c->length, 12u);
    EXPECT_EQ(patternLength(*p, 0, id), 12);
    EXPECT_EQ(stepAt(*p, 0, id, 0).notes[0].pitch, 44);
    EXPECT_EQ(clipOf(*p, 0, 32)->offset, 4);
    expectValid(*p);

    // Moving the start back to 0 brings the parked steps and their notes back into the pattern.
    ASSERT_TRUE(trimPattern(*p, key, false, 0, false).changed);
    EXPECT_EQ(key.start, 0u);
    EXPECT_EQ(patternLength(*p, 0, id), 16);
    EXPECT_EQ(stepAt(*p, 0, id, 0).notes[0].pitch, 40);
    expectValid(*p);
}

TEST(BoardTrim, StartSideBeyondTheFrontRoomRefuses) {
    auto p = emptyBoard();
    int id = place(*p, 0, 100, 16, 16);
    ASSERT_TRUE(setNote(*p, 0, id, 0, 0, pitch(40)));
    ASSERT_TRUE(setNote(*p, 0, id, 1020, 0, pitch(41)));  // a stored note far out leaves little room
    auto before = std::make_unique<Project>(*p);
    workspace::ClipKey key{0, 100};
    // The note at step 1020 leaves 1024 - 1021 = 3 steps of front room, while a start at 90 needs
    // 10. The refusal also leaves the key where it was.
    EXPECT_STREQ(trimPattern(*p, key, false, 90, false).message, "A pattern is 1024 steps at most");
    EXPECT_TRUE(sameBytes(*p, *before));
    EXPECT_EQ(key.start, 100u);
}

TEST(BoardTrim, EndSideShortensClipAndPattern) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 16, 16);
    workspace::ClipKey key{0, 0};
    // Unlike a plain end drag, this trim shortens the pattern along with the clip.
    ASSERT_TRUE(trimPattern(*p, key, true, 10, false).changed);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 10u);
    EXPECT_EQ(patternLength(*p, 0, id), 10);
    EXPECT_FALSE(trimPattern(*p, key, true, 10, false).changed);
    expectValid(*p);
}

TEST(BoardLoop, PatternLengthChecks) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 32, 16);
    auto before = std::make_unique<Project>(*p);
    EXPECT_STREQ(setPatternLength(*p, 0, id, 0, false).message, "A loop is 1\u20131024 steps");
    EXPECT_STREQ(setPatternLength(*p, 0, id, 1025, true).message, "A loop is 1\u20131024 steps");
    EXPECT_STREQ(setPatternLength(*p, 0, 9, 8, false).message, "No such pattern");
    EXPECT_FALSE(setPatternLength(*p, 0, id, 16, false).changed);
    EXPECT_TRUE(sameBytes(*p, *before));
    // The flag keeps the number of passes: 32 steps over a 16-step loop are two passes, so an
    // 8-step loop gives a clip of 16.
    ASSERT_TRUE(setPatternLength(*p, 0, id, 8, true).changed);
    EXPECT_EQ(patternLength(*p, 0, id), 8);
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 16u);  // two passes kept
    ASSERT_TRUE(setPatternLength(*p, 0, id, 12, false).changed);
    expectValid(*p);
}

TEST(BoardRepeats, OffWritesTheLoopOut) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 32, 16);
    place(*p, 0, 64, 8, 16);
    for (int s = 0; s < 16; ++s) ASSERT_TRUE(setNote(*p, 0, id, s, 0, pitch(40 + s)));
    // This clip has 8 steps on a 16-step pattern, so it fits in one pass even though it is marked
    // as repeating.
    p->clips[1].repeats = 1;
    auto sel = keys({{0, 0}, {0, 64}});
    // Turning repeats off must not change what is heard. The first clip's second pass is written
    // into a 32-step pattern, so step 19 repeats step 3. The second clip already fits, and only
    // its flag changes.
    ASSERT_TRUE(setRepeats(*p, sel, false).changed);
    const Clip* c = clipOf(*p, 0, 0);
    EXPECT_EQ(c->repeats, 0);
    EXPECT_EQ(patternLength(*p, 0, c->pattern), 32);
    EXPECT_EQ(stepAt(*p, 0, c->pattern, 3).notes[0].pitch, 43);
    EXPECT_EQ(stepAt(*p, 0, c->pattern, 19).notes[0].pitch, 43);
    const Clip* fits = clipOf(*p, 0, 64);
    EXPECT_EQ(fits->repeats, 0);
    EXPECT_EQ(patternLength(*p, 0, fits->pattern), 16);
    expectValid(*p);
    EXPECT_FALSE(setRepeats(*p, sel, false).changed);

    auto q = emptyBoard();
    place(*q, 0, 0, 1000, 16);
    q->clips[0].offset = 9;
    // Writing this out needs offset plus length, 9 + 1016 = 1025 steps, one more than a pattern
    // can hold.
    q->clips[0].length = 1016;
    auto before = std::make_unique<Project>(*q);
    sel = keys({{0, 0}});
    EXPECT_STREQ(setRepeats(*q, sel, false).message, "Too long: a pattern is 1024 steps at most");
    EXPECT_TRUE(sameBytes(*q, *before));
}

TEST(BoardRepeats, OnForAPartOfALinkedPatternUnlinks) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 8, 16);
    ASSERT_TRUE(placeOn(*p, 0, id, 32, 16));
    p->clips[0].offset = 4;
    auto sel = keys({{0, 0}});
    // The clip covers steps 4 to 11 of a pattern that another clip also uses, so looping that part
    // gives it a pattern of its own.
    edit::Result r = setRepeats(*p, sel, true);
    ASSERT_TRUE(r.changed);
    EXPECT_STREQ(r.message, "Unlinked");
    EXPECT_EQ(clipOf(*p, 0, 0)->repeats, 1);
    EXPECT_NE(clipOf(*p, 0, 0)->pattern, id);
    expectValid(*p);
    sel.clips.clear();
    EXPECT_STREQ(setRepeats(*p, sel, true).message, "Select clips");
}

}  // namespace board_lengths_test
}  // namespace kelvo::board::test
