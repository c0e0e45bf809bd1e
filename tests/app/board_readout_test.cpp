// The Song board's drag readout, push arrows and landing, without a QApplication.
#include <gtest/gtest.h>

#include <memory>

#include "app/board_readout.h"
#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/workspace.h"
#include "model/arena.h"

namespace kelvo::app {
namespace board_readout_test {

struct Board {
    std::unique_ptr<ControllerState> state = std::make_unique<ControllerState>();
    ArrangeFields fields;
    bool follow = true;
    BoardGeometry board{*state, fields, follow};
    std::unique_ptr<Project> base;

    Board() {
        board.width = 416;
        board.height = 312;
    }
    Project& project() { return state->project; }
    workspace::ClipKey clip(int track, std::uint32_t start, std::uint32_t length) {
        workspace::ClipKey key;
        EXPECT_TRUE(board::createClip(project(), track, start, length, &key).ok);
        return key;
    }
    // A drag of the Clip's edge or grip, begun on the Project as it stands.
    void drag(int kind, workspace::ClipKey key, bool option = false) {
        base = std::make_unique<Project>(project());
        board.gesture.drag = kind;
        board.gesture.base = base.get();
        board.gesture.edgeKey = board.gesture.downKey = key;
        board.gesture.option = option;
    }
};

TEST(BoardReadout, LengthsReadAsBarsBeatsAndSteps) {
    struct Case {
        long long steps;
        const char* text;
    };
    for (const Case c : {Case{35, "2 bars 3 steps"}, Case{20, "1 bar 1 beat"}, Case{16, "1 bar"}, Case{4, "1 beat"},
                         Case{0, "0 steps"}, Case{1, "1 step"}, Case{59, "3 bars 2 beats 3 steps"}, Case{8, "2 beats"}})
        EXPECT_EQ(readoutValue(c.steps), c.text) << c.steps;
}

TEST(BoardReadout, ATrimShowsTheLengthAndOffersRepeatUntilAltIsHeld) {
    Board b;
    const workspace::ClipKey key = b.clip(0, 0, 35);
    b.drag(kDragTrimRight, key);
    auto r = dragReadout(b.board);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(), "Length 2 bars 3 steps   Alt Repeat");
    EXPECT_DOUBLE_EQ(r->step, 35);
    b.board.gesture.option = true;
    r = dragReadout(b.board);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(), "Length 2 bars 3 steps");
    b.board.gesture.drag = kDragTrimLeft;
    EXPECT_DOUBLE_EQ(dragReadout(b.board)->step, 0);
}

TEST(BoardReadout, ARepeatingClipShowsItsLoopWithAlt) {
    Board b;
    // A 16-Step Clip looping a 4-Step Pattern.
    const workspace::ClipKey key = b.clip(0, 0, 4);
    const int index = workspace::clipIndex(b.project(), key);
    b.project().clips[index].length = 16;
    b.project().clips[index].repeats = 1;
    b.drag(kDragTrimRight, key);
    EXPECT_EQ(dragReadout(b.board)->text(), "Length 1 bar");
    b.board.gesture.option = true;
    EXPECT_EQ(dragReadout(b.board)->text(), "Loop 1 beat");
    b.drag(kDragGrip, key);
    const auto grip = dragReadout(b.board);
    EXPECT_EQ(grip->text(), "Loop 1 beat");
    EXPECT_DOUBLE_EQ(grip->step, 4);  // where the Pattern comes round again
}

TEST(BoardReadout, NoReadoutWithoutItsGestureOrItsClip) {
    Board b;
    const workspace::ClipKey key = b.clip(0, 0, 16);
    EXPECT_FALSE(dragReadout(b.board));
    b.drag(kDragMove, key);
    EXPECT_FALSE(dragReadout(b.board));
    b.drag(kDragTrimRight, {0, 4});
    EXPECT_FALSE(dragReadout(b.board));
    b.drag(kDragTrimRight, key);
    b.board.gesture.base = nullptr;
    EXPECT_FALSE(dragReadout(b.board));
}

TEST(BoardReadout, ThePillStaysInTheContentAndGoesBelowATopRow) {
    Board b;
    b.board.geometry();
    DragReadout r;
    r.step = 0;
    r.track = 0;
    // Near the left edge it starts at the content's left; the first row's top lies less than
    // 24 points below the rows' top, so the pill goes below the row.
    EXPECT_EQ(readoutPill(b.board, r, 80.2), (shell::Rect{0, 43 + 40 + 4, 95, 20}));
    r.step = 16;
    r.track = 2;
    const double row = b.board.rowY(2);
    EXPECT_EQ(readoutPill(b.board, r, 80), (shell::Rect{std::round(192 - 47.0), row - 24, 94, 20}));
    r.step = 40;  // past the right edge
    EXPECT_EQ(readoutPill(b.board, r, 80).right(), 400);
}

TEST(BoardReadout, OneArrowPerTrackAndDirectionAtTheNearestClip) {
    const std::vector<board::Shift> push = {
        {0, 40, 8}, {0, 16, 8}, {0, 64, 8}, {1, 32, -4}, {1, 8, -4}, {0, 4, -2}, {2, 0, 0},
    };
    const std::vector<board::Shift> arrows = pushArrows(push);
    ASSERT_EQ(arrows.size(), 3u);
    EXPECT_EQ(arrows[0].track, 0);
    EXPECT_EQ(arrows[0].start, 4u);   // the left push of Track 0 first
    EXPECT_EQ(arrows[1].start, 16u);  // the leftmost of the three pushed right
    EXPECT_EQ(arrows[2].track, 1);
    EXPECT_EQ(arrows[2].start, 32u);  // the rightmost pushed left
}

TEST(BoardReadout, TheLandingIsTheDropOffsetFromTheSelectionsStart) {
    Board b;
    b.clip(0, 8, 4);
    b.clip(1, 20, 4);
    auto base = std::make_unique<Project>(b.project());
    BoardGesture g;
    EXPECT_EQ(landingStep(g), -1);
    g.base = base.get();
    g.baseSel.clips = {{1, 20}, {0, 8}};
    g.dropStep = 12;
    EXPECT_DOUBLE_EQ(landingStep(g), 20);
}

}  // namespace board_readout_test
}  // namespace kelvo::app
