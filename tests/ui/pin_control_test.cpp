// The pin control: segments for named options with an overflow segment, choices as one edit each,
// stepping through the shown order, and a plain knob without options.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <memory>

#include "ui/pin_control.h"
#include "ui_fixture.h"

namespace kelvo {
namespace pin_control_test {

using uitest::RecordingOwner;
using uitest::uiMouse;

// The owner is declared before the window, so it outlives the control that calls it. The window is
// the control's parent and deletes it, which is why pin is a plain pointer. A size of 60 by 90
// gives three options 30 points of height each.
struct PinRig {
    explicit PinRig(int options, std::vector<int> common = {}) {
        uitest::uiApp();
        window = std::make_unique<QWidget>();
        pin = new ui::PinControl(window.get());
        pin->setGeometry(0, 0, 60, 90);
        pin->setOwner(&owner);
        pin->setIndex(2480);
        QStringList titles;
        for (int i = 0; i < options; ++i) titles << QString("Option %1").arg(i);
        pin->setOptions(titles);
        pin->setCommon(common);
    }
    // Options are spread evenly over 0 to 1, so option 3 of 7 sits at 3 / 6 = 0.5. It needs at
    // least two options, or the divisor is zero. Moving the control this way reports nothing to
    // the owner.
    void at(int option) { pin->setNormalized(double(option) / (pin->options().size() - 1)); }

    RecordingOwner owner;
    std::unique_ptr<QWidget> window;
    ui::PinControl* pin;
};

TEST(PinControl, ThreeOptionsShowThreeEqualSegments) {
    PinRig rig(3);
    EXPECT_EQ(rig.pin->layout().segmentCount(), 3);
    EXPECT_FALSE(rig.pin->layout().overflows());
    EXPECT_EQ(rig.pin->segment(0), QRect(0, 0, 60, 30));
    EXPECT_EQ(rig.pin->segment(1), QRect(0, 30, 60, 30));
    // With three options the middle value is 0.5 * 2 = 1, the second option.
    rig.pin->setNormalized(0.5);
    EXPECT_EQ(rig.pin->option(), 1);
}

TEST(PinControl, SevenOptionsShowTheCommonOnesAndAnOverflowSegment) {
    // Three common options take the first three segments in the order given. The segment after
    // them is the overflow and answers -1. The shown order is the common ones, then the rest
    // ascending.
    const ui::PinOptions layout{7, {5, 2, 0}};
    EXPECT_EQ(layout.segmentOption(0), 5);
    EXPECT_EQ(layout.segmentOption(1), 2);
    EXPECT_EQ(layout.segmentOption(2), 0);
    EXPECT_EQ(layout.segmentOption(3), -1);
    EXPECT_FALSE(layout.commonHas(3));
    EXPECT_EQ(layout.shownOrder(), (std::vector<int>{5, 2, 0, 1, 3, 4, 6}));
    // Entries out of range show their own index.
    const ui::PinOptions bad{7, {-1, 9}};
    EXPECT_EQ(bad.segmentOption(0), 0);
    EXPECT_EQ(bad.segmentOption(1), 1);
}

TEST(PinControl, SteppingFollowsTheShownOrder) {
    PinRig rig(7, {5, 2, 0});
    rig.at(3);
    // Option 3 is fifth in the order 5, 2, 0, 1, 3, 4, 6, so one step on reaches 4, sent as 4 / 6.
    // A step by number would agree here; the step back below starts at the front of the order,
    // where the two differ.
    rig.pin->stepOption(1);
    ASSERT_EQ(rig.owner.values.size(), 1u);
    EXPECT_NEAR(rig.owner.values.back(), 4.0 / 6, 1e-12);
    // Stepping back from the first shown entry chooses it again: one edit that changes nothing.
    rig.at(5);
    rig.pin->stepOption(-1);
    EXPECT_NEAR(rig.owner.values.back(), 5.0 / 6, 1e-12);
    EXPECT_EQ(rig.owner.count("beginEdit"), 2);
}

TEST(PinControl, AClickOnASegmentChoosesItsOptionInOneEdit) {
    PinRig rig(3);
    // The third segment covers 60 to 89 in height, so y = 75 picks option 2, sent as 2 / 2 = 1. No
    // release is sent: the press alone makes the whole edit.
    uiMouse(rig.pin, QEvent::MouseButtonPress, {30, 75});
    EXPECT_EQ(rig.owner.calls,
              (std::vector<std::string>{"touched", "latch", "beginEdit", "touched", "set", "endEdit"}));
    EXPECT_DOUBLE_EQ(rig.owner.values.back(), 1.0);
}

TEST(PinControl, AChoiceCancelsAnEditLeftOpen) {
    PinRig rig(3);
    // The owner now reports an edit in progress. The choice has to cancel that one before it
    // begins its own, so that edits never nest.
    rig.owner.open = true;
    rig.pin->chooseOption(0);
    EXPECT_EQ(rig.owner.count("cancel"), 1);
    EXPECT_EQ(rig.owner.count("beginEdit"), 1);
}

TEST(PinControl, DoubleClickResetsWithoutChoosingTheSegmentAgain) {
    PinRig rig(3);
    uiMouse(rig.pin, QEvent::MouseButtonPress, {30, 75});
    uiMouse(rig.pin, QEvent::MouseButtonRelease, {30, 75});
    // Drops the calls of the first click, so the list below holds only what the double click
    // causes. It has no "set": the reset is left to the owner's doubleClicked, inside one edit.
    rig.owner.calls.clear();
    uiMouse(rig.pin, QEvent::MouseButtonDblClick, {30, 75});
    EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"touched", "latch", "beginEdit", "doubleClicked", "endEdit"}));
}

TEST(PinControl, ARefusedPinDragContinuesAsAPress) {
    PinRig rig(3);
    // Ctrl offers the press to the owner as a pin drag first. When the owner declines, the same
    // press goes on to choose the segment, so the user needs no second click.
    uiMouse(rig.pin, QEvent::MouseButtonPress, {30, 5}, Qt::ControlModifier);
    EXPECT_EQ(rig.owner.calls.front(), "pinDragBegin");
    EXPECT_EQ(rig.owner.count("set"), 1);
}

TEST(PinControl, DisabledOrSingleOptionControlsChooseNothing) {
    PinRig one(1);
    // A single option leaves nothing to choose, so not even an edit is opened.
    one.pin->chooseOption(0);
    EXPECT_TRUE(one.owner.calls.empty());
    PinRig off(3);
    off.pin->setKnobEnabled(false);
    off.pin->chooseOption(2);
    EXPECT_TRUE(off.owner.calls.empty());
}

TEST(PinControl, ArrowKeysStepTheOptions) {
    PinRig rig(4);
    rig.at(1);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(rig.pin, &down);
    EXPECT_NEAR(rig.owner.values.back(), 2.0 / 3, 1e-12);
    // The owner only records values and does not move the control, which still stands at option 1.
    // Up therefore goes from 1 to 0, not back from 2 to 1.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(rig.pin, &up);
    EXPECT_NEAR(rig.owner.values.back(), 0.0, 1e-12);
}

TEST(PinControl, WithoutOptionsItIsAKnob) {
    PinRig rig(0);
    rig.pin->setNormalized(0.5);
    uiMouse(rig.pin, QEvent::MouseButtonPress, {30, 45});
    // Moving up raises the value: 10 points add 0.06 to 0.5, or 0.006 a point.
    uiMouse(rig.pin, QEvent::MouseMove, {30, 35});
    EXPECT_NEAR(rig.owner.values.back(), 0.56, 1e-9);
}

}  // namespace pin_control_test
}  // namespace kelvo
