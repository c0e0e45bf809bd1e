// The main window offscreen with a controller that was never launched: keys go through the
// controller's chain before any control, a key the chain takes claims its shortcut check, a key
// typed into a field stays in the field, and the title strip and root view take their presses.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include <memory>

#include "app/kelvo_controller.h"
#include "ui/instrument_window.h"
#include "ui/widget_kit.h"
#include "ui_fixture.h"

namespace kelvo {
namespace instrument_window_test {

// The controller is built on the kit and the window on the controller, so they are declared in
// that order and destroyed in reverse. The field is a child of the root view, which deletes it.
struct WindowRig {
    ui::WidgetKit kit;
    std::unique_ptr<KelvoController> controller;
    std::unique_ptr<ui::InstrumentWindow> window;
    QLineEdit* field;
    WindowRig() {
        uitest::uiApp();
        controller = std::make_unique<KelvoController>(kit);
        window = std::make_unique<ui::InstrumentWindow>(*controller);
        window->resize(600, 400);
        field = new QLineEdit(window->root());
        field->setGeometry(10, 10, 100, 20);
        window->show();
        // Keyboard focus and window shortcuts work only in an active window, so the window is
        // activated both through itself and through the application.
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
    }
    // A C at the default octave, as the A key plays it on track 1.
    int heldC() const { return controller->keys().holds(0, 48); }
};

TEST(InstrumentWindow, AKeyTheChainTakesClaimsItsShortcutCheck) {
    WindowRig rig;
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_A), rig.window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    // Focus is taken away from the text field, since a key typed there would not reach the note
    // keys.
    rig.window->root()->setFocus();
    // Qt first asks whether someone claims the key, and looks for a shortcut only if nobody does.
    // The window has to answer that question for a key its chain takes, or the note and the
    // shortcut would both act.
    QTest::keyPress(rig.window.get(), Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(rig.heldC(), 1) << "the note plays";
    EXPECT_EQ(fired, 0) << "no shortcut fires for a key the chain took";
    // The release has to reach the chain as well, otherwise the note would go on sounding.
    QTest::keyRelease(rig.window.get(), Qt::Key_A, Qt::NoModifier);
    EXPECT_EQ(rig.heldC(), 0);
}

TEST(InstrumentWindow, AChordTheChainLeavesReachesTheShortcut) {
    WindowRig rig;
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), rig.window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    rig.window->root()->setFocus();
    // With Control held the chain does not want the key, so the claim is not made and the shortcut
    // fires exactly once.
    QTest::keyClick(rig.window.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
}

TEST(InstrumentWindow, AKeyTypedIntoAFieldStaysThere) {
    WindowRig rig;
    rig.field->setFocus();
    // The key goes to the field itself, which is the path a typed character takes. The same letter
    // plays a note when the root has focus, so the focused field decides between the two.
    QTest::keyPress(rig.field, Qt::Key_A, Qt::NoModifier, 0);
    EXPECT_EQ(rig.heldC(), 0) << "typing never plays";
    QTest::keyRelease(rig.field, Qt::Key_A, Qt::NoModifier, 0);
    EXPECT_EQ(rig.field->text(), "a");
}

TEST(TopBarView, ADoubleClickZoomsAndNoneDoesNothing) {
    uitest::uiApp();
    QWidget window;
    window.resize(300, 200);
    window.show();
    // The action is passed as a name, so it can be tried on a plain widget without a title strip.
    // "None" runs first, while the window is still at its normal size.
    ui::TopBarView::perform(&window, "None");
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(ui::TopBarView::doubleClickAction(), "Maximize");
    ui::TopBarView::perform(&window, ui::TopBarView::doubleClickAction());
    EXPECT_TRUE(window.isMaximized() || window.windowState() & Qt::WindowMaximized);
}

struct Gaps : ui::GapOwner {
    std::vector<std::string> calls;
    int gapAt(QPointF p) override { return p.y() > 100 && p.y() < 110 ? 3 : 0; }
    int hovers = 0, exits = 0;
    void gapHoverAt(QPointF) override { ++hovers; }
    void gapExited() override { ++exits; }
    void gapBegin(int gap, QPointF, int clicks) override {
        calls.push_back("begin " + std::to_string(gap) + " " + std::to_string(clicks));
    }
    void gapDragTo(QPointF) override { calls.push_back("drag"); }
    void gapEnd() override { calls.push_back("end"); }
};

TEST(RootView, APressOnAGapIsTheRootsUnlessAHintLiesOnTop) {
    WindowRig rig;
    Gaps gaps;
    rig.window->root()->setGapOwner(&gaps);
    // The hint covers x from 300 to 400 and the full height of the band, so a point there lies on
    // both the gap and the hint. The hintView property is what marks it.
    auto* hint = new QWidget(rig.window->root());
    hint->setProperty("hintView", true);
    hint->setGeometry(300, 95, 100, 20);
    hint->show();
    // The three points differ in one thing each: on the gap, on the gap but under the hint, and
    // off the gap.
    EXPECT_TRUE(rig.window->root()->takesPress({50, 105}, rig.window->root()));
    EXPECT_FALSE(rig.window->root()->takesPress({350, 105}, hint)) << "the bubble keeps its clicks";
    EXPECT_FALSE(rig.window->root()->takesPress({50, 50}, rig.window->root()));
    uitest::uiMouse(rig.window->root(), QEvent::MouseButtonPress, {50, 105});
    // The move ends at y = 120, below the band. The drag must still go to the owner, because the
    // press decided whose it is. In the log, "begin 3 1" is gap 3 with a single click.
    uitest::uiMouse(rig.window->root(), QEvent::MouseMove, {50, 120});
    uitest::uiMouse(rig.window->root(), QEvent::MouseButtonRelease, {50, 120});
    EXPECT_EQ(gaps.calls, (std::vector<std::string>{"begin 3 1", "drag", "end"}));
}

}  // namespace instrument_window_test
}  // namespace kelvo
