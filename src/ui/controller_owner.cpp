#include "ui/controller_owner.h"

#include "ui/settings_window.h"

namespace kelvo::ui {

ControllerOwner::ControllerOwner(KelvoController& controller, const Preferences* preferences)
    : controller_(&controller), preferences_(preferences) {}

bool ControllerOwner::gesture() const { return controller_ && controller_->state().gesture; }

bool ControllerOwner::knobTurn() const { return preferences_ && preferences_->knobTurn(); }

bool ControllerOwner::modeOpening() const { return controller_ && controller_->state().modeOpening; }

void ControllerOwner::beginEdit() {
    if (controller_) controller_->beginEdit();
}

void ControllerOwner::endEdit() {
    if (controller_) controller_->endEdit();
}

void ControllerOwner::action(int tag) {
    if (controller_) controller_->action(tag);
}

}  // namespace kelvo::ui
