// The controller's sound side: Note Locks, recording passes, the knobs' commands, the screen's
// grips, hover and pictures, and the Macro values, wired to the engine, the hints and the bridge.
#include "app/controller_sound.h"
#include "app/controller_strip.h"

#include <QAction>
#include <QMenu>

#include <cctype>

#include "app/shortcuts.h"
#include "sound/knob_locks.h"
#include "sound/knobs.h"
#include "sound/layers.h"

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
    const int code = pictures_.screenCode(*state_, uptime(), currentKnobCode_, hover_.shown, focusedKnobCode());
    const paramlist::Picture picture = pictures_.screenPicture(*state_, code);
    return {picture.page, picture.variant};
}

int KelvoController::gripAt(float x, float y) const { return soundLink_->gripAt(x, y); }

int KelvoController::focusedKnobCode() const {
    for (std::size_t k = 0; k < knobs_.size(); ++k)
        if (knobs_[k] && knobs_[k]->hasFocus()) return bridge_.parameterCode(int(k));
    return -1;
}

std::string KelvoController::inactiveTip(int slot) const {
    const app::ControllerState& s = *state_;
    if (!soundLink_->ownCommands(slot) || s.modeOpening || locks_.lockMode() || s.bus >= 0) return {};
    if (!bridge_.parameterEnabled(slot)) return {};
    const int code = bridge_.parameterCode(slot);
    if (code < 0) return {};
    const layers::Inactive why = layers::inactive(s.project, s.track, code, s.pad);
    if (!why.label && !why.key) return {};
    return layers::inactiveTip(s.project, s.track, s.pad, why);
}

void KelvoController::knobTouched(int slot) {
    if (!soundLink_->ownCommands(slot) || state_->modeOpening) return;
    const int code = bridge_.parameterCode(slot);
    if (code == -1) return;
    currentKnobCode_ = code;
    // The strip follows the knob's Lane, else its Lock band on a Track.
    if (editing().stripVisible) {
        const int row = touches_.laneRow();
        if (const int target = knobs::target(state_->project, code, row); target >= 0) {
            editing().laneKind = 2;
            editing().laneTarget = target;
        } else if (state_->bus < 0) {
            if (const int lock = knobs::lockTarget(state_->project, code, state_->track); lock >= 0) {
                editing().laneKind = 2;
                editing().laneTarget = lock;
            }
        }
    }
    touchScreen(code);
    refreshKnobs();
    if (std::string why = inactiveTip(slot); !why.empty()) {
        why[0] = char(std::tolower(static_cast<unsigned char>(why[0])));
        controlHint(bridge_.parameterName(slot) + ": " + why, 800 + slot, 1);
    }
}

void KelvoController::showRecordedLane(int target) {
    if (rollLink_) rollLink_->underRoll().showStrip();
    editing().laneKind = 2;
    editing().laneTarget = target;
    for (std::size_t k = 0; k < knobs_.size(); ++k) {
        const int code = bridge_.parameterCode(int(k));
        if (code >= 0 && knobCommands_.target(int(k)) == target) {
            currentKnobCode_ = code;
            break;
        }
    }
    refreshKnobs();
}

void KelvoController::refreshKnobs() {
    const app::ControllerState& s = *state_;
    const Telemetry& t = s.telemetry;
    const float pulse = t.playing ? knobs::pulse(t.step + t.stepPhase) : 1.0f;
    for (std::size_t k = 0; k < knobs_.size(); ++k) {
        QWidget* knob = knobs_[k];
        if (!knob) continue;
        const int slot = int(k);
        KnobLook look;
        look.value = bridge_.parameter(slot);
        look.caption = bridge_.parameterName(slot);
        look.reading = bridge_.parameterReading(slot);
        look.enabled = bridge_.parameterEnabled(slot);
        if (look.enabled) look.showRange = bridge_.parameterRange(slot, look.low, look.high);
        const app::KnobStatus status =
            knobCommands_.status(slot, look.enabled, look.caption, inactiveTip(slot), pulse);
        look.ring = int(status.ring);
        look.ringLevel = status.level;
        look.inactive = status.ink == app::ValueInk::DIM;
        const int code = bridge_.parameterCode(slot);
        look.current = !s.modeOpening && currentKnobCode_ != -1 && code == currentKnobCode_ && knob->isVisible();
        // With a bus open no knob takes a picture's ink.
        if (s.bus >= 0) look.ink = 0;
        kit_.setKnobLook(knob, look);
        if (knob->toolTip().toStdString() != status.tip) knob->setToolTip(QString::fromStdString(status.tip));
    }
}

void KelvoController::refreshRecordButton() {
    const app::RecordLook look = passes_.recordLook(false);
    kit_.setRecordLook(controlWidget(app::kRecordControl), look.inked, look.alpha, look.cue);
}

QMenu* KelvoController::recordMenu() {
    auto* menu = new QMenu("Record");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const app::RecordMenuItem& item : passes_.recordMenu()) {
        QAction* a = menu->addAction(QString::fromStdString(item.title));
        a->setCheckable(true);
        a->setChecked(item.checked);
        a->setEnabled(item.enabled);
        connect(a, &QAction::triggered, this, [this, tag = item.tag] { passes_.recordMenuChose(tag); });
    }
    return menu;
}

void KelvoController::attachRecordMenu() {
    QWidget* button = controlWidget(app::kRecordControl);
    if (!button) return;
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint& at) {
        if (QMenu* menu = recordMenu()) menu->popup(button->mapToGlobal(at));
    });
}

}  // namespace kelvo
