// The knobs and the instrument screen in the launched app, offscreen on the null audio device: the
// band chosen in the strip makes its knob current; a touched knob's picture reaches the screen
// with its element and the inks of the knobs in view, then fades back to the page in 0.2 s on
// the view's clock; pointing at a row of the parameter list shows its parameter like a knob.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>
#include <string>

#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_strip.h"
#include "app/kelvo_controller.h"
#include "app_window.h"
#include "model/arena.h"
#include "sound/knob_locks.h"
#include "sound/layers.h"
#include "sound/knobs.h"
#include "sound/pictures.h"
#include "ui/knob.h"
#include "ui/screen_view.h"

namespace kelvo::app {
namespace knob_screen_window_test {

struct KnobRig : app_window::AppWindow {
    explicit KnobRig(Keys keys = Keys::left) : AppWindow("tarvel-knob-screen-") {
        launch(1400, 900, keys);
        QCoreApplication::processEvents();
    }
    int code(int knob) { return app->bridge().parameterCode(knob); }
    ui::ScreenView* screen() { return dynamic_cast<ui::ScreenView*>(app->screenView()); }
    const display::State& shown() { return app->presenter().lastState(); }
    // Opens the first melodic Track; its number.
    int openMelodic() {
        const Project& p = state().project;
        int track = 0;
        while (track < p.trackCount && p.tracks[std::size_t(track)].kind != std::uint8_t(TrackKind::MELODIC)) ++track;
        if (track < p.trackCount) app->action(200 + track);
        return track < p.trackCount ? track : -1;
    }
    // The top knob, given a frame of its own (the sound panel places them in the full layout).
    QWidget* placedKnob(int k) {
        QWidget* knob = app->knobs()[std::size_t(k)].data();
        knob->setGeometry(600, 420, 56, 56);
        knob->show();
        return knob;
    }
    // The first top knob whose parameter has a picture of its own, -1 for none.
    int knobWithPicture() {
        for (int k = 0; k < 4; ++k)
            if (code(k) >= 0 &&
                paramlist::parameterPicture(paramlist::picture(state().project, state().track, code(k))))
                return k;
        return -1;
    }
};

void knobMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::KeyboardModifiers keys = {}) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      keys);
    QApplication::sendEvent(w, &event);
}

// A knob dragged up by `rise` points in three moves.
void turnKnob(QWidget* knob, double rise, Qt::KeyboardModifiers keys = {}, bool altMidway = false) {
    const QPointF centre(28, 28);
    knobMouse(knob, QEvent::MouseButtonPress, centre, keys);
    for (int i = 1; i <= 3; ++i) {
        if (altMidway && i == 2) {
            QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
            QApplication::sendEvent(knob, &alt);
            keys |= Qt::AltModifier;
        }
        knobMouse(knob, QEvent::MouseMove, centre - QPointF(0, rise * i / 3), keys);
    }
    knobMouse(knob, QEvent::MouseButtonRelease, centre - QPointF(0, rise), keys);
    if (keys & Qt::AltModifier) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
        QApplication::sendEvent(knob, &up);
    }
}

}  // namespace knob_screen_window_test

using namespace knob_screen_window_test;

