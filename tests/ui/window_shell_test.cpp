// The main window's hint, tip and overlay layers over a real controller that was never launched,
// with the time given by the test: one bubble per request in the window's root view, its Undo
// reaching the controller's history, the gestures that dismiss it, a tip over a real control,
// and the controller as the widgets' owner.
#include <gtest/gtest.h>

#include <QCursor>
#include <QKeyEvent>

#include <functional>
#include <memory>

#include "app/kelvo_controller.h"
#include "ui/hint_view.h"
#include "ui/instrument_window.h"
#include "ui/widget_kit.h"
#include "ui/window_shell.h"
#include "ui_fixture.h"

namespace kelvo {
namespace window_shell_test {

// Runs a real controller and its window on a clock that moves only when a test adds to it. Each
// test builds its own ShellRig, asks for hints through the controller or sends Qt events to the
// widgets, and then reads the outcome from the window's widget tree and the controller's state.
// Tests also write state fields directly to reach a situation, such as an open gesture or a Draft
// mode, without playing through the steps that lead there.
struct FakeClock : app::shell::Clock {
    double t = 200;
    double now() const override { return t; }
};

// A 700 × 500 window with the "New" and "Play" buttons of the controller's factory and a stand-in
// piano roll filling the lower half.
struct ShellRig {
    // The first member, because members are built in declaration order and the kit, controller and
    // widgets need the QApplication to exist.
    struct App {
        App() { uitest::uiApp(); }
    } app;
    // Declared before the kit, which receives it on construction and has to see later changes to
    // `t`; this order also makes the clock outlive the kit.
    FakeClock clock;
    ui::WidgetKit kit{nullptr, clock};
    std::unique_ptr<KelvoController> controller;
    ui::InstrumentWindow* window = nullptr;
    QWidget* newButton = nullptr;
    QWidget* play = nullptr;
    QWidget* roll = nullptr;

