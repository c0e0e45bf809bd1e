// The tip layer over real widgets with the time given by the test: which view's tip applies, when
// the bubble shows and hides, and where it stands.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>

#include "ui/hint_layer.h"
#include "ui/tip.h"
#include "ui/tip_window.h"
#include "ui_fixture.h"

namespace kelvo {
namespace tip_window_test {

// Time stands still until a test adds to t, in seconds, so the delays are exact and no test has to
// wait.
struct FakeClock : app::shell::Clock {
    double t = 50;
    double now() const override { return t; }
};

// Answers as an active application with no gesture running and no button held. Tests flip held, qa
// and active to close one polling condition at a time.
struct QuietHost : ui::TipHost {
    bool gestureRunning() override { return false; }
    bool reducedMotion() override { return true; }
    bool mouseHeld() override { return held; }
    bool backgroundQA() override { return qa; }
    bool applicationActive() override { return active; }
    bool held = false, qa = false, active = true;
};

// Offers no widgets and only empty areas, so a hint has nothing to go by but the anchor passed to
// hintAt.
struct QuietHints : ui::HintHost {
    QWidget* roll() override { return nullptr; }
    QRectF rollHintArea() override { return {}; }
    QRectF rollHintRect() override { return {}; }
    QRectF rollHintRoom() override { return {}; }
    QRectF rollBeforeRect() override { return {}; }
    QWidget* board() override { return nullptr; }
    QRectF boardHintRect() override { return {}; }
    QWidget* trackRow(int) override { return nullptr; }
    QWidget* fieldControl(int) override { return nullptr; }
    bool draftModeActive() override { return false; }
    void modeUndo() override {}
    void projectUndo() override {}
    bool backgroundQA() override { return false; }
    bool reducedMotion() override { return true; }
};

// A window with two tipped buttons side by side, a large tipped roll, and a button inside a
// tipped group that has no tip of its own.
struct TipScene {
    // Before any widget member.
    struct App {
        // Members are built in declaration order, so app has to stay first: Qt aborts when a
        // QWidget such as window is constructed without a QApplication.
        App() { uitest::uiApp(); }
    } app;

    TipScene() : tips(host, clock), hints(hintHost, clock) {
        uitest::uiApp();
        // The layers need each other: tips ask whether a hint already says their words, and a new
        // hint hides the tip. They can only be joined once both exist.
        tips.setHints(&hints);
        hints.setTips(&tips);
        window.setGeometry(100, 100, 900, 600);
        play = new QWidget(&window);
        play->setGeometry(40, 40, 60, 24);
        ui::setTipText(play, "Play [Space]");
        stop = new QWidget(&window);
        stop->setGeometry(104, 40, 60, 24);
        ui::setTipText(stop, "Stop");
        group = new QWidget(&window);
        group->setGeometry(200, 40, 200, 40);
        ui::setTipText(group, "Transport");
        inner = new QWidget(group);
        // In window coordinates this covers (210, 50) to (250, 70), so the point (215, 55) used
        // below hits inner and not the group's bare area.
        inner->setGeometry(10, 10, 40, 20);
        roll = new QWidget(&window);
        roll->setGeometry(0, 200, 900, 400);
        ui::setTipText(roll, "Piano roll");
        window.show();
    }
    // tipAt takes screen positions, so the centre is mapped out of the widget's own coordinates.
    QPointF centreOf(QWidget* w) const { return w->mapToGlobal(QPointF(w->rect().center())); }
    // The tip window can still be null when no tip has been shown yet, so that is checked before
    // its visibility and text.
    bool showing(const QString& text) const {
        return tips.window() && tips.window()->isVisible() && tips.window()->view()->text() == text;
    }