TEST(KnobScreenWindow, AltTurnsWriteLocksOnTheSelectedNotesAndAltPressedMidDragKeepsTheDragOnTheSound) {
    KnobRig rig(app_window::AppWindow::Keys::active);
    ASSERT_TRUE(rig.app);
    ControllerState& s = rig.state();
    const int track = rig.openMelodic();
    ASSERT_GE(track, 0);
    const int pattern = s.openPattern();
    ASSERT_GE(pattern, 0);
    Project& p = s.project;
    // Two notes, selected in the editor.
    s.editor.state.track = track;
    s.editor.state.pattern = pattern;
    s.editor.state.focus = -1;
    s.editor.state.selected.reset();
    for (int step : {0, 4}) {
        Note n;
        n.pitch = 60;
        n.velocity = 100;
        ASSERT_TRUE(setNote(p, track, pattern, step, 0, n));
        s.editor.state.selected.set(std::size_t(step * kSlotsPerStep));
    }
    rig.app->refresh();
    int knob = -1;
    for (int k = 0; k < 4 && knob < 0; ++k)
        if (rig.code(k) >= 0 && knobs::lockTarget(p, rig.code(k), track) >= 0) knob = k;
    ASSERT_GE(knob, 0) << "no top knob locks notes";
    const int code = rig.code(knob);
    QWidget* view = rig.placedKnob(knob);
    const auto locks = [&] { return knobs::lockView(p, track, pattern, s.editor.state.selected, code); };
    const auto sound = [&] { return knobs::trackValue(p, track, 0, code); };
    const std::size_t undos = s.undoStack.size();

    // Pressed without Alt: Alt coming in mid-drag leaves the drag on the sound.
    const float before = sound();
    turnKnob(view, 30, Qt::NoModifier, true);
    EXPECT_NE(sound(), before) << "the sound moved";
    EXPECT_FALSE(locks().someLocked) << "no Lock from Alt pressed mid-drag";
    EXPECT_EQ(s.undoStack.size(), undos + 1);

    // Alt held at the press: the turn writes a Lock on every selected note, the sound stays.
    const float kept = sound();
    turnKnob(view, 30, Qt::AltModifier);
    const knobs::LockView v = locks();
    EXPECT_TRUE(v.firstLocked);
    EXPECT_TRUE(v.someLocked);
    EXPECT_EQ(v.count, 2);
    EXPECT_FLOAT_EQ(sound(), kept) << "a lock turn leaves the sound";
    EXPECT_EQ(s.undoStack.size(), undos + 2);
}

TEST(KnobScreenWindow, ADoubleClickClearsTheKnobsLaneAndASecondResetsItsParameter) {
    KnobRig rig;
    ASSERT_TRUE(rig.app);
    ControllerState& s = rig.state();
    const int track = rig.openMelodic();
    ASSERT_GE(track, 0);
    Project& p = s.project;
    int knob = -1, target = -1;
    for (int k = 0; k < 4 && knob < 0; ++k)
        if (rig.code(k) >= 0 && (target = knobs::target(p, rig.code(k), track)) >= 0) knob = k;
    ASSERT_GE(knob, 0);
    const int code = rig.code(knob);
    // The parameter off its default, so that the reset shows; then a Lane on it.
    rig.app->bridge().setParameter(knob, 0.9);
    const auto value = [&] { return knobs::trackValue(p, track, 0, code); };
    const float moved = value();
    const float reset = layers::defaultValue(p, track, s.pad, code);
    ASSERT_NE(moved, reset);
    ASSERT_TRUE(knobs::record(p, track, target, 0, 16, 0.2f, 0.8f).ok);
    rig.app->refresh();
    QWidget* view = rig.placedKnob(knob);
    const std::size_t undos = s.undoStack.size();

    knobMouse(view, QEvent::MouseButtonPress, {28, 28});
    knobMouse(view, QEvent::MouseButtonRelease, {28, 28});
    knobMouse(view, QEvent::MouseButtonDblClick, {28, 28});
    knobMouse(view, QEvent::MouseButtonRelease, {28, 28});
    EXPECT_LT(knobs::automationLane(p, track, target), 0) << "the Lane is gone";
    EXPECT_EQ(rig.app->hintText(), "Automation cleared · double-click again to reset");
    EXPECT_EQ(rig.app->hintKind(), 2);
    EXPECT_EQ(s.undoStack.size(), undos + 1);
    EXPECT_FLOAT_EQ(value(), moved) << "the value itself stays";

    knobMouse(view, QEvent::MouseButtonPress, {28, 28});
    knobMouse(view, QEvent::MouseButtonRelease, {28, 28});
    knobMouse(view, QEvent::MouseButtonDblClick, {28, 28});
    knobMouse(view, QEvent::MouseButtonRelease, {28, 28});
    EXPECT_NEAR(value(), reset, 1e-4 * (1 + std::fabs(reset))) << "the second resets the parameter";
    EXPECT_EQ(s.undoStack.size(), undos + 2);
}

