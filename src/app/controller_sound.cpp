// The controller's sound side: Note Locks, recording passes, the knobs' commands, the screen's
// grips, hover and pictures, and the Macro values, wired to the engine, the hints and the bridge.
#include "app/controller_sound.h"
#include "app/controller_strip.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>

#include <cctype>

#include "app/controller_params.h"
#include "app/controller_roll.h"
#include "app/controller_sound_panel.h"
#include "app/macro_cells.h"
#include "app/macro_editing.h"
#include "app/panel_pins.h"
#include "app/shortcuts.h"
#include "app/stored_settings.h"
#include "sound/knob_locks.h"
#include "sound/knobs.h"
#include "sound/layers.h"
#include "sound/pictures.h"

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

app::ScreenPicture KelvoController::screenPicture(int code) {
    paramlist::Picture picture = pictures_.screenPicture(*state_, code);
    // A Macro's knob shows the picture that draws most of its targets; its targets light up.
    if (state_->bus < 0 && knobs::isMacroCode(code))
        picture = app::macroPicture(state_->project, state_->track, code - knobs::kFirstMacroCode).picture;
    panelLink_->followLitMacro(code);
    app::ScreenPicture shown;
    shown.page = picture.page;
    shown.variant = picture.variant;
    shown.highlightMask = panelLink_->litHighlight();
    return shown;
}

int KelvoController::gripAt(float x, float y) const { return soundLink_->gripAt(x, y); }

int KelvoController::focusedKnobCode() const {
    if (state_->modeOpening || currentKnobCode_ == -1) return -1;
    // Only the keys of the main window, or of a window it owns, count.
    QWidget* keyWindow = QApplication::activeWindow();
    bool ours = false;
    for (QWidget* w = keyWindow; w && !ours; w = w->parentWidget()) ours = w == window_.data();
    QWidget* focus = ours ? keyWindow->focusWidget() : nullptr;
    if (!focus || !focus->isVisible()) return -1;
    // A knob that has the keys without being current shows nothing.
    for (const auto& [slot, knob] : shownKnobViews())
        if (knob == focus) return bridge_.parameterCode(slot) == currentKnobCode_ ? currentKnobCode_ : -1;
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
    // The first shown knob on that Lane: a top knob, a Pin or an open list row.
    for (const auto& [slot, knob] : shownKnobViews()) {
        const int code = bridge_.parameterCode(slot);
        if (code >= 0 && knobCommands_.target(slot) == target) {
            currentKnobCode_ = code;
            break;
        }
    }
    refreshKnobs();
    if (paramsLink_) paramsLink_->redrawRows();
}

void KelvoController::refreshKnobs() { refreshKnobs(false); }

