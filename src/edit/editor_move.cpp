// The note editor's move: shifting or copying the targeted notes by Steps and semitones (or Pads).
#include <algorithm>
#include <bitset>
#include <numeric>
#include <vector>

#include "edit/editor.h"
#include "edit/editor_context.h"

namespace kelvo::edit {

using namespace detail;

namespace {

// Moves or copies the targeted notes in two phases: sources and colliding notes are first lifted
// out of the working copy, then the notes are placed at their new Steps and pitches. Lifting first
// keeps a group from colliding with its own old positions when it moves. Placing yields new ids,
// which idMap uses to carry selection and focus over once the write has succeeded. A refusal on
// the way returns before the State changes.
struct Moving {
    int id = 0;  // old id
    int newStep = 0;
    Note note{};  // with the new pitch
};

// A note pushed out by a swap, with the Step and pitch it goes back to.
struct Displaced {
    int step = 0;
    Note note{};
};

}  // namespace

Result Editor::move(Project& project, int steps, int semitones, bool copy, Collision collision) {
    Context c = context(project, state);
    if (!c.valid) return Result::refused(kInvalidContext);
    sanitize(project);
    const std::vector<Step> read = workingCopy(project, state);
    const std::vector<int> ids = targets(state, read, c.length);
    // A range may be moved without notes in it, since the range itself still shifts.
    if (!state.range && ids.empty()) return Result::unchanged(kNothingSelected);
    if (steps < -kMaxPatternLength || steps > kMaxPatternLength || semitones < -127 || semitones > 127)
        return Result::refused("Move outside supported range");
    if (!copy && steps == 0 && semitones == 0) return Result::unchanged();

    std::vector<Step> work = read;
    const int cap = capacity(project, state.track);
    const bool swap = collision == Collision::Swap;
    // A time shift of a range blanks its whole Steps at once, so the loop over the ids need not
    // clear the sources. With steps 0 the range stays put and the sources are cleared singly.
    const bool rangeCleared = state.range && !copy && steps != 0;
    if (state.range) {
        if (state.begin + steps < 0 || state.end + steps > c.length) return Result::refused("Range leaves the pattern");
        if (rangeCleared)
            for (int s = state.begin; s < state.end && s < static_cast<int>(work.size()); ++s) work[s] = Step{};
    }

    std::vector<Moving> moving;
    moving.reserve(ids.size());
    for (int id : ids) {
        const Note& n = noteAt(read, id);
        int newStep = id / kSlotsPerStep + steps;
        if (newStep < 0 || newStep >= c.length) return Result::refused(kStartLeaves);
        int newPitch = n.pitch + semitones;
        if (c.drums && (newPitch < 0 || newPitch > 7)) return Result::refused("Hit leaves the pads");
        if (!c.drums && (newPitch < 0 || newPitch > 127)) return Result::refused("Pitch leaves MIDI range");
        Moving m{.id = id, .newStep = newStep, .note = n};
        m.note.pitch = static_cast<std::uint8_t>(newPitch);
        moving.push_back(m);
        if (!copy && !rangeCleared) noteAt(work, id) = Note{};
    }

    std::vector<Displaced> displaced;
    // Only Swap makes room here; for other collision modes the outcome is left to placeNote.
    if (swap) {
        for (const Moving& m : moving) {
            Step& target = work[m.newStep];
            for (int slot = 0; slot < kSlotsPerStep; ++slot) {
                Note& n = target.notes[slot];
                if (!active(n) || n.pitch != m.note.pitch) continue;
                if (copy) {
                    // A source of the copy stays; placing the copy then refuses.
                    if (!targeted(state, read, c.length, m.newStep * kSlotsPerStep + slot)) n = Note{};
                } else if (static_cast<int>(displaced.size()) < kNoteIds) {
                    // The displaced note takes the place the moving note came from. Moving pitch
                    // 60 from Step 2 by 4 Steps and 3 semitones lands on pitch 63 at Step 6; a 63
                    // found there goes to Step 2 with pitch 63 - 3 = 60.
                    Displaced d{.step = m.id / kSlotsPerStep, .note = n};
                    d.note.pitch = static_cast<std::uint8_t>(n.pitch - semitones);
                    displaced.push_back(d);
                    n = Note{};
                }
            }
        }
    }

    std::vector<int> idMap(kNoteIds);
    // Starts as identity so that selected notes that did not move, such as those beside a focused
    // one, keep their ids.
    std::iota(idMap.begin(), idMap.end(), 0);
    std::bitset<kNoteIds> newIds;
    std::bitset<kNoteIds> changed;
    int lowestNew = -1;
    for (const Moving& m : moving) {
        int id = 0;
        Result placed = placeNote(work, c.drums, m.newStep, m.note, id, cap);
        if (!placed.ok) return placed;
        idMap[m.id] = id;
        newIds.set(id);
        changed.set(id);
        if (lowestNew < 0 || id < lowestNew) lowestNew = id;
    }
    // Displaced notes take part in the trimming but stay out of newIds, so a copy never selects
    // them.
    for (const Displaced& d : displaced) {
        int id = 0;
        Result placed = placeNote(work, c.drums, d.step, d.note, id, cap);
        if (!placed.ok) return placed;
        changed.set(id);
    }
    trimOverlaps(work, c.length, c.drums, changed);
    if (!writeBack(project, state, work)) return Result::refused(kProjectFull);

    if (copy) {
        state.selected = newIds;
        if (state.focus >= 0) state.focus = idMap[state.focus];
    } else {
        std::bitset<kNoteIds> moved;
        for (int id = 0; id < kNoteIds; ++id)
            if (state.selected.test(id)) moved.set(idMap[id]);
        state.selected = moved;
        if (state.focus >= 0) state.focus = idMap[state.focus];
    }
    if (state.range) {
        state.begin += steps;
        state.end += steps;
        state.cursor = state.begin;
    } else if (lowestNew >= 0) {
        state.cursor = lowestNew / kSlotsPerStep;
    }
    return Result::applied();
}

}  // namespace kelvo::edit
