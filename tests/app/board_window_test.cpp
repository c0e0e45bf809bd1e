// The Song board and the track column in the launched app, offscreen on the null audio device:
// the board laid out beside the column and grabbed with an example song, its picture kept while
// nothing changes, the board's gestures at its probe points through the window's chain, its keys
// and the Edit menu while it holds the keys, the wheel over the top area, and the column's
// multi-select, drag and row menu, each Track command one undo step.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/board_commands.h"
#include "app/board_menus.h"
#include "app/board_port.h"
#include "app/controller_board.h"
#include "app/kelvo_controller.h"
#include "app/track_commands.h"
#include "app_window.h"
#include "edit/board.h"
#include "edit/markers.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "support/unique_folder.h"
#include "support/window_events.h"
#include "ui/board_view.h"
#include "ui/instrument_window.h"
#include "ui/track_column.h"
#include "ui/widget_kit.h"

namespace kelvo::app {
namespace board_window_test {

using test::grabFolder;
using test::typeKey;

// Launches the app window and adds the steps the tests share. The helpers write straight into the
// Project, so a test takes its undo count and its before-copy once the setup is done.
struct BoardRig : app_window::AppWindow {
    ui::ArrangeBoard* board = nullptr;

    BoardRig() : AppWindow("tarvel-board-") {
        launch(1400, 900);
        // The board stays null when the launch gives no app or the view is of another type.
        // fields(), clip() and focusBoard() dereference it unchecked, so each test asserts app and
        // board before it goes on.
        if (app) board = dynamic_cast<ui::ArrangeBoard*>(app->boardView());
    }
    Project& project() { return state().project; }
    ArrangeFields& fields() { return board->model().fields(); }
    // A song of four empty Tracks at a chosen zoom, with the window holding the keys on the board.
    void emptySong(double zoom) {
        // The song is cleared in place rather than replaced. Arrays and counts are reset together,
        // because a count left over would point at blank entries.
        Project& p = project();
        // Unused arena entries stay empty, as the validator wants them.
        p.clips.fill(Clip{});
        p.markers.fill(Marker{});
        p.patterns.fill(Pattern{});
        p.notes.fill(PatternNote{});
        p.clipCount = 0;
        p.markerCount = 0;
        p.patternCount = 0;
        p.noteCount = 0;
        // The count is raised to four but not lowered, so a test that needs the last row reads
        // trackCount instead of assuming four.
        if (p.trackCount < 4) p.trackCount = 4;
        // Selection keys name Clips by track and start. Old ones would refer to Clips that have
        // just been erased.
        state().boardSelection.clips.clear();
        // The zoom is the width of a Step in points. At zoom 10 a 40-point drag is 4 Steps, and
        // the pointer distances in the tests are worked out from this.
        fields().boardZoom = zoom;
        fields().boardScroll = 0;
        // The Project was changed behind the window's back, so the layout and the refresh have to
        // run before the focus and the grab, which work on the new song.
        app->layout();
        app->refresh();
        focusBoard();
    }
    // Activation comes first, since Qt gives the keyboard focus only within the active window. The
    // pending events are then run so that the focus change has arrived when the next key is sent.
    void focusBoard() {
        app->window()->activateWindow();
        board->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        // Grabbing renders the board at once, so a test does not depend on when the platform sends
        // a paint event.
        board->grab();
    }
    // Creates the Clip through the edit layer on the bare Project, with no pointer gesture. The
    // returned key holds track and start, so it stops matching once the Clip moves.
    workspace::ClipKey clip(int track, std::uint32_t start, std::uint32_t length) {
        workspace::ClipKey key;
        EXPECT_TRUE(board::createClip(project(), track, start, length, &key).ok);
        app->refresh();
        board->grab();
        return key;
    }
    // Compares raw memory, so leftovers in unused arena entries count as differences too. An undo
    // or a cancelled drag has to restore the whole Project, not just what is visible.
    bool sameBytes(const Project& other) { return std::memcmp(&project(), &other, sizeof(Project)) == 0; }
    // The probe points are in window coordinates, while mouse events need the board's own. The
    // window point is rounded to whole points before it is mapped.
    QPoint local(QPointF window) const { return board->mapFrom(board->window(), window.toPoint()); }
};

// Mouse events through QApplication, so the window's chain sees them as it sees the platform's.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier,
           Qt::MouseButton button = Qt::LeftButton) {
    // Qt reports no changed button on a move. The button that is down shows up only in the held
    // set.
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    // On a release the button is the one that changed and is no longer held. A move still carries
    // it as held, which makes the move part of a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), changed, held, m);
    // sendEvent delivers synchronously, so the event can live on the stack and its effects can be
    // checked on the next line.
    QApplication::sendEvent(w, &e);
}
void press(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    mouse(w, QEvent::MouseButtonPress, at, m);
}
void move(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) { mouse(w, QEvent::MouseMove, at, m); }
void release(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) {
    mouse(w, QEvent::MouseButtonRelease, at, m);
}
// The popup menu open now, closed by `chosen` (when it names an item) once it shows.
void chooseFromNextMenu(const QString& chosen, QString* titles = nullptr) {
    // Has to be called before the event that opens the menu. The zero timer waits for the next
    // turn of an event loop, which may be the menu's own loop if it blocks. `titles` is captured
    // as a pointer, so the caller's string must outlive that turn.
    QTimer::singleShot(0, [chosen, titles] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no popup open the callback does nothing, and the caller notices because its titles
        // stay empty or its command has not run.
        if (!menu) return;
        for (QAction* a : menu->actions()) {
            // A disabled item is marked, so an enabled Paste reads "Paste|" and a disabled one
            // "Paste(off)|". The tests can therefore check order and enabled state in one string.
            if (titles && !a->isSeparator()) *titles += a->text() + (a->isEnabled() ? "|" : "(off)|");
        }
        for (QAction* a : menu->actions())
            if (a->text() == chosen) {
                // The menu closes before the item runs, so the command does not start under an
                // open popup. The loop is left straight after, as the command may change the
                // menu's actions.
                menu->close();
                a->trigger();
                return;
            }
        // Reached when no title matched. A menu run with exec() would otherwise keep its caller
        // waiting.
        menu->close();
    });
}

