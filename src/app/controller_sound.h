// The controller's link to its sound side's parts: what Note Locks, recording passes, the knobs'
// commands and the Macro values ask of the engine, the hints and the parameter bridge.
#pragma once

#include <QWidget>

#include "app/controller_sound_panel.h"
#include "app/kelvo_controller.h"
#include "engine/engine.h"

namespace kelvo {

// Answers five host interfaces for the sound side's parts out of one object that holds nothing but
// a reference to the controller. A part calls in through its own interface, and the call is passed
// on to the bridge, the passes, the touches, the presenter, the panel link or the controller
// itself. Hints, refreshes and beeps go out the same way, so the parts need not know the
// controller. The reference is not owned, so the controller has to outlive the link.
class KelvoController::SoundLink : public app::LockHost,
                                   public app::PassHost,
                                   public app::KnobHost,
                                   public app::MacroHost,
                                   public app::GripHost {
public:
    explicit SoundLink(KelvoController& c) : c_(c) {}
    // Shared by the parts.
    int parameterCode(int slot) const override { return c_.bridge_.parameterCode(slot); }
    bool knobsRecording() const override { return c_.passes_.knobsRecording(); }
    // The middle argument, the slot, is dropped here: the hint goes to the general hint place,
    // unlike recordHint() and fieldHint(), which name a control.
    void slotHint(const std::string& text, int, int kind) override { c_.hint(text, kind); }
    void refresh() override { c_.refresh(); }
    // LockHost
    bool stepHeld() const override { return c_.keys_.stepTarget >= 0 || c_.state_->heldStep >= 0; }
    void codeHint(const std::string& text, int, int kind) override { c_.hint(text, kind); }
    void rollHint(const std::string& text, int kind) override { c_.rollHint(text, kind); }
    // Resetting Locks during a roll gesture takes the gesture back first.
    void cancelRollGesture() override;
    // PassHost
    void setRecording(bool on) override {
        // The cast gives null when there is no engine or it is of another type; the switch then
        // does nothing.
        if (auto* e = dynamic_cast<Engine*>(c_.audio_.engine())) e->setRecording(on);
    }
    void recordHint(const std::string& text, int kind) override { c_.controlHint(text, app::kRecordControl, kind); }
    void drainRecordedNotes() override { c_.drainRecordedNotes(); }
    void showRecordedLane(int target) override { c_.showRecordedLane(target); }
    // KnobHost
    bool ownCommands(int slot) const override {
        // Slot 0 is lent to the recorder while the panel shows its THRESHOLD knob, so parameter
        // commands on that slot must be refused for as long as that lasts.
        if (slot == 0 && c_.panelLink_ && c_.panelLink_->thresholdKnob()) return false;
        // Both ends of the Draft range are excluded: a slot equal to kDraftKnobFirst or
        // kDraftKnobLast has no commands of its own.
        return slot < app::kDraftKnobFirst || slot > app::kDraftKnobLast;
    }
    void resetParameter(int slot) override { c_.bridge_.resetParameter(slot); }
    bool pinned(int slot) const override;
    void unpin(int slot) override;
    void endRename() override { c_.endRename(true); }
    void toggleMap(int macro) override { c_.panelLink_->toggleMap(macro); }
    void renameMacro(int macro) override;
    void setMacroBipolar(int macro, bool bipolar) override;
    void removeMacro(int macro) override;
    // MacroHost
    bool liveValue(int target, float& value) const override { return c_.touches_.liveValue(target, value); }
    float ownValue(int code) const override { return c_.bridge_.ownValue(code); }
    void setParameter(int slot, double position) override { c_.bridge_.setParameter(slot, position); }
    void fieldHint(const std::string& text, int tag, int kind) override { c_.controlHint(text, tag, kind); }
    void beep() override { c_.beep(); }
    // GripHost: the handles as the last frame drew them.
    int gripAt(float x, float y) const override {
        // A grip of 0 stands for none. It is also the answer while a mode is opening and before
        // there is a presenter and a surface to measure against.
        if (c_.state_->modeOpening || !c_.presenter_ || !c_.screen_.surface) return 0;
        return c_.presenter_->gripAt(*c_.screen_.surface, x, y);
    }
    float gripReading(int grip, float x, float y) const override {
        if (!c_.presenter_ || !c_.screen_.surface) return 0;
        return c_.presenter_->gripValue(*c_.screen_.surface, grip, x, y);
    }
    void setRecordThreshold(float dB) override { c_.panelLink_->setRecordThreshold(dB); }
    void takePress() override {
        if (c_.screen_.widget) c_.screen_.widget->setFocus(Qt::MouseFocusReason);
    }
    void showGripCode(int code) override { c_.touchScreen(code); }
    void touchScreen(int code) override { c_.touchScreen(code); }
    void applyCode(int code, float value) override {
        // The flag is up just while the bridge applies the value. It lives in the schedule the
        // whole controller shares, so it has to come down again before this returns.
        c_.schedule_.deferRefresh = true;
        c_.bridge_.applyCode(code, value);
        c_.schedule_.deferRefresh = false;
    }

private:
    KelvoController& c_;
};

}  // namespace kelvo