    FakeClock clock;
    QuietHost host;
    QuietHints hintHost;
    ui::TipLayer tips;
    ui::HintLayer hints;
    // Declared after the layers, so it is destroyed before them and takes the child widgets below
    // with it. The raw pointers own nothing.
    QWidget window;
    QWidget *play, *stop, *group, *inner, *roll;
};

TEST(TipLayer, TheDeepestViewWithATipWins) {
    TipScene s;
    EXPECT_EQ(s.tips.tipViewIn(&s.window, QPointF(50, 50)), s.play);
    // No tip of its own: the group's.
    EXPECT_EQ(s.tips.tipViewIn(&s.window, QPointF(215, 55)), s.group);
    EXPECT_EQ(s.tips.tipViewIn(&s.window, QPointF(600, 100)), nullptr);
    s.play->hide();
    // With play hidden, the point falls through to the window, which has no tip.
    EXPECT_EQ(s.tips.tipViewIn(&s.window, QPointF(50, 50)), nullptr);
    auto* faint = new QGraphicsOpacityEffect(s.group);
    // At an opacity of 0.005 the group is still visible to Qt but cannot be seen, and its tip no
    // longer applies.
    faint->setOpacity(0.005);
    s.group->setGraphicsEffect(faint);
    EXPECT_EQ(s.tips.tipViewIn(&s.window, QPointF(215, 55)), nullptr);
}

TEST(TipLayer, ShowsAfterHalfASecondAndStaysAwayAfterAClick) {
    TipScene s;
    // The first call only starts the wait. Advancing the clock shows nothing by itself: the bubble
    // appears in a later tipAt that finds half a second gone, here at 0.4 + 0.1.
    s.tips.tipAt(s.play, s.centreOf(s.play));
    s.clock.t += 0.4;
    s.tips.tipAt(s.play, s.centreOf(s.play));
    EXPECT_FALSE(s.showing("Play [Space]"));
    s.clock.t += 0.1;
    s.tips.tipAt(s.play, s.centreOf(s.play));
    ASSERT_TRUE(s.showing("Play [Space]"));
    // The window is a tool tip of ours that never takes input.
    const Qt::WindowFlags flags = s.tips.window()->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::ToolTip);
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    // Straight to the neighbour: at once.
    s.clock.t += 0.05;
    s.tips.tipAt(s.stop, s.centreOf(s.stop));
    EXPECT_TRUE(s.showing("Stop"));
    s.tips.tipGesture();
    EXPECT_FALSE(s.tips.window()->isVisible());
    // 5 * 0.3 = 1.5 seconds over the same view, three times the usual wait, and the tip still
    // stays away after the gesture.
    for (int i = 0; i < 5; ++i) {
        s.clock.t += 0.3;
        s.tips.tipAt(s.stop, s.centreOf(s.stop));
    }
    EXPECT_FALSE(s.tips.window()->isVisible());
}

TEST(TipLayer, TheBubbleStandsAboveItsAnchorAndBesideThePointerForLargeViews) {
    TipScene s;
    s.tips.tipAt(s.play, s.centreOf(s.play));
    s.clock.t += 0.5;
    s.tips.tipAt(s.play, s.centreOf(s.play));
    const QRect anchor(s.play->mapToGlobal(QPoint(0, 0)), s.play->size());
    const QRect bubble = s.tips.window()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so the edge is one further. The bubble
    // ends 6 above the button.
    EXPECT_EQ(bubble.bottom() + 1, anchor.top() - 6);
    EXPECT_NEAR(bubble.center().x(), anchor.center().x(), 1);

    s.tips.hideTip(true);
    s.clock.t += 5;
    // The roll is 900 by 400, too large to stand above as a whole, so its anchor is a small box
    // around the pointer. The bubble's lower edge lands 8 + 6 = 14 above the pointer.
    const QPointF pointer = s.roll->mapToGlobal(QPointF(450, 200));
    s.tips.tipAt(s.roll, pointer);
    s.clock.t += 0.5;
    s.tips.tipAt(s.roll, pointer);
    ASSERT_TRUE(s.showing("Piano roll"));
    // Above the 16 × 28 box around the pointer, which reaches 8 above it.
    EXPECT_EQ(s.tips.window()->geometry().bottom() + 1, int(pointer.y()) - 8 - 6);
}

TEST(TipLayer, AHintThatSaysTheTipKeepsItAway) {
    TipScene s;
    // Anchored elsewhere: the words say it.
    s.hints.hintAt("Stop the song", s.roll, 0);
    // The hint covers stop because its words contain "Stop", and roll because it is anchored
    // there, although "Piano roll" is not in the text. Neither holds for play.
    EXPECT_TRUE(s.tips.hintSays(s.stop));
    EXPECT_FALSE(s.tips.hintSays(s.play));
    EXPECT_TRUE(s.tips.hintSays(s.roll));
    s.tips.tipAt(s.stop, s.centreOf(s.stop));
    s.clock.t += 1;
    s.tips.tipAt(s.stop, s.centreOf(s.stop));
    EXPECT_FALSE(s.tips.window() && s.tips.window()->isVisible());
    // The refused tip leaves its view held.
    EXPECT_EQ(s.tips.held(), s.stop);
}

TEST(TipLayer, TheMonitorHidesTheTipOnAClickAndHoldsItsView) {
    TipScene s;
    // The monitor sees the mouse press itself: no tipGesture is called here, yet the click below
    // has the same effect.
    s.tips.installTipMonitor();
    s.tips.tipAt(s.play, s.centreOf(s.play));
    s.clock.t += 0.5;
    s.tips.tipAt(s.play, s.centreOf(s.play));
    ASSERT_TRUE(s.showing("Play [Space]"));
    uitest::uiMouse(s.play, QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(s.tips.held(), s.play);
    // Besides hiding the bubble, the click leaves no view for which a tip is waiting or showing.
    EXPECT_EQ(s.tips.tipFor(), nullptr);
}

TEST(TipLayer, PollingFindsTheViewOnScreenUnlessAButtonIsHeldOrTheRunIsInTheBackground) {
    TipScene s;
    EXPECT_EQ(s.tips.tipViewAtScreenPoint(s.centreOf(s.play)), s.play);
    // Each condition is closed alone and reopened before the next. A null tipFor shows that the
    // poll did not even start a wait.
    s.host.qa = true;
    s.tips.pollTipAt(s.centreOf(s.play));
    EXPECT_EQ(s.tips.tipFor(), nullptr);
    s.host.qa = false;
    s.host.held = true;
    s.tips.pollTipAt(s.centreOf(s.play));
    EXPECT_EQ(s.tips.tipFor(), nullptr);
    s.host.held = false;
    s.host.active = false;
    s.tips.pollTipAt(s.centreOf(s.play));
    EXPECT_EQ(s.tips.tipFor(), nullptr);
    s.host.active = true;
    // With everything open again, polling follows the same timing as tipAt: this call starts the
    // wait and the one half a second later shows the tip.
    s.tips.pollTipAt(s.centreOf(s.play));
    s.clock.t += 0.5;
    s.tips.pollTipAt(s.centreOf(s.play));
    EXPECT_TRUE(s.showing("Play [Space]"));
}

TEST(TipLayer, ANewHintHidesTheTipAtOnce) {
    TipScene s;
    s.tips.tipAt(s.play, s.centreOf(s.play));
    s.clock.t += 0.5;
    s.tips.tipAt(s.play, s.centreOf(s.play));
    ASSERT_TRUE(s.showing("Play [Space]"));
    // "Saved" shares no words with play's tip and is anchored at the roll, so it is the arrival of
    // a hint that hides the bubble, not a match with its text.
    s.hints.hintAt("Saved", s.roll, 0);
    EXPECT_FALSE(s.tips.window()->isVisible());
    // play is held as after a click, even though the pointer has done nothing.
    EXPECT_EQ(s.tips.held(), s.play);
}

}  // namespace tip_window_test
}  // namespace kelvo