    ShellRig() {
        controller = std::make_unique<KelvoController>(kit);
        window = static_cast<ui::InstrumentWindow*>(kit.makeWindow(*controller));
        window->setGeometry(100, 100, 700, 500);
        // 6 and 1 are the tags by which later hints find their anchor: controlHint(..., 6, ...)
        // points at this button, controlHint(..., 1, ...) at Play.
        newButton = controller->button("New", 6).widget;
        newButton->setGeometry(20, 40, 60, 24);
        play = controller->button("Play", 1).widget;
        play->setGeometry(100, 40, 60, 24);
        controller->controls().at(1)->setTip("Play [Space]");
        roll = new QWidget(window->root());
        // This property is what marks a plain QWidget as the piano roll; hints without another
        // anchor are expected to land on it.
        roll->setProperty("responderKind", QByteArray("pianoRoll"));
        roll->setGeometry(0, 250, 700, 250);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // Delivers the pending show and activation events, so each test starts with a visible,
        // active window.
        QCoreApplication::processEvents();
    }
    ~ShellRig() {
        // The window goes first, while the controller it was made for still exists; the kit and
        // the clock follow as members.
        delete window;
        controller.reset();
    }
    ui::WindowShell& shell() const { return window->shell(); }
    // Bubbles up and not going away.
    std::vector<ui::HintView*> live() const {
        // Searches at every depth, so a bubble under the wrong parent is still counted. The
        // pointers are borrowed and may be stale after the next hint, so ask again after each one.
        std::vector<ui::HintView*> found;
        for (QWidget* child : window->findChildren<QWidget*>())
            if (auto* hint = dynamic_cast<ui::HintView*>(child); hint && !hint->leaving() && hint->isVisible())
                found.push_back(hint);
        return found;
    }
    // A click on the bubble's Undo, at whatever view of the window lies there.
    static void clickUndo(ui::HintView* bubble) {
        // childAt picks the topmost child at that point, as a real click would, so a view covering
        // the bubble would get the click and the test would fail. A failed ASSERT leaves only this
        // helper, not the calling test.
        QWidget* holder = bubble->parentWidget();
        const QPoint at = bubble->mapTo(holder, bubble->undoRect().center().toPoint());
        QWidget* target = holder->childAt(at);
        ASSERT_TRUE(target);
        const QPointF local = target->mapFrom(holder, at);
        uitest::uiMouse(target, QEvent::MouseButtonPress, local);
        uitest::uiMouse(target, QEvent::MouseButtonRelease, local);
    }
    // One change through the controller's transactions: track 1's mute flips.
    void oneStep() {
        // The change has to lie between beginEdit and endEdit to become one entry on the undo
        // stack.
        controller->beginEdit();
        controller->state().project.tracks[0].mute ^= 1;
        controller->changed();
        controller->endEdit();
    }
};

TEST(WindowShell, AControlHintShowsOneBubbleInTheWindowsRootView) {
    ShellRig rig;
    rig.controller->controlHint("Nothing to save", 6, 0);
    rig.controller->controlHint("Nothing to save", 6, 0);
    const auto bubbles = rig.live();
    ASSERT_EQ(bubbles.size(), 1u) << "the same hint asked twice keeps one bubble";
    EXPECT_EQ(bubbles[0]->parentWidget(), rig.window->root());
    EXPECT_EQ(bubbles[0]->anchor(), rig.newButton);
    EXPECT_EQ(rig.shell().shownHint(), "Nothing to save");
    EXPECT_EQ(rig.controller->hintText(), "Nothing to save");

    // `bubbles` still points at the view being replaced, so the list is taken afresh from here on.
    rig.controller->controlHint("Playing", 1, 0);
    ASSERT_EQ(rig.live().size(), 1u) << "another hint takes the first one's place";
    EXPECT_EQ(rig.live()[0]->anchor(), rig.play);
    // live() skips a bubble that is leaving, so the list is empty even if the view is still fading
    // out.
    rig.controller->hideHint();
    EXPECT_TRUE(rig.live().empty());
    EXPECT_EQ(rig.shell().shownHint(), "");
}

TEST(WindowShell, HintsWithoutAUsableAnchorStandOverTheRoll) {
    ShellRig rig;
    rig.controller->controlHint("No such control", 9999, 1);
    ASSERT_EQ(rig.live().size(), 1u);
    EXPECT_EQ(rig.live()[0]->anchor(), rig.roll);
    // The index counts from 0, so 11 is the Track 12 of the text.
    rig.controller->trackHint("Track 12 is not shown", 11, 1);
    ASSERT_EQ(rig.live().size(), 1u);
    EXPECT_EQ(rig.live()[0]->anchor(), rig.roll) << "no row and no add-Track button";
}

TEST(WindowShell, ARollHintDuringADragPointsWhereItsNotesWere) {
    ShellRig rig;
    app::ControllerState& s = rig.controller->state();
    rig.controller->beginEdit();
    // In the roll's own coordinates. The roll sits at (0, 250) in the root view, so (10, 20)
    // becomes (10, 270) and the size stays 30 by 40. It is set after beginEdit, so opening the
    // edit cannot overwrite it.
    s.rollBefore = {10, 20, 30, 40};
    rig.controller->rollHint("Notes moved", 0);
    ASSERT_EQ(rig.live().size(), 1u);
    EXPECT_EQ(rig.live()[0]->anchorRect(), QRectF(10, 270, 30, 40)) << "the remembered rectangle, in the root view";

    struct Case {
        const char* name;
        bool gesture, range;
    };
    // The remembered rectangle counts only with a gesture open and no range selection. Each case
    // breaks one of the two conditions and expects the whole roll; the text differs per case, so
    // each is a new request and not the repeat of a shown hint.
    for (const Case c : {Case{"no gesture", false, false}, Case{"range selection", true, true}}) {
        s.gesture = c.gesture;
        s.editor.state.range = c.range;
        rig.controller->rollHint(std::string("Whole roll: ") + c.name, 0);
        ASSERT_EQ(rig.live().size(), 1u) << c.name;
        EXPECT_EQ(rig.live()[0]->anchorRect(), QRectF(0, 250, 700, 250)) << c.name;
    }
    // Puts the flags back whatever the last case left, so that endEdit closes the edit opened at
    // the top.
    s.editor.state.range = false;
    s.gesture = true;
    rig.controller->endEdit();
}

TEST(WindowShell, TheBubblesUndoUndoesOneProjectStep) {
    ShellRig rig;
    app::ControllerState& s = rig.controller->state();
    rig.oneStep();
    rig.oneStep();
    ASSERT_EQ(s.undoStack.size(), 2u);
    rig.controller->controlHint("Track 1 muted", 400, 2);
    ASSERT_EQ(rig.live().size(), 1u);
    ui::HintView* bubble = rig.live()[0];
    ShellRig::clickUndo(bubble);
    EXPECT_EQ(s.undoStack.size(), 1u) << "one step, not two";
    EXPECT_EQ(s.redoStack.size(), 1u);
    // The two steps took the mute from 0 to 1 and back to 0. Undoing one gives 1; undoing both
    // would give 0 again.
    EXPECT_EQ(s.project.tracks[0].mute, 1);
    EXPECT_TRUE(rig.live().empty()) << "the bubble goes";
}

TEST(WindowShell, InADraftModeTheBubblesUndoLeavesTheSongAlone) {
    ShellRig rig;
    app::ControllerState& s = rig.controller->state();
    // One step is on the stack beforehand, so an undo that wrongly reached the song would show as
    // a size of 0.
    rig.oneStep();
    s.modeActive = true;
    rig.controller->controlHint("Draft changed", 1, 2);
    ASSERT_EQ(rig.live().size(), 1u);
    ui::HintView* bubble = rig.live()[0];
    ShellRig::clickUndo(bubble);
    EXPECT_EQ(s.undoStack.size(), 1u) << "the Draft keeps its own steps";
    s.modeActive = false;
}

TEST(WindowShell, ClicksAndKeysInTheWindowAndItsOverlaysDismissTheHint) {
    ShellRig rig;
    // Kept in a variable because the second gesture clicks in it; it must still exist after the
    // first gesture's click outside the overlay.
    auto* content = new QWidget;
    content->resize(200, 120);
    ui::OverlayPanel* panel = ui::OverlayPanel::withContent(content, &rig.shell().overlays());
    rig.shell().overlays().showOverlay(panel, rig.play, false, nullptr);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->parentWidget(), rig.window->root()) << "the overlay floats in the window's root view";

