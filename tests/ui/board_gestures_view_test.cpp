// The Song board's gestures through the widget, driven with QTest at the board's probe points:
// the drag threshold, Escape during a trim, the ruler's time range and Clips made by dragging.
#include <gtest/gtest.h>

#include <QTest>

#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/board_commands.h"
#include "app/board_gestures.h"
#include "app/controller_state.h"
#include "edit/board.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "support/quiet_board_host.h"
#include "ui/board_view.h"
#include "ui_fixture.h"

namespace kelvo {
namespace board_gestures_view_test {

// Sends mouse, key and wheel events to a board widget and checks what they did to the project, the
// selection, the undo stack and the gesture in progress. GestureBoard ties one controller state to
// both the commands and the board. Clips that a test lays out through clip() go straight into the
// project without an undo step, so the size of the undo stack counts the gestures' own edits.
// Probe points arrive in window coordinates and pass through local() before they are pressed.
struct Host : test::QuietBoardHost {
    std::vector<std::pair<std::string, int>> hints;
    std::vector<int> playhead;
    void boardHint(const std::string& text, int kind) override { hints.push_back({text, kind}); }
    void placePlayheadAtSong(int step) override { playhead.push_back(step); }
};

// A board with its gestures over its own controller state, shown offscreen.
struct GestureBoard {
    QApplication& app = uitest::uiApp();  // before any widget
    std::unique_ptr<app::ControllerState> state = std::make_unique<app::ControllerState>();
    app::ArrangeFields fields;
    bool follow = true;
    Host host;
    // Built from the four members above it, so it has to stay below them in the declaration order.
    app::BoardCommands commands{*state, fields, follow, host};
    uitest::PanelBackdrop backdrop{QSize(816, 320)};
    // The backdrop is its Qt parent and deletes it, so there is no delete here.
    ui::ArrangeBoard* board = nullptr;

