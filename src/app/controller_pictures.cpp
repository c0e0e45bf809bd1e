// The screen's picture as each frame hands it over: the shown parameter's element and the inks of
// the knobs in view, and the fade back to the page; and the current knob following the band the
// strip shows.
#include <QWidget>

#include "app/controller_params.h"
#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "app/panel_pins.h"
#include "app/screen_frames.h"
#include "sound/knob_locks.h"
#include "sound/knobs.h"

namespace kelvo {

int KelvoController::screenCode() {
    return pictures_.screenCode(*state_, uptime(), currentKnobCode_, hover_.shown, focusedKnobCode());
}

std::vector<std::pair<int, QWidget*>> KelvoController::shownKnobViews() const {
    // The top knobs, the Pin knobs past them, then the open list's knob rows.
    std::vector<std::pair<int, QWidget*>> shown;
    for (std::size_t k = 0; k < knobs_.size(); ++k) shown.emplace_back(int(k), knobs_[k].data());
    if (app::SoundViews* views = panelLink_ ? panelLink_->views() : nullptr)
        for (int pin = 4; pin < panelLink_->pinCount(); ++pin)
            shown.emplace_back(app::pinKnobIndex(pin), views->pinKnob(pin));
    if (paramsLink_ && paramsLink_->open())
        if (app::ListViews* views = paramsLink_->views())
            for (std::size_t slot = 0; slot < views->model().knobRows.size(); ++slot)
                shown.emplace_back(app::kListKnobFirst + int(slot),
                                   int(slot) < views->poolSize() ? views->rowView(int(slot)) : nullptr);
    return shown;
}

void KelvoController::pictureState(app::ScreenPicture& shown, int code) {
    const paramlist::Picture picture{shown.page, shown.variant};
    std::vector<int> visible;
    const bool listOpen = paramsLink_ && paramsLink_->open();
    if (!listOpen)
        for (const auto& [slot, knob] : shownKnobViews()) {
            if (!knob) continue;
            // Shown inside its window, and that window the main one or one on screen.
            QWidget* top = knob->window();
            if (!knob->isVisibleTo(top) || (top != window_ && !top->isVisible())) continue;
            visible.push_back(bridge_.parameterCode(slot));
        }
    const app::PictureMarks marks = app::ScreenPictures::pictureMarks(*state_, picture, code, listOpen, visible);
    shown.focusedKnob = marks.focusedKnob;
    shown.colourMask = marks.colourMask;
}

void KelvoController::fadeScreenContent(const app::ScreenPicture& shown, int content) {
    if (!screen_.surface) return;
    const int before = hover_.content;
    // Back to the page from a parameter's picture the screen fades; a switch to a picture is
    // immediate. Asked before the frame is shown, so the fade starts from the frame shown now.
    if (pictures_.contentChanged(hover_, {shown.page, shown.variant}, content))
        screen_.surface->fadeContent(app::kContentFadeSeconds);
    else if (hover_.content != before) screen_.surface->stopContentFade();
}

void KelvoController::matchKnobToLane() {
    currentKnobCode_ = -1;
    const app::NoteEditing& e = editing();
    if (e.laneKind == 0 || e.laneKind == 3) return;
    const Project& p = state_->project;
    const int row = laneRow();
    for (const auto& [slot, knob] : shownKnobViews()) {
        const int code = bridge_.parameterCode(slot);
        if (code < 0) continue;
        int target = knobs::target(p, code, row);
        // On a Track row a knob without a Lane target matches by the target its Locks use.
        if (target < 0 && state_->bus < 0) target = knobs::lockTarget(p, code, state_->track);
        if (target == e.laneTarget) {
            currentKnobCode_ = code;
            return;
        }
    }
}

}  // namespace kelvo
