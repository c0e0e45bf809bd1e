// The controls' owners: one edit transaction behind every interface an owner answers, and a
// control's hold on its owner reading none once the owner is gone.
#include <gtest/gtest.h>

#include <memory>

#include "ui/control_owner.h"
#include "ui/level_slider.h"
#include "ui_fixture.h"

namespace kelvo {
namespace control_owner_test {

using uitest::RecordingOwner;
using uitest::uiMouse;

TEST(OwnerRef, EveryInterfaceOfAnOwnerSharesItsEditTransaction) {
    RecordingOwner owner;
    const ui::OwnerRef<ui::KnobOwner> knob(&owner);
    const ui::OwnerRef<ui::LevelOwner> level(&owner);
    const ui::OwnerRef<ui::CaptionOwner> caption(&owner);
    const ui::OwnerRef<ui::FieldScrubOwner> scrub(&owner);
    EXPECT_EQ(knob.get(), static_cast<ui::KnobOwner*>(&owner));
    EXPECT_EQ(static_cast<ui::EditOwner*>(knob.get()), static_cast<ui::EditOwner*>(level.get()));
    EXPECT_EQ(static_cast<ui::FieldScrubOwner*>(caption.get()), scrub.get());
    knob->beginEdit();
    EXPECT_TRUE(level->gesture());
    level->endEdit();
    EXPECT_FALSE(knob->gesture());
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"beginEdit", "endEdit"}));
}

TEST(OwnerRef, ReadsNoneOnceTheOwnerIsGoneAndWhenNeverGiven) {
    auto owner = std::make_unique<RecordingOwner>();
    ui::OwnerRef<ui::LevelOwner> level(owner.get());
    ui::OwnerRef<ui::FieldOwner> field;
    EXPECT_TRUE(level);
    EXPECT_FALSE(field);
    field = owner.get();
    EXPECT_EQ(field.get(), static_cast<ui::FieldOwner*>(owner.get()));
    owner.reset();
    EXPECT_FALSE(level);
    EXPECT_EQ(level.get(), nullptr);
    EXPECT_EQ(field.get(), nullptr);
}

// The window's owner may go before its faders when the window closes: a press then still jumps
// the handle, and the drag stops at once, since no edit is open to carry it.
TEST(OwnerRef, AFaderWhoseOwnerWentFirstSendsNothingAndLetsTheDragGo) {
    uitest::uiApp();
    auto owner = std::make_unique<RecordingOwner>();
    QWidget window;
    auto* fader = new ui::TrackLevel(2, owner.get(), &window);
    fader->setGeometry(10, 10, 144, 20);
    fader->setLevel(0);
    uiMouse(fader, QEvent::MouseButtonPress, {50, 10});
    uiMouse(fader, QEvent::MouseButtonRelease, {50, 10});
    EXPECT_EQ(owner->count("beginEdit"), 1);
    EXPECT_EQ(owner->count("trackLevel 2"), 1);
    owner.reset();
    uiMouse(fader, QEvent::MouseButtonPress, {30, 10});
    const double jumped = fader->level();
    EXPECT_LT(jumped, 0.5);
    EXPECT_TRUE(fader->dragging());
    uiMouse(fader, QEvent::MouseMove, {90, 10});
    EXPECT_FALSE(fader->dragging());
    EXPECT_DOUBLE_EQ(fader->level(), jumped);
    uiMouse(fader, QEvent::MouseButtonRelease, {90, 10});
}

}  // namespace control_owner_test
}  // namespace kelvo