void KelvoController::refreshKnobs(bool topOnly) {
    const app::ControllerState& s = *state_;
    const Telemetry& t = s.telemetry;
    const float pulse = t.playing && !app::reducedMotion() ? knobs::pulse(t.step + t.stepPhase) : 1.0f;
    // The top knobs, then the Pin knobs past them.
    std::vector<std::pair<int, QWidget*>> shown;
    for (std::size_t k = 0; k < knobs_.size(); ++k) shown.emplace_back(int(k), knobs_[k].data());
    if (app::SoundViews* views = !topOnly && panelLink_ ? panelLink_->views() : nullptr)
        for (int pin = 4; pin < panelLink_->pinCount(); ++pin)
            shown.emplace_back(app::pinKnobIndex(pin), views->pinKnob(pin));
    // The link marks and text of a knob a Macro moves; none for a Draft knob, the threshold knob,
    // Locks or a knob that does nothing now.
    const auto macroLink = [&](int slot, int code, KnobLook& look, std::string& plays) {
        float own = 0, playing = 0;
        if (!soundLink_->ownCommands(slot) || locks_.lockMode() || !look.enabled || code < 0 ||
            !macroValues_.macroLink(code, own, playing))
            return std::string();
        look.linkFrom = bridge_.normalize(code, own);
        look.linkTo = bridge_.normalize(code, playing);
        plays = bridge_.reading(code, playing);
        return app::macroLinkText(bridge_.reading(code, own), plays);
    };
    for (const auto& [slot, knob] : shown) {
        if (!knob) continue;
        KnobLook look;
        look.value = bridge_.parameter(slot);
        look.caption = bridge_.parameterName(slot);
        look.reading = bridge_.parameterReading(slot);
        look.enabled = bridge_.parameterEnabled(slot);
        if (look.enabled) look.showRange = bridge_.parameterRange(slot, look.low, look.high);
        const app::KnobStatus status = knobCommands_.status(slot, look.enabled, look.caption, inactiveTip(slot), pulse);
        look.ring = int(status.ring);
        look.ringLevel = status.level;
        look.inactive = status.ink == app::ValueInk::DIM;
        const int code = bridge_.parameterCode(slot);
        look.current = !s.modeOpening && currentKnobCode_ != -1 && code == currentKnobCode_ && knob->isVisible();
        look.ink = knobInk(slot);
        std::string plays;
        const std::string linkText = macroLink(slot, code, look, plays);
        kit_.setKnobLook(knob, look);
        // The caption: full ink on the current knob, warm white on a parameter the lit Macro moves.
        if (const auto caption = labels_.find(800 + slot); caption != labels_.end() && caption->second) {
            const bool lit = look.enabled && s.macroLit >= 0 && s.macroLit < 32 && code >= 0 && knob->isVisible() &&
                             (macroValues_.macrosMoving(code) >> s.macroLit & 1u) != 0;
            kit_.setScrubLabelInk(caption->second, lit ? 2 : look.current ? 1 : 0);
        }
        if (knob->toolTip().toStdString() != status.tip) knob->setToolTip(QString::fromStdString(status.tip));
        // The value field under the knob reads the link or the value, unless the user types into it.
        const int tag = 800 + slot;
        const auto field = controls_.find(tag);
        if (field == controls_.end() || !field->second) continue;
        app::TaggedControl& f = *field->second;
        f.setEnabled(look.enabled);
        if (f.editing() && !schedule_.fieldRefreshing) continue;
        std::string text = look.enabled ? (linkText.empty() ? look.reading : linkText) : std::string();
        // The field is looked up only for a link text, which may need the short form.
        if (QWidget* w = linkText.empty() ? nullptr : controlWidget(tag);
            w &&
            QFontMetricsF(w->font()).horizontalAdvance(QString::fromStdString(text)) > w->width() - 8)
            text = app::shortLinkText(plays);
        if (f.text() != text) f.setText(text);
    }
}

int KelvoController::knobInk(int slot) const {
    // The picture's ink while the picture's inks apply, else the engine picture's on the page;
    // none on a bus, for a Draft knob or the threshold knob.
    const app::ControllerState& s = *state_;
    if (!soundLink_->ownCommands(slot) || s.bus >= 0) return 0;
    const int code = bridge_.parameterCode(slot);
    if (code < 0) return 0;
    if (hover_.inks >= 0) return paramlist::pictureInk(s.project, s.track, hover_.inked, code);
    if (presenter_ && presenter_->inks())
        if (const param::Info* row = knobs::registryInfo(code))
            return display::Display::engineInk(s.project, s.track, row->id);
    return 0;
}

void KelvoController::refreshKnobInks() {
    refreshKnobs();
    // The open list's rows show the inks too.
    if (paramsLink_) paramsLink_->redrawRows();
}

void KelvoController::refreshRecordButton() {
    const app::RecordLook look = passes_.recordLook(app::reducedMotion());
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

// ---- The knob menu's Pin and Macro commands ----

bool KelvoController::SoundLink::pinned(int slot) const {
    const int pin = app::pinOfKnob(slot);
    return c_.panelLink_ && pin >= 0 && pin < c_.panelLink_->pinCount();
}

void KelvoController::SoundLink::unpin(int slot) {
    if (!pinned(slot)) return;
    const std::string key = c_.panelLink_->pinSlots()[std::size_t(app::pinOfKnob(slot))].key;
    c_.panelLink_->setPinned(key, false);
}

void KelvoController::SoundLink::cancelRollGesture() {
    if (c_.rollLink_) c_.rollLink_->cancelRollGesture();
}

void KelvoController::SoundLink::renameMacro(int macro) {
    if (app::MacroEditing* edits = c_.paramsLink_ ? c_.paramsLink_->macros() : nullptr) edits->renameMacro(macro);
}

void KelvoController::SoundLink::setMacroBipolar(int macro, bool bipolar) {
    if (app::MacroEditing* edits = c_.paramsLink_ ? c_.paramsLink_->macros() : nullptr) edits->setBipolar(macro, bipolar);
}

void KelvoController::SoundLink::removeMacro(int macro) {
    if (app::MacroEditing* edits = c_.paramsLink_ ? c_.paramsLink_->macros() : nullptr) edits->removeMacro(macro);
}

}  // namespace kelvo