// Finds an item by its exact text, looking only at the direct entries of the top-level menus and
// not inside submenus. The first match wins, and null comes back when there is none.
QAction* menuBarItem(QWidget* window, const QString& title) {
    for (QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (QAction* top : bar->actions())
            if (top->menu())
                for (QAction* a : top->menu()->actions())
                    if (a->text() == title) return a;
    return nullptr;
}

// What the menu bar does as the menu holding the item opens.
void openMenuOf(QWidget* window, QAction* item) {
    // Handlers of aboutToShow are where a menu can bring its items up to date. Emitting the signal
    // runs them without a popup, so isEnabled() afterwards reads as it would for a user opening
    // the menu.
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (menu->actions().contains(item)) Q_EMIT menu->aboutToShow();
}

// The name is a fixed array that may be filled to its last byte with no terminator, so the length
// search is bounded by the array's size.
std::string trackName(const Project& p, int track) {
    const auto& name = p.tracks[std::size_t(track)].name;
    return std::string(name.data(), strnlen(name.data(), name.size()));
}

// A key held down (or let go) alone, as a press and a release are two events of the platform.
void keyAlone(QWidget* w, QEvent::Type type, int key, const QString& text) {
    // Sending the two halves apart lets a test look at the state between them, which the Marker
    // keys need because they act for as long as they are held.
    QKeyEvent e(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
}

// `pixels` is trackpad travel and `angle` is in eighths of a degree, so 120 is one notch of a
// usual mouse wheel. The phase marks where a trackpad stroke begins and ends; a plain wheel has
// none.
QWheelEvent wheelAt(QWidget* w, QPoint at, QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
    return QWheelEvent(QPointF(at), QPointF(w->mapToGlobal(at)), pixels, angle, Qt::NoButton, Qt::NoModifier, phase,
                       false);
}

}  // namespace board_window_test

using namespace board_window_test;

TEST(BoardWindow, TheBoardStandsBesideTheColumnShowsAnExampleAndIsGrabbed) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.app->loadExample(1);
    QCoreApplication::processEvents();
    // Loading changes the song's Tracks and Clips, so the frames and rows are laid out again
    // before their positions are compared.
    rig.app->layout();
    ASSERT_GT(rig.project().clipCount, 0);
    const layout::Rect& frame = rig.app->frames().workspace.board;
    EXPECT_TRUE(rig.board->isVisible());
    EXPECT_EQ(rig.board->x(), int(std::lround(frame.x)));
    // Both edges are rounded and then subtracted, so neighbours meet without a gap. With x 10.4
    // and width 20.3 the edges round to 10 and 31, giving 21, where rounding the width alone would
    // give 20.
    EXPECT_EQ(rig.board->width(), int(std::lround(frame.right()) - std::lround(frame.x)));
    // Track 0's board row lines up with its row in the column.
    const QPointF row = rig.board->qaStep(0, 0);
    const QWidget* column = rig.app->rowView(0);
    const QPoint columnMid = column->mapTo(rig.app->window(), QPoint(0, column->height() / 2));
    // The board's probe gives the middle of the row, hence the middle of the column's row here.
    // One point of slack absorbs the rounding to whole points.
    EXPECT_NEAR(row.y(), columnMid.y(), 1.0);

    const QImage picture = rig.app->window()->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const std::string file = (grabFolder() / "board_window.png").string();
    EXPECT_TRUE(picture.save(QString::fromStdString(file))) << file;
    std::printf("window grab: %s\n", file.c_str());

    // Nothing changed: a refresh keeps the picture; a change of the song draws it again.
    const int renders = rig.board->renderCount();
    rig.app->refresh();
    rig.board->grab();
    EXPECT_EQ(rig.board->renderCount(), renders);
    // Only the selection changes here, not the Project. That is enough to make the kept picture
    // out of date.
    rig.state().boardSelection.clips = {{rig.project().clips[0].track, rig.project().clips[0].start}};
    rig.app->refresh();
    rig.board->grab();
    EXPECT_GT(rig.board->renderCount(), renders);
}

