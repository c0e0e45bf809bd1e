// Where the roll's hints and read-outs stand in the launched app: a note deleted with Backspace
// gives its "Deleted" bubble with Undo in the free room of the Note panel's row, clear of the grid
// and of every field, so the next double click on the grid reaches the grid and keeps the note
// deleted; a drag of the strip's gap leaves no old strip, chip or value read-out on screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <string>

#include "app/controller_roll.h"
#include "app/controller_strip.h"
#include "app_window.h"
#include "support/window_events.h"
#include "ui/hint_view.h"
#include "ui/instrument_window.h"
#include "ui/note_panel.h"
#include "ui/roll_view.h"
#include "ui/window_shell.h"

namespace kelvo::app {
namespace roll_hint_window_test {

void mouse(QWidget* w, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A double click as the platform sends it: press, release, double click, release.
void doubleClick(QWidget* w, QPointF at) {
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at);
    mouse(w, QEvent::MouseButtonDblClick, at);
    mouse(w, QEvent::MouseButtonRelease, at);
    QCoreApplication::processEvents();
}

QRect inRoot(QWidget* view, QWidget* root) { return {view->mapTo(root, QPoint(0, 0)), view->size()}; }


TEST(RollHintWindow, TheDeletedHintStandsClearOfTheGridAndTheFieldsSoTheNextDoubleClickIsTheGrids) {
    for (const QSize size : {QSize(1600, 1000), QSize(1120, 860)}) {
        app_window::AppWindow rig("tarvel-roll-hint-");
        rig.launch(size.width(), size.height(), app_window::AppWindow::Keys::active);
        ASSERT_TRUE(rig.app);
        rig.openFirstMelodicLoop();
        ControllerState& s = rig.state();
        const int pitches[1] = {50};
        ASSERT_TRUE(s.editor.insert(s.project, 2, pitches, 1, 100, 192, false).changed);
        s.editor.clearSelection();
        rig.app->refresh();
        QCoreApplication::processEvents();
        auto* roll = dynamic_cast<ui::PianoRoll*>(rig.app->roll().rollView());
        ASSERT_TRUE(roll);
        auto* window = dynamic_cast<ui::InstrumentWindow*>(rig.app->window());
        ASSERT_TRUE(window);
        QWidget* root = window->root();
        const QPointF note = roll->qaNoteCenter(2, 0);
        // Clicked and deleted with Backspace (its scan code, as X11 sends it).
        mouse(roll, QEvent::MouseButtonPress, note);
        mouse(roll, QEvent::MouseButtonRelease, note);
        roll->setFocus();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_Backspace, Qt::NoModifier, 14 + 8, 0, 0, "\b");
            QApplication::sendEvent(roll, &key);
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(s.openSteps()[2].notes[0].velocity, 0) << "Backspace deletes the note";
        const ui::HintView* hint = window->shell().hints().current();
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->text(), "Deleted");
        EXPECT_EQ(hint->kind(), 2);
        const QRect bubble = hint->geometry();
        // Clear of the grid and of every field and button of the window.
        EXPECT_FALSE(bubble.intersects(inRoot(roll, root))) << size.width();
        for (QWidget* view : root->findChildren<QWidget*>()) {
            if (!view->isVisible() || view == hint || hint->isAncestorOf(view) || view->isAncestorOf(hint)) continue;
            if (!view->inherits("QAbstractButton") && !view->inherits("QLineEdit") &&
                !dynamic_cast<ui::NotePanel*>(view->parentWidget()))
                continue;
            EXPECT_FALSE(bubble.intersects(inRoot(view, root)))
                << size.width() << ": the bubble covers " << typeid(*view).name();
        }
        EXPECT_TRUE(root->rect().contains(bubble));
        // The views raised after it showed (a refresh raises the row under the roll; here the Note
        // panel under the bubble) leave the bubble's Undo on top.
        rig.app->refresh();
        for (QWidget* view : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (dynamic_cast<ui::NotePanel*>(view)) view->raise();
        QCoreApplication::processEvents();
        const QPoint undo = hint->mapTo(root, hint->undoRect().center().toPoint());
        QWidget* onTop = root->childAt(undo);
        EXPECT_TRUE(onTop && onTop == hint->undoButton()) << size.width();
        const std::string file =
            (test::grabFolder() / ("roll_hint_deleted_" + std::to_string(size.width()) + ".png")).string();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(file)));
        // The next double click on the grid is the grid's: the note stays deleted.
        const QPoint at = roll->mapTo(root, note.toPoint());
        EXPECT_FALSE(bubble.contains(at));
        doubleClick(roll, note);
        EXPECT_GT(s.openSteps()[2].notes[0].velocity, 0) << "a double click on an empty cell writes a note";
    }
}

TEST(RollHintWindow, AStripGapDragLeavesNoOldStripBehind) {
    app_window::AppWindow rig("tarvel-roll-strip-");
    rig.launch(1120, 860, app_window::AppWindow::Keys::shown);
    ASSERT_TRUE(rig.app);
    rig.openFirstMelodicLoop();
    ControllerState& s = rig.state();
    const int pitches[1] = {50};
    ASSERT_TRUE(s.editor.insert(s.project, 14, pitches, 1, 100, 192, false).changed);
    s.editor.clearSelection();
    rig.app->refresh();
    rig.app->action(2781);  // Lanes: the velocity band under the notes
    rig.app->refresh();
    QWidget* w = rig.app->window();
    app_window::onScreen(w);
    // Up in two moves, as a hand drags it; then down again past where it began.
    const layout::Rect gap = rig.app->roll().underRoll().stripGap();
    ASSERT_FALSE(gap.empty());
    for (const double to : {-30.0, -60.0, -20.0}) {
        rig.app->gapBegin(3, gap.midX(), gap.midY(), 1);
        rig.app->gapDragTo(gap.midX(), gap.midY() + to);
        app_window::onScreen(w);
        rig.app->gapEnd();
        const QImage dragged = app_window::onScreen(w);
        // Everything drawn again from nothing shows the same.
        for (QWidget* view : w->findChildren<QWidget*>()) view->update();
        w->update();
        const QImage redrawn = app_window::onScreen(w);
        EXPECT_TRUE(dragged == redrawn) << "after the drag to " << to;
        if (dragged != redrawn) {
            dragged.save(QString::fromStdString((test::grabFolder() / "roll_strip_dragged.png").string()));
            redrawn.save(QString::fromStdString((test::grabFolder() / "roll_strip_redrawn.png").string()));
        }
    }
}

}  // namespace roll_hint_window_test
}  // namespace kelvo::app
