// The note editor's shared rules (capacity, placement, overlap trimming, note order) and selection.
#include "edit/editor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "edit/editor_context.h"
#include "model/arena.h"

namespace kelvo::edit {

using namespace detail;

// Holds the slot rules that note edits build on and the selection methods, which change only the
// editor's state and read the Project through a context and a working copy of the Steps. Notes are
// addressed throughout by an id that packs Step and slot, so dividing by kSlotsPerStep gives the
// Step and the remainder gives the slot. noteOrder supplies the musical order that focusNext and
// selectNext walk. sanitize drops ids and ranges that no longer fit the Pattern, and both of these
// methods run it before they trust the selection.
int capacity(const Project& project, int track) {
    if (isDrums(project, track)) return kSlotsPerStep;
    const Track& t = project.tracks[std::clamp(track, 0, kMaxTracks - 1)];
    return std::clamp<int>(t.polyphony, 4, 8);
}

// Steps and id are written only after every check has passed, so a refusal leaves both as they
// were. The count covers notes already on the Step: with a capacity of 4, a fifth note is refused
// although four slots are still free.
Result placeNote(std::vector<Step>& steps, bool drums, int step, const Note& note, int& id, int capacity) {
    // Velocity read as a signed byte: 128..255 are not notes.
    int velocity = static_cast<std::int8_t>(note.velocity);
    if (velocity < 1 || note.length == 0 || note.pitch > 127 || (drums && note.pitch > 7))
        return Result::refused("Invalid note");
    if (step < 0 || step >= static_cast<int>(steps.size())) return Result::refused(kStartLeaves);
    Step& s = steps[step];
    int count = 0;
    int freeSlot = -1;
    for (int slot = 0; slot < kSlotsPerStep; ++slot) {
        const Note& n = s.notes[slot];
        if (!active(n)) {
            if (freeSlot < 0) freeSlot = slot;
            continue;
        }
        if (n.pitch == note.pitch) return Result::refused(kSamePitch);
        ++count;
    }
    if (freeSlot < 0 || count >= capacity) return Result::refused("Too many notes at this start");
    int slot = freeSlot;
    // A drum hit lives in the slot numbered like its Pad, whatever slot was free first: Pad 5 on
    // Step 3 gets id 3 * 8 + 5 = 29.
    if (drums) {
        slot = note.pitch;
        if (active(s.notes[slot])) return Result::refused("Drum pad already starts here");
    }
    s.notes[slot] = note;
    id = step * kSlotsPerStep + slot;
    return Result::applied();
}

void clearForPitches(Step& step, bool drums, const int* pitches, int count) {
    if (!drums) {
        step = Step{};
        return;
    }
    // Tested after the melodic case, which needs no pitches, so a null list still empties a
    // melodic Step.
    if (pitches == nullptr) return;
    for (Note& n : step.notes) {
        if (!active(n)) continue;
        for (int i = 0; i < count; ++i)
            if (pitches[i] == n.pitch) {
                n = Note{};
                break;
            }
    }
}

// Only lengths change, never starts, so trimming one note can't alter the result for another.
// Nudge counts in 1/128 Step and length in 1/256: a note on Step 0 with length 768 ends at 3.0,
// and if its pitch returns on Step 2 with nudge 64, at 2.5, the length becomes 640.
void trimOverlaps(std::vector<Step>& steps, int length, bool drums, const std::bitset<kNoteIds>& marked) {
    if (drums || marked.none()) return;
    int last = std::min<int>(length, static_cast<int>(steps.size()));
    for (int c = 0; c < last; ++c) {
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            Note& n = steps[c].notes[slot];
            if (!active(n)) continue;
            int nextId = -1;
            // The search begins on the following Step and stops at the nearest one holding the
            // pitch; the break leaves just the slot loop, and the nextId test ends the outer one.
            for (int j = c + 1; j < last && nextId < 0; ++j)
                for (int k = 0; k < kSlotsPerStep; ++k) {
                    const Note& m = steps[j].notes[k];
                    if (active(m) && m.pitch == n.pitch) {
                        nextId = j * kSlotsPerStep + k;
                        break;
                    }
                }
            if (nextId < 0) continue;
            int id = c * kSlotsPerStep + slot;
            // An overlap between two unmarked notes is left as it is.
            if (!marked.test(id) && !marked.test(nextId)) continue;
            double start = c + n.nudge / 128.0;
            double end = start + n.length / 256.0;
            double nextStart = nextId / kSlotsPerStep + noteAt(steps, nextId).nudge / 128.0;
            if (end > nextStart + 1e-9)
                n.length =
                    static_cast<std::uint16_t>(std::clamp<double>(std::round((nextStart - start) * 256), 1, 65535));
        }
    }
}