    struct Case {
        const char* name;
        std::function<void()> gesture;
    };
    const Case cases[] = {
        {"a click in the window",
         [&] {
             uitest::uiMouse(rig.roll, QEvent::MouseButtonPress, {5, 5});
             uitest::uiMouse(rig.roll, QEvent::MouseButtonRelease, {5, 5});
         }},
        {"a click in the overlay",
         [&] {
             uitest::uiMouse(content, QEvent::MouseButtonPress, {5, 5});
             uitest::uiMouse(content, QEvent::MouseButtonRelease, {5, 5});
         }},
        {"a key",
         [&] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
             QApplication::sendEvent(rig.window->root(), &key);
         }},
    };
    // Each gesture gets a hint of its own, so one that fails to dismiss is named and cannot hide
    // behind the one before.
    for (const Case& c : cases) {
        rig.controller->controlHint(std::string("Hint before ") + c.name, 1, 0);
        ASSERT_EQ(rig.live().size(), 1u) << c.name;
        c.gesture();
        EXPECT_TRUE(rig.live().empty()) << c.name;
    }
    rig.shell().overlays().hideOverlay(panel);
}

TEST(WindowShell, ATipShowsOverARealControlAfterHalfASecond) {
    ShellRig rig;
    ui::TipLayer& tips = rig.shell().tips();
    // Stops here if the platform did not activate the window, rather than at a less telling tip
    // check below.
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    // (30, 12) is the centre of the 60 by 24 button.
    QCursor::setPos(rig.play->mapToGlobal(QPoint(30, 12)));
    rig.shell().pollTip();
    EXPECT_EQ(tips.tipFor(), rig.play);
    // The wait began at 200. The polls at 200.49 and 200.51 lie on either side of the half second
    // and avoid 200.5 itself, where rounding could decide.
    rig.clock.t += 0.49;
    rig.shell().pollTip();
    // The tip window may not exist yet, so a null pointer counts as not shown.
    EXPECT_FALSE(tips.window() && tips.window()->isVisible()) << "not before half a second";
    rig.clock.t += 0.02;
    rig.shell().pollTip();
    ASSERT_TRUE(tips.window() && tips.window()->isVisible());
    EXPECT_EQ(tips.window()->view()->text(), "Play [Space]");

    rig.controller->controlHint("Playing", 1, 0);
    EXPECT_FALSE(tips.tipFor()) << "a hint takes the tip's place";
    // The cursor belongs to the whole process; left over the button's place it could start a tip
    // in a later test.
    QCursor::setPos(QPoint(0, 0));
}

