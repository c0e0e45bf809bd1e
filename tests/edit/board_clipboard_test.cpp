// The board clipboard, unique Patterns for linked Clips, and deleting Clips.
#include <gtest/gtest.h>

#include <memory>

#include "board_support.h"
#include "edit/board_clipboard.h"

namespace kelvo::board::test {
namespace board_clipboard_test {

// Each key is a Track and the Step where a Clip starts. The order given is kept.
workspace::Selection keys(std::initializer_list<workspace::ClipKey> list) {
    workspace::Selection s;
    s.clips = list;
    return s;
}

TEST(BoardClipboard, CopyIsRelativeAndPasteLandsAtTheTarget) {
    auto p = emptyBoard(6);
    int a = place(*p, 2, 32, 16);
    place(*p, 4, 40, 8);
    ASSERT_TRUE(setNote(*p, 2, a, 1, 0, Note{.pitch = 50, .velocity = 90}));
    Clipboard board;
    // No Clip starts at this key, so the copy fails and leaves the clipboard empty.
    EXPECT_FALSE(copy(*p, keys({{0, 0}}), board));
    EXPECT_TRUE(board.pieces.empty());
    ASSERT_TRUE(copy(*p, keys({{2, 32}, {4, 40}}), board));
    ASSERT_EQ(board.pieces.size(), 2u);
    // Tracks and starts are counted from the topmost Track and the earliest Step copied: Tracks 2
    // and 4 become 0 and 2, Steps 32 and 40 become 0 and 8. Both Clips end at Step 48, so the span
    // is 48 - 32 = 16.
    EXPECT_EQ(board.pieces[0].track, 0);
    EXPECT_EQ(board.pieces[1].track, 2);
    EXPECT_EQ(board.pieces[0].start, 0u);
    EXPECT_EQ(board.pieces[1].start, 8u);
    EXPECT_EQ(board.span, 16u);

    workspace::Selection sel;
    // The target is added back to each piece, giving Track 1 at Step 64 and Track 1 + 2 = 3 at
    // Step 64 + 8 = 72.
    ASSERT_TRUE(paste(*p, board, 1, 64, false, sel).changed);
    const Clip* c = clipOf(*p, 1, 64);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(clipOf(*p, 3, 72), nullptr);
    EXPECT_EQ(stepAt(*p, 1, c->pattern, 1).notes[0].pitch, 50);
    EXPECT_EQ(sel.clips, (std::vector<workspace::ClipKey>{{1, 64}, {3, 72}}));
    expectValid(*p);
}

TEST(BoardClipboard, SharedSourcesAndLinkedPastes) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 16);
    // A second Clip on the same Pattern, so the two are linked and the clipboard needs their notes
    // only once.
    ASSERT_TRUE(placeOn(*p, 0, id, 16, 16));
    Clipboard board;
    ASSERT_TRUE(copy(*p, keys({{0, 0}, {0, 16}}), board));
    EXPECT_EQ(board.sources.size(), 1u);

    auto unlinked = std::make_unique<Project>(*p);
    workspace::Selection sel;
    ASSERT_TRUE(paste(*unlinked, board, 0, 64, false, sel).changed);
    // An unlinked paste makes a new Pattern, but the two pasted Clips stay linked to each other
    // through it.
    EXPECT_EQ(clipOf(*unlinked, 0, 64)->pattern, clipOf(*unlinked, 0, 80)->pattern);
    EXPECT_NE(clipOf(*unlinked, 0, 64)->pattern, id);

    auto linkedHere = std::make_unique<Project>(*p);
    ASSERT_TRUE(paste(*linkedHere, board, 0, 64, true, sel).changed);
    EXPECT_EQ(clipOf(*linkedHere, 0, 64)->pattern, id);
    ASSERT_TRUE(paste(*linkedHere, board, 1, 0, true, sel).changed);
    // The original and one copy for Track 1, which both pieces pasted there share.
    EXPECT_EQ(linkedHere->patternCount, 2);  // another Track gets its own copy

    // With the Pattern gone, a linked paste falls back to the copied notes.
    ASSERT_TRUE(setNote(*p, 0, id, 2, 0, Note{.pitch = 70, .velocity = 90}));
    Clipboard withNote;
    ASSERT_TRUE(copy(*p, keys({{0, 0}}), withNote));
    workspace::Selection all = keys({{0, 0}, {0, 16}});
    // Deleting the last Clip that plays the Pattern removes the Pattern too, so the linked paste
    // below has nothing to link to.
    ASSERT_TRUE(erase(*p, all).changed);
    EXPECT_EQ(patternIndex(*p, 0, id), -1);
    ASSERT_TRUE(paste(*p, withNote, 0, 0, true, sel).changed);
    EXPECT_EQ(stepAt(*p, 0, clipOf(*p, 0, 0)->pattern, 2).notes[0].pitch, 70);
    expectValid(*p);
}