std::vector<int> noteOrder(const std::vector<Step>& steps, int length) {
    std::vector<int> order;
    int last = std::min<int>(length, static_cast<int>(steps.size()));
    for (int s = 0; s < last; ++s) {
        // Insertion never goes back past this index, so Steps stay in order while pitches are
        // sorted within one. Pitches 67, 60, 64 in slots 0 to 2 of Step 2 yield ids 17, 18, 16.
        std::size_t first = order.size();
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            const Note& n = steps[s].notes[slot];
            if (!active(n)) continue;
            // Stable insertion by pitch within the Step.
            std::size_t at = order.size();
            while (at > first && noteAt(steps, order[at - 1]).pitch > n.pitch) --at;
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), s * kSlotsPerStep + slot);
        }
    }
    return order;
}

// The cursor, begin and end keep their values.
void Editor::clearSelection() {
    state.selected.reset();
    state.focus = -1;
    state.range = false;
}

void Editor::selectNote(const Project& project, int step, int slot, bool toggle) {
    Context c = context(project, state);
    if (!c.valid || step < 0 || step >= c.length || slot < 0 || slot >= kSlotsPerStep) return;
    if (!toggle) state.selected.reset();
    state.range = false;
    state.focus = -1;
    Step s = stepAt(project, state.track, state.pattern, step);
    int id = step * kSlotsPerStep + slot;
    // An empty slot selects nothing, yet the cursor still moves there and, without toggle, the
    // previous selection is already gone.
    if (active(s.notes[slot])) {
        if (toggle) state.selected.flip(id);
        else state.selected.set(id);
    }
    state.cursor = step;
}

void Editor::selectChord(const Project& project, int step, bool add) {
    Context c = context(project, state);
    if (!c.valid || step < 0 || step >= c.length) return;
    Step s = stepAt(project, state.track, state.pattern, step);
    state.range = false;
    state.focus = -1;
    if (!add) {
        state.selected.reset();
        for (int slot = 0; slot < kSlotsPerStep; ++slot)
            if (active(s.notes[slot])) state.selected.set(step * kSlotsPerStep + slot);
    } else {
        int notes = 0;
        bool allSelected = true;
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            if (!active(s.notes[slot])) continue;
            ++notes;
            allSelected = allSelected && state.selected.test(step * kSlotsPerStep + slot);
        }
        // Adding works on the chord as a whole: with two of three notes selected it selects the
        // third, and only a fully selected chord is deselected.
        bool deselect = notes > 0 && allSelected;
        for (int slot = 0; slot < kSlotsPerStep; ++slot)
            if (active(s.notes[slot])) state.selected.set(step * kSlotsPerStep + slot, !deselect);
    }
    state.cursor = step;
}

void Editor::selectRange(const Project& project, int begin, int end) {
    Context c = context(project, state);
    if (!c.valid || begin < 0 || begin >= end || end > c.length) return;
    std::vector<Step> steps = workingCopy(project, state);
    state.selected.reset();
    state.range = true;
    state.begin = begin;
    state.end = end;
    state.cursor = begin;
    state.focus = -1;
    for (int s = begin; s < end && s < static_cast<int>(steps.size()); ++s)
        for (int slot = 0; slot < kSlotsPerStep; ++slot)
            if (active(steps[s].notes[slot])) state.selected.set(s * kSlotsPerStep + slot);
}

void Editor::selectAll(const Project& project) {
    Context c = context(project, state);
    if (!c.valid) return;
    int cursor = state.cursor;
    selectRange(project, 0, c.length);
    // selectRange turns range mode on and moves the cursor to 0; both are undone here so that just
    // the selected notes remain.
    state.range = false;
    state.cursor = cursor;
}

void Editor::marquee(const Project& project, int fromStep, int toStep, int lowPitch, int highPitch, bool add) {
    Context c = context(project, state);
    if (!c.valid) return;
    if (!add) state.selected.reset();
    state.range = false;
    state.focus = -1;
    std::vector<Step> steps = workingCopy(project, state);
    int last = std::min({toStep, c.length, static_cast<int>(steps.size())});
    // Starts at Step 0 rather than fromStep to catch earlier notes that sound into the rectangle.
    // With fromStep 4, a note on Step 2 of length 512 ends exactly at 4 and is missed, while
    // length 513 is caught. Nudge is not counted, toStep is exclusive and both pitch limits are
    // inclusive.
    for (int s = 0; s < last; ++s)
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            const Note& n = steps[s].notes[slot];
            if (!active(n)) continue;
            double end = s + n.length / 256.0;
            if (end > fromStep && n.pitch >= lowPitch && n.pitch <= highPitch)
                state.selected.set(s * kSlotsPerStep + slot);
        }
}

