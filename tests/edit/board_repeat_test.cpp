// Duplicating the selection after itself and merging a Track's Clips into one Pattern.
#include <gtest/gtest.h>

#include <memory>

#include "board_support.h"
#include "edit/board_repeat.h"

namespace kelvo::board::test {
namespace board_repeat_test {

// Builds small boards by hand and checks what duplicating or merging a Selection leaves behind:
// Clips, Patterns, message and new Selection. keys() names Clips by Track and exact start Step,
// and the tests hand that Selection to repeat() or merge(), which rewrite it to name the resulting
// Clips. Those are then looked up with clipOf(). Refusal tests copy the Project first and compare
// bytes afterwards, because a refused edit must leave it as it was.
workspace::Selection keys(std::initializer_list<workspace::ClipKey> list) {
    workspace::Selection s;
    s.clips = list;
    return s;
}

TEST(BoardRepeat, LandsAfterTheSelectionOrOnTheNextFreeBar) {
    auto p = emptyBoard();
    place(*p, 0, 0, 16);
    EXPECT_EQ(repeatStep(*p, keys({{0, 0}})), 16);

    // The Clip from 16 to 24 blocks the place right after the selection. Its end at 24 is not on a
    // bar, so the copy goes to the next multiple of 16, which is 32.
    place(*p, 1, 0, 16);
    place(*p, 1, 16, 8);
    EXPECT_EQ(repeatStep(*p, keys({{1, 0}})), 32);

    // The two Clips move as one group spanning 0 to 24, so the group lands at 24 although Track 2
    // alone is free from 16.
    place(*p, 2, 0, 16);
    place(*p, 3, 8, 16);
    EXPECT_EQ(repeatStep(*p, keys({{2, 0}, {3, 8}})), 24);
    // Step 4 lies inside a Clip but none starts there; a key has to match a start exactly.
    EXPECT_EQ(repeatStep(*p, keys({{2, 4}})), -1);

    auto sel = keys({{1, 0}});
    ASSERT_TRUE(repeat(*p, sel).changed);
    const Clip* copy = clipOf(*p, 1, 32);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->pattern, clipOf(*p, 1, 0)->pattern);
    EXPECT_EQ(sel.clips, (std::vector<workspace::ClipKey>{{1, 32}}));
    expectValid(*p);
}

TEST(BoardRepeat, LinkedClipsShareOneCopyAndTheSongEndRefuses) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 16);
    ASSERT_TRUE(placeOn(*p, 0, id, 16, 16));
    // This third Clip shares the Pattern but is not selected. The copies fill 32 to 64, right up
    // to it, and it must stay on the old Pattern.
    ASSERT_TRUE(placeOn(*p, 0, id, 64, 16));
    auto sel = keys({{0, 0}, {0, 16}});
    ASSERT_TRUE(repeat(*p, sel).changed);
    EXPECT_EQ(clipOf(*p, 0, 32)->pattern, clipOf(*p, 0, 48)->pattern);
    EXPECT_NE(clipOf(*p, 0, 32)->pattern, id);
    EXPECT_EQ(clipOf(*p, 0, 64)->pattern, id);

    auto q = emptyBoard();
    // The Clip ends 8 Steps before the song's end, so a 16-Step copy behind it would run 8 Steps
    // over.
    place(*q, 0, kSongEnd - 24, 16);
    auto before = std::make_unique<Project>(*q);
    sel = keys({{0, kSongEnd - 24}});
    EXPECT_STREQ(repeat(*q, sel).message, "No room: the song ends there");
    EXPECT_TRUE(sameBytes(*q, *before));
    sel.clips.clear();
    EXPECT_STREQ(repeat(*q, sel).message, "Select clips to duplicate");
}

TEST(BoardMerge, WritesOutWhatTheClipsPlayed) {
    auto p = emptyBoard();
    int a = place(*p, 0, 0, 16);
    int b = place(*p, 0, 32, 16);
    int loop = place(*p, 1, 0, 32);  // 32 Steps looping a 16-Step Pattern
    int next = place(*p, 1, 32, 8);
    ASSERT_TRUE(setNote(*p, 0, a, 2, 0, Note{.pitch = 40, .velocity = 100}));
    ASSERT_TRUE(setNote(*p, 0, b, 5, 1, Note{.pitch = 41, .velocity = 100}));
    ASSERT_TRUE(setNote(*p, 1, loop, 3, 0, Note{.pitch = 42, .velocity = 100}));
    ASSERT_TRUE(setNote(*p, 1, next, 0, 0, Note{.pitch = 43, .velocity = 100}));
    auto sel = keys({{0, 0}, {0, 32}, {1, 0}, {1, 32}});
    ASSERT_EQ(mergeRefusal(*p, sel), nullptr);
    edit::Result r = merge(*p, sel);
    ASSERT_TRUE(r.changed);
    EXPECT_STREQ(r.message, "Merged");
    const Clip* m0 = clipOf(*p, 0, 0);
    const Clip* m1 = clipOf(*p, 1, 0);
    ASSERT_TRUE(m0 && m1);
    // The merged Clip spans from the first start to the last end, silent gap included: 32 + 16 =
    // 48, and 32 + 8 = 40 on Track 1.
    EXPECT_EQ(m0->length, 48u);
    EXPECT_EQ(m1->length, 40u);
    EXPECT_EQ(stepAt(*p, 0, m0->pattern, 2).notes[0].pitch, 40);
    // Step 5 of the Clip starting at 32 becomes Step 37, and the note stays in slot 1.
    EXPECT_EQ(stepAt(*p, 0, m0->pattern, 37).notes[1].pitch, 41);
    EXPECT_EQ(stepAt(*p, 1, m1->pattern, 3).notes[0].pitch, 42);
    // The second pass of the loop is written out as notes of its own: 16 + 3 = 19.
    EXPECT_EQ(stepAt(*p, 1, m1->pattern, 19).notes[0].pitch, 42);
    EXPECT_EQ(stepAt(*p, 1, m1->pattern, 32).notes[0].pitch, 43);
    EXPECT_EQ(sel.clips, (std::vector<workspace::ClipKey>{{0, 0}, {1, 0}}));
    expectValid(*p);
}

