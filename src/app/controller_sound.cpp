// The controller's sound side: Note Locks, recording passes, the knobs' commands, the screen's
// grips, hover and pictures, and the Macro values, wired to the engine, the hints and the bridge.
#include "app/controller_sound.h"

#include "app/shortcuts.h"
#include "sound/knob_locks.h"

namespace kelvo {

void KelvoController::modifiersChanged(const app::RoutedEvent& event) {
    locks_.modifiersChanged(event.keys.option ? app::kOptionFlag : 0);
}

bool KelvoController::lockView(int code, float& value) const {
    const app::ControllerState& s = *state_;
    const int pattern = state_->openPattern();
    if (pattern < 0) return false;
    const knobs::LockView view = knobs::lockView(s.project, s.track, pattern, locks_.selectedNotes(), code);
    if (view.count == 0) return false;
    value = view.value;
    return true;
}

void KelvoController::touchScreen(int code) { pictures_.touchScreen(code, uptime(), state_->modeOpening); }

app::ScreenPicture KelvoController::screenPicture() {
    const int code = pictures_.screenCode(*state_, uptime(), -1, hover_.shown, -1);
    const paramlist::Picture picture = pictures_.screenPicture(*state_, code);
    return {picture.page, picture.variant};
}

int KelvoController::gripAt(float x, float y) const { return soundLink_->gripAt(x, y); }

}  // namespace kelvo
