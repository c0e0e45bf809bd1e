/*
 * Passes what the controls ask and command on to the part of the controller that handles it: its
 * state, roll, sound panel, bridge, drafts or note fields. The methods that need controller_ test
 * it first; without it a command does nothing and a question gets a neutral answer such as false,
 * 0, -1, null or an empty value. Caption tags and knob indices are two numberings, 800 apart, so
 * the caption methods subtract 800 before they reach a knob or a parameter. Edits have an order:
 * the transaction opens, the value changes, the transaction closes, and only then is the view
 * refreshed.
 */
#include "ui/controller_owner.h"

#include "app/controller_sound_panel.h"

#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

#include "app/controller_drafts.h"
#include "app/controller_roll.h"
#include "app/note_fields.h"
#include "model/arena.h"
#include "ui/settings_window.h"

namespace kelvo::ui {

// preferences may be null; knobTurn then answers false.
ControllerOwner::ControllerOwner(KelvoController& controller, const Preferences* preferences)
    : controller_(&controller), preferences_(preferences) {}

bool ControllerOwner::gesture() const { return controller_ && controller_->state().gesture; }

bool ControllerOwner::knobTurn() const { return preferences_ && preferences_->knobTurn(); }

bool ControllerOwner::modeOpening() const { return controller_ && controller_->state().modeOpening; }

void ControllerOwner::setDeferRefresh(bool on) {
    if (controller_) controller_->setDeferRefresh(on);
}

void ControllerOwner::latchStepForControl() {
    if (controller_) controller_->roll().entry().latchStepForControl();
}

void ControllerOwner::cancelOperation() {
    if (controller_) controller_->roll().rollCancel();
}

void ControllerOwner::beginEdit() {
    if (controller_) controller_->beginEdit();
}

void ControllerOwner::endEdit() {
    if (controller_) controller_->endEdit();
}

void ControllerOwner::action(int tag) {
    if (controller_) controller_->action(tag);
}

void ControllerOwner::setTrackLevel(int track, double level) {
    if (controller_) controller_->setTrackLevel(track, level);
}

void ControllerOwner::setBusLevel(int bus, double level) {
    if (controller_) controller_->setBusLevel(bus, level);
}

const param::Info* ControllerOwner::busLevelInfo(int bus) {
    return controller_ ? controller_->busLevelInfo(bus) : nullptr;
}

int ControllerOwner::visibleBar() const { return controller_ ? controller_->state().bar : 0; }

// Gives a default Step for a negative step or one at or past patternSteps(), so a caller may ask
// about cells beyond the pattern's end. With 16 steps, 15 is read and 16 gives the default.
kelvo::Step ControllerOwner::stepAt(int step) const {
    if (!controller_ || step < 0) return {};
    app::ControllerState& s = controller_->state();
    if (step >= s.patternSteps()) return {};
    // The track is clamped into 0..kMaxTracks - 1 before the lookup, so a selection of -1 reads
    // track 0 instead of indexing outside the project.
    return kelvo::stepAt(s.project, std::clamp(s.track, 0, kMaxTracks - 1), s.openPattern(), step);
}

// Two states count as held: the step held down now and the one in the state's step field. Either
// match is enough.
bool ControllerOwner::stepHeld(int step) const {
    if (!controller_) return false;
    const app::ControllerState& s = controller_->state();
    return s.heldStep == step || s.step == step;
}

// The playing flag is tested first, so a stopped song marks no step, whatever position
// playingPatternStep() would give.
bool ControllerOwner::playsStep(int step) const {
    return controller_ && controller_->state().playing && controller_->state().playingPatternStep() == step;
}

QWidget* ControllerOwner::pianoRoll() { return controller_ ? controller_->roll().rollView() : nullptr; }

void ControllerOwner::beginStep(int step, bool latch) {
    if (controller_) controller_->roll().entry().beginStep(step, latch);
}

void ControllerOwner::endStep() {
    if (controller_) controller_->roll().entry().endStep();
}

void ControllerOwner::knobTouched(std::int64_t index) {
    if (controller_) controller_->knobTouched(int(index));
}

// A focus change concerns both the knob that loses it and the one that gains it, and the call
// names neither, so the whole list is repainted. Entries whose widget is gone read as null and are
// skipped.
void ControllerOwner::knobFocusChanged() {
    if (!controller_) return;
    for (const QPointer<QWidget>& knob : controller_->knobs())
        if (knob) knob->update();
}

namespace {

// The knob a caption names: the top knobs' for 800..803, a Pin knob's for 3272..3299.
QWidget* captionKnob(KelvoController& c, std::int64_t tag) {
    // Tag 802 gives slot 2. A slot past the end of the list gives null, so the answer holds while
    // fewer than four knobs exist.
    if (tag >= 800 && tag <= 803) {
        const std::vector<QPointer<QWidget>>& knobs = c.knobs();
        const std::size_t slot = std::size_t(tag - 800);
        return slot < knobs.size() ? knobs[slot].data() : nullptr;
    }
    // Other tags go through the parameter index: 3272 becomes 2472, which pinOfKnob turns into a
    // pin number.
    const int pin = app::pinOfKnob(int(tag - 800));
    app::SoundViews* views = c.soundPanel().views();
    // Pins below 4 are refused here, and the pin is checked against pinCount() before the views
    // are asked for its knob. The result may still be null, so callers must test it.
    return pin >= 4 && views && pin < c.soundPanel().pinCount() ? views->pinKnob(pin) : nullptr;
}

}  // namespace

// Returns false before anything changes when the knob is missing or hidden. Otherwise the knob is
// reported as touched, then given the keyboard focus.
bool ControllerOwner::focusKnobForField(std::int64_t tag) {
    if (!controller_) return false;
    QWidget* knob = captionKnob(*controller_, tag);
    if (!knob || !knob->isVisible()) return false;
    controller_->knobTouched(int(tag - 800));
    knob->setFocus(Qt::OtherFocusReason);
    return true;
}

// The knob lookup serves only as a test that the tag names a knob; unlike focusKnobForField, it
// does not ask whether the knob is visible.
void ControllerOwner::labelDoubleClicked(std::int64_t tag) {
    if (!controller_ || !captionKnob(*controller_, tag)) return;
    // The top knob's parameter back to its default, one undo step.
    controller_->beginEdit();
    // The caption's tag less 800 is the parameter index: 801 resets parameter 1.
    controller_->bridge().resetParameter(int(tag - 800));
    controller_->endEdit();
    controller_->refresh();
}

bool ControllerOwner::screenDown(double x, double y) {
    return controller_ && controller_->screenDown(float(x), float(y));
}

void ControllerOwner::screenDragged(double x, double y, bool fine) {
    if (controller_) controller_->screenDragged(float(x), float(y), fine);
}

void ControllerOwner::screenUp() {
    if (controller_) controller_->screenUp();
}

int ControllerOwner::gripAt(double x, double y) { return controller_ ? controller_->gripAt(float(x), float(y)) : 0; }

void ControllerOwner::knobDoubleClicked(std::int64_t index) {
    if (controller_) controller_->knobCommands().knobDoubleClicked(int(index));
}

// Opens no transaction and does not refresh; the caller brackets a turn with beginEdit and
// endEdit.
void ControllerOwner::setParameter(std::int64_t index, double position) {
    if (controller_) controller_->bridge().setParameter(int(index), position);
}

// Returns null without a controller or when there are no items, so the caller must test before
// showing it.
QMenu* ControllerOwner::knobMenu(std::int64_t index) {
    if (!controller_) return nullptr;
    const std::vector<app::KnobMenuItem> items = controller_->knobCommands().knobMenu(int(index));
    if (items.empty()) return nullptr;
    auto* menu = new QMenu(controller_->window());
    // The menu deletes itself once closed, so a caller must not keep the pointer past that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const app::KnobMenuItem& item : items) {
        if (item.separator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        // The tag is copied because the lambda runs after the items vector is gone.
        const int tag = item.tag;
        // The lambda tests its own copy of the controller pointer when the item is chosen. With
        // the menu as context object, the connection ends with the menu.
        QObject::connect(action, &QAction::triggered, menu, [controller = controller_, tag] {
            if (controller) controller->knobCommands().knobMenuAction(tag);
        });
    }
    return menu;
}

bool ControllerOwner::eqBegin(int band) { return controller_ && controller_->soundPanel().eqBegin(band); }
void ControllerOwner::eqDrag(int band, float db) {
    if (controller_) controller_->soundPanel().eqDrag(band, db);
}
void ControllerOwner::eqEnd() {
    if (controller_) controller_->soundPanel().eqEnd();
}
void ControllerOwner::eqReset(int band) {
    if (controller_) controller_->soundPanel().eqReset(band);
}
void ControllerOwner::eqTogglePin(int band) {
    if (controller_) controller_->soundPanel().eqTogglePin(band);
}
void ControllerOwner::eqFlat() {
    if (controller_) controller_->soundPanel().eqFlat();
}

int ControllerOwner::pinDragFrom() const { return controller_ ? controller_->soundPanel().pinDragFrom() : -1; }
bool ControllerOwner::pinDragBegin(std::int64_t index) {
    return controller_ && controller_->soundPanel().pinDragBegin(int(index));
}
void ControllerOwner::pinDragMove(QMouseEvent* event) {
    if (!controller_ || !event) return;
    // The Pins' cells are in their scrolling document's coordinates.
    app::SoundViews* views = controller_->soundPanel().views();
    QWidget* document = views ? views->pinsDocument() : nullptr;
    if (!document) return;
    // Mapping from the global position makes the result independent of which widget got the event
    // and of how far the document is scrolled.
    const QPointF at = document->mapFromGlobal(event->globalPosition());
    controller_->soundPanel().pinDragMove(at.x(), at.y());
}
void ControllerOwner::pinDragEnd(bool commit) {
    if (controller_) controller_->soundPanel().pinDragEnd(commit);
}

void ControllerOwner::fieldFocused(QWidget* field) {
    // A field without a tag property is reported as tag 0, because an invalid QVariant converts to
    // 0.
    if (controller_ && field) controller_->fieldFocused(field->property("tag").toInt());
}

void ControllerOwner::focusField(std::int64_t tag) {
    if (controller_) controller_->focusField(int(tag));
}

bool ControllerOwner::fieldUsesSeparator(std::int64_t tag) {
    return controller_ && controller_->fieldUsesSeparator(int(tag));
}

bool ControllerOwner::fieldEnabled(std::int64_t tag) {
    if (!controller_) return false;
    const QWidget* field = controller_->controlWidget(int(tag));
    return field && field->isEnabled();
}

bool ControllerOwner::fieldCommand(std::int64_t tag, int command) {
    using C = KelvoController::FieldCommand;
    // The order is the command numbering of FieldOwner::fieldCommand: 3 picks Backtab, 6 picks
    // UpLarge. Reordering the entries would give keys the wrong command.
    static constexpr C kCommands[] = {C::Return, C::Escape, C::Tab,     C::Backtab,
                                      C::Up,     C::Down,   C::UpLarge, C::DownLarge};
    // The range is checked before the table is indexed; 8 returns false, as an unhandled command
    // does.
    if (!controller_ || command < 0 || command > 7) return false;
    return controller_->fieldCommand(int(tag), kCommands[command]);
}

bool ControllerOwner::fieldScrubbing() const { return controller_ && controller_->noteFields().fieldScrubbing; }

void ControllerOwner::beginFieldScrub(std::int64_t tag) {
    if (controller_) controller_->noteFields().beginFieldScrub(int(tag));
}

// Each preview is followed by a refresh, so the view follows the drag; ending and cancelling
// refresh too.
void ControllerOwner::previewFieldScrub(std::int64_t tag, double offset, bool shift) {
    if (!controller_) return;
    controller_->noteFields().previewFieldScrub(int(tag), offset, shift);
    controller_->refresh();
}

void ControllerOwner::endFieldScrub() {
    if (!controller_) return;
    controller_->noteFields().endFieldScrub();
    controller_->refresh();
}

void ControllerOwner::cancelFieldScrub() {
    if (!controller_) return;
    controller_->noteFields().cancelFieldScrub();
    controller_->refresh();
}

void ControllerOwner::singDown() {
    if (controller_) controller_->drafts().session().singDown();
}

void ControllerOwner::singUp() {
    if (controller_) controller_->drafts().session().singUp();
}

bool ControllerOwner::scrubEnabled(std::int64_t tag) { return controller_ && controller_->drafts().scrubEnabled(tag); }

std::string ControllerOwner::scrubCaption(std::int64_t tag) {
    return controller_ ? controller_->drafts().scrubCaption(tag) : std::string();
}

std::string ControllerOwner::scrubValue(std::int64_t tag) {
    return controller_ ? controller_->drafts().scrubValue(tag) : std::string();
}

// The result is filled by position, so the order shown, point, from, to must match ScrubBar's own.
ScrubBar ControllerOwner::scrubBar(std::int64_t tag) {
    if (!controller_) return {};
    const DraftBar bar = controller_->drafts().scrubBar(tag);
    return {bar.shown, bar.point, bar.from, bar.to};
}

bool ControllerOwner::scrubTyping(std::int64_t tag) { return controller_ && controller_->drafts().scrubTyping(tag); }

void ControllerOwner::scrubBegin(std::int64_t tag) {
    if (controller_) controller_->drafts().scrubBegin(tag);
}

void ControllerOwner::scrubDrag(std::int64_t tag, double offset, bool shift) {
    if (controller_) controller_->drafts().scrubDrag(tag, offset, shift);
}

void ControllerOwner::scrubReset(std::int64_t tag) {
    if (controller_) controller_->drafts().scrubReset(tag);
}

void ControllerOwner::scrubStep(std::int64_t tag, int direction, bool large) {
    if (controller_) controller_->drafts().scrubStep(tag, direction, large);
}

}  // namespace kelvo::ui