TEST(BoardWindow, TwoPointsAreAClickAndThreePointsMoveAClip) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    // The Clip covers Steps 8 to 16, so the press at Step 10 lands on its body, well away from
    // both edges.
    const auto a = rig.clip(0, 8, 8);
    rig.clip(0, 40, 8);
    const std::size_t undo = rig.state().undoStack.size();
    const auto before = std::make_unique<Project>(rig.project());
    const QPoint at = rig.local(rig.board->qaStep(10, 0));
    press(rig.board, at);
    // Selection happens on the press already, before it is known whether a drag will follow.
    EXPECT_EQ(rig.state().boardSelection.clips, (std::vector<workspace::ClipKey>{a}));
    move(rig.board, at + QPoint(2, 0));
    EXPECT_EQ(rig.board->gestures()->kind(), kDragPress);
    release(rig.board, at + QPoint(2, 0));
    EXPECT_FALSE(rig.board->gestures()->dragging());
    // The click changed the selection but not the Project, so it must add no undo step.
    EXPECT_TRUE(rig.sameBytes(*before));
    EXPECT_EQ(rig.state().undoStack.size(), undo);

    press(rig.board, at);
    move(rig.board, at + QPoint(3, 0));
    // The third point turns the press into a move; at two points above it was still kDragPress.
    EXPECT_EQ(rig.board->gestures()->kind(), kDragMove);
    move(rig.board, at + QPoint(60, 0));
    release(rig.board, at + QPoint(60, 0));
    // 60 points at zoom 10 are 6 Steps, so the Clip that began at 8 now begins at 14. Its old key
    // finds nothing, and the whole drag is one undo step.
    EXPECT_GE(workspace::clipIndex(rig.project(), {0, 14}), 0);
    EXPECT_LT(workspace::clipIndex(rig.project(), a), 0);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);
}

TEST(BoardWindow, EscapeDuringATrimLeavesTheProjectByteIdenticalAndNoUndoStep) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    const auto k = rig.clip(1, 0, 16);
    const std::size_t undo = rig.state().undoStack.size();
    const auto before = std::make_unique<Project>(rig.project());
    // Step 16 is the boundary just past the Clip. One point to the left lies inside its right
    // edge, where a press trims; the assertion below checks that before the drag relies on it.
    const QPoint edge = rig.local(rig.board->qaStep(16, 1)) - QPoint(1, 0);
    workspace::ClipKey under;
    ASSERT_EQ(rig.board->qaPartUnder(rig.board->mapTo(rig.board->window(), QPointF(edge)), under), kPartRight);
    press(rig.board, edge);
    move(rig.board, edge + QPoint(40, 0));
    // 40 points are 4 Steps, so 16 becomes 20. The Project itself changes during the drag, which
    // means Escape has to put it back and not merely drop a preview.
    EXPECT_EQ(rig.project().clips[workspace::clipIndex(rig.project(), k)].length, 20u);
    ASSERT_EQ(QApplication::focusWidget(), rig.board);
    // Escape reaches the board's keys through the window's chain.
    typeKey(rig.board, Qt::Key_Escape);
    EXPECT_FALSE(rig.board->gestures()->dragging());
    EXPECT_TRUE(rig.sameBytes(*before));
    EXPECT_EQ(rig.state().undoStack.size(), undo);
    EXPECT_FALSE(rig.state().gesture);
    // The button is still down when Escape ends the trim. The late release must not commit the
    // abandoned edit.
    release(rig.board, edge + QPoint(40, 0));
    EXPECT_TRUE(rig.sameBytes(*before));
}

