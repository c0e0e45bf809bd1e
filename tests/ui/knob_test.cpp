// The knob: its geometry, straight drags and turning around the edge (with the fine mode), one
// edit per press, and the keys.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <cmath>
#include <memory>

#include "app/perf_probe.h"
#include "ui/knob.h"
#include "ui_fixture.h"

namespace kelvo {
namespace knob_test {

using uitest::RecordingOwner;
using uitest::uiMouse;

constexpr double kKnobPi = 3.14159265358979323846;

// A 60 by 100 knob at (20, 30) in a window, at 0.5.
struct KnobRig {
    KnobRig() {
        // Qt needs the application object before the first widget is constructed, so this comes
        // ahead of the window.
        uitest::uiApp();
        window = std::make_unique<QWidget>();
        window->resize(200, 200);
        // The window is the Qt parent and deletes the knob, which is why the rig keeps a plain
        // pointer.
        knob = new ui::Knob(window.get());
        knob->setGeometry(20, 30, 60, 100);
        knob->setOwner(&owner);
        knob->setNormalized(0.5);
    }
    QPointF centre() const { return {30, 50}; }
    // A point at an angle (radians, anticlockwise on screen) and radius from the centre.
    QPointF around(double angle, double radius) const {
        // Widget y grows downwards, so the sine is negated to make positive angles turn
        // anticlockwise. An angle of pi / 2 at radius 20 gives (30, 30), straight above the
        // centre.
        return centre() + QPointF(std::cos(angle) * radius, -std::sin(angle) * radius);
    }
    // The -1 lies outside the knob's 0 to 1 range, so a test that expects a value fails if the
    // owner heard none.
    double last() const { return owner.values.empty() ? -1 : owner.values.back(); }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the knob holds a pointer to this owner until the window deletes it.
    RecordingOwner owner;
    std::unique_ptr<QWidget> window;
    ui::Knob* knob;
};

// A performance run times every knob draw; outside one, draws add nothing.
TEST(Knob, DrawsAreTimedWhileAPerformanceRunMeasures) {
    KnobRig rig;
    perf::Probe& probe = perf::probe();
    const auto& samples = probe.samples[int(perf::Section::KnobDraw)];
    // The probe is shared by the whole process, so samples left by earlier draws must go before
    // counting.
    probe.clear();
    // grab() paints the widget at once, without an event loop, so the sample count can be checked
    // on the next line.
    rig.knob->grab();
    EXPECT_TRUE(samples.empty());
    probe.enabled = true;
    rig.knob->grab();
    probe.enabled = false;
    EXPECT_EQ(samples.size(), 1u);
    // Leaves the shared probe empty and, with the flag already off, as a later test expects to
    // find it.
    probe.clear();
}

TEST(Knob, BodyIsTheSmallerOfTheBoundsLessMarginsCappedAt74) {
    // Width decides here: 60 less 18 is 42, while the height would allow 90. In the third case
    // height decides, 40 less 10 being 30; in the second both exceed the cap of 74.
    EXPECT_DOUBLE_EQ(ui::knobBody(60, 100), 42);
    EXPECT_DOUBLE_EQ(ui::knobBody(200, 200), 74);
    EXPECT_DOUBLE_EQ(ui::knobBody(100, 40), 30);
}

TEST(Knob, ValuesSweep270DegreesClockwiseFromTheLowerLeft) {
    struct Case {
        double value, degrees;
    };
    // The angle is -225 + 270 × value with the value held to 0..1 first, so -0.2 and 1.3 land on
    // the end stops. With y growing downwards, -90 points straight up, the middle of the sweep.
    for (const Case& c : {Case{0, -225}, Case{0.5, -90}, Case{1, 45}, Case{-0.2, -225}, Case{1.3, 45}})
        EXPECT_DOUBLE_EQ(ui::knobAngle(c.value), c.degrees) << c.value;
}

TEST(Knob, StraightDragsAddRightAndUp) {
    struct Case {
        QPointF move;
        Qt::KeyboardModifiers mods;
        double want;
    };
    // A straight drag adds (right + up) × 0.006, or × 0.001 with Shift, to the value at the press.
    // The fourth case would give 0.5 + 800 × 0.006 = 5.3 and the fifth 0.5 - 2.4, so both depend
    // on the clamp.
    const Case cases[] = {
        {{10, 10}, Qt::NoModifier, 0.5},      // right and down cancel
        {{0, -50}, Qt::NoModifier, 0.8},      // 50 up: 0.3
        {{0, -50}, Qt::ShiftModifier, 0.55},  // fine: 0.05
        {{400, -400}, Qt::NoModifier, 1.0},   // never above 1
        {{-400, 0}, Qt::NoModifier, 0.0},     // never below 0
    };
    for (const Case& c : cases) {
        KnobRig rig;
        uiMouse(rig.knob, QEvent::MouseButtonPress, rig.centre());
        uiMouse(rig.knob, QEvent::MouseMove, rig.centre() + c.move, c.mods);
        // The first case nets no movement yet still expects 0.5 and not -1, so the owner must be
        // told a value even when it is unchanged.
        EXPECT_NEAR(rig.last(), c.want, 1e-9) << c.move.x() << "," << c.move.y();
        EXPECT_EQ(rig.knob->dragMode(), 1);
        EXPECT_TRUE(rig.owner.deferred);
    }
}

TEST(Knob, OnePressIsOneEdit) {
    KnobRig rig;
    uiMouse(rig.knob, QEvent::MouseButtonPress, rig.centre());
    uiMouse(rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -10));
    uiMouse(rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -20));
    uiMouse(rig.knob, QEvent::MouseButtonRelease, rig.centre() + QPointF(0, -20));
    // Both moves fall between a single beginEdit and endEdit. Opening an edit per move would split
    // one gesture into several.
    EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"touched", "latch", "beginEdit", "set", "set", "endEdit"}));
    // Distance counts from the press, not from the previous move: 20 up × 0.006 = 0.12 on top of
    // 0.5.
    EXPECT_NEAR(rig.owner.values.back(), 0.62, 1e-9);
}

