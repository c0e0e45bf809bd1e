/*
 * Builds one mask of selected notes and passes it to the knobs functions that write, clear and
 * look up Locks in the open pattern. Writing or clearing a single knob's Locks opens no edit here,
 * while the reset of the whole selection opens and closes its own. Outcomes go out as notices
 * through the host, and the hooks redraw the knobs when the modifier key switches what they show.
 */
#include "app/note_locks.h"

#include <algorithm>

#include "app/shortcuts.h"
#include "model/arena.h"

namespace kelvo::app {

namespace {

// With no open pattern the count is 0, so the mask stays empty.
int lockedSteps(ControllerState& state) {
    const int pattern = state.openPattern();
    if (pattern < 0) return 0;
    return std::min(patternExtent(state.project, std::clamp(state.track, 0, kMaxTracks - 1), pattern), kLockSteps);
}

}  // namespace

bool NoteLocks::targetsNotes() const { return state_.editor.targetCount(state_.project) > 0; }

bool NoteLocks::lockMode() const {
    if (state_.bus >= 0) return false;
    // During a gesture the stored lockGesture decides, so pressing or releasing the key halfway
    // through cannot redirect the drag.
    if (state_.gesture ? !state_.lockGesture : !state_.optionDown) return false;
    if (state_.modeOpening || host_.stepHeld() || host_.knobsRecording()) return false;
    return targetsNotes();
}

void NoteLocks::modifiersChanged(std::uint32_t flags) {
    const bool option = (flags & kOptionFlag) != 0;
    if (option == state_.optionDown) return;
    state_.optionDown = option;
    // The knobs switch between the sound and the selection's Locks; a drag keeps its mode.
    if (!state_.gesture && targetsNotes() && state_.hooks) state_.hooks->refresh();
}

void NoteLocks::writeKnobLocks(int code, float value) {
    // During a gesture the last undo entry is the base, so successive calls measure from the same
    // start instead of adding up.
    const bool snapshot = state_.gesture && !state_.undoStack.empty();
    const Project& before = snapshot ? state_.undoStack.back().project : state_.project;
    const edit::Result r =
        knobs::setLocks(state_.project, before, state_.track, state_.openPattern(), selectedNotes(), code, value);
    if (r.ok) {
        state_.changed();
        return;
    }
    host_.codeHint(r.message, code, 1);
    if (state_.hooks) state_.hooks->refresh();
}

bool NoteLocks::clearKnobLocks(int slot) {
    if (!targetsNotes()) return false;
    const edit::Result r = knobs::clearLocks(state_.project, state_.track, state_.openPattern(), selectedNotes(),
                                             host_.parameterCode(slot));
    if (!r.changed) return false;
    host_.slotHint("Lock removed from the selected notes", slot, 2);
    state_.changed();
    return true;
}

void NoteLocks::resetSelectionLocks() {
    if (state_.gesture) host_.cancelRollGesture();
    state_.beginEdit();
    const edit::Result r = knobs::clearAllLocks(state_.project, state_.track, state_.openPattern(), selectedNotes());
    if (r.changed) {
        state_.changed();
        host_.rollHint("Locks removed", 2);
    } else {
        host_.rollHint("No locks on the selected notes", 1);
    }
    // The edit closes on both paths, also when nothing was removed.
    state_.endEdit();
}

bool NoteLocks::selectionLocked() const {
    return knobs::anyLocked(state_.project, state_.track, state_.openPattern(), selectedNotes());
}

// A focused note narrows the mask to itself, and gives an empty mask if it isn't selected.
knobs::NoteSelection NoteLocks::selectedNotes() const {
    knobs::NoteSelection notes;
    const edit::State& editor = state_.editor.state;
    const int steps = lockedSteps(state_);
    for (int bit = 0; bit < steps * kSlotsPerStep; ++bit)
        if (editor.selected.test(std::size_t(bit)) && (editor.focus < 0 || editor.focus == bit))
            notes.set(std::size_t(bit));
    return notes;
}

int NoteLocks::firstSelectedStep() const {
    const knobs::NoteSelection notes = selectedNotes();
    // Bits run Step by Step, so the lowest set bit belongs to the earliest Step.
    for (std::size_t bit = 0; bit < notes.size(); ++bit)
        if (notes.test(bit)) return int(bit) / kSlotsPerStep;
    return state_.step;
}

}  // namespace kelvo::app