TEST(BoardWindow, ARulerDragFrom3Point4To9Point6OnGrid4Selects4To8) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(4);
    rig.clip(0, 0, 32);
    ASSERT_EQ(rig.board->model().gridUnit(), 4u);
    // Each end snaps to the nearest multiple of 4: 3.4 goes up to 4, and 9.6 goes down to 8, since
    // it is 1.6 from 8 but 2.4 from 12.
    const QPoint from = rig.local(rig.board->qaRuler(3.4)), to = rig.local(rig.board->qaRuler(9.6));
    press(rig.board, from);
    move(rig.board, from + QPoint(8, 0));
    move(rig.board, to);
    release(rig.board, to);
    EXPECT_EQ(rig.fields().timeSelection.from, 4u);
    EXPECT_EQ(rig.fields().timeSelection.to, 8u);
}

TEST(BoardWindow, APasteAt37OnGrid16LandsAt32AndTheEditMenuFollowsTheBoard) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(1);
    ASSERT_EQ(rig.board->model().gridUnit(), 16u);
    const auto k = rig.clip(3, 0, 8);
    press(rig.board, rig.local(rig.board->qaStep(2, 3)));
    release(rig.board, rig.local(rig.board->qaStep(2, 3)));
    ASSERT_EQ(rig.state().boardSelection.clips, (std::vector<workspace::ClipKey>{k}));
    // Ctrl+C on the board copies; the hint says so.
    typeKey(rig.board, Qt::Key_C, Qt::ControlModifier, "c");
    EXPECT_EQ(rig.app->hintText(), "Copied the clip");
    EXPECT_TRUE(rig.app->pasteLinkedEnabled());

    // The empty place's menu moves the paste target to its grid step; Ctrl+V pastes there.
    const QPoint empty = rig.local(rig.board->qaStep(37, 3));
    QString titles;
    // Armed before the context menu event is sent, because that call may not return until the menu
    // closes.
    chooseFromNextMenu("", &titles);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, empty, rig.board->mapToGlobal(empty));
    QApplication::sendEvent(rig.board, &menu);
    EXPECT_TRUE(titles.contains("Paste|")) << titles.toStdString();
    EXPECT_EQ(rig.fields().pasteTrack, 3);
    // Step 37 lies in the grid cell from 32 to 48, and the paste target takes the cell's start.
    EXPECT_EQ(rig.fields().pasteAt, 32u);
    // Offscreen, the closed popup leaves no window active: the board takes the keys back, and
    // its caret has stayed.
    rig.focusBoard();
    EXPECT_EQ(rig.fields().pasteTrack, 3);
    const std::size_t undo = rig.state().undoStack.size();
    typeKey(rig.board, Qt::Key_V, Qt::ControlModifier, "v");
    EXPECT_GE(workspace::clipIndex(rig.project(), {3, 32}), 0) << rig.app->hintText();
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);

    // The Edit menu's Paste Linked acts on the board while it holds the keys, and only then.
    QAction* linked = menuBarItem(rig.app->window(), "Paste Linked");
    ASSERT_TRUE(linked);
    openMenuOf(rig.app->window(), linked);
    EXPECT_TRUE(linked->isEnabled());
    linked->trigger();
    EXPECT_EQ(rig.state().undoStack.size(), undo + 2);
    // The first paste put an 8-Step Clip at 32, so the target has moved on to its end, 40. That is
    // why the linked copy lands there without a new click.
    const int linkedIndex = workspace::clipIndex(rig.project(), {3, 40});
    ASSERT_GE(linkedIndex, 0);
    // A linked copy shares the original's Pattern index rather than owning a copy of the Pattern.
    EXPECT_EQ(rig.project().clips[std::size_t(linkedIndex)].pattern,
              rig.project().clips[std::size_t(workspace::clipIndex(rig.project(), k))].pattern);
    // Control 200 belongs to the first Track's row, so focusing it takes the keys from the board.
    rig.app->controlWidget(200)->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.app->pasteLinkedEnabled());
    // The item's enabled state is brought up to date as the menu opens, so the signal has to be
    // sent again after the focus change.
    openMenuOf(rig.app->window(), linked);
    EXPECT_FALSE(linked->isEnabled());
    // Called directly, without the menu, the action also refuses while the board lacks the keys.
    // It returns false and leaves the undo stack alone.
    EXPECT_FALSE(rig.app->boardEditAction(int(BoardEditAction::PasteLinked)));
    EXPECT_EQ(rig.state().undoStack.size(), undo + 2);
}