TEST(Knob, TurningFollowsThePointerAroundTheCentre) {
    for (const bool fine : {false, true}) {
        KnobRig rig;
        // The owner's answer selects turning over straight dragging, so it has to be set before
        // the press.
        rig.owner.turn = true;
        const auto mods = fine ? Qt::ShiftModifier : Qt::NoModifier;
        uiMouse(rig.knob, QEvent::MouseButtonPress, rig.around(0, 20));
        // A quarter turn clockwise on screen, in steps.
        for (int step = 1; step <= 9; ++step)
            uiMouse(rig.knob, QEvent::MouseMove, rig.around(-kKnobPi / 2 * step / 9, 20), mods);
        EXPECT_EQ(rig.knob->dragMode(), 2);
        // The full range covers 270 degrees, so 90 degrees is a third of it. Shift makes the turn
        // a sixth as strong, 1/18, with the nine moves of 10 degrees adding up to the same total
        // as one sweep.
        EXPECT_NEAR(rig.last(), 0.5 + (fine ? 1.0 / 18 : 1.0 / 3), 1e-9) << fine;
    }
}

TEST(Knob, TurningAcrossTheHalfTurnLineDoesNotJump) {
    KnobRig rig;
    rig.owner.turn = true;
    uiMouse(rig.knob, QEvent::MouseButtonPress, rig.around(kKnobPi - 0.05, 20));
    // The raw angle goes from about 3.09 to -3.09, a difference of nearly -2 pi. It has to be
    // wrapped to the short way round, 0.1 rad, or the value would swing by more than the whole
    // range.
    uiMouse(rig.knob, QEvent::MouseMove, rig.around(-kKnobPi + 0.05, 20));
    // 0.1 rad anticlockwise: a small step down, never a whole turn.
    EXPECT_NEAR(rig.last(), 0.5 - 0.1 / (1.5 * kKnobPi), 1e-9);
}

TEST(Knob, TurningNearTheCentreChangesNothing) {
    KnobRig rig;
    rig.owner.turn = true;
    uiMouse(rig.knob, QEvent::MouseButtonPress, rig.around(0, 20));
    // At radius 4 a tiny hand movement is a large angle, so such moves must not count. These
    // twelve go through 5.5 rad, which would otherwise run the value into an end.
    for (int step = 0; step < 12; ++step) uiMouse(rig.knob, QEvent::MouseMove, rig.around(step * 0.5, 4));
    EXPECT_NEAR(rig.last(), 0.5, 1e-12);
}

TEST(Knob, TheModeIsDecidedAtEachPress) {
    KnobRig rig;
    uiMouse(rig.knob, QEvent::MouseButtonPress, rig.centre());
    uiMouse(rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -10));
    rig.owner.turn = true;
    // The owner switches to turning in mid-drag, but the drag keeps the mode it read at its press;
    // a change under the pointer would make the value jump.
    uiMouse(rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -20));
    EXPECT_EQ(rig.knob->dragMode(), 1);
    uiMouse(rig.knob, QEvent::MouseButtonRelease, rig.centre());
    uiMouse(rig.knob, QEvent::MouseButtonPress, rig.around(0, 20));
    uiMouse(rig.knob, QEvent::MouseMove, rig.around(-0.1, 20));
    EXPECT_EQ(rig.knob->dragMode(), 2);
}