TEST(WindowShell, WindowWithAHintUpInBothAppearances) {
    for (const bool light : {false, true}) {
        // Set before the rig, so the window is built in this appearance and destroyed before the
        // old one returns.
        uitest::UiLightScope scope(light);
        ShellRig rig;
        // One bubble: a replaced one would still be fading in the grab.
        rig.controller->controlHint("Track 2 removed", 6, 2);
        ASSERT_EQ(rig.live().size(), 1u);
        const QImage grab = rig.window->grab().toImage();
        const std::string file =
            (uitest::uiGrabFolder() / (std::string("window_hint_") + (light ? "light" : "dark") + ".png")).string();
        EXPECT_TRUE(grab.save(QString::fromStdString(file))) << file;
        // The bubble's own fill differs from the panel behind it.
        const QRect frame = rig.live()[0]->geometry().translated(rig.window->root()->pos());
        // The frame was moved from root to window coordinates, because the grab is of the window.
        // The first sample lies 4 pixels inside the bubble's left edge at mid-height; (650, 200)
        // is bare panel, right of the buttons, which end at x 160, and above the roll, which
        // starts at y 250.
        EXPECT_NE(grab.pixelColor(QPoint(frame.left() + 4, frame.center().y())), grab.pixelColor(QPoint(650, 200)));
    }
}

TEST(ControllerOwner, TheStepKeysReadTheControllersSelection) {
    ShellRig rig;
    ui::ControllerOwner& owner = *rig.kit.owner();
    app::ControllerState& s = rig.controller->state();
    s.step = 3;
    EXPECT_TRUE(owner.stepHeld(3)) << "the edit target";
    EXPECT_FALSE(owner.stepHeld(4));
    // `step` stays 3: the held step counts as well as the edit target, without having to equal it.
    s.heldStep = 4;
    EXPECT_TRUE(owner.stepHeld(4)) << "held for step entry";
    s.bar = 1;
    EXPECT_EQ(owner.visibleBar(), 1);
    EXPECT_FALSE(owner.playsStep(3)) << "the transport is stopped";
    // Indexes below zero and past the end must both give a default Step instead of reaching into
    // the Pattern.
    EXPECT_EQ(owner.stepAt(-1).notes[0].velocity, 0);
    EXPECT_EQ(owner.stepAt(100000).notes[0].velocity, 0) << "past the open Pattern: an empty Step";
}

TEST(ControllerOwner, WhatLaterPartsAnswerIsNothing) {
    ShellRig rig;
    ui::ControllerOwner& owner = *rig.kit.owner();
    // Taken before the calls, so the last check compares against this count and not an assumed
    // zero.
    const std::size_t steps = rig.controller->state().undoStack.size();
    owner.beginStep(2, true);
    owner.endStep();
    owner.singDown();
    owner.singUp();
    EXPECT_FALSE(owner.scrubEnabled(3000));
    // Sent without a scrubBegin: a drag that no scrub opened must leave the song alone.
    owner.scrubDrag(3000, 12, false);
    EXPECT_FALSE(owner.eqBegin(0));
    owner.eqFlat();
    // Null even though the rig has a widget marked as the roll, so a caller has to be ready for no
    // roll.
    EXPECT_EQ(owner.pianoRoll(), nullptr);
    EXPECT_EQ(rig.controller->state().undoStack.size(), steps) << "nothing happened to the song";
}

}  // namespace window_shell_test
}  // namespace kelvo