TEST(BoardWindow, APlainWheelScrollsTheRowsAndShiftWheelTheBoard) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    rig.project().trackCount = 16;
    // The Clip ends at Step 416, or 4160 points at zoom 10. That is far wider than the window, so
    // there is time to scroll through.
    rig.clip(15, 400, 16);
    // trackCount was set directly, so the rows must be laid out before a probe point or the scroll
    // range can be relied on.
    rig.app->layout();
    const QPoint at = rig.local(rig.board->qaStep(4, 1));
    QWheelEvent down(QPointF(at), QPointF(rig.board->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rig.board, &down);
    EXPECT_GT(rig.app->rowScroll(), 0);
    EXPECT_EQ(rig.fields().rowScroll, rig.app->rowScroll()) << "the board's rows go with the column's";
    // Travel along x goes through time and leaves the rows alone, while the y notch above moved
    // the rows.
    QWheelEvent right(QPointF(at), QPointF(rig.board->mapToGlobal(at)), QPoint(), QPoint(-120, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rig.board, &right);
    EXPECT_EQ(rig.fields().boardScroll, 24);
}

TEST(BoardWindow, CtrlClickSelectsTwoTracksAndShiftClickARange) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    // The row controls are numbered from 200 by Track, so 202 is the third.
    QWidget* first = rig.app->controlWidget(200);
    QWidget* third = rig.app->controlWidget(202);
    const QPoint mid(4, 8);
    press(first, mid);
    release(first, mid);
    EXPECT_EQ(rig.state().trackSelection, 0b1);
    press(third, mid, Qt::ControlModifier);
    release(third, mid, Qt::ControlModifier);
    // The selection is a bit mask with bit n for Track n, so 0b101 is Tracks 0 and 2. The Track
    // clicked last becomes the open one.
    EXPECT_EQ(rig.state().trackSelection, 0b101);
    EXPECT_EQ(rig.state().track, 2);
    EXPECT_EQ(rig.app->trackCommands().trackMask(), 0b101);
    // Shift ranges from the anchor; a plain press on one of several narrows on release.
    press(first, mid, Qt::ShiftModifier);
    release(first, mid, Qt::ShiftModifier);
    // The Ctrl-click left the anchor on Track 2, so Shift on Track 0 selects 0 to 2. Had the
    // anchor stayed on Track 0, only bit 0 would be set.
    EXPECT_EQ(rig.state().trackSelection, 0b111);
    press(third, mid);
    EXPECT_EQ(rig.state().trackSelection, 0b111) << "waits for the release";
    release(third, mid);
    // Narrowing on the press would break up a group before it could be dragged, so it happens once
    // the release shows there was no drag.
    EXPECT_EQ(rig.state().trackSelection, 0b100);
}

TEST(BoardWindow, DraggingTwoSelectedTracksMovesThemInOneUndoStep) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    // Distinct one-letter names let the order be read back after the move. They are written before
    // the before-copy is taken, so undo is expected to keep them.
    for (int i = 0; i < 4; ++i) {
        auto& name = rig.project().tracks[std::size_t(i)].name;
        name.fill(0);
        name[0] = char('A' + i);
    }
    const std::string name0 = trackName(rig.project(), 0), name1 = trackName(rig.project(), 1);
    const std::string name3 = trackName(rig.project(), 3);
    QWidget* first = rig.app->controlWidget(200);
    QWidget* second = rig.app->controlWidget(201);
    const QPoint mid(4, 8);
    press(first, mid);
    release(first, mid);
    press(second, mid, Qt::ShiftModifier);
    release(second, mid, Qt::ShiftModifier);
    ASSERT_EQ(rig.state().trackSelection, 0b11);
    const std::size_t undo = rig.state().undoStack.size();
    const auto before = std::make_unique<Project>(rig.project());
    // A wobble of 4 points is no drag; below the last row's middle is gap n.
    press(first, mid);
    move(first, mid + QPoint(0, 4));
    QWidget* last = rig.app->rowView(rig.project().trackCount - 1);
    // The point is 2 points above the last row's bottom, expressed in the first control's
    // coordinates, since the control that was pressed keeps receiving the moves.
    const QPoint below = first->mapFromGlobal(last->mapToGlobal(QPoint(10, last->height() - 2)));
    move(first, below);
    release(first, below);
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);
    const int n = rig.project().trackCount;
    // With four Tracks, A B C D becomes C D A B: the pair keeps its order at the end, and D,
    // formerly at index 3, is now at index 1.
    EXPECT_EQ(trackName(rig.project(), n - 2), name0);
    EXPECT_EQ(trackName(rig.project(), n - 1), name1);
    EXPECT_EQ(trackName(rig.project(), 1), name3);
    rig.app->projectUndo(false);
    EXPECT_TRUE(rig.sameBytes(*before));
}

