// The Song board's press, drag and release over the controller's state, without a window: the
// drag threshold, moves from the press-time copy, live trims and Escape, Clips made by dragging,
// the marquee, the ruler's time range, Markers and the edge auto-scroll.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/board_gestures.h"
#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/board_lengths.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "support/quiet_board_host.h"
#include "sound/track_ops.h"

namespace kelvo::app {
namespace board_gestures_test {

// Records what the gestures ask of the host, so the tests can check requests in order and count.
// Time is a plain number that stands still until a test moves it, which makes the hold tests exact
// without waiting. A jump to -1 in the list is the withdrawal of an earlier jump.
struct Host : test::QuietBoardHost {
    std::vector<std::pair<std::string, int>> hints;
    std::vector<int> playhead, cursors;
    std::vector<double> rowScrolls;
    std::vector<int> jumps;
    int fits = 0;
    bool playing = false;
    double clock = 50;
    void jumpTo(int marker) override { jumps.push_back(marker); }
    double now() override { return clock; }
    void boardHint(const std::string& text, int kind) override { hints.push_back({text, kind}); }
    void placePlayheadAtSong(int step) override { playhead.push_back(step); }
    void setCursor(int cursor) override { cursors.push_back(cursor); }
    void scrollRowsBy(double d) override { rowScrolls.push_back(d); }
    void fitSong() override { ++fits; }
    bool enginePlaying() override { return playing; }
};

// A board 800 points wide over rows 40 high, `zoom` points per Step.
struct Rig {
    // The order of these members matters: the geometry, commands and gestures are each built from
    // members above them. They share one state, one set of fields and one follow flag, so a change
    // made through one is seen by the others.
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    ArrangeFields fields;
    bool follow = true;
    Host host;
    BoardGeometry board{*state, fields, follow};
    BoardCommands commands{*state, fields, follow, host};
    BoardGestures gestures{board, commands, follow, host};