TEST(KnobScreenWindow, TheBandChosenInTheStripMakesItsKnobCurrent) {
    KnobRig rig;
    ASSERT_TRUE(rig.app);
    ASSERT_GE(rig.openMelodic(), 0);
    KelvoController::RollLink::UnderRoll& under = rig.app->roll().underRoll();
    under.showBandTab(1);
    const Project& p = rig.state().project;
    const int row = rig.state().track;
    // The last top knob with a Lane target: the band of that target.
    int knob = -1, target = -1;
    for (int k = 3; k >= 0 && knob < 0; --k)
        if (const int t = rig.code(k) < 0 ? -1 : knobs::target(p, rig.code(k), row); t >= 0) {
            knob = k;
            target = t;
        }
    ASSERT_GE(knob, 0);
    int first = knob;
    for (int k = 0; k < knob; ++k)
        if (rig.code(k) >= 0 && knobs::target(p, rig.code(k), row) == target) first = k;
    rig.placedKnob(first);
    under.chooseLane(2, target);
    EXPECT_EQ(rig.app->currentKnobCode(), rig.code(first));
    const auto* view = dynamic_cast<const ui::Knob*>(rig.app->knobs()[std::size_t(first)].data());
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->current()) << "the knob is marked";
    // A band no knob plays, and the velocity band, leave no knob current.
    under.chooseLane(2, 190);
    EXPECT_EQ(rig.app->currentKnobCode(), -1);
    EXPECT_FALSE(view->current());
    rig.app->knobTouched(first);
    ASSERT_EQ(rig.app->currentKnobCode(), rig.code(first));
    under.chooseLane(0, 0);
    EXPECT_EQ(rig.app->currentKnobCode(), -1);
}

TEST(KnobScreenWindow, ATouchedKnobsPictureMarksItsElementAndTheKnobsInViewThenFadesBackToThePage) {
    KnobRig rig;
    ASSERT_TRUE(rig.app);
    ui::ScreenView* screen = rig.screen();
    ASSERT_TRUE(screen);
    double now = 500;
    screen->setClock([&now] { return now; });
    ASSERT_GE(rig.openMelodic(), 0);
    const int knob = rig.knobWithPicture();
    ASSERT_GE(knob, 0);
    const int code = rig.code(knob);
    const Project& p = rig.state().project;
    const paramlist::Picture picture = paramlist::picture(p, rig.state().track, code);
    const int ink = paramlist::pictureInk(p, rig.state().track, picture, code);
    ASSERT_GE(ink, 1);

    QWidget* view = rig.placedKnob(knob);
    rig.app->touchScreen(code);
    rig.app->presentScreen(true);
    EXPECT_EQ(rig.shown().page, picture.page);
    EXPECT_EQ(rig.shown().variant, picture.variant);
    EXPECT_EQ(rig.shown().focusedKnob, ink - 1) << "the touched parameter's element";
    EXPECT_TRUE(rig.shown().colourMask & (1u << (ink - 1))) << "the knob in view lends its ink";
    EXPECT_FALSE(screen->fading()) << "a switch to a picture is immediate";
    // A knob out of view lends none, unless another one in view draws the same element.
    bool shared = false;
    for (int k = 0; k < 4; ++k)
        shared |= k != knob && rig.app->knobs()[std::size_t(k)]->isVisible() && rig.code(k) >= 0 &&
                  paramlist::pictureInk(p, rig.state().track, picture, rig.code(k)) == ink;
    view->hide();
    rig.app->presentScreen(true);
    EXPECT_EQ(bool(rig.shown().colourMask & (1u << (ink - 1))), shared);
    view->show();

    // The touch runs out: back to the page, fading over 0.2 s.
    rig.app->pictures().focusUntil = 0;
    rig.app->presentScreen(false);
    EXPECT_EQ(rig.shown().page, 0);
    EXPECT_EQ(rig.shown().focusedKnob, -1);
    EXPECT_EQ(rig.app->screenHover().fades, 1);
    EXPECT_TRUE(screen->fading());
    now += 0.1;
    EXPECT_TRUE(screen->fading());
    now += 0.11;
    EXPECT_FALSE(screen->fading());
    rig.app->presentScreen(false);
    EXPECT_EQ(rig.app->screenHover().fades, 1) << "one fade per return";

    // Touched again mid-fade: the picture comes at once.
    rig.app->touchScreen(code);
    rig.app->presentScreen(false);
    rig.app->pictures().focusUntil = 0;
    rig.app->presentScreen(false);
    ASSERT_TRUE(screen->fading());
    now += 0.05;
    rig.app->touchScreen(code);
    rig.app->presentScreen(false);
    EXPECT_FALSE(screen->fading());
    EXPECT_EQ(rig.shown().page, picture.page);
    EXPECT_EQ(rig.app->screenHover().fades, 2);
}