TEST(BoardWindow, ATrackCommandFromTheRowMenuIsOneUndoStepAndUndoRestoresTheBytes) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    rig.clip(1, 0, 16);
    const int tracks = rig.project().trackCount;
    const std::size_t undo = rig.state().undoStack.size();
    const auto before = std::make_unique<Project>(rig.project());
    QWidget* row = rig.app->rowView(1);
    const QPoint at(row->width() / 2, row->height() / 2);
    QString titles;
    chooseFromNextMenu("Duplicate", &titles);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
    QApplication::sendEvent(row, &menu);
    // The row's menu pops up without blocking; its item runs once the menu shows.
    for (int i = 0; i < 20 && rig.project().trackCount == tracks; ++i) QCoreApplication::processEvents();
    // Matching the titles with no "(off)" between them also shows that these items are enabled.
    // Separators are left out of the string.
    EXPECT_TRUE(titles.startsWith("Rename…|Duplicate|Delete|Move up|Move down|Drums|Melodic|Add track"))
        << titles.toStdString();
    // The copy goes in directly after its source, so duplicating Track 1 opens Track 2.
    EXPECT_EQ(rig.project().trackCount, tracks + 1);
    EXPECT_EQ(rig.state().track, 2) << "the copy opens";
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1);
    rig.app->projectUndo(false);
    EXPECT_TRUE(rig.sameBytes(*before));
}

TEST(BoardWindow, ANewMarkersNameFieldOpensOnTheBoardAndItsNameJoinsTheMarkersUndoStep) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    rig.clip(0, 0, 64);
    const std::size_t undo = rig.state().undoStack.size();
    rig.app->boardCommands().createMarkerAt(16);
    ASSERT_EQ(rig.project().markerCount, 1);
    // Creating the Marker opens the field and gives it the focus, so the focus widget is the way
    // to find it.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->parentWidget(), rig.board);
    EXPECT_EQ(rig.board->namingMarker(), 0);
    field->setText("Verse");
    typeKey(field, Qt::Key_Return);
    EXPECT_EQ(rig.board->namingMarker(), -1);
    // Names are stored in capitals, so "Verse" comes back as "VERSE".
    EXPECT_EQ(markerName(rig.project(), 0), "VERSE");
    // The name is entered after the Marker already exists, yet it must not add a second step, or
    // one undo would leave an unnamed Marker behind.
    EXPECT_EQ(rig.state().undoStack.size(), undo + 1) << "the Marker and its name are one step";
    EXPECT_EQ(QApplication::focusWidget(), rig.board);
}