    // The 800 by 400 content comes from 816 and 412 less the margins. geometry() runs last because
    // the point helpers below turn Steps into x by the scale it works out.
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
    // A key is a Track and a start Step, so a moved Clip no longer answers to its old key. Null
    // therefore means that no Clip starts there. The pointer leads into the Project's own array
    // and should be fetched again after an edit.
    const Clip* clipOf(workspace::ClipKey key) {
        const int i = workspace::clipIndex(project(), key);
        return i < 0 ? nullptr : &project().clips[i];
    }
    // The middle of a Track row at a Song step.
    shell::Point at(double step, int track) { return {board.xForStep(step), board.rowY(track) + board.rowHeight / 2}; }
    shell::Point ruler(double step) { return {board.xForStep(step), board.rulerRect().midY()}; }
    shell::Point strip(double step) { return {board.xForStep(step), board.stripRect().midY()}; }
    static BoardMouse mouse(shell::Point p, bool shift = false, bool option = false, bool command = false) {
        return {p, shift, option, command, 1};
    }
    // Runs a whole gesture: press, one drag event per point, and release at the last point. An
    // empty path is a plain click. Only the modifiers of flags are used, since its point is
    // overwritten each time.
    void drag(shell::Point from, std::vector<shell::Point> path, BoardMouse flags = {}) {
        flags.point = from;
        gestures.mouseDown(flags);
        for (shell::Point p : path) {
            flags.point = p;
            gestures.mouseDragged(flags);
        }
        flags.point = path.empty() ? from : path.back();
        gestures.mouseUp(flags);
    }
    // Compares the Project byte for byte, so a change in a field that no test names is noticed
    // too.
    bool sameBytes(const Project& other) { return std::memcmp(&project(), &other, sizeof(Project)) == 0; }
};

shell::Point offset(shell::Point p, double dx, double dy = 0) { return {p.x + dx, p.y + dy}; }

TEST(BoardGestures, TwoPointsAreAClickAndThreeStartAMove) {
    Rig rig;
    const auto a = rig.clip(0, 8, 8), b = rig.clip(0, 32, 8);
    rig.state->boardSelection.clips = {a, b};
    // Step 10 lies inside the first Clip, which runs from 8 to 16, and well clear of its edges, so
    // the press is on the body.
    const shell::Point press = rig.at(10, 0);
    rig.gestures.mouseDown(Rig::mouse(press));
    EXPECT_EQ(rig.gestures.kind(), kDragPress);
    rig.gestures.mouseDragged(Rig::mouse(offset(press, 2)));
    EXPECT_EQ(rig.gestures.kind(), kDragPress);
    // There is no press-time copy yet: it appears once the drag passes the threshold, so a plain
    // click leaves none behind.
    EXPECT_EQ(rig.gestures.base(), nullptr);
    rig.gestures.mouseUp(Rig::mouse(offset(press, 2)));
    // A click on one of two selected Clips leaves it alone in the Selection.
    EXPECT_EQ(rig.state->boardSelection.clips, (std::vector<workspace::ClipKey>{a}));
    EXPECT_TRUE(rig.state->undoStack.empty());

    rig.state->boardSelection.clips = {a, b};
    rig.gestures.mouseDown(Rig::mouse(press));
    // The three points go downwards and stay within the 40 point row, so the move begins but its
    // target is the Clip's own place.
    rig.gestures.mouseDragged(Rig::mouse(offset(press, 0, 3)));
    EXPECT_EQ(rig.gestures.kind(), kDragMove);
    ASSERT_NE(rig.gestures.base(), nullptr);
    EXPECT_TRUE(rig.state->viewDrag);
    rig.gestures.mouseUp(Rig::mouse(offset(press, 0, 3)));
    // Back where it started: nothing changes and no undo step is left; both stay selected.
    EXPECT_EQ(rig.state->boardSelection.clips.size(), 2u);
    EXPECT_TRUE(rig.state->undoStack.empty());
    EXPECT_FALSE(rig.state->viewDrag);
}

TEST(BoardGestures, AMoveWorksFromThePressTimeCopyNotFromDeltas) {
    Rig rig;
    const auto k = rig.clip(1, 16, 8);
    const shell::Point press = rig.at(18, 1);
    rig.gestures.mouseDown(Rig::mouse(press));
    rig.gestures.mouseDragged(Rig::mouse(offset(press, 50)));
    // dropStep is the distance from the press, not a Song step: 50 points at 10 per Step are 5.
    // The next event is 20 points from the press and gives 2; adding the two events up would have
    // given 7.
    EXPECT_EQ(rig.board.gesture.dropStep, 5);
    rig.gestures.mouseDragged(Rig::mouse(offset(press, 20)));
    EXPECT_EQ(rig.board.gesture.dropStep, 2);
    // The preview changes nothing until the release.
    EXPECT_NE(rig.clipOf(k), nullptr);
    rig.gestures.mouseUp(Rig::mouse(offset(press, 20)));
    // The release does the edit in one go. The Clip's key changes from start 16 to 18, and the
    // Selection is rewritten to the new key, since the old one would name nothing.
    EXPECT_EQ(rig.clipOf(k), nullptr);
    EXPECT_NE(rig.clipOf({1, 18}), nullptr);
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    EXPECT_EQ(rig.state->boardSelection.clips, (std::vector<workspace::ClipKey>{{1, 18}}));
}

TEST(BoardGestures, AMoveBeforeTheStartLandsAtZeroAndAnotherRowMovesTracks) {
    Rig rig;
    rig.clip(0, 4, 8);
    const shell::Point press = rig.at(6, 0);
    // The last point is 30 Steps left of the press and two rows down. The Clip's start would be 4
    // - 30 = -26 and is held at 0, while the change of Track still goes through.
    rig.drag(press, {offset(press, -300), rig.at(6 - 30, 2)});
    EXPECT_NE(rig.clipOf({2, 0}), nullptr);
    EXPECT_EQ(rig.project().clipCount, 1);
}

TEST(BoardGestures, AMoveOntoADrumsTrackIsRefusedWithItsText) {
    Rig rig;
    // Tracks are passed as bits, so 1u << 1 stands for Track 1 alone. Track 0 keeps its kind and
    // its Clip stays melodic.
    ASSERT_TRUE(workspace::setTrackKind(rig.project(), 1u << 1, TrackKind::DRUMS).ok);
    rig.clip(0, 0, 8);
    const auto before = std::make_unique<Project>(rig.project());
    const shell::Point press = rig.at(2, 0);
    rig.drag(press, {rig.at(2, 1)});
    // A refused move leaves the Project untouched and adds no undo step, so the hint is the one
    // sign the user gets.
    EXPECT_TRUE(rig.sameBytes(*before));
    EXPECT_TRUE(rig.state->undoStack.empty());
    ASSERT_FALSE(rig.host.hints.empty());
    EXPECT_EQ(rig.host.hints.back(), (std::pair<std::string, int>{"Melodic clips go on a melodic track", 1}));
}

TEST(BoardGestures, OptionCopiesAndShiftSwitchesThePreviewAtOnce) {
    Rig rig;
    rig.clip(0, 0, 8);
    rig.clip(0, 16, 8);
    const shell::Point press = rig.at(2, 0);
    rig.gestures.mouseDown(Rig::mouse(press));
    // 120 points carry the Clip to 12 to 20, over the second one at 16 to 24. Without shift the
    // preview cuts what lies underneath; with shift it pushes it aside.
    rig.gestures.mouseDragged(Rig::mouse(offset(press, 120)));  // onto the second Clip at 12
    EXPECT_TRUE(rig.board.gesture.push.empty());
    EXPECT_FALSE(rig.board.gesture.cuts.empty());
    // The modifier changes while the pointer rests. The preview has to be worked out again here,
    // or it would show the wrong result until the next mouse event.
    rig.gestures.flagsChanged(true, false, false);
    EXPECT_FALSE(rig.board.gesture.push.empty());
    EXPECT_TRUE(rig.board.gesture.cuts.empty());
    // The pending move has to be dropped before the next drag, so that only the copy counts in the
    // undo stack below.
    rig.gestures.cancelOperation();
    // Option in place asks for a copy.
    rig.drag(press, {offset(press, 0, 4)}, Rig::mouse({}, false, true));
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
}

TEST(BoardGestures, EscapeDuringATrimLeavesTheProjectAndNoUndoStep) {
    Rig rig;
    const auto a = rig.clip(0, 0, 8), b = rig.clip(1, 0, 8), c = rig.clip(2, 0, 8);
    rig.state->boardSelection.clips = {a, b, c};
    const auto before = std::make_unique<Project>(rig.project());
    // The right edge of one of three selected Clips trims all three.
    const shell::Point press = rig.at(8, 1);
    // One point inside the end at x 80 falls in the right grab zone, so the press starts a trim
    // instead of a move.
    rig.gestures.mouseDown(Rig::mouse(offset(press, -1)));
    EXPECT_EQ(rig.gestures.kind(), kDragTrimRight);
    // The press was at -1, so +39 is 40 points, or 4 Steps, and 8 becomes 12. Unlike a move, a
    // trim writes to the Project during the drag.
    rig.gestures.mouseDragged(Rig::mouse(offset(press, 39)));
    EXPECT_TRUE(rig.state->gesture);
    for (const auto& key : {a, b, c}) EXPECT_EQ(rig.clipOf(key)->length, 12u);
    // Now 20 points from the press: the length is 8 + 2 = 10, counted from the length at the press
    // and not from the 12 of the previous event.
    rig.gestures.mouseDragged(Rig::mouse(offset(press, 19)));
    for (const auto& key : {a, b, c}) EXPECT_EQ(rig.clipOf(key)->length, 10u);
    rig.gestures.cancelOperation();
    EXPECT_FALSE(rig.gestures.dragging());
    // Because the trim was live, Escape has to put the old lengths back, and it does so without
    // leaving an undo step.
    EXPECT_TRUE(rig.sameBytes(*before));
    EXPECT_TRUE(rig.state->undoStack.empty());
    EXPECT_FALSE(rig.state->gesture);

    rig.drag(offset(press, -1), {offset(press, 39)});
    // Three Clips trimmed by one drag make one undo step, and undoing it gives back the exact
    // bytes from before.
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
    rig.state->projectUndo(false);
    EXPECT_TRUE(rig.sameBytes(*before));
}

TEST(BoardGestures, EscapeDuringAMoveRestoresTheSelection) {
    Rig rig;
    const auto a = rig.clip(0, 0, 8), b = rig.clip(0, 16, 8);
    rig.state->boardSelection.clips = {a, b};
    const shell::Point press = rig.at(2, 0);
    rig.gestures.mouseDown(Rig::mouse(press));
    rig.gestures.mouseDragged(Rig::mouse(offset(press, 40)));
    // The Selection is emptied in the middle of the drag, so the keys found after Escape must come
    // from what was kept at the press.
    rig.state->boardSelection.clips.clear();
    rig.gestures.cancelOperation();
    EXPECT_EQ(rig.state->boardSelection.clips, (std::vector<workspace::ClipKey>{a, b}));
    EXPECT_EQ(rig.project().clips[0].start, 0u);
    EXPECT_EQ(rig.host.cursors.back(), kCursorArrow);
}

TEST(BoardGestures, CommandDraggingMakesAClipOnTheGrid) {
    // Grid 4 at 4 points per Step.
    {
        Rig rig(4);
        ASSERT_EQ(rig.board.gridUnit(), 4u);
        // The Clip covers whole grid cells: the press at 5 goes down to 4 and the release at 14.3
        // goes up to 16, which makes 12 Steps. The point at 9 along the way has no effect on the
        // result.
        rig.drag(rig.at(5, 0), {rig.at(9, 0), rig.at(14.3, 0)}, Rig::mouse({}, false, false, true));
        ASSERT_EQ(rig.project().clipCount, 1);
        EXPECT_EQ(rig.project().clips[0].start, 4u);
        EXPECT_EQ(rig.project().clips[0].length, 12u);
        EXPECT_EQ(rig.state->undoStack.size(), 1u);
        EXPECT_EQ(rig.state->boardSelection.clips, (std::vector<workspace::ClipKey>{{0, 4}}));
    }
    {
        // Up to the next Clip's start only.
        Rig rig(4);
        rig.clip(0, 10, 4);
        // The grid would end this Clip at 16, but the next one starts at 10, so it gets the 6
        // Steps in between and its neighbour isn't cut.
        rig.drag(rig.at(5, 0), {rig.at(14.3, 0)}, Rig::mouse({}, false, false, true));
        EXPECT_NE(rig.clipOf({0, 4}), nullptr);
        EXPECT_EQ(rig.clipOf({0, 4})->length, 6u);
    }
    {
        // To the left: from the pointer's grid line to the end of the pressed cell.
        Rig rig(4);
        rig.clip(0, 0, 3);
        // The pressed cell is 12 to 16, so the end is 16. The pointer's grid line is 0, but the
        // Clip there runs to 3, so the new one starts at 3, off the grid, and is 16 - 3 = 13 long.
        rig.drag(rig.at(13, 0), {rig.at(1.2, 0)}, Rig::mouse({}, false, false, true));
        EXPECT_NE(rig.clipOf({0, 3}), nullptr);
        EXPECT_EQ(rig.clipOf({0, 3})->length, 13u);
    }
}

TEST(BoardGestures, AClickOnAnEmptyPlaceParksThePlayheadAndThePasteCaret) {
    Rig rig(4);
    // With a grid of 4, Step 37.5 goes to 36. The click sets the caret, selects the row's Track
    // and turns follow off, so the view won't run after the playhead.
    rig.drag(rig.at(37.5, 2), {});
    EXPECT_EQ(rig.fields.pasteTrack, 2);
    EXPECT_EQ(rig.fields.pasteAt, 36u);
    EXPECT_EQ(rig.host.playhead, (std::vector<int>{36}));
    EXPECT_EQ(rig.state->track, 2);
    EXPECT_FALSE(rig.follow);
    // While playing the playhead stays.
    rig.host.playing = true;
    // The caret moves to Step 20 as before, but no second request for the playhead reaches the
    // host: its list still has the one entry from the first click.
    rig.drag(rig.at(21, 1), {});
    EXPECT_EQ(rig.fields.pasteAt, 20u);
    EXPECT_EQ(rig.host.playhead.size(), 1u);
}

TEST(BoardGestures, AMarqueeWithShiftAddsAndWithoutReplaces) {
    Rig rig;
    const auto a = rig.clip(0, 0, 8), b = rig.clip(1, 20, 8), c = rig.clip(2, 20, 8);
    rig.state->boardSelection.clips = {a};
    // A time range is set beforehand to show that a marquee clears it, so Clips and time aren't
    // selected together.
    rig.fields.timeSelection = {0, 4};
    // The box stays inside row 1, so it meets the Clip there and not the one at the same Steps in
    // row 2. Shift adds it to the Clip already selected.
    rig.drag(rig.at(18, 1), {offset(rig.at(30, 1), 0, 5)}, Rig::mouse({}, true));
    EXPECT_EQ(rig.state->boardSelection.clips, (std::vector<workspace::ClipKey>{a, b}));
    EXPECT_EQ(rig.fields.timeSelection.to, 0u);
    // Without shift the box over rows 1 and 2 replaces the Selection, and the Clip on Track 0
    // drops out. The open Clip becomes the first of the two found.
    rig.drag(rig.at(18, 1), {rig.at(30, 2)});
    EXPECT_EQ(rig.state->boardSelection.clips, (std::vector<workspace::ClipKey>{b, c}));
    EXPECT_EQ(rig.state->openClip, b);
}

TEST(BoardGestures, ARulerDragSelectsTimeSnappedToTheGrid) {
    Rig rig(4);
    // Both ends go to the nearest grid line: 3.4 to 4 and 9.6 to 8.
    rig.drag(rig.ruler(3.4), {rig.ruler(6), rig.ruler(9.6)});
    EXPECT_EQ(rig.fields.timeSelection.from, 4u);
    EXPECT_EQ(rig.fields.timeSelection.to, 8u);
    // A range that rounds to nothing clears it.
    rig.drag(rig.ruler(8.5), {rig.ruler(9.9)});
    EXPECT_FALSE(rig.fields.timeSelection.from < rig.fields.timeSelection.to);
    // A click on the ruler moves the playhead to the grid step.
    rig.drag(rig.ruler(10.5), {});
    EXPECT_EQ(rig.host.playhead.back(), 8);
}

TEST(BoardGestures, DraggingTheSelectedTimeMovesItOnRelease) {
    Rig rig;
    rig.clip(0, 0, 8);
    rig.commands.selectTime({0, 8});
    const auto before = std::make_unique<Project>(rig.project());
    // The press at Step 2 is inside the selected 0 to 8 and command is held, so it takes hold of
    // the range instead of starting a new one. Until the pointer moves it stays a mere press.
    rig.gestures.mouseDown(Rig::mouse(rig.ruler(2), false, false, true));
    EXPECT_EQ(rig.gestures.kind(), kDragTimePress);
    rig.gestures.mouseDragged(Rig::mouse(rig.ruler(18), false, false, true));
    EXPECT_EQ(rig.gestures.kind(), kDragTime);
    // 18 - 2 = 16 Steps from the press. The Project isn't touched before the release, so the byte
    // comparison still holds during the drag.
    EXPECT_EQ(rig.board.gesture.dropStep, 16);
    EXPECT_TRUE(rig.sameBytes(*before));
    rig.gestures.mouseUp(Rig::mouse(rig.ruler(18), false, false, true));
    EXPECT_NE(rig.clipOf({0, 16}), nullptr);
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
}

TEST(BoardGestures, AMarkerDragMovesItLiveAndEscapePutsItBack) {
    Rig rig;
    int index = -1;
    ASSERT_TRUE(board::addMarkerAt(rig.project(), 8, "", &index).ok);
    rig.board.drawn.markers = {{0, {rig.board.xForStep(8), 4, 30, 12}}};
    const auto before = std::make_unique<Project>(rig.project());
    // One point right of the Marker's line, so the press lands on the line and can become a drag.
    rig.gestures.mouseDown(Rig::mouse(offset(rig.strip(8), 1)));
    EXPECT_EQ(rig.gestures.kind(), kDragMarkerPress);
    rig.gestures.mouseDragged(Rig::mouse(offset(rig.strip(12), 1)));
    EXPECT_EQ(rig.gestures.kind(), kDragMarker);
    // The Marker has already moved in the Project while the button is down, so Escape has to
    // restore it. Its undo stack stays empty all the same.
    EXPECT_EQ(rig.project().markers[0].at, 12u);
    EXPECT_EQ(rig.fields.markerPick, 0);
    rig.gestures.cancelOperation();
    EXPECT_TRUE(rig.sameBytes(*before));
    EXPECT_TRUE(rig.state->undoStack.empty());
}

TEST(BoardGestures, APlayingMarkerPressJumpsAndAHoldOrADragWithdrawsIt) {
    struct Case {
        double held;
        double drag;  // points
        std::vector<int> jumps;
    };
    // The first field is the time held, the second the points dragged. The jump is made at the
    // press and taken back with -1 when the press proves to be something else: 0.35 is a hold, 0.2
    // is still a click, and a drag of 40 points withdraws it however short it is.
    for (const Case& c : {Case{0.35, 0, {0, -1}}, Case{0.2, 0, {0}}, Case{0.1, 40, {0, -1}}}) {
        SCOPED_TRACE(c.held);
        Rig rig;
        int index = -1;
        rig.clip(0, 0, 32);  // the Song, and the Marker's Section, run to 32
        ASSERT_TRUE(board::addMarkerAt(rig.project(), 8, "VERSE", &index).ok);
        rig.board.drawn.markers = {{0, {rig.board.xForStep(8), 4, 60, 12}}};
        // The host and the telemetry are separate sources for whether the song plays, so both are
        // set to agree.
        rig.host.playing = true;
        rig.state->telemetry.playing = true;
        rig.state->telemetry.step = 10;
        // On the name, not the line: a jump.
        const shell::Point name = offset(rig.strip(8), 20);
        rig.gestures.mouseDown(Rig::mouse(name));
        EXPECT_EQ(rig.host.jumps, (std::vector<int>{0}));
        if (c.drag > 0) rig.gestures.mouseDragged(Rig::mouse(offset(name, c.drag)));
        // The clock moves between press and release, as the held time is the difference of the two
        // readings.
        rig.host.clock += c.held;
        rig.gestures.mouseUp(Rig::mouse(offset(name, c.drag)));
        EXPECT_EQ(rig.host.jumps, c.jumps);
    }
}

TEST(BoardGestures, TheEdgesScrollAtMost24PointsPerEvent) {
    Rig rig(10);
    rig.clip(0, 0, 200);
    rig.board.geometry();
    const shell::Rect rows = rig.board.rowsRect();
    // The zone at each edge is 24 points deep, and the scroll is how far the pointer is into it:
    // 10 points from the edge give 24 - 10 = 14. Far outside, the amount is capped at 24, so 14
    // becomes 38.
    rig.gestures.dragScroll({rows.right() - 10, rows.y + 60});
    EXPECT_DOUBLE_EQ(rig.fields.boardScroll, 14);
    rig.gestures.dragScroll({rows.right() + 300, rows.y + 60});
    EXPECT_DOUBLE_EQ(rig.fields.boardScroll, 38);
    // Two events to the left take 48 from 38 and the scroll stops at 0. The third shows that it
    // stays there.
    rig.gestures.dragScroll({rows.x - 100, rows.y + 60});
    rig.gestures.dragScroll({rows.x - 100, rows.y + 60});
    EXPECT_DOUBLE_EQ(rig.fields.boardScroll, 0);
    rig.gestures.dragScroll({rows.x - 100, rows.y + 60});
    EXPECT_DOUBLE_EQ(rig.fields.boardScroll, 0);
    EXPECT_TRUE(rig.host.rowScrolls.empty());
    // Near the rows' bottom and top the rows scroll; far up in the header nothing does.
    rig.gestures.dragScroll({rows.midX(), rows.bottom() - 4});
    rig.gestures.dragScroll({rows.midX(), rows.y - 10});
    rig.gestures.dragScroll({rows.midX(), rows.y - 30});
    // 4 points above the bottom give 24 - 4 = 20. 10 points above the top would give 34 and is
    // capped at 24, upwards. 30 points above the top asks for nothing, so the list has two entries
    // for three events.
    EXPECT_EQ(rig.host.rowScrolls, (std::vector<double>{20, -24}));
}

TEST(BoardGestures, TheLoopGripKeepsThePatternBetweenOneAnd1024Steps) {
    Rig rig(10);
    const auto k = rig.clip(0, 0, 32);
    workspace::Selection sel;
    sel.clips = {k};
    ASSERT_TRUE(board::setRepeats(rig.project(), sel, true).ok);
    // The Pattern is 8 Steps long in a Clip of 32, so it comes round inside the Clip and the grip
    // has a place away from the right edge.
    ASSERT_TRUE(board::setPatternLength(rig.project(), 0, rig.clipOf(k)->pattern, 8, false).ok);
    rig.state->boardSelection.clips = {k};
    int part = -1;
    // Find the grip along the Clip's row.
    shell::Point grip{};
    // Walks the row point by point until the hit test itself reports the grip, so the test doesn't
    // depend on how wide the grip is. 320 is the Clip's width, 32 * 10.
    for (double x = 0; x < 320 && part != kPartGrip; x += 1) {
        grip = {x, rig.at(0, 0).y};
        rig.board.clipAt(grip, 0, part);
    }
    ASSERT_EQ(part, kPartGrip);
    rig.gestures.mouseDown(Rig::mouse(grip));
    EXPECT_EQ(rig.gestures.kind(), kDragGrip);
    // 40 Steps to the left would make the length 8 - 40, and it is held at 1. The next event asks
    // for 2000 more than the starting 8 and is held at 1024.
    rig.gestures.mouseDragged(Rig::mouse(offset(grip, -400)));
    EXPECT_EQ(patternLength(rig.project(), 0, rig.clipOf(k)->pattern), 1);
    rig.gestures.mouseDragged(Rig::mouse(offset(grip, 20000)));
    EXPECT_EQ(patternLength(rig.project(), 0, rig.clipOf(k)->pattern), 1024);
    rig.gestures.mouseUp(Rig::mouse(offset(grip, 20000)));
    // The length was written at each event, yet the whole drag is a single undo step.
    EXPECT_EQ(rig.state->undoStack.size(), 1u);
}

}  // namespace board_gestures_test
}  // namespace kelvo::app
