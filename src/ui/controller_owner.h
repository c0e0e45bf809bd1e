// The controller as the controls' owner: the gestures reach the controller's edit transactions
// and its dispatcher; what the controller's side does not have yet answers "nothing happens".
#pragma once

#include <QPointer>

#include "app/kelvo_controller.h"
#include "ui/control_owner.h"

namespace kelvo::ui {

class Preferences;

class ControllerOwner : public ControlOwner {
public:
    ControllerOwner(KelvoController& controller, const Preferences* preferences);
    bool gesture() const override;
    bool knobTurn() const override;
    bool modeOpening() const override;
    void beginEdit() override;
    void endEdit() override;
    void action(int tag) override;

private:
    QPointer<KelvoController> controller_;
    const Preferences* preferences_;
};

}  // namespace kelvo::ui