TEST(Knob, DoubleClickIsItsOwnEditAndLaterDragsChangeNothing) {
    KnobRig rig;
    uiMouse(rig.knob, QEvent::MouseButtonDblClick, rig.centre());
    uiMouse(rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -30));
    uiMouse(rig.knob, QEvent::MouseButtonRelease, rig.centre());
    // No "set" appears although the pointer moved 30 up with the button down: the double click
    // closes its edit at once, so the following move and release have nothing to act on.
    EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"touched", "latch", "beginEdit", "doubleClicked", "endEdit"}));
}

TEST(Knob, DisabledKnobIsTouchedButDoesNotMove) {
    KnobRig rig;
    rig.knob->setKnobEnabled(false);
    uiMouse(rig.knob, QEvent::MouseButtonPress, rig.centre());
    uiMouse(rig.knob, QEvent::MouseMove, rig.centre() + QPointF(0, -30));
    uiMouse(rig.knob, QEvent::MouseButtonRelease, rig.centre());
    // Stepping through increment() is refused as well, and its false return tells the caller so.
    EXPECT_FALSE(rig.knob->increment());
    // The owner still learns which knob was touched, but no latch or edit starts, so nothing has
    // to be closed at the release.
    EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"touched"}));
}

TEST(Knob, WhileADraftModeOpensAPressOnlyTouches) {
    KnobRig rig;
    rig.owner.opening = true;
    uiMouse(rig.knob, QEvent::MouseButtonPress, rig.centre());
    EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"touched"}));
}

TEST(Knob, ControlPressStartsAPinDragWhenTheOwnerTakesIt) {
    for (const bool accepted : {true, false}) {
        KnobRig rig;
        rig.owner.acceptPinDrag = accepted;
        uiMouse(rig.knob, QEvent::MouseButtonPress, rig.centre(), Qt::ControlModifier);
        // An accepted pin drag replaces the normal press entirely, without even "touched". When
        // the owner declines, the press goes on as an ordinary edit.
        if (accepted) EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"pinDragBegin"}));
        else EXPECT_EQ(rig.owner.count("beginEdit"), 1);
    }
}

TEST(Knob, ArrowsStepByAHundredthInOneEditEach) {
    KnobRig rig;
    rig.knob->setNormalized(0.995);
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(rig.knob, &up);
    // A full step would reach 1.005, so the key press stops at 1.
    EXPECT_NEAR(rig.last(), 1.0, 1e-12);
    rig.knob->setNormalized(0.3);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(rig.knob, &left);
    EXPECT_NEAR(rig.last(), 0.29, 1e-12);
    // Each key press opens and closes its own edit, including the one cut short by the upper end.
    EXPECT_EQ(rig.owner.count("beginEdit"), 2);
    EXPECT_EQ(rig.owner.count("endEdit"), 2);
}

TEST(Knob, EscapeCancelsTheDragOfAListKnobButNotOfATopKnob) {
    // Indices 0 and 3 stand for top knobs, which ignore Escape during a drag; 2472 stands for a
    // list knob, which passes a cancel to its owner.
    for (const std::int64_t code : {std::int64_t(0), std::int64_t(3), std::int64_t(2472)}) {
        KnobRig rig;
        rig.knob->setIndex(code);
        uiMouse(rig.knob, QEvent::MouseButtonPress, rig.centre());
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(rig.knob, &escape);
        EXPECT_EQ(rig.owner.count("cancel"), code > 3 ? 1 : 0) << code;
    }
}

TEST(Knob, ReleaseOfACaptionDragEndsTheScrub) {
    KnobRig rig;
    uiMouse(rig.knob, QEvent::MouseButtonPress, rig.centre());
    // Set after the press, so the release has to ask the owner again which gesture is running
    // rather than rely on what the press began.
    rig.owner.scrubbingField = true;
    uiMouse(rig.knob, QEvent::MouseButtonRelease, rig.centre());
    EXPECT_EQ(rig.owner.count("endFieldScrub"), 1);
    // The scrub takes the place of the edit's own ending; sending both would close one gesture
    // twice.
    EXPECT_EQ(rig.owner.count("endEdit"), 0);
}

}  // namespace knob_test
}  // namespace kelvo