    explicit GestureBoard(double zoom) {
        state->resetSelection();
        fields.boardZoom = zoom;
        board = new ui::ArrangeBoard(*state, fields, follow, &backdrop);
        board->setGeometry(QRect(QPoint(8, 10), QSize(800, 300)));
        board->setGestures(commands, host);
        backdrop.show();
        QApplication::processEvents();
        // grab() renders the board at once instead of waiting for a paint event, so a drawn board
        // is there before the first probe.
        board->grab();
    }
    Project& project() { return state->project; }
    // Makes a Clip directly in the project and returns the key that createClip filled in. A
    // refused Clip is reported as a failure of the test that asked for it.
    workspace::ClipKey clip(int track, std::uint32_t start, std::uint32_t length) {
        workspace::ClipKey key;
        EXPECT_TRUE(board::createClip(project(), track, start, length, &key).ok);
        return key;
    }
    // A probe's window point as a point of the board widget.
    QPoint local(QPointF window) const { return board->mapFrom(board->window(), window.toPoint()); }
    void press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::mousePress(board, Qt::LeftButton, m, p); }
    void move(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) { uitest::uiMouse(board, QEvent::MouseMove, p, m); }
    void release(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mouseRelease(board, Qt::LeftButton, m, p);
    }
    // Compares the whole object byte for byte, so a leftover in a field that the other checks do
    // not read would show as well.
    bool sameBytes(const Project& other) { return std::memcmp(&project(), &other, sizeof(Project)) == 0; }
};

TEST(BoardGesturesView, TwoPointsAreAClickAndThreeStartAMove) {
    GestureBoard f(10);
    const auto a = f.clip(0, 8, 8);
    f.clip(0, 40, 8);
    const QPoint at = f.local(f.board->qaStep(10, 0));
    f.press(at);
    // The Clip is selected by the press alone, before it is known whether a click or a drag will
    // follow.
    EXPECT_EQ(f.state->boardSelection.clips, (std::vector<workspace::ClipKey>{a}));
    f.move(at + QPoint(2, 0));
    EXPECT_EQ(f.board->gestures()->kind(), app::kDragPress);
    f.release(at + QPoint(2, 0));
    EXPECT_FALSE(f.board->gestures()->dragging());
    // A click that stayed under the threshold must not leave an undo step behind.
    EXPECT_TRUE(f.state->undoStack.empty());

    // 3 points start the move; the release lands it on the grid step under the pointer.
    f.press(at);
    f.move(at + QPoint(3, 0));
    EXPECT_EQ(f.board->gestures()->kind(), app::kDragMove);
    f.move(at + QPoint(60, 0));
    // At zoom 10 a step is 10 points wide, so 60 points are 6 steps, and the Clip that started at
    // 8 is looked up at 8 + 6 = 14 after the release.
    EXPECT_EQ(f.board->model().gesture.dropStep, 6);
    f.release(at + QPoint(60, 0));
    EXPECT_GE(workspace::clipIndex(f.project(), {0, 14}), 0);
    // The click before added nothing, and the several moves of this drag count as one step.
    EXPECT_EQ(f.state->undoStack.size(), 1u);
}

TEST(BoardGesturesView, EscapeDuringATrimLeavesTheProjectAndNoUndoStep) {
    GestureBoard f(10);
    const auto k = f.clip(1, 0, 16);
    f.board->grab();
    // Copied after the Clip is made and before the press, so this is the exact state that Escape
    // has to bring back.
    const auto before = std::make_unique<Project>(f.project());
    // Just inside the Clip's right edge.
    const QPoint edge = f.local(f.board->qaStep(16, 1)) - QPoint(1, 0);
    workspace::ClipKey under;
    // The probe takes a window point, so the local one is mapped back. This makes sure the press
    // below lands on the edge and starts a trim, not a move.
    ASSERT_EQ(f.board->qaPartUnder(f.board->mapTo(f.board->window(), QPointF(edge)), under), app::kPartRight);
    f.press(edge);
    f.move(edge + QPoint(40, 0));
    // The trim changes the project while the button is still down: 40 points are 4 steps, and 16 +
    // 4 = 20. Escape therefore has a real change to take back.
    EXPECT_EQ(f.project().clips[workspace::clipIndex(f.project(), k)].length, 20u);
    EXPECT_TRUE(f.state->gesture);
    QTest::keyClick(f.board, Qt::Key_Escape);
    EXPECT_FALSE(f.board->gestures()->dragging());
    EXPECT_TRUE(f.sameBytes(*before));
    EXPECT_TRUE(f.state->undoStack.empty());
    EXPECT_FALSE(f.state->gesture);
    // The release after Escape does nothing more.
    f.release(edge + QPoint(40, 0));
    // The button is let go where the trim had reached, so a release still tied to the old drag
    // would lengthen the Clip again.
    EXPECT_TRUE(f.sameBytes(*before));
}

TEST(BoardGesturesView, ARulerDragOnGrid4SelectsFourToEight) {
    GestureBoard f(4);
    ASSERT_EQ(f.board->model().gridUnit(), 4u);
    // Both ends go to the nearest multiple of 4: 3.4 becomes 4, and 9.6 becomes 8 because 12 is
    // further away.
    const QPoint from = f.local(f.board->qaRuler(3.4)), to = f.local(f.board->qaRuler(9.6));
    f.press(from);
    // A short move comes first, so the drag is under way before the pointer jumps to its far end.
    f.move(from + QPoint(8, 0));
    f.move(to);
    f.release(to);
    EXPECT_EQ(f.fields.timeSelection.from, 4u);
    EXPECT_EQ(f.fields.timeSelection.to, 8u);
}

TEST(BoardGesturesView, ControlDraggingMakesAClipSpanningTheDrag) {
    GestureBoard f(4);
    const QPoint from = f.local(f.board->qaStep(5, 0)), to = f.local(f.board->qaStep(14.3, 0));
    f.press(from, Qt::ControlModifier);
    f.move(to, Qt::ControlModifier);
    f.release(to, Qt::ControlModifier);
    ASSERT_EQ(f.project().clipCount, 1);
    // On the grid of 4, the start at 5 goes to 4 and the end at 14.3 goes to 16, which gives the
    // length of 16 - 4 = 12 checked next.
    EXPECT_EQ(f.project().clips[0].start, 4u);
    EXPECT_EQ(f.project().clips[0].length, 12u);
    EXPECT_EQ(f.state->undoStack.size(), 1u);
}

TEST(BoardGesturesView, ADoubleClickOnAnEmptyPlaceMakesAClip) {
    GestureBoard f(10);
    const QPoint at = f.local(f.board->qaStep(6, 2));
    QTest::mouseDClick(f.board, Qt::LeftButton, Qt::NoModifier, at);
    // Asks for a Clip that covers step 6 on track 2, leaving its exact start and length open.
    EXPECT_GE(kelvo::clipAt(f.project(), 2, 6), 0);
    EXPECT_EQ(f.state->undoStack.size(), 1u);
}

TEST(BoardGesturesView, TheCursorResizesOverAnEdgeAndCtrlWheelZooms) {
    GestureBoard f(10);
    f.clip(0, 0, 16);
    const QPoint body = f.local(f.board->qaStep(8, 0)), edge = f.local(f.board->qaStep(16, 0)) - QPoint(1, 0);
    // The edge comes before the body, so the arrow checked afterwards shows that the cursor
    // changes back and was not merely left at its default.
    uitest::uiMouse(f.board, QEvent::MouseMove, edge);
    EXPECT_EQ(f.board->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_TRUE(f.board->model().hover.hovering);
    uitest::uiMouse(f.board, QEvent::MouseMove, body);
    EXPECT_EQ(f.board->cursor().shape(), Qt::ArrowCursor);

    // A precise delta of 40 with Ctrl zooms by e to the power 0.5.
    const double before = f.board->model().stepWidth();
    // The event carries an angle delta of 120 beside the pixel delta of 40. The expected factor,
    // about 1.65, comes from the pixel delta.
    QWheelEvent wheel(QPointF(body), f.board->mapToGlobal(QPointF(body)), QPoint(0, 40), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.board, &wheel);
    EXPECT_NEAR(f.board->model().stepWidth(), before * std::exp(0.5), 1e-9);
}

}  // namespace board_gestures_view_test
}  // namespace kelvo
