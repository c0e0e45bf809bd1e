// The icon-drawing controls as assistive technology sees them: labels from the tips, values of
// the step keys, tabs, toggles and record control, and presses and steps that reach the owner.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <memory>

#include "ui/accessible_widgets.h"
#include "ui/draft_controls.h"
#include "ui/icon_button.h"
#include "ui/record_buttons.h"
#include "ui/step_keys.h"
#include "ui/tip.h"
#include "widget_fixture.h"

namespace kelvo {
namespace accessible_widgets_test {

using uitest::WidgetRecordingOwner;
using Calls = std::vector<std::string>;

// Queries the accessible element of each icon-drawing control and checks the words it gives for
// name and value, then runs its actions and reads the calls that reached the owner. The rig starts
// the application and installs the accessibility support before it makes the window that parents
// the controls. Its owner is declared ahead of the window and so outlives the controls that point
// to it.
struct AccessRig {
    AccessRig() {
        uitest::uiApp();
        ui::installAccessibleWidgets();
        window = std::make_unique<QWidget>();
    }
    QAccessibleInterface* element(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
    WidgetRecordingOwner owner;
    std::unique_ptr<QWidget> window;
};

TEST(AccessibleWidgets, IconButtonIsLabelledByItsTipAndValuedByItsLight) {
    AccessRig rig;
    auto* button = new ui::IconButton("play", 1, "Play [Space]\nPlays from the Playhead.", nullptr, rig.window.get());
    QAccessibleInterface* element = rig.element(button);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    // The name is cut from the tip's first line, without the key in brackets: "Play [Space]" gives
    // "Play".
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(), "Play");
    EXPECT_EQ(element->text(QAccessible::Value).toStdString(), "0");
    button->setLit(true);
    EXPECT_EQ(element->text(QAccessible::Value).toStdString(), "1");
}

TEST(AccessibleWidgets, StepKeyReadsItsNotesAndItsPressIsTheKeysAction) {
    AccessRig rig;
    // Setting a velocity is enough for slot 0 to count as a note. The key with tag 1101 shows step
    // 1, which is also the step marked as playing, hence "1 note, playing" below.
    rig.owner.steps[1].notes[0].velocity = 80;
    rig.owner.playing = 1;
    auto* key = new ui::StepButton(1101, &rig.owner, rig.window.get());
    QAccessibleInterface* element = rig.element(key);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Value).toStdString(), "1 note, playing");
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press arrives as a single action carrying the key's own tag, just as a click on the key
    // would be told apart from its neighbours.
    EXPECT_EQ(rig.owner.calls, (Calls{"action 1101"}));
}

TEST(AccessibleWidgets, TabsTogglesAndTheRecordControl) {
    AccessRig rig;
    auto* idea = new ui::DraftButton("sparkle", "Idea", 2008, nullptr, rig.window.get());
    idea->setAccessibleName("Idea: the Idea panel");
    // A name set on the widget wins over the button's title "Idea".
    EXPECT_EQ(rig.element(idea)->text(QAccessible::Name).toStdString(), "Idea: the Idea panel");
    EXPECT_EQ(rig.element(idea)->text(QAccessible::Value).toStdString(), "closed");
    auto* slide = new ui::NoteToggle("SLIDE", 2730, nullptr, rig.window.get());
    slide->setMixed(true);
    // Mixed is a value of its own, so a listener is not told that the toggle is simply on or off.
    EXPECT_EQ(rig.element(slide)->text(QAccessible::Value).toStdString(), "mixed");
    auto* sing = new ui::SingButton("Sing", &rig.owner, rig.window.get());
    sing->setArmed(true);
    sing->setCue(3);
    EXPECT_EQ(rig.element(sing)->text(QAccessible::Name).toStdString(), "Sing");
    // The armed state and the count-in are joined into one value, with the cue of 3 as its number.
    EXPECT_EQ(rig.element(sing)->text(QAccessible::Value).toStdString(), "armed, starts in 3");
    rig.element(sing)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // An accessible press has no separate letting go, so it must send both halves. Without singUp
    // the owner would be left with the button held down.
    EXPECT_EQ(rig.owner.calls, (Calls{"singDown", "singUp"}));
    auto* roll = new ui::RollButton("dice", "Roll", 2002, nullptr, rig.window.get());
    EXPECT_EQ(rig.element(roll)->text(QAccessible::Name).toStdString(), "Roll");
    auto* sound = new ui::SoundButton("Bass", 2740, nullptr, rig.window.get());
    sound->setModified(true);
    // The modified mark travels in the name, after the sound's own name.
    EXPECT_EQ(rig.element(sound)->text(QAccessible::Name).toStdString(), "Bass, modified");
}

TEST(AccessibleWidgets, ScrubCellIsASliderStepping) {
    AccessRig rig;
    auto* cell = new ui::DraftScrub(3302, &rig.owner, rig.window.get());
    QAccessibleInterface* element = rig.element(cell);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    // The test sets neither the name nor the value; both follow from the tag and owner the cell
    // was built with.
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(), "RATE");
    EXPECT_EQ(element->text(QAccessible::Value).toStdString(), "1/16");
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    // Each action sends the owner a direction, 1 or -1, in the order the actions were made.
    EXPECT_EQ(rig.owner.calls, (Calls{"scrubStep 1", "scrubStep -1"}));
    auto* surface = new ui::DraftSurface(rig.window.get());
    surface->setName("Idea");
    // A surface is reported as a grouping, with the name it was given as its label.
    EXPECT_EQ(rig.element(surface)->role(), QAccessible::Grouping);
    EXPECT_EQ(rig.element(surface)->text(QAccessible::Name).toStdString(), "Idea");
}

}  // namespace accessible_widgets_test
}  // namespace kelvo