TEST(BoardWindow, WhileASongPlaysTheDigitKeysJumpToItsMarkersAndHoldThem) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    rig.clip(0, 0, 64);
    ASSERT_TRUE(board::addMarkerAt(rig.project(), 0, "", nullptr).ok);
    ASSERT_TRUE(board::addMarkerAt(rig.project(), 32, "", nullptr).ok);
    rig.app->refresh();
    BoardCommands& commands = rig.app->boardCommands();
    // Stopped, a digit is no Marker key.
    keyAlone(rig.board, QEvent::KeyPress, Qt::Key_2, "2");
    EXPECT_EQ(rig.fields().markerHeld, -1);
    keyAlone(rig.board, QEvent::KeyRelease, Qt::Key_2, "2");

    rig.app->action(1);
    // Playback is reported through the telemetry some time after the command, so the test waits
    // for it. A digit sent too early would still count as stopped.
    ASSERT_TRUE(rig.spin([&] { return rig.state().telemetry.playing; }, 20));
    rig.focusBoard();
    keyAlone(rig.board, QEvent::KeyPress, Qt::Key_2, "2");
    // Keys count from 1 and Markers from 0, so key 2 holds index 1. While it is down, markerKey
    // remembers the key; 0xFFFF means that none is held.
    EXPECT_EQ(rig.fields().markerHeld, 1) << "key 2 holds the second Marker";
    EXPECT_NE(commands.markerKey, 0xFFFF);
    EXPECT_EQ(rig.state().telemetry.pendingMarker, 1);
    keyAlone(rig.board, QEvent::KeyRelease, Qt::Key_2, "2");
    EXPECT_EQ(rig.fields().markerHeld, -1) << "letting go releases the hold";
    EXPECT_EQ(commands.markerKey, 0xFFFF);

    // There are only two Markers, so key 3 has no target. It explains itself in the hint and holds
    // nothing.
    keyAlone(rig.board, QEvent::KeyPress, Qt::Key_3, "3");
    EXPECT_EQ(rig.app->hintText(), "No marker 3 · while playing 1–9 jump to the markers");
    EXPECT_EQ(rig.fields().markerHeld, -1);
    keyAlone(rig.board, QEvent::KeyRelease, Qt::Key_3, "3");
    rig.app->action(1);
}

TEST(BoardWindow, TheTrackListsWheelScrollsTheRowsWithTheBoardsAxisLock) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    rig.project().trackCount = 16;
    rig.app->layout();
    // The list is two levels above a row. The cast below checks this, so a change in the nesting
    // fails here and not in the scroll checks.
    QWidget* list = rig.app->rowView(0)->parentWidget()->parentWidget();
    ASSERT_TRUE(dynamic_cast<ui::TrackListView*>(list));
    const QPoint at(20, 20);
    // A notch scrolls one row pitch, the board's rows with the column's.
    QWheelEvent notch = wheelAt(list, at, QPoint(), QPoint(0, -120), Qt::NoScrollPhase);
    QApplication::sendEvent(list, &notch);
    // A row's pitch is its height plus the gap below it, so one notch brings the next row to the
    // top.
    const double pitch = rig.board->model().rowHeight + rig.board->model().rowGap;
    EXPECT_NEAR(rig.app->rowScroll(), pitch, 0.5);
    EXPECT_EQ(rig.fields().rowScroll, rig.app->rowScroll());
    // A trackpad stroke that starts sideways stays sideways: its later vertical travel scrolls no rows.
    const double scrolled = rig.app->rowScroll();
    QWheelEvent begin = wheelAt(list, at, QPoint(-12, 0), QPoint(-96, 0), Qt::ScrollBegin);
    QApplication::sendEvent(list, &begin);
    // This update is mostly vertical, 40 points against 2, and would scroll the rows if each event
    // were judged by itself. The lock taken at ScrollBegin keeps it sideways.
    QWheelEvent update = wheelAt(list, at, QPoint(-2, -40), QPoint(-16, -320), Qt::ScrollUpdate);
    QApplication::sendEvent(list, &update);
    EXPECT_EQ(rig.app->rowScroll(), scrolled);
    EXPECT_EQ(rig.fields().boardScroll, 0) << "over the list the board keeps its time";
    // The end carries no travel. It closes the stroke, so the axis can be chosen again by the next
    // one.
    QWheelEvent end = wheelAt(list, at, QPoint(), QPoint(), Qt::ScrollEnd);
    QApplication::sendEvent(list, &end);
    // The next stroke locks afresh, downward this time.
    QWheelEvent down = wheelAt(list, at, QPoint(0, -40), QPoint(0, -320), Qt::ScrollBegin);
    QApplication::sendEvent(list, &down);
    EXPECT_GT(rig.app->rowScroll(), scrolled);
}