void Editor::focusNext(const Project& project) {
    sanitize(project);
    Context c = context(project, state);
    if (!c.valid) return;
    std::vector<Step> steps = workingCopy(project, state);
    std::vector<int> order = noteOrder(steps, c.length);
    std::size_t from = 0;
    auto at = std::find(order.begin(), order.end(), state.focus);
    // Continues after the focused note; without a focus the walk begins at the first note.
    if (state.focus != -1 && at != order.end()) from = static_cast<std::size_t>(at - order.begin()) + 1;
    for (std::size_t i = from; i < order.size(); ++i)
        if (state.selected.test(order[i])) {
            state.focus = order[i];
            state.range = false;
            return;
        }
    // Past the last selected note the focus returns to the whole selection, so the following call
    // starts over at the first.
    state.focus = -1;
}

void Editor::selectNext(const Project& project, int direction) {
    Context c = context(project, state);
    if (!c.valid) return;
    sanitize(project);
    std::vector<Step> steps = workingCopy(project, state);
    std::vector<int> order = noteOrder(steps, c.length);
    if (order.empty()) {
        clearSelection();
        return;
    }
    int first = -1;
    int lastPos = -1;
    int count = 0;
    bool oneStep = true;
    for (int i = 0; i < static_cast<int>(order.size()); ++i) {
        if (!targeted(state, steps, c.length, order[i])) continue;
        if (first < 0) first = i;
        lastPos = i;
        ++count;
        oneStep = oneStep && order[i] / kSlotsPerStep == order[first] / kSlotsPerStep;
    }
    int n = static_cast<int>(order.size());
    // With nothing targeted, stepping backward enters at the last note and any other direction at
    // the first.
    if (count == 0) {
        int id = direction < 0 ? order.back() : order.front();
        selectNote(project, id / kSlotsPerStep, id % kSlotsPerStep, false);
        return;
    }
    int pos = direction < 0 ? first - 1 : lastPos + 1;
    // Wraps at both ends, the added n keeping the result from being negative: with 5 notes, -1
    // becomes 4 and 5 becomes 0.
    pos = ((pos % n) + n) % n;
    int id = order[pos];
    // Several targets on one Step without a focus move as a chord. If only the lower two notes of
    // a triad were targeted, the next position is still on that Step, so the full triad is
    // selected first.
    if (count > 1 && oneStep && state.focus == -1) selectChord(project, id / kSlotsPerStep, false);
    else selectNote(project, id / kSlotsPerStep, id % kSlotsPerStep, false);
}

int Editor::targetCount(const Project& project) const {
    Context c = context(project, state);
    if (!c.valid) return 0;
    return static_cast<int>(targets(state, workingCopy(project, state), c.length).size());
}

int Editor::targetSteps(const Project& project) const {
    Context c = context(project, state);
    if (!c.valid) return 0;
    int steps = 0;
    int lastStep = -1;
    // Counts changes of Step, which relies on ids of one Step being adjacent: 16, 17, 24 count as
    // 2.
    for (int id : targets(state, workingCopy(project, state), c.length))
        if (id / kSlotsPerStep != lastStep) {
            lastStep = id / kSlotsPerStep;
            ++steps;
        }
    return steps;
}

// The track is clamped first because the length and the working copy are looked up with it. An
// empty Pattern puts the cursor at 0.
void Editor::sanitize(const Project& project) {
    state.track = std::clamp(state.track, 0, kMaxTracks - 1);
    int length = patternLength(project, state.track, state.pattern);
    state.cursor = std::clamp(state.cursor, 0, std::max(0, length - 1));
    std::vector<Step> steps = workingCopy(project, state);
    for (int id = 0; id < kNoteIds; ++id) {
        if (!state.selected.test(id)) continue;
        // The bounds tests come first so that noteAt is not asked for an id outside the copy.
        if (id / kSlotsPerStep >= static_cast<int>(steps.size()) || id >= kSlotsPerStep * length ||
            !active(noteAt(steps, id)))
            state.selected.reset(id);
    }
    // Must follow the clean-up of the selection, since a focus is kept only while its note is
    // still selected.
    if (state.focus < 0 || state.focus >= kNoteIds || !state.selected.test(state.focus)) state.focus = -1;
    // Only the flag falls; the selected notes stay selected.
    if (state.begin < 0 || state.begin >= state.end || state.end > length) state.range = false;
}

}  // namespace kelvo::edit