TEST(BoardMerge, OffsetAndLoneClipsStaySelected) {
    auto p = emptyBoard();
    int a = place(*p, 0, 0, 8);
    ASSERT_TRUE(setNote(*p, 0, a, 4, 0, Note{.pitch = 60, .velocity = 100}));
    // Index 0 is this Clip because it is still the only one. With offset 4 it begins playing at
    // Pattern Step 4, so that note has to land on merged Step 0.
    p->clips[0].offset = 4;
    place(*p, 0, 8, 8);
    place(*p, 1, 0, 16);
    auto sel = keys({{0, 0}, {0, 8}, {1, 0}});
    ASSERT_TRUE(merge(*p, sel).changed);
    EXPECT_EQ(stepAt(*p, 0, clipOf(*p, 0, 0)->pattern, 0).notes[0].pitch, 60);
    // Track 1 has a single selected Clip: nothing to merge, yet it neither causes a refusal nor
    // drops out of the Selection.
    EXPECT_EQ(sel.clips, (std::vector<workspace::ClipKey>{{0, 0}, {1, 0}}));
}

TEST(BoardMerge, Refusals) {
    auto p = emptyBoard();
    place(*p, 0, 0, 16);
    place(*p, 0, 16, 16);
    place(*p, 0, 32, 16);
    place(*p, 1, 0, 16);
    place(*p, 2, 0, 16);
    place(*p, 2, 1009, 16);  // 1025 Steps from the first start
    place(*p, 3, 0, 16);
    place(*p, 3, 1008, 16);  // exactly 1024
    auto before = std::make_unique<Project>(*p);
    struct Case {
        workspace::Selection sel;
        const char* message;
    } cases[] = {
        {keys({}), "Select two or more clips of one track"},
        {keys({{0, 0}, {1, 0}}), "Select two or more clips of one track"},
        {keys({{0, 0}, {0, 32}}), "Another clip lies between them"},
        {keys({{2, 0}, {2, 1009}}), "Too long to merge: a pattern is 1024 steps at most"},
    };
    // The reference is not const because merge() may rewrite the Selection it is given.
    for (Case& c : cases) {
        EXPECT_STREQ(merge(*p, c.sel).message, c.message);
        EXPECT_TRUE(sameBytes(*p, *before));
    }
    auto sel = keys({{3, 0}, {3, 1008}});
    EXPECT_TRUE(merge(*p, sel).changed);
    EXPECT_EQ(clipOf(*p, 3, 0)->length, 1024u);
}

TEST(BoardMerge, FullNoteArenaRefuses) {
    auto p = emptyBoard();
    Step full;
    for (auto& n : full.notes) n = Note{.pitch = 60, .velocity = 100};
    int a = place(*p, 0, 0, 512, 16);  // 32 passes of 128 stored notes: 4096 written out
    place(*p, 0, 512, 16);
    for (int s = 0; s < 16; ++s) ASSERT_TRUE(setStep(*p, 0, a, s, full));
    // At eight notes a Step, these two Patterns store 8192 + 5600 = 13792 notes. They fit beside
    // the first 128, but the 4096 written out by the merge no longer do.
    int b = place(*p, 1, 0, 1024, 1024);
    for (int s = 0; s < 1024; ++s) ASSERT_TRUE(setStep(*p, 1, b, s, full));
    int c = place(*p, 2, 0, 700, 700);
    for (int s = 0; s < 700; ++s) ASSERT_TRUE(setStep(*p, 2, c, s, full));
    auto before = std::make_unique<Project>(*p);
    auto sel = keys({{0, 0}, {0, 512}});
    EXPECT_STREQ(merge(*p, sel).message, "Project full");
    EXPECT_TRUE(sameBytes(*p, *before));
}

}  // namespace board_repeat_test
}  // namespace kelvo::board::test