TEST(BoardWindow, EscapeDuringATrackDragThroughTheWindowsChainLeavesTheTracks) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    const std::size_t undo = rig.state().undoStack.size();
    const auto before = std::make_unique<Project>(rig.project());
    QWidget* first = rig.app->controlWidget(200);
    auto* row = dynamic_cast<ui::TrackRow*>(rig.app->rowView(0));
    ASSERT_TRUE(row);
    const QPoint mid(4, 8);
    press(first, mid);
    QWidget* last = rig.app->rowView(rig.project().trackCount - 1);
    const QPoint below = first->mapFromGlobal(last->mapToGlobal(QPoint(10, last->height() - 2)));
    // One long move is enough to start the drag. The assertion makes sure of it, since Escape
    // without a drag would leave the Tracks unchanged too and prove nothing.
    move(first, below);
    ASSERT_TRUE(row->dragging());
    ASSERT_EQ(QApplication::focusWidget(), first);
    typeKey(first, Qt::Key_Escape);
    EXPECT_FALSE(row->dragging());
    // As with the trim, the release that follows Escape must not drop the Tracks.
    release(first, below);
    EXPECT_EQ(rig.state().undoStack.size(), undo);
    EXPECT_TRUE(rig.sameBytes(*before));
}

TEST(BoardWindow, OverAPaneGapTheBoardLeavesTheCursorAndThePressToTheGap) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    auto* root = dynamic_cast<ui::RootView*>(rig.board->parentWidget());
    ASSERT_TRUE(root);
    const QRectF boardRect(rig.board->geometry());
    const layout::Rect g = rig.app->frames().rowsGap;
    // The board's geometry and the gap's frame are both in the root's coordinates, so they can be
    // intersected directly. The centre of the overlap belongs to both.
    const QRectF overlap = boardRect.intersected(QRectF(g.x, g.y, g.width, g.height));
    ASSERT_FALSE(overlap.isEmpty()) << "the rows gap reaches over the board's foot";
    const QPoint onGap = rig.board->mapFromParent(overlap.center().toPoint());
    const QPoint content = rig.local(rig.board->qaStep(4, 0));
    move(rig.board, onGap, Qt::NoModifier);
    EXPECT_TRUE(root->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(root->cursor().shape(), Qt::SplitVCursor);
    // Qt shows the parent's cursor over a child that has none of its own. The board must therefore
    // unset its cursor, or it would hide the split cursor.
    EXPECT_FALSE(rig.board->testAttribute(Qt::WA_SetCursor)) << "the root's cursor shows through";
    move(rig.board, content);
    EXPECT_FALSE(root->testAttribute(Qt::WA_SetCursor)) << "off the gap the arrow comes back";

    const std::size_t undo = rig.state().undoStack.size();
    const auto before = std::make_unique<Project>(rig.project());
    // The event is sent to the board, yet the root must take it before the board starts a gesture
    // of its own.
    press(rig.board, onGap);
    EXPECT_TRUE(root->draggingGap());
    EXPECT_FALSE(rig.board->gestures()->dragging());
    release(rig.board, onGap);
    EXPECT_FALSE(root->draggingGap());
    EXPECT_EQ(rig.state().undoStack.size(), undo);
    EXPECT_TRUE(rig.sameBytes(*before)) << "no Clip was made or selected on the board";
}

TEST(BoardWindow, ATrackCommandSettlesAnOpenDraftFirst) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    rig.clip(0, 8, 8);
    // The click on this control opens a draft, which the modeActive assertion confirms before the
    // command runs.
    test::click(rig.widget(2008));
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.state().modeActive);
    const int tracks = rig.project().trackCount;
    // The command has to close the draft before it changes the Tracks. The two checks show that it
    // did both in one call.
    rig.app->trackCommands().duplicateSelectedTracks();
    EXPECT_FALSE(rig.state().modeActive);
    EXPECT_EQ(rig.project().trackCount, tracks + 1);
}

TEST(BoardWindow, ABoardEditLeavesAnOpenDraftModeFirst) {
    BoardRig rig;
    ASSERT_TRUE(rig.app && rig.board);
    rig.emptySong(10);
    const auto k = rig.clip(0, 8, 8);
    const QPoint at = rig.local(rig.board->qaStep(10, 0));
    // Cut works on the selection, so the Clip is selected before the draft opens.
    press(rig.board, at);
    release(rig.board, at);
    ASSERT_EQ(rig.state().boardSelection.clips, (std::vector<workspace::ClipKey>{k}));
    test::click(rig.widget(2008));
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.state().modeActive);
    // Clicking the control may have moved the focus, and board edit actions are refused while the
    // board does not hold the keys.
    rig.focusBoard();
    EXPECT_TRUE(rig.app->boardEditAction(int(BoardEditAction::Cut)));
    EXPECT_LT(workspace::clipIndex(rig.project(), k), 0);
    EXPECT_FALSE(rig.state().modeActive);
}

}  // namespace kelvo::app
