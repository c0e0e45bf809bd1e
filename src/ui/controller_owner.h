// The controller as the controls' and widgets' owner: the gestures reach the controller's edit
// transactions and its dispatcher, the step keys read the open Pattern and the transport, the
// Draft's sing button and cells reach its Draft link and the master EQ graph the sound panel.
#pragma once

#include <QPointer>

#include "app/kelvo_controller.h"
#include "ui/control_owner.h"
#include "ui/screen_view.h"
#include "ui/widget_owner.h"

namespace kelvo::ui {

class Preferences;

class ControllerOwner : public WidgetOwner, public ControlOwner, public ScreenPointerOwner {
public:
    ControllerOwner(KelvoController& controller, const Preferences* preferences);
    bool gesture() const override;
    bool knobTurn() const override;
    bool modeOpening() const override;
    void setDeferRefresh(bool on) override;
    void beginEdit() override;
    void endEdit() override;
    // A held step key stays the target while another control acts; Escape on a control drops
    // its edit as the roll's cancel does.
    void latchStepForControl() override;
    void cancelOperation() override;
    void action(int tag) override;
    void setTrackLevel(int track, double level) override;
    void setBusLevel(int bus, double level) override;
    const param::Info* busLevelInfo(int bus) override;

    // Step keys: `step` counts from the open Pattern's first Step.
    int visibleBar() const override;
    kelvo::Step stepAt(int step) const override;
    bool stepHeld(int step) const override;
    bool playsStep(int step) const override;
    // A step key holds its Step for step entry; the press gives the keys to the roll first.
    QWidget* pianoRoll() override;
    void beginStep(int step, bool latch) override;
    void endStep() override;
    // Knobs: a turn goes through the parameter bridge; the double-click and the menu are the
    // knob's own commands.
    void knobTouched(std::int64_t index) override;
    void knobDoubleClicked(std::int64_t index) override;
    void setParameter(std::int64_t index, double position) override;
    QMenu* knobMenu(std::int64_t index) override;
    // The master EQ graph's gestures go to the sound panel.
    bool eqBegin(int band) override;
    void eqDrag(int band, float db) override;
    void eqEnd() override;
    void eqReset(int band) override;
    void eqTogglePin(int band) override;
    void eqFlat() override;
    int pinDragFrom() const override;
    bool pinDragBegin(std::int64_t index) override;
    void pinDragMove(QMouseEvent* event) override;
    void pinDragEnd(bool commit) override;
    void knobFocusChanged() override;
    bool focusKnobForField(std::int64_t tag) override;
    void labelDoubleClicked(std::int64_t tag) override;
    // The screen's grips, in the screen's device pixels.
    bool screenDown(double x, double y) override;
    void screenDragged(double x, double y, bool fine) override;
    void screenUp() override;
    int gripAt(double x, double y) override;
    // Fields: focus, the separator rule, enabled and the editing commands.
    void fieldFocused(QWidget* field) override;
    bool fieldUsesSeparator(std::int64_t tag) override;
    bool fieldEnabled(std::int64_t tag) override;
    bool fieldCommand(std::int64_t tag, int command) override;
    void focusField(std::int64_t tag) override;
    // Caption drags: each movement starts again from the drag's start.
    bool fieldScrubbing() const override;
    void beginFieldScrub(std::int64_t tag) override;
    void previewFieldScrub(std::int64_t tag, double offset, bool shift) override;
    void endFieldScrub() override;
    void cancelFieldScrub() override;
    // The Draft panel's Sing button and knob cells go to the controller's Draft link.
    void singDown() override;
    void singUp() override;
    bool scrubEnabled(std::int64_t tag) override;
    // The Draft's cells are never drawn dim, and each move of a drag has set its value already.
    bool scrubDim(std::int64_t) override { return false; }
    void scrubEnd(std::int64_t) override {}
    std::string scrubCaption(std::int64_t tag) override;
    std::string scrubValue(std::int64_t tag) override;
    ScrubBar scrubBar(std::int64_t tag) override;
    bool scrubTyping(std::int64_t tag) override;
    void scrubBegin(std::int64_t tag) override;
    void scrubDrag(std::int64_t tag, double offset, bool shift) override;
    void scrubReset(std::int64_t tag) override;
    void scrubStep(std::int64_t tag, int direction, bool large) override;

private:
    QPointer<KelvoController> controller_;
    const Preferences* preferences_;
};

}  // namespace kelvo::ui
