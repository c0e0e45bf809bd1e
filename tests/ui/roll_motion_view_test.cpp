/*
 * Sends wheel and pinch events straight to a piano roll and checks where its animated scrolling
 * and zooming comes to rest. An event only starts the motion, which a timer then carries on. Tests
 * therefore wait in settles(), which runs the event loop until the timer stops, before they read
 * the resulting start or width from the owner and the roll.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "edit/workspace.h"
#include "model/arena.h"
#include "support/roll_owner.h"
#include "ui/roll_view.h"
#include "ui_fixture.h"

namespace roll_motion_view_test {

using namespace kelvo;
using kelvo::rolltest::TestRollOwner;

// A base class is built before any member, so the application exists by the time the roll, a
// widget, is constructed.
struct AppFirst {
    AppFirst() { uitest::uiApp(); }
};

// A 64-Step Pattern shown 16 Steps wide.
struct Shown : AppFirst {
    Shown() : roll(owner) {
        app::ControllerState& s = owner.state();
        // EXPECT is used because ASSERT returns from the function on failure, which a constructor
        // doesn't allow.
        EXPECT_TRUE(workspace::setPatternLength(s.project, s.track, s.openPattern(), 64, true).ok);
        Clip& clip = s.project.clips[s.openClipIndex()];
        clip.repeats = 1, clip.offset = 0, clip.length = 64;
        // Showing 16 of 64 Steps leaves 48 to scroll through, so the small moves below don't run
        // into the end.
        owner.services().setViewport(16);
        roll.resize(855, 480);
        roll.show();
    }
    // A line wheel fills only angle, at 120 a notch; a touchpad fills pixels and gives a phase.
    void wheel(QPoint pixels, QPoint angle, Qt::KeyboardModifiers mods = Qt::NoModifier,
               Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        const QPointF at(400, 200);
        QWheelEvent event(at, roll.mapToGlobal(at), pixels, angle, Qt::NoButton, mods, phase, false);
        QApplication::sendEvent(&roll, &event);
    }
    void pinch(Qt::NativeGestureType type, double value) {
        const QPointF at(400, 200);
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, roll.mapToGlobal(at),
                                  value, {});
        QApplication::sendEvent(&roll, &event);
    }
    // Waits for the glide to land and its timer to stop.
    bool settles() {
        // Gives up after three seconds and returns false, so a timer that never stops fails the
        // test instead of hanging it.
        return QTest::qWaitFor([this] { return !roll.motionTimerActive(); }, 3000);
    }
    TestRollOwner owner;
    ui::PianoRoll roll;
};

TEST(RollMotionView, LineWheelGlidesToAWholeStep) {
    Shown t;
    t.wheel({}, {-240, 0});  // two lines across: two Steps later
    EXPECT_TRUE(t.roll.motionTimerActive());
    ASSERT_TRUE(t.settles()) << "the motion timer stops when idle";
    EXPECT_EQ(t.owner.state().viewStart, 2);
    EXPECT_EQ(t.roll.motion().motion.x.offset, 2);

    t.wheel({}, {-120, 0}, Qt::AltModifier);  // a vertical notch as Qt hands it over under Alt
    ASSERT_TRUE(t.settles());
    EXPECT_EQ(t.owner.state().viewStart, 3);
}

TEST(RollMotionView, PinchEndsOnAMultipleOfFour) {
    Shown t;
    t.pinch(Qt::BeginNativeGesture, 0);
    t.pinch(Qt::ZoomNativeGesture, 0.2);
    t.pinch(Qt::ZoomNativeGesture, 0.2);
    // The timer already runs during the pinch, while the width may be any value. It is checked for
    // a multiple of four only after the gesture has ended and settled.
    EXPECT_TRUE(t.roll.motionTimerActive());
    t.pinch(Qt::EndNativeGesture, 0);
    ASSERT_TRUE(t.settles());
    const double width = t.roll.motion().motion.x.size;
    EXPECT_EQ(std::fmod(width, 4), 0) << width;
    EXPECT_EQ(t.owner.services().viewCount(), int(width));

    t.wheel({}, {0, -240}, Qt::ControlModifier);  // Ctrl+wheel zooms out
    ASSERT_TRUE(t.settles());
    EXPECT_GT(t.owner.services().viewCount(), int(width));
    EXPECT_EQ(t.owner.services().viewCount() % 4, 0);
}

TEST(RollMotionView, ResetStopsTheTimer) {
    Shown t;
    // The scroll is begun and never ended, so the timer is still running when the reset comes. It
    // must stop within the call, with no waiting.
    t.wheel({-30, 0}, {}, Qt::NoModifier, Qt::ScrollBegin);
    EXPECT_TRUE(t.roll.motionTimerActive());
    t.roll.resetScroll();
    EXPECT_FALSE(t.roll.motionTimerActive());
}

}  // namespace roll_motion_view_test