TEST(KnobScreenWindow, PointingAtAListRowShowsItsParameterAndAHeaderShowsNothing) {
    KnobRig rig(app_window::AppWindow::Keys::active);
    ASSERT_TRUE(rig.app);
    rig.app->params().openList();
    ASSERT_TRUE(rig.spin([&] { return rig.app->params().open(); }, 2));
    QCoreApplication::processEvents();
    ListViews* views = rig.app->params().views();
    ASSERT_TRUE(views);
    const ParameterList& list = views->model();
    QWidget* document = views->document();
    ASSERT_TRUE(document && document->isVisible());
    // A parameter row and a header in view.
    int parameterRow = -1, headerRow = -1;
    const QRect visible = document->visibleRegion().boundingRect();
    for (int r = 0; r < int(list.rows.size()); ++r) {
        if (list.top(r) < visible.top() || list.top(r) + list.rowHeight(r) > visible.bottom()) continue;
        if (list.rows[std::size_t(r)].kind == kParameterRow && parameterRow < 0) parameterRow = r;
        if (list.rows[std::size_t(r)].kind == kHeaderRow && headerRow < 0) headerRow = r;
    }
    ASSERT_GE(parameterRow, 0);
    ASSERT_GE(headerRow, 0);
    const auto at = [&](int r) {
        return document->mapToGlobal(QPoint(40, int(list.top(r) + list.rowHeight(r) / 2)));
    };
    const int code = list.rows[std::size_t(parameterRow)].code;
    ASSERT_GE(code, 0);
    // The offscreen screen is smaller than the window: the window moves so that the rows lie on it.
    const QRect screenArea = QGuiApplication::primaryScreen()->geometry();
    rig.app->window()->move(rig.app->window()->pos() + screenArea.center() - at(parameterRow));
    QCoreApplication::processEvents();
    ASSERT_TRUE(screenArea.contains(at(parameterRow)) && screenArea.contains(at(headerRow)));
    EXPECT_EQ(rig.app->parameterAtScreenPoint(at(parameterRow).x(), at(parameterRow).y()), code);
    EXPECT_EQ(rig.app->parameterAtScreenPoint(at(headerRow).x(), at(headerRow).y()), -1);

    // The pointer resting on the row: the screen shows it, lingering 0.5 s after it leaves.
    QCursor::setPos(at(parameterRow));
    if (QCursor::pos() != at(parameterRow)) GTEST_SKIP() << "this platform does not place the pointer";
    EXPECT_TRUE(rig.app->screenHoverAt(10));
    EXPECT_EQ(rig.app->screenHover().shown, code);
    QCursor::setPos(at(headerRow));
    EXPECT_FALSE(rig.app->screenHoverAt(10.2));
    EXPECT_EQ(rig.app->screenHover().shown, code);
    EXPECT_FALSE(rig.app->screenHoverAt(10.6));
    EXPECT_TRUE(rig.app->screenHoverAt(10.8));
    EXPECT_EQ(rig.app->screenHover().shown, -1);
}

}  // namespace kelvo::app
