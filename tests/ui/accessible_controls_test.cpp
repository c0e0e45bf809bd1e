// Knobs and faders as assistive technology sees them: slider elements with their label and value,
// whose steps and new values are each one edit of the owner.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <memory>
#include <string>
#include <vector>

#include "ui/accessible_controls.h"
#include "ui/controls.h"
#include "ui/knob.h"
#include "ui/level_slider.h"
#include "ui/pin_control.h"
#include "ui_fixture.h"

namespace kelvo {
namespace accessible_controls_test {

using uitest::RecordingOwner;

// Puts a control under the rig's window, asks QAccessible for its element, and compares role,
// name, value and actions with the control's state and with the edits its owner recorded. A rig
// has to come before any control, since it starts the application and installs the accessibility
// support that the queries rely on. Looping tests build a new rig for each case, so recorded calls
// do not add up from one case to the next.
struct AccessRig {
    AccessRig() {
        uitest::uiApp();
        ui::installAccessibleControls();
        window = std::make_unique<QWidget>();
    }
    // Declared before the window so that it is destroyed after it, because controls under the
    // window hold this owner's address.
    RecordingOwner owner;
    std::unique_ptr<QWidget> window;
};

TEST(AccessibleKnob, IsASliderLabelledByItsCaptionAndValuedByItsReading) {
    AccessRig rig;
    auto* knob = new ui::Knob(rig.window.get());
    knob->setOwner(&rig.owner);
    knob->setCaption("CUTOFF");
    knob->setReading("1.20 kHz");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(knob);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(), "CUTOFF");
    // The value is the reading as text, unit included, and not the knob's normalized position,
    // which this test leaves alone.
    EXPECT_EQ(element->text(QAccessible::Value).toStdString(), "1.20 kHz");
}

TEST(AccessibleKnob, EachStepIsOneEditOfAHundredth) {
    struct Case {
        double from;
        bool up;
        double want;
    };
    // The last two cases hit the ends of the range: 0.995 + 0.01 would be 1.005 and stops at 1,
    // and 0.004 - 0.01 would be -0.006 and stops at 0.
    for (const Case& c :
         {Case{0.5, true, 0.51}, Case{0.5, false, 0.49}, Case{0.995, true, 1.0}, Case{0.004, false, 0}}) {
        AccessRig rig;
        auto* knob = new ui::Knob(rig.window.get());
        knob->setOwner(&rig.owner);
        knob->setNormalized(c.from);
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(knob)->actionInterface();
        ASSERT_NE(actions, nullptr);
        actions->doAction(c.up ? QAccessibleActionInterface::increaseAction()
                               : QAccessibleActionInterface::decreaseAction());
        // Asserted rather than expected, because back() below must not run on an empty list.
        ASSERT_EQ(rig.owner.values.size(), 1u) << c.from;
        EXPECT_NEAR(rig.owner.values.back(), c.want, 1e-9) << c.from;
        // One begin and one end show that a step does not leave its edit open or split it in two.
        EXPECT_EQ(rig.owner.count("beginEdit"), 1);
        EXPECT_EQ(rig.owner.count("endEdit"), 1);
    }
}

TEST(AccessibleKnob, ADisabledKnobsStepsDoNothing) {
    AccessRig rig;
    auto* knob = new ui::Knob(rig.window.get());
    knob->setOwner(&rig.owner);
    knob->setNormalized(0.5);
    knob->setKnobEnabled(false);
    QAccessible::queryAccessibleInterface(knob)->actionInterface()->doAction(
        QAccessibleActionInterface::increaseAction());
    // No value and no begin: a disabled knob must not even open an edit that would turn out empty.
    EXPECT_TRUE(rig.owner.values.empty());
    EXPECT_EQ(rig.owner.count("beginEdit"), 0);
}

TEST(AccessiblePin, WithOptionsIsAPopUpButtonWhoseStepsWalkThem) {
    AccessRig rig;
    auto* pin = new ui::PinControl(rig.window.get());
    pin->setOwner(&rig.owner);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(pin);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    pin->setOptions({"SINE", "SAW", "SQUARE"});
    pin->setNormalized(0);
    // The element obtained before setOptions is asked again, so the role has to follow the pin's
    // present state rather than be fixed when the element is made.
    EXPECT_EQ(element->role(), QAccessible::ButtonMenu);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    ASSERT_EQ(rig.owner.values.size(), 1u);
    // Three options lie at 0, 0.5 and 1, so a step from the first moves by 1 / (3 - 1) = 0.5 and
    // not by a knob's hundredth.
    EXPECT_NEAR(rig.owner.values.back(), 0.5, 1e-9) << "one option on of three";
}

TEST(AccessibleButton, IsValuedByItsLitStateAsANumber) {
    AccessRig rig;
    auto* button = new ui::InstrumentButton("Loop", 1, nullptr, rig.window.get());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(), "Loop");
    EXPECT_EQ(element->text(QAccessible::Value).toStdString(), "0");
    button->setLit(true);
    // Read through the same element as before setLit, so the value must be worked out anew at each
    // query.
    EXPECT_EQ(element->text(QAccessible::Value).toStdString(), "1");
}

TEST(AccessibleFader, IsASliderValuedByItsLevel) {
    AccessRig rig;
    auto* fader = new ui::TrackLevel(2, &rig.owner, rig.window.get());
    fader->setLevel(0.25);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(fader);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    // Tracks are counted from 0 in code and from 1 in the name, so index 2 reads as track 3.
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(), "Track 3 level");
    ASSERT_NE(element->valueInterface(), nullptr);
    // The level is offered twice, as a number through the value interface and as text below.
    EXPECT_DOUBLE_EQ(element->valueInterface()->currentValue().toDouble(), 0.25);
    EXPECT_EQ(element->text(QAccessible::Value).toStdString(), "0.25");
}

TEST(AccessibleFader, ANewValueAndEachStepAreOneEdit) {
    struct Case {
        const char* what;
        double want;
    };
    // A fader step is 0.025, so 0.5 goes up to 0.525 or down to 0.475, while "set" goes straight
    // to its target.
    for (const Case& c : {Case{"set", 0.6}, Case{"up", 0.525}, Case{"down", 0.475}}) {
        AccessRig rig;
        auto* fader = new ui::TrackLevel(0, &rig.owner, rig.window.get());
        fader->setLevel(0.5);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(fader);
        const std::string what = c.what;
        if (what == "set") element->valueInterface()->setCurrentValue(0.6);
        else
            element->actionInterface()->doAction(what == "up" ? QAccessibleActionInterface::increaseAction()
                                                              : QAccessibleActionInterface::decreaseAction());
        EXPECT_NEAR(fader->level(), c.want, 1e-9) << what;
        // Comparing the whole list fixes the order as well as the count: latch, begin, a single
        // level change for track 0, end. A second change or a missing end would fail here.
        EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"latch", "beginEdit", "trackLevel 0", "endEdit"})) << what;
    }
}

TEST(AccessibleFader, ANonNumberChangesNothing) {
    AccessRig rig;
    auto* fader = new ui::TrackLevel(0, &rig.owner, rig.window.get());
    fader->setLevel(0.5);
    // Converting "loud" to a number without checking would give 0 and pull the fader right down,
    // so the text must be refused before an edit begins.
    QAccessible::queryAccessibleInterface(fader)->valueInterface()->setCurrentValue(QString("loud"));
    EXPECT_DOUBLE_EQ(fader->level(), 0.5);
    EXPECT_TRUE(rig.owner.calls.empty());
}

}  // namespace accessible_controls_test
}  // namespace kelvo
