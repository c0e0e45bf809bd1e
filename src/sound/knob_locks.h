// Note Locks from knobs: which knobs can lock notes, the Locks a knob shows over the note
// editor's selection, and writing and clearing them as the knob turns.
#pragma once

#include <bitset>
#include <cstdint>

#include "edit/editor.h"
#include "edit/result.h"
#include "model/project.h"

namespace kelvo::knobs {

// The note editor's selection: note id = Step × 8 + slot.
using NoteSelection = std::bitset<edit::kNoteIds>;

// How a knob's value becomes a Lock value.
enum class LockKind : std::uint8_t {
    NONE = 0,       // the knob cannot lock notes
    PAD_PITCH = 1,  // Drums PITCH knob: target 11, (semitones + 24) / 48
    PAD_DECAY = 2,  // Drums DECAY knob: target 17, the value 0..1
    TARGET = 3,     // a melodic knob with a lockable track target, as its Lane value
};

// What a knob shows over the selected notes; all zero for none or a knob that cannot lock.
struct LockView {
    float value = 0;      // on the first selected note (its Lock, else the Track's value)
    float lowValue = 0;   // on the note with the lowest Lock value (first on ties)
    float highValue = 0;  // on the note with the highest Lock value (first on ties)
    bool firstLocked = false;
    bool someLocked = false;
    bool mixed = false;      // two or more notes whose Lock values differ by over half a 16-bit step
    std::int32_t count = 0;  // selected notes looked at
};

LockKind lockKind(const Project& project, int code, int track);
int lockTarget(const Project& project, int code, int track);  // -1 for NONE
// The knob value as a Lock value 0..1 (NONE maps as TARGET); a value that is not finite gives 0.
float lockNormalized(LockKind kind, int target, float value);

// The knob's value on one note; locked tells whether the note holds the knob's Lock.
float noteValue(const Project& project, int track, int pattern, int step, int slot, int code, LockKind kind,
                bool& locked);
// Sets one note's Lock; NaN, or a value at the Track's own, removes it.
edit::Result setNoteLock(Project& project, int track, int pattern, int step, int slot, int code, LockKind kind,
                         float value);

LockView lockView(const Project& project, int track, int pattern, const NoteSelection& selection, int code);
// Moves the selected notes' Locks together so the first lands on `value`; notes and starting
// values come from `before` (the Project when the gesture began). A refusal changes nothing.
edit::Result setLocks(Project& project, const Project& before, int track, int pattern, const NoteSelection& selection,
                      int code, float value);
edit::Result clearLocks(Project& project, int track, int pattern, const NoteSelection& selection, int code);
bool anyLocked(const Project& project, int track, int pattern, const NoteSelection& selection);
edit::Result clearAllLocks(Project& project, int track, int pattern, const NoteSelection& selection);
bool patternLocked(const Project& project, int track, int pattern, int code);

}  // namespace kelvo::knobs
