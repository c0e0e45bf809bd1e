// The Song board's context menus, hover cursors, wheel and pinch zoom and Edit actions over the
// controller's state, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/board_menus.h"
#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/board_lengths.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "support/quiet_board_host.h"

namespace kelvo::app {
namespace board_menus_test {

// Keeps the two requests that the menus make of the host. renamed stays at -1 until a rename is
// asked for, so Marker 0 can be told apart from no request.
struct Host : test::QuietBoardHost {
    std::vector<int> playhead;
    int renamed = -1;
    void placePlayheadAtSong(int step) override { playhead.push_back(step); }
    void beginRenameMarker(int marker) override { renamed = marker; }
};

// Like a real board, the geometry and the commands share one state, set of fields and follow flag.
// Members are built from those above them, so their order matters.
struct Rig {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    ArrangeFields fields;
    bool follow = true;
    Host host;
    BoardGeometry board{*state, fields, follow};
    BoardCommands commands{*state, fields, follow, host};

    explicit Rig(double zoom = 10) {
        state->resetSelection();
        board.width = 816;
        board.height = 412;
        fields.boardZoom = zoom;
        board.geometry();
    }
    Project& project() { return state->project; }
    workspace::ClipKey clip(int track, std::uint32_t start, std::uint32_t length) {
        workspace::ClipKey key;
        EXPECT_TRUE(board::createClip(project(), track, start, length, &key).ok);
        return key;
    }
    shell::Point at(double step, int track) { return {board.xForStep(step), board.rowY(track) + board.rowHeight / 2}; }
    // Opening a menu isn't a mere query: it can change the Selection, the paste caret, the
    // playhead and the picked Marker, so the order of these calls in a test counts.
    BoardMenu menuAt(shell::Point p) { return boardMenuAt(board, commands, host, p); }
    // Finds an item by its tag, passing over items without a title. The result refers into the
    // menu, so with a temporary menu it must be used within the same statement. A missing tag
    // marks the test failed and returns the first item, because a reference has to be returned.
    const BoardMenuItem& item(const BoardMenu& menu, int tag) {
        for (const BoardMenuItem& i : menu.items)
            if (i.tag == tag && !i.title.empty()) return i;
        ADD_FAILURE() << "no item " << tag;
        return menu.items.front();
    }
};

TEST(BoardMenus, TheClipMenuActsOnASelectionThatHoldsTheClip) {
    Rig rig;
    const auto a = rig.clip(0, 0, 8), b = rig.clip(0, 16, 8), c = rig.clip(1, 0, 8);
    // Another Clip is selected at first. Opening the menu on one outside the Selection selects
    // that one instead, so the commands act on what was clicked.
    rig.state->boardSelection.clips = {b};
    BoardMenu menu = rig.menuAt(rig.at(2, 0));
    EXPECT_EQ(menu.kind, BoardMenuKind::Clip);
    EXPECT_EQ(rig.state->boardSelection.clips, (std::vector<workspace::ClipKey>{a}));
    EXPECT_EQ(menu.items.back().title, "Delete");
    // Nothing has been copied yet, so there is nothing to paste.
    EXPECT_FALSE(rig.item(menu, kBoardPaste).enabled);
    EXPECT_FALSE(rig.item(menu, kBoardMakeUnique).enabled);

    rig.state->boardSelection.clips = {a, b, c};
    // Step 18 is inside b, which is part of the Selection, so all three Clips stay selected and
    // the title counts them.
    menu = rig.menuAt(rig.at(18, 0));
    EXPECT_EQ(rig.state->boardSelection.clips.size(), 3u);
    EXPECT_EQ(menu.items.back().title, "Delete 3 clips");
    // One Clip on each of two Tracks does not merge; two of one Track do.
    rig.state->boardSelection.clips = {a, c};
    EXPECT_FALSE(rig.item(rig.menuAt(rig.at(2, 0)), kBoardMerge).enabled);
    rig.state->boardSelection.clips = {a, b};
    EXPECT_TRUE(rig.item(rig.menuAt(rig.at(2, 0)), kBoardMerge).enabled);
    // This menu was opened while three Clips were selected, but the command works on the Selection
    // at the time of choosing. That is a and b by now, so c is the one left.
    chooseBoardItem(rig.commands, rig.host, menu, rig.item(menu, kBoardDelete));
    EXPECT_EQ(rig.project().clipCount, 1);
    // Another Clip between two selected ones stops the merge.
    const auto d = rig.clip(1, 40, 8), e = rig.clip(1, 60, 8);
    rig.state->boardSelection.clips = {c, e};
    // Makes sure that the Clip in between, at Step 40, is there, so that it is the reason why
    // those at 0 and 60 can't merge.
    EXPECT_GE(workspace::clipIndex(rig.project(), d), 0);
    EXPECT_FALSE(rig.item(rig.menuAt(rig.at(2, 1)), kBoardMerge).enabled);
}

TEST(BoardMenus, RepeatsShowsMixedAndTurnsEveryClipOn) {
    Rig rig;
    const auto a = rig.clip(0, 0, 8), b = rig.clip(0, 16, 8);
    workspace::Selection one;
    one.clips = {a};
    ASSERT_TRUE(board::setRepeats(rig.project(), one, true).ok);
    rig.state->boardSelection.clips = {a, b};
    const BoardMenu menu = rig.menuAt(rig.at(2, 0));
    EXPECT_EQ(rig.item(menu, kBoardRepeats).state, kItemMixed);
    // From a mixed state the choice turns both on. Switching each one over would have turned a
    // off.
    chooseBoardItem(rig.commands, rig.host, menu, rig.item(menu, kBoardRepeats));
    EXPECT_NE(rig.project().clips[workspace::clipIndex(rig.project(), a)].repeats, 0);
    EXPECT_NE(rig.project().clips[workspace::clipIndex(rig.project(), b)].repeats, 0);
    EXPECT_EQ(rig.item(rig.menuAt(rig.at(2, 0)), kBoardRepeats).state, kItemOn);
}

TEST(BoardMenus, APasteFromTheEmptyPlaceMenuLandsOnItsGridStep) {
    Rig rig(1);  // grid 16
    ASSERT_EQ(rig.board.gridUnit(), 16u);
    const auto k = rig.clip(0, 0, 8);
    rig.state->boardSelection.clips = {k};
    rig.commands.command(kBoardCopy);
    // At one point per Step the grid unit is 16, so the click at 37 counts as 32. The caret and
    // the playhead go there when the menu opens, before an item is chosen.
    const BoardMenu menu = rig.menuAt(rig.at(37, 2));
    ASSERT_EQ(menu.kind, BoardMenuKind::Empty);
    // The Selection is emptied by opening the menu, but the copied Clip is kept apart from it and
    // can still be pasted.
    EXPECT_TRUE(rig.state->boardSelection.clips.empty());
    EXPECT_EQ(rig.fields.pasteTrack, 2);
    EXPECT_EQ(rig.fields.pasteAt, 32u);
    EXPECT_EQ(rig.host.playhead, (std::vector<int>{32}));
    EXPECT_FALSE(rig.follow);
    ASSERT_TRUE(rig.item(menu, kBoardPaste).enabled);
    chooseBoardItem(rig.commands, rig.host, menu, rig.item(menu, kBoardPaste));
    EXPECT_GE(workspace::clipIndex(rig.project(), {2, 32}), 0);
    // "Add Clip" makes one at the clicked place on the grid.
    const BoardMenu again = rig.menuAt(rig.at(70, 1));
    chooseBoardItem(rig.commands, rig.host, again, rig.item(again, kAddClip));
    // The click at 70 goes down to the grid line at 64, so the check is that a Clip covers Step 70
    // and not that one starts there.
    EXPECT_GE(kelvo::clipAt(rig.project(), 1, 70), 0);
}

TEST(BoardMenus, TheHeaderOffersMarkersOnTheStripAndNothingOnTheRuler) {
    Rig rig(4);
    int index = -1;
    ASSERT_TRUE(board::addMarkerAt(rig.project(), 8, "", &index).ok);
    // Filled in by hand because nothing is painted here, and the Marker menu is found through the
    // drawn flags.
    rig.board.drawn.markers = {{0, {rig.board.xForStep(8), 4, 30, 12}}};
    EXPECT_EQ(rig.menuAt({rig.board.xForStep(30), rig.board.rulerRect().midY()}).kind, BoardMenuKind::None);
    const BoardMenu strip = rig.menuAt({rig.board.xForStep(29), rig.board.stripRect().midY()});
    ASSERT_EQ(strip.kind, BoardMenuKind::Strip);
    EXPECT_EQ(strip.items.front().title, "Add Marker");
    // The menu keeps the grid step it was opened on, 29 taken down to 28. That lets an item chosen
    // later still act on the clicked place.
    EXPECT_EQ(strip.stripStep, 28u);
    const BoardMenu marker = rig.menuAt({rig.board.xForStep(8) + 1, rig.board.stripRect().midY()});
    ASSERT_EQ(marker.kind, BoardMenuKind::Marker);
    EXPECT_EQ(rig.fields.markerPick, 0);
    chooseBoardItem(rig.commands, rig.host, marker, rig.item(marker, kMarkerRename));
    EXPECT_EQ(rig.host.renamed, 0);
    // The strip's menu is used after the Marker's menu was opened, and it still adds its Marker.
    chooseBoardItem(rig.commands, rig.host, strip, strip.items.front());
    EXPECT_EQ(rig.project().markerCount, 2);
}

TEST(BoardMenus, HoverCursorsFollowThePartUnderThePointer) {
    Rig rig;
    const auto k = rig.clip(0, 0, 16);
    int marker = -1;
    ASSERT_TRUE(board::addMarkerAt(rig.project(), 30, "", &marker).ok);
    rig.board.drawn.markers = {{0, {rig.board.xForStep(30), 4, 30, 12}}};
    int cursor = -1;
    // The result tells whether the hover changed, and the cursor comes back through the last
    // argument. Half a Step further on the same Clip and part are hit, so the second call gives
    // false and no update is needed.
    EXPECT_TRUE(hoverAt(rig.board, rig.at(8, 0), cursor));
    EXPECT_EQ(cursor, kCursorArrow);
    EXPECT_EQ(rig.board.hover.key, k);
    EXPECT_FALSE(hoverAt(rig.board, rig.at(8.5, 0), cursor));
    // One point inside the Clip's end, in the zone that trims it.
    EXPECT_TRUE(hoverAt(rig.board, {rig.board.xForStep(16) - 1, rig.at(0, 0).y}, cursor));
    EXPECT_EQ(cursor, kCursorResize);
    // Moving onto the Marker leaves the Clip, so the hover over Clips is cleared along with the
    // change of cursor.
    EXPECT_TRUE(hoverAt(rig.board, {rig.board.xForStep(30) + 2, rig.board.stripRect().midY()}, cursor));
    EXPECT_FALSE(rig.board.hover.hovering);
    EXPECT_EQ(cursor, kCursorPointing);
}

TEST(BoardMenus, WheelAndPinchZoomAreClampedPerEvent) {
    // With true the delta is divided by 80, with false by 8, and the exponent is held between -1
    // and 1: 40 / 80 is 0.5 and 3 / 8 is 0.375, while 400 / 80 is 5 and becomes 1. Using exp makes
    // equal scrolls up and down cancel out.
    EXPECT_DOUBLE_EQ(wheelZoom(40, true), std::exp(0.5));
    EXPECT_DOUBLE_EQ(wheelZoom(400, true), std::exp(1.0));
    EXPECT_DOUBLE_EQ(wheelZoom(-400, true), std::exp(-1.0));
    EXPECT_DOUBLE_EQ(wheelZoom(3, false), std::exp(0.375));
    EXPECT_DOUBLE_EQ(wheelZoom(0, true), 1);
    // The factor is 1 plus the magnification, held between 0.25 and 4: 1 - 0.9 is 0.1 and becomes
    // 0.25, 1 + 5 is 6 and becomes 4. The lower limit keeps the zoom from reaching zero or below.
    EXPECT_DOUBLE_EQ(pinchZoom(-0.9), 0.25);
    EXPECT_DOUBLE_EQ(pinchZoom(0.5), 1.5);
    EXPECT_DOUBLE_EQ(pinchZoom(5), 4);
}

TEST(BoardMenus, CutCopiesThenDeletes) {
    Rig rig;
    const auto k = rig.clip(0, 0, 8);
    rig.state->boardSelection.clips = {k};
    boardEditAction(rig.commands, BoardEditAction::Cut);
    EXPECT_EQ(rig.project().clipCount, 0);
    // The copy has to come first, as after the delete the Clip would no longer be there to copy.
    EXPECT_FALSE(rig.commands.clipboard.pieces.empty());
    // The caret is set by hand in place of a click. The paste follows it, so the Clip cut from
    // Track 0 at Step 0 turns up on Track 1 at Step 4.
    rig.fields.pasteTrack = 1;
    rig.fields.pasteAt = 4;
    boardEditAction(rig.commands, BoardEditAction::Paste);
    EXPECT_GE(workspace::clipIndex(rig.project(), {1, 4}), 0);
}

}  // namespace board_menus_test
}  // namespace kelvo::app
