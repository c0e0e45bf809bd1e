// Note Locks from knobs: when a knob turn writes Locks on the selected notes (Alt held when the
// gesture began), writing and clearing one knob's Locks, and the selection queries the knobs, the
// roll and the screen ask. Main thread only; the Locks themselves are the sound model's.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "app/controller_state.h"
#include "sound/knob_locks.h"

namespace kelvo::app {

// Notes beyond this Step never take Locks from a knob.
inline constexpr int kLockSteps = 1024;

class LockHost {
public:
    virtual ~LockHost() = default;
    // A step key held or latched for step entry.
    virtual bool stepHeld() const = 0;
    virtual bool knobsRecording() const = 0;
    // Notices at the knob showing a code, at the knob of a slot, and over the roll.
    virtual void codeHint(const std::string& text, int code, int kind) = 0;
    virtual void slotHint(const std::string& text, int slot, int kind) = 0;
    virtual void rollHint(const std::string& text, int kind) = 0;
    virtual void cancelRollGesture() = 0;
    virtual int parameterCode(int slot) const = 0;
};

class NoteLocks {
public:
    NoteLocks(ControllerState& state, LockHost& host) : state_(state), host_(host) {}

    // Whether a knob turn writes Locks now. A gesture keeps the mode it began in.
    bool lockMode() const;
    // Every change of the modifier keys (Alt is kOptionFlag).
    void modifiersChanged(std::uint32_t flags);
    // A turn in lock mode: the selected notes' Locks move together from where the gesture began.
    void writeKnobLocks(int code, float value);
    // Inside the caller's edit; true when a Lock went.
    bool clearKnobLocks(int slot);
    // The roll's menu: one undo step, or a refusal hint when there was nothing to remove.
    void resetSelectionLocks();
    bool selectionLocked() const;
    knobs::NoteSelection selectedNotes() const;
    // The first Step holding a selected note; the controller's step when none.
    int firstSelectedStep() const;

private:
    bool targetsNotes() const;

    ControllerState& state_;
    LockHost& host_;
};

}  // namespace kelvo::app