TEST(BoardClipboard, PasteRefusalsAndOverwrite) {
    auto p = emptyBoard(4, true);
    place(*p, 1, 0, 16);  // Drums
    place(*p, 0, 0, 32, 32);
    Clipboard drums;
    ASSERT_TRUE(copy(*p, keys({{1, 0}}), drums));
    Clipboard melodic;
    ASSERT_TRUE(copy(*p, keys({{0, 0}}), melodic));
    auto before = std::make_unique<Project>(*p);
    workspace::Selection sel;
    // The board has Tracks 0 to 3, so 4 is out of range. The melodic Clip is 32 Steps long and
    // would end at kSongEnd + 1 from the last row's Step, one too far.
    struct Case {
        const Clipboard* board;
        int track;
        std::uint32_t step;
        const char* message;
    } cases[] = {
        {&drums, 0, 0, "Drums clips go on a Drums track"},
        {&melodic, 1, 0, "Melodic clips go on a melodic track"},
        {&melodic, 4, 0, "No track there"},
        {&melodic, 2, kSongEnd - 31, "No room: the song ends there"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(paste(*p, *c.board, c.track, c.step, false, sel).message, c.message);
        // A refused paste must not change a single byte of the Project.
        EXPECT_TRUE(sameBytes(*p, *before));
    }
    Clipboard empty;
    EXPECT_STREQ(paste(*p, empty, 0, 0, false, sel).message, "Copy clips first");

    Clipboard small;
    place(*p, 2, 0, 8);
    ASSERT_TRUE(copy(*p, keys({{2, 0}}), small));
    ASSERT_TRUE(paste(*p, small, 0, 8, false, sel).changed);  // cuts the 32-Step Clip
    // The pasted Clip covers Steps 8 to 16. The old one keeps its first 8 Steps, and the rest
    // becomes a Clip at Step 16 with offset 16, so it goes on playing the same part of its
    // Pattern.
    EXPECT_EQ(clipOf(*p, 0, 0)->length, 8u);
    EXPECT_EQ(clipOf(*p, 0, 16)->offset, 16);
    expectValid(*p);
}

TEST(BoardUnique, CopiesForSelectedLinkedClips) {
    auto p = emptyBoard();
    int id = place(*p, 0, 0, 16);
    ASSERT_TRUE(placeOn(*p, 0, id, 16, 16));
    ASSERT_TRUE(placeOn(*p, 0, id, 32, 16));
    auto some = std::make_unique<Project>(*p);
    // Only two of the three linked Clips are selected, so each gets its own copy and the third
    // keeps the original.
    auto sel = keys({{0, 0}, {0, 16}});
    ASSERT_TRUE(makeUnique(*some, sel).changed);
    EXPECT_NE(clipOf(*some, 0, 0)->pattern, id);
    EXPECT_NE(clipOf(*some, 0, 16)->pattern, id);
    EXPECT_NE(clipOf(*some, 0, 0)->pattern, clipOf(*some, 0, 16)->pattern);
    EXPECT_EQ(clipOf(*some, 0, 32)->pattern, id);

    sel = keys({{0, 0}, {0, 16}, {0, 32}});
    ASSERT_TRUE(makeUnique(*p, sel).changed);
    // With the whole linked group selected, the first Clip keeps the original and the other two
    // get copies: 3 Patterns for 3 Clips.
    EXPECT_EQ(clipOf(*p, 0, 0)->pattern, id);
    EXPECT_EQ(p->patternCount, 3);
    expectValid(*p);

    auto before = std::make_unique<Project>(*p);
    EXPECT_STREQ(makeUnique(*p, sel).message, "These clips are not linked");
    EXPECT_TRUE(sameBytes(*p, *before));
    sel.clips.clear();
    EXPECT_STREQ(makeUnique(*p, sel).message, "Select linked clips");
}

TEST(BoardErase, RemovesNamedClipsOnly) {
    auto p = emptyBoard();
    place(*p, 0, 0, 16);
    // Neither key names a Clip: Step 4 lies inside the Clip on Track 0, but a key has to give the
    // Step where the Clip starts.
    auto sel = keys({{0, 4}, {3, 0}});
    auto before = std::make_unique<Project>(*p);
    EXPECT_STREQ(erase(*p, sel).message, "Select clips to delete");
    EXPECT_TRUE(sameBytes(*p, *before));
    sel = keys({{0, 4}, {0, 0}});
    edit::Result r = erase(*p, sel);
    EXPECT_TRUE(r.changed);
    EXPECT_STREQ(r.message, "Deleted");
    EXPECT_EQ(p->clipCount, 0);
    // The selection is emptied completely, including the key that matched nothing.
    EXPECT_TRUE(sel.clips.empty());
}

}  // namespace board_clipboard_test
}  // namespace kelvo::board::test
