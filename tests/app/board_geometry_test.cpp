// The Song board's coordinates and hit tests, without a QApplication.
#include <gtest/gtest.h>

#include <memory>

#include "app/board_geometry.h"
#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {
namespace board_geometry_test {

// A controller state over the empty song and a board whose content is `contentWidth` wide.
struct Board {
    // The geometry keeps working on the state, fields and follow flag passed to it, so these three
    // are declared before it and are ready when it is constructed. Declaring one of them after
    // board would hand the geometry an object not yet built.
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    ArrangeFields fields;
    bool follow = true;
    BoardGeometry board{*state, fields, follow};

    // The margins take 16 points of width and 12 of height, so they are added back here and a test
    // can name its content size directly: Board(400) gives a width of 416 and a content of 400.
    explicit Board(double contentWidth = 400, double contentHeight = 300) {
        board.width = contentWidth + 16;
        board.height = contentHeight + 12;
    }
    Project& project() { return state->project; }
    // Uses EXPECT because a function that returns a value can't hold an ASSERT. When a Clip can't
    // be made the test is marked failed but runs on with whatever the key then holds.
    workspace::ClipKey clip(int track, std::uint32_t start, std::uint32_t length) {
        workspace::ClipKey key;
        EXPECT_TRUE(board::createClip(project(), track, start, length, &key).ok);
        return key;
    }
    // The key must name a Clip that exists, since the index is used without a check. The result
    // refers into the Project, so tests that want to alter a Clip copy it first.
    const Clip& clipOf(workspace::ClipKey key) { return project().clips[workspace::clipIndex(project(), key)]; }
};

TEST(BoardGeometry, ContentIsTheBoundsInsideTheMargins) {
    Board b(400, 300);
    EXPECT_EQ(b.board.content(), (shell::Rect{0, 0, 400, 300}));
    // Both sizes are now smaller than their margins, 10 against 16 and 5 against 12, and the
    // content stops at zero instead of turning negative.
    b.board.width = 10;
    b.board.height = 5;
    EXPECT_EQ(b.board.content(), (shell::Rect{0, 0, 0, 0}));
}

TEST(BoardGeometry, AnEmptySongWithoutZoomGetsTwelvePointsPerStepIn400) {
    Board b(400);
    // The view is divided into 32 Steps and the width is held between 3 and 12: 400 / 32 is 12.5,
    // cut to 12, while 64 / 32 is 2, raised to 3. The 256 point view gives 8 and meets neither
    // limit.
    EXPECT_DOUBLE_EQ(b.board.stepWidth(), 12);
    EXPECT_DOUBLE_EQ(b.board.contentWidth(), 32 * 12);
    // Narrower views shrink the step down to 3 points and no further.
    Board narrow(64);
    EXPECT_DOUBLE_EQ(narrow.board.stepWidth(), 3);
    Board mid(256);
    EXPECT_DOUBLE_EQ(mid.board.stepWidth(), 8);
}

TEST(BoardGeometry, FittingALongSongClampsTheStepWidth) {
    Board b(100);
    // A true fit would need 100 / 4096, about 0.024 points per Step. The lower limit of 0.05 wins,
    // so the content is 4096 * 0.05 = 204.8 points, wider than the view even in fit mode.
    b.clip(0, 0, 4096);
    b.fields.boardScroll = 50;
    b.board.fitSong();
    EXPECT_DOUBLE_EQ(b.board.stepWidthNow(), 0.05);
    EXPECT_NEAR(b.board.contentWidth(), 204.8, 1e-9);
    EXPECT_EQ(b.fields.boardScroll, 0);
    EXPECT_TRUE(b.fields.boardFit);
    // Leaving fit mode keeps the scale.
    EXPECT_DOUBLE_EQ(b.fields.boardZoom, 0.05);
}

TEST(BoardGeometry, AChosenZoomLeavesHalfAViewAfterTheSong) {
    Board b(400);
    b.fields.boardZoom = 100;  // clamped to 64 for drawing, kept as chosen
    b.board.geometry();
    EXPECT_DOUBLE_EQ(b.board.stepWidthNow(), 64);
    EXPECT_DOUBLE_EQ(b.fields.boardZoom, 100);
    // An empty song counts as 16 Steps here, and the room after it is the larger of 16 Steps and
    // half the view. At 64 points per Step half of 400 is about 3 Steps, so 16 is used; at 1 point
    // per Step it is 200 Steps.
    EXPECT_DOUBLE_EQ(b.board.contentWidth(), 64 * (16 + 16));
    b.fields.boardZoom = 1;
    b.board.geometry();
    EXPECT_DOUBLE_EQ(b.board.contentWidth(), 1 * (16 + 200));
}

TEST(BoardGeometry, TheScrollIsClampedAndWrittenBack) {
    Board b(400);
    b.fields.boardZoom = 20;  // 32 * 20 = 640 of content: 240 can scroll
    b.fields.boardScroll = -30;
    b.board.geometry();
    EXPECT_EQ(b.fields.boardScroll, 0);
    b.fields.boardScroll = 1000;
    b.board.geometry();
    EXPECT_DOUBLE_EQ(b.fields.boardScroll, 240);
}

TEST(BoardGeometry, ZoomKeepsTheStepUnderThePointerAndTurnsFollowOff) {
    Board b(400);
    // The Clip makes the song long enough that the scroll limit stays out of the way. At 4 points
    // per Step and scroll 100, x 150 is Step 62.5; at 8 points the scroll has to become 62.5 * 8 -
    // 150 = 350. On an empty song that would be clamped and the Step under the pointer would
    // drift.
    b.clip(0, 0, 256);
    b.fields.boardZoom = 4;
    b.fields.boardScroll = 100;
    b.board.geometry();
    const double x = 150, before = b.board.stepForX(x);
    b.board.zoomBy(2, x);
    EXPECT_DOUBLE_EQ(b.fields.boardZoom, 8);
    EXPECT_NEAR(b.board.stepForX(x), before, 1e-9);
    EXPECT_FALSE(b.follow);
    EXPECT_FALSE(b.fields.boardFit);
}

TEST(BoardGeometry, FollowJumpsOnlyWhenThePlayheadLeavesTheView) {
    Board b(400);
    b.clip(0, 0, 1024);
    b.fields.boardZoom = 10;
    b.state->telemetry.playing = true;
    b.state->telemetry.step = 38;  // x 380: inside, 16 points before the right edge is 384
    EXPECT_FALSE(b.board.followPlayhead());
    EXPECT_EQ(b.fields.boardScroll, 0);
    b.state->telemetry.step = 39;  // x 390: past it
    EXPECT_TRUE(b.board.followPlayhead());
    // The view jumps so that the playhead sits at its left edge, 39 * 10 = 390, instead of
    // creeping along by the few points it was over.
    EXPECT_DOUBLE_EQ(b.fields.boardScroll, 390);
    EXPECT_DOUBLE_EQ(b.board.xForStep(39), 0);
    // Stopped: no playhead, nothing moves.
    b.state->telemetry.playing = false;
    // Step 900 is far outside the view, so a false result here can come from the stopped transport
    // but not from a playhead that happens to be visible.
    b.state->telemetry.step = 900;
    EXPECT_FALSE(b.board.followPlayhead());
}

TEST(BoardGeometry, RevealMovesOnlyForARangeOutOfView) {
    Board b(400);
    b.clip(0, 0, 1024);
    b.fields.boardZoom = 10;
    // Steps 4 to 30 lie at x 40 to 300 and already show in full. Steps 100 to 120 begin at x 1000,
    // beyond the 400 point view, and the reveal puts their start at the left edge.
    EXPECT_FALSE(b.board.revealFrom(4, 30));
    EXPECT_TRUE(b.board.revealFrom(100, 120));
    EXPECT_DOUBLE_EQ(b.fields.boardScroll, 1000);
}

TEST(BoardGeometry, TheGridUnitIsTheFirstPowerOfFourTenPointsWide) {
    struct Case {
        double zoom;
        std::uint32_t unit;
    };
    // The unit grows 1, 4, 16, 64, 256 until it is at least ten points wide. At zoom 2 the widths
    // are 2, 8 and 32, so 16 is chosen; at 0.05, 64 Steps are 3.2 points and 256 are 12.8.
    for (const Case c : {Case{12, 1}, Case{3, 4}, Case{2, 16}, Case{0.5, 64}, Case{0.05, 256}}) {
        Board b(400);
        b.fields.boardZoom = c.zoom;
        EXPECT_EQ(b.board.gridUnit(), c.unit) << c.zoom;
    }
    Board b(400);
    b.fields.boardZoom = 2;
    // With a unit of 16 the position goes to the nearest grid line: Step 25 is past the middle at
    // 24 and goes up to 32, Step 23 goes down to 16. A point left of the song gives 0, which
    // matters because Steps are unsigned.
    EXPECT_EQ(b.board.gridStepAt(-50), 0u);
    EXPECT_EQ(b.board.gridStepAt(2 * 25), 32u);
    EXPECT_EQ(b.board.gridStepAt(2 * 23), 16u);
}

TEST(BoardGeometry, RowsSplitTheGapsBetweenThemAndTheLastRowIsNearest) {
    Board b(400, 600);
    b.project().trackCount = 3;
    b.board.rowTop = 43;
    b.board.rowHeight = 40;
    b.board.rowGap = 4;
    // Row 0 at 43..83, row 1 at 87..127, row 2 at 131..171.
    EXPECT_EQ(b.board.trackAt(42), -1);
    // The gap from 83 to 87 is divided at 85, so a pointer between two rows still belongs to one
    // of them. Below the last row the same half gap counts, which is why 172 is row 2 and 180 is
    // no row.
    EXPECT_EQ(b.board.trackAt(84.9), 0);
    EXPECT_EQ(b.board.trackAt(85), 1);
    EXPECT_EQ(b.board.trackAt(172), 2);
    EXPECT_EQ(b.board.trackAt(180), -1);
    // nearestTrack uses the same rows but never answers -1 for these points: below the last row it
    // gives the last Track, above the first it gives 0.
    EXPECT_EQ(b.board.nearestTrack(180), 2);
    EXPECT_EQ(b.board.nearestTrack(-100), 0);
    // 44 is one row plus one gap, so the rows move up by exactly one place: y 50 now means 94 in
    // unscrolled terms, inside row 1, and row 1 is drawn where row 0 was.
    b.fields.rowScroll = 44;
    EXPECT_EQ(b.board.trackAt(50), 1);
    EXPECT_DOUBLE_EQ(b.board.rowY(1), 43);
}

TEST(BoardGeometry, BusRowsLineUpWithTheColumnAndHiddenRowsNeverMatch) {
    Board b(400, 600);
    b.fields.rowsViewport = {0, 100, 200, 300};
    b.fields.rowScroll = 10;
    // These rects are in the coordinates of the column beside the board. To get a board y, the
    // viewport's top and the row scroll come off and the row top of 43 goes on: 300 - 100 - 10 +
    // 43 = 233. The width comes from the board, not from the column's 200.
    b.board.busRows = {{{0, 300, 200, 30}, false}, {{0, 330, 200, 30}, true}, {{0, 360, 200, 30}, false}};
    b.board.moveRows = {{{0, 390, 200, 20}, false}};
    EXPECT_EQ(b.board.busRow(0), (shell::Rect{0, 43 + 300 - 100 - 10, 400, 30}));
    EXPECT_TRUE(b.board.busRow(1).empty());
    // Indexes run on from busRows into moveRows, so 3 is the first move row, at 390 - 110 + 43 =
    // 323. A hidden row keeps its index, which keeps the numbers of the rows after it steady, but
    // its rect is empty. An index past both lists is empty as well.
    EXPECT_FALSE(b.board.busRow(3).empty());
    EXPECT_TRUE(b.board.busRow(4).empty());
    EXPECT_EQ(b.board.effectAt({10, 233}), 0);
    EXPECT_EQ(b.board.effectAt({10, 263}), -1);  // the hidden row
    EXPECT_EQ(b.board.effectAt({10, 323}), 3);
    b.board.geometry();
    EXPECT_EQ(b.board.effectAt({-1, 233}), -1);  // left of Song step 0
}

TEST(BoardGeometry, GrabZonesAndTheLoopGripFollowTheClipsWidth) {
    Board b(400);
    b.board.geometry();  // 12 points per Step
    const Clip one = b.clipOf(b.clip(0, 0, 1));
    // On a Clip 12 points wide the zones shrink to 3 points, a quarter of its width. That leaves x
    // 3 to 9 as the body, so even a one-Step Clip can still be moved and not just trimmed.
    EXPECT_DOUBLE_EQ(b.board.edgeGrab(one), 3);
    EXPECT_EQ(b.board.partAt({2, 60}, one), kPartLeft);
    EXPECT_EQ(b.board.partAt({6, 60}, one), kPartBody);
    EXPECT_EQ(b.board.partAt({10, 60}, one), kPartRight);
    // 30 points wide, repeating its one-Step Pattern: no grip below 32 points.
    b.fields.boardZoom = 15;
    b.board.geometry();
    // The hit tests take the Clip they are given, so a changed copy is enough and the Project
    // stays as it was. The Pattern is still one Step long, which puts the loop point at x 15 and
    // the zone 5 points to each side of it.
    Clip narrow = one;
    narrow.repeats = 1;
    narrow.length = 2;
    ASSERT_TRUE(b.board.loopInside(narrow));
    EXPECT_EQ(b.board.loopZone(narrow), (shell::Rect{10, 43, 10, 40}));
    EXPECT_EQ(b.board.partAt({15, 60}, narrow), kPartBody);
}

TEST(BoardGeometry, PartsOfARepeatingClip) {
    Board b(400);
    b.fields.boardZoom = 10;
    // A four-Step Pattern played by an eight-Step Clip from x 40 to 120; it comes round again
    // at step 8, x 80.
    const workspace::ClipKey four = b.clip(0, 40, 4);
    // Start, length and repeats are changed on the copy alone. Its Pattern remains the four-Step
    // one made above, so the loop handle falls at 4 + 4 = 8 while the Clip runs to 12.
    Clip c = b.clipOf(four);
    c.start = 4;
    c.length = 8;
    c.repeats = 1;
    b.board.geometry();
    EXPECT_DOUBLE_EQ(b.board.handleStep(c), 8);
    EXPECT_TRUE(b.board.loopInside(c));
    EXPECT_EQ(b.board.loopZone(c), (shell::Rect{75, 43, 10, 40}));
    const double y = 60;
    EXPECT_EQ(b.board.partAt({37, y}, c), kPartLeft);
    EXPECT_EQ(b.board.partAt({44, y}, c), kPartLeft);
    EXPECT_EQ(b.board.partAt({60, y}, c), kPartBody);
    EXPECT_EQ(b.board.partAt({80, y}, c), kPartGrip);
    EXPECT_EQ(b.board.partAt({116, y}, c), kPartRight);
    EXPECT_EQ(b.board.partAt({126, y}, c), kPartBody);  // beyond the grab zone
    // The handle's position is still inside the Clip, but without repeats there is no grip there,
    // and the same point counts as the body.
    c.repeats = 0;
    EXPECT_EQ(b.board.partAt({80, y}, c), kPartBody);
    // Played once, the grip sits just inside the right edge's grab zone.
    c.length = 4;
    EXPECT_FALSE(b.board.loopInside(c));
    // The Clip now ends at x 80. Its right grab zone takes the last 5 points and the grip takes
    // the 8 before it, x 67 to 75, so the two don't compete for the same pointer position.
    EXPECT_EQ(b.board.loopZone(c), (shell::Rect{80 - 5 - 8, 43, 8, 40}));
}

TEST(BoardGeometry, TheRightEdgeReachesPastTheEndButTheLeftDoesNot) {
    Board b(400);
    b.board.geometry();  // 12 points per Step
    b.clip(0, 4, 4);     // x 48 .. 96
    int part = -1;
    // x 100 is 4 points past the Clip's end at 96 and still takes its right edge. x 44 is as far
    // before its start and finds nothing, although partAt alone would accept a point just left of
    // a Clip.
    const int index = b.board.clipAt({100, 60}, 0, part);
    EXPECT_GE(index, 0);
    EXPECT_EQ(part, kPartRight);
    EXPECT_EQ(b.board.clipAt({44, 60}, 0, part), -1);
    // A miss also writes the part and resets it to the body, so a value left from an earlier hit
    // isn't carried over.
    EXPECT_EQ(part, kPartBody);
    EXPECT_EQ(b.board.clipAt({60, 60}, -1, part), -1);
    EXPECT_EQ(b.board.clipAt({70, 60}, 0, part), index);
    EXPECT_EQ(part, kPartBody);
}

TEST(BoardGeometry, MarkersAreHitOnTheirDrawnFlagAndTheirLine) {
    Board b(400);
    b.board.geometry();
    ASSERT_TRUE(board::addMarkerAt(b.project(), 4, "VERSE", nullptr).ok);
    ASSERT_TRUE(board::addMarkerAt(b.project(), 8, "", nullptr).ok);
    // Nothing is painted in this test, so the flags that drawing would leave behind are filled in
    // by hand. Marker hits go by these rects, not by the Markers' Steps.
    b.board.drawn.markers = {{0, {43.5, 2, 40, 15}}, {1, {91.5, 2, 12, 15}}};
    EXPECT_EQ(b.board.markerAt({50, 0.5}), 0);  // grown by two points above
    EXPECT_EQ(b.board.markerAt({95, 10}), 1);
    EXPECT_EQ(b.board.markerAt({200, 10}), -1);
    // The first Marker's line is at 4 * 12 = 48. With a name, 5 points to its right still count as
    // the line and 6 don't. An index with no Marker gives false.
    EXPECT_TRUE(b.board.onMarkerLine({53, 10}, 0));
    EXPECT_FALSE(b.board.onMarkerLine({54, 10}, 0));  // the name starts there
    EXPECT_TRUE(b.board.onMarkerLine({200, 10}, 1));  // no name: anywhere
    EXPECT_FALSE(b.board.onMarkerLine({0, 10}, 2));
}

TEST(BoardGeometry, SelectedTimeAndTheRectsAboveTheRows) {
    Board b(400);
    // The default range is empty and holds no Step, not even 0. A real range includes its start
    // and leaves out its end, so 7.9 is inside 4 to 8 and 8 is not.
    EXPECT_FALSE(b.board.inTime(0));
    b.fields.timeSelection = {4, 8};
    EXPECT_TRUE(b.board.inTime(4));
    EXPECT_TRUE(b.board.inTime(7.9));
    EXPECT_FALSE(b.board.inTime(8));
    EXPECT_EQ(b.board.stripRect(), (shell::Rect{0, 2, 400, 15}));
    EXPECT_EQ(b.board.rulerRect(), (shell::Rect{0, 18, 400, 17}));
    EXPECT_EQ(b.board.fitRect(), (shell::Rect{364, 20, 32, 13}));
    // A shallow header doesn't squeeze the ruler away: it keeps 8 points of height to draw and
    // press on.
    b.board.headerHeight = 20;
    EXPECT_DOUBLE_EQ(b.board.rulerRect().height, 8);
}

TEST(BoardGeometry, APlayheadOnlyWhilePlayingOrPausedAndNeverBeforeTheSong) {
    Telemetry t;
    // -1 stands for no playhead. Pausing is enough to show one, at the Step plus its phase, 10 +
    // 0.5. With countSteps at 16 the same position gives -1 again.
    EXPECT_EQ(playheadStep(t), -1);
    t.paused = true;
    t.step = 10;
    t.stepPhase = 0.5;
    EXPECT_DOUBLE_EQ(playheadStep(t), 10.5);
    t.countSteps = 16;
    EXPECT_EQ(playheadStep(t), -1);
}

TEST(BoardGeometry, ANewSongResetsTheView) {
    ArrangeFields f;
    f.boardScroll = 40;
    f.rowScroll = 30;
    f.boardZoom = 3;
    f.boardFit = true;
    f.pasteTrack = 2;
    f.songReplaced();
    EXPECT_EQ(f.boardScroll, 0);
    EXPECT_EQ(f.rowScroll, 0);
    // A zoom of 0 means that none is chosen, so the next song gets its width from the view again.
    // Likewise a pasteTrack of -1 means there is no paste caret.
    EXPECT_EQ(f.boardZoom, 0);
    EXPECT_FALSE(f.boardFit);
    EXPECT_EQ(f.pasteTrack, -1);
}

}  // namespace board_geometry_test
}  // namespace kelvo::app
