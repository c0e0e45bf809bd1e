// The window's shell in the launched app, offscreen on the null audio device: with the sound
// browser open a press on the keyboard leaves it open while a press elsewhere closes it keeping
// the choice; a move to another screen lays the panes out again; Alt alone does not walk into the
// menu bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStyle>
#include <QWidget>

#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "support/window_events.h"
#include "ui/overlay.h"
#include "ui/sound_panel_views.h"

namespace kelvo::app {
namespace shell_window_test {

// Starts the whole app in each test, sends it Qt events, and reads the outcome from the sound
// panel, the widgets' geometry and the menu bar. The launch happens in the rig's constructor,
// which cannot report failure, so each test asserts the app before using it. The overlay is found
// by a cast and is null when the panel has other views, so it too is asserted before its first
// use.
struct ShellRig : app_window::AppWindow {
    ShellRig() : AppWindow("tarvel-shell-") { launch(1400, 900, Keys::shown); }
    KelvoController::PanelLink& panel() { return app->soundPanel(); }
    ui::OverlayPanel* overlay() {
        auto* views = dynamic_cast<ui::SoundPanelViews*>(panel().views());
        return views ? views->overlay() : nullptr;
    }
};

}  // namespace shell_window_test

using namespace shell_window_test;

TEST(ShellWindow, APressOnTheKeyboardKeepsTheBrowserOpenAndAPressElsewhereClosesIt) {
    ShellRig rig;
    ASSERT_TRUE(rig.app);
    test::click(rig.widget(2740));
    // Kind 1 is the open browser and 0 the closed one; the overlay's visibility is checked beside
    // it because the two have to agree.
    ASSERT_EQ(rig.panel().browser().kind, 1);
    ASSERT_TRUE(rig.overlay());
    ASSERT_TRUE(rig.overlay()->isVisible());

    QWidget* keys = rig.app->roll().pianoView();
    ASSERT_TRUE(keys);
    ASSERT_TRUE(keys->isVisible());
    test::click(keys);
    EXPECT_EQ(rig.panel().browser().kind, 1) << "the keyboard plays while the browser stays";
    EXPECT_TRUE(rig.overlay()->isVisible());

    // Counted after the browser has opened, so that only a step added by the closing press would
    // show.
    const std::size_t steps = rig.state().undoStack.size();
    QWidget* board = rig.app->boardView();
    ASSERT_TRUE(board);
    test::click(board);
    EXPECT_EQ(rig.panel().browser().kind, 0);
    EXPECT_FALSE(rig.overlay()->isVisible());
    EXPECT_EQ(rig.state().undoStack.size(), steps) << "closed keeping the Track's own sound";
}

TEST(ShellWindow, AMoveToAnotherScreenLaysThePanesOutAgain) {
    ShellRig rig;
    ASSERT_TRUE(rig.app);
    QWidget* board = rig.app->boardView();
    QWidget* screen = rig.app->screenView();
    ASSERT_TRUE(board);
    ASSERT_TRUE(screen);
    const QRect placed = board->geometry(), screenPlaced = screen->geometry();
    ASSERT_FALSE(placed.isEmpty());
    // Squeezed out of place first: the panes can match their old geometry again only if the event
    // really lays them out.
    board->setGeometry(0, 0, 10, 10);
    screen->setGeometry(0, 0, 10, 10);
    QEvent moved(QEvent::ScreenChangeInternal);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and the geometry can be read at once.
    QApplication::sendEvent(rig.app->window(), &moved);
    EXPECT_EQ(board->geometry(), placed);
    EXPECT_EQ(screen->geometry(), screenPlaced);
}

TEST(ShellWindow, AltAloneDoesNotWalkIntoTheMenuBar) {
    ShellRig rig;
    ASSERT_TRUE(rig.app);
    auto* main = qobject_cast<QMainWindow*>(rig.app->window());
    ASSERT_TRUE(main);
    QMenuBar* bar = main->menuBar();
    ASSERT_TRUE(bar);
    // Qt's menu bar asks its style for this hint; 0 turns off the walk into the menus by Alt.
    EXPECT_EQ(bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar), 0);
    rig.app->window()->activateWindow();
    QApplication::setActiveWindow(rig.app->window());
    // The key goes where typing would go; with no focused widget the window itself receives it.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : rig.app->window();
    test::typeKey(target, Qt::Key_Alt, Qt::AltModifier);
    // Lets queued events run, so that a late change of focus would be seen by the checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->activeAction(), nullptr);
    EXPECT_FALSE(bar->hasFocus());
}

}  // namespace kelvo::app
