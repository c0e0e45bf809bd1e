// The level faders: line and handle geometry, jumps, coarse and fine drags, defaults by double
// click, arrow keys, and where each kind sends its level.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <cmath>
#include <limits>
#include <memory>

#include "ui/level_slider.h"
#include "ui_fixture.h"

namespace kelvo {
namespace level_slider_test {

using uitest::RecordingOwner;
using uitest::uiMouse;

// A fader 144 wide: a 100-point line.
struct FaderRig {
    explicit FaderRig(double level = 0.5) {
        uitest::uiApp();
        window = std::make_unique<QWidget>();
        fader = new ui::LevelSlider(&owner, window.get());
        // The line is the width less 44, so 144 leaves 100. The handle travels 94 of these points,
        // from 3 to 97, which makes x = 3 + 94 × level the base of the numbers in the tests below.
        fader->setGeometry(10, 10, 144, 20);
        fader->setLevel(level);
    }
    // The y of 10 is the middle of the 20-point height; the tests vary x alone.
    QPointF at(double x) const { return {x, 10}; }

    // Outlives the window and the fader in it, since members are destroyed in reverse order and
    // the fader keeps a pointer to this owner.
    RecordingOwner owner;
    std::unique_ptr<QWidget> window;
    ui::LevelSlider* fader;
};

TEST(LevelSlider, LineAndHandleGeometry) {
    EXPECT_DOUBLE_EQ(ui::faderLineWidth(144), 100);
    // 50 less 44 would leave 6 points, so the minimum of 20 applies.
    EXPECT_DOUBLE_EQ(ui::faderLineWidth(50), 20);
    EXPECT_DOUBLE_EQ(ui::faderHandleX(144, 0), 3);
    EXPECT_DOUBLE_EQ(ui::faderHandleX(144, 1), 97);
    EXPECT_DOUBLE_EQ(ui::faderHandleX(144, 0.5), 50);
}

TEST(LevelSlider, APressAwayFromTheHandleJumpsToThePointer) {
    FaderRig rig(0);
    uiMouse(rig.fader, QEvent::MouseButtonPress, rig.at(50));
    // The handle starts at 3, and the press at 50 gives (50 - 3) / 94 = 0.5 without waiting for a
    // move.
    EXPECT_NEAR(rig.fader->level(), 0.5, 1e-12);
    EXPECT_TRUE(rig.fader->dragging());
    uiMouse(rig.fader, QEvent::MouseButtonRelease, rig.at(50));
    EXPECT_FALSE(rig.fader->dragging());
    EXPECT_EQ(rig.owner.calls, (std::vector<std::string>{"latch", "beginEdit", "endEdit"}));
}

TEST(LevelSlider, APressNearTheHandleKeepsTheLevel) {
    FaderRig rig(0.5);
    // The handle is at 50, so this press 6 points away counts as grabbing it. A jump would have
    // given 53 / 94 = 0.56 and nudged the level on a mere click.
    uiMouse(rig.fader, QEvent::MouseButtonPress, rig.at(56));
    EXPECT_DOUBLE_EQ(rig.fader->level(), 0.5);
}

TEST(LevelSlider, ShiftDragsMoveAFifthAsFar) {
    FaderRig rig(0.3);
    const double handle = rig.fader->handleX();
    uiMouse(rig.fader, QEvent::MouseButtonPress, rig.at(handle), Qt::ShiftModifier);
    // 94 points are the whole travel, a change of 1.0 in a normal drag. Shift divides it by five,
    // hence 0.3 + 0.2.
    uiMouse(rig.fader, QEvent::MouseMove, rig.at(handle + 94), Qt::ShiftModifier);
    EXPECT_NEAR(rig.fader->level(), 0.5, 1e-9);
}

TEST(LevelSlider, PressingShiftMidDragContinuesFromTheHandle) {
    FaderRig rig(0.2);
    const double handle = rig.fader->handleX();
    uiMouse(rig.fader, QEvent::MouseButtonPress, rig.at(handle));
    uiMouse(rig.fader, QEvent::MouseMove, rig.at(handle + 47));
    EXPECT_NEAR(rig.fader->level(), 0.7, 1e-9);
    // The pointer stays put while Shift goes down. The drag restarts from the current level here;
    // measured from the original press, the level would fall to 0.2 + 0.5 / 5 = 0.3.
    uiMouse(rig.fader, QEvent::MouseMove, rig.at(handle + 47), Qt::ShiftModifier);
    EXPECT_NEAR(rig.fader->level(), 0.7, 1e-9);
    // Another 47 points, half the travel, now count a fifth: 0.7 + 0.1.
    uiMouse(rig.fader, QEvent::MouseMove, rig.at(handle + 94), Qt::ShiftModifier);
    EXPECT_NEAR(rig.fader->level(), 0.8, 1e-9);
    uiMouse(rig.fader, QEvent::MouseMove, rig.at(handle + 800), Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(rig.fader->level(), 1.0);
}

TEST(LevelSlider, DragsAfterTheEditClosedOnlyEndTheDraggingLook) {
    FaderRig rig(0.5);
    uiMouse(rig.fader, QEvent::MouseButtonPress, rig.at(50));
    // The owner closes the edit while the button is still down. The next move must notice it, or
    // it would write 87 / 94 = 0.93 outside any edit.
    rig.owner.open = false;
    uiMouse(rig.fader, QEvent::MouseMove, rig.at(90));
    EXPECT_DOUBLE_EQ(rig.fader->level(), 0.5);
    EXPECT_FALSE(rig.fader->dragging());
}

TEST(LevelSlider, ClicksOnTheReadoutFallThrough) {
    FaderRig rig(0.5);
    // The line ends at 100, so x = 110 is over the readout. Not even a latch is sent.
    uiMouse(rig.fader, QEvent::MouseButtonPress, rig.at(110));
    EXPECT_TRUE(rig.owner.calls.empty());
    EXPECT_FALSE(rig.fader->dragging());
}

TEST(LevelSlider, DoubleClickSetsEachKindsDefault) {
    RecordingOwner owner;
    uitest::uiApp();
    QWidget window;
    // The three faders are declared after their parent so that they are destroyed first and leave
    // its child list; otherwise the window would delete objects that live on the stack.
    ui::LevelSlider plain(&owner, &window);
    ui::TrackLevel track(3, &owner, &window);
    ui::VolumeSlider volume(0.2, 716, &owner, &window);
    for (ui::LevelSlider* fader :
         {&plain, static_cast<ui::LevelSlider*>(&track), static_cast<ui::LevelSlider*>(&volume)}) {
        fader->resize(144, 20);
        // Starts away from every default, so that a double click which does nothing is noticed.
        fader->setLevel(0.1);
        uiMouse(fader, QEvent::MouseButtonDblClick, {50, 10});
        uiMouse(fader, QEvent::MouseButtonRelease, {50, 10});
    }
    // The defaults are floats, and 0.7f widened to double differs from 0.7, so the exact
    // comparison needs the same widening.
    EXPECT_DOUBLE_EQ(plain.level(), double(0.7f));
    EXPECT_DOUBLE_EQ(track.level(), double(0.7f));
    EXPECT_DOUBLE_EQ(volume.level(), double(0.85f));
    // The track fader reports its zero-based index and the volume fader its action number. One
    // report each shows that the release after the double click sends nothing more.
    EXPECT_EQ(owner.count("trackLevel 3"), 1);
    EXPECT_EQ(owner.count("action 716"), 1);
    // Spoken names count from one, so index 3 is read as track 4.
    EXPECT_EQ(track.accessibleName(), "Track 4 level");
    EXPECT_EQ(volume.accessibleName(), "Master volume");
}

TEST(LevelSlider, ArrowKeysStepAndStopAtTheEnds) {
    FaderRig rig(0.99);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(rig.fader, &right);
    // A step is 0.025, so 0.99 would reach 1.015 and is held at 1.
    EXPECT_DOUBLE_EQ(rig.fader->level(), 1.0);
    rig.fader->setLevel(0.5);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(rig.fader, &down);
    EXPECT_NEAR(rig.fader->level(), 0.475, 1e-12);
    rig.fader->setLevel(0.01);
    // sendEvent does not take ownership, so the same event object can be sent again.
    QApplication::sendEvent(rig.fader, &down);
    EXPECT_DOUBLE_EQ(rig.fader->level(), 0.0);
    // Three key presses make three edits, the two that hit an end included.
    EXPECT_EQ(rig.owner.count("beginEdit"), 3);
}

TEST(LevelSlider, NonFiniteLevelsReadAsZero) {
    FaderRig rig(0.5);
    // NaN fails every ordered comparison and can slip through a plain clamp, so it needs its own
    // check; the level becomes 0.
    rig.fader->setLevel(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(rig.fader->level(), 0);
    rig.fader->setLevel(7);
    EXPECT_DOUBLE_EQ(rig.fader->level(), 1);
    EXPECT_EQ(rig.fader->readout(), "100 %");
}

TEST(LevelSlider, BusWithoutARegistryRowShowsNothingAndDefaultsToZero) {
    RecordingOwner owner;
    uitest::uiApp();
    ui::BusLevel bus(2, &owner);
    // With no row to describe the bus there is no unit to print, so the text stays empty, the
    // default is 0 and the name falls back to a general one.
    EXPECT_EQ(bus.readout(), "");
    EXPECT_DOUBLE_EQ(bus.defaultLevel(), 0);
    EXPECT_EQ(bus.accessibleName(), "Master level");
}

TEST(LevelSlider, TextsFromInvalidUtf8ShowAQuestionMark) {
    EXPECT_EQ(ui::stringFromUtf8("Bass"), "Bass");
    // The bytes 0xff and 0xfe never occur in valid UTF-8. The whole text is replaced by one
    // question mark, not one per bad byte.
    EXPECT_EQ(ui::stringFromUtf8("\xff\xfe"), "?");
}

}  // namespace level_slider_test
}  // namespace kelvo
