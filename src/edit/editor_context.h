// What every note-editor operation shares: the editing context, targeted notes, the working copy.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstring>
#include <vector>

#include "edit/editor.h"
#include "model/arena.h"
#include "model/project.h"

namespace kelvo::edit::detail {

// Gives the edit operations their common steps: context() decides whether the State points at a
// usable pattern, workingCopy() fetches its Steps, targets() picks the note ids to act on, and
// writeBack() stores the result. A note is addressed by a single id, its Step times kSlotsPerStep
// plus its slot. Edits happen on the copy, so an operation can give up before writeBack without
// storing a half-done edit.
inline constexpr const char* kInvalidContext = "Invalid editor context";
inline constexpr const char* kProjectFull = "Project full";
inline constexpr const char* kNothingSelected = "Nothing selected";
inline constexpr const char* kReachedLimit = "Selection reached its limit";
inline constexpr const char* kOutsideRange = "Value outside supported range";
inline constexpr const char* kSamePitch = "Same pitch already starts here";
inline constexpr const char* kStartLeaves = "Note start leaves the pattern";

// Velocity 0 marks an empty slot, so a note that must survive an edit needs a velocity of at least
// 1.
inline bool active(const Note& note) { return note.velocity != 0; }

inline bool isDrums(const Project& project, int track) {
    return track >= 0 && track < kMaxTracks &&
           project.tracks[track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
}

struct Context {
    bool valid = false;
    int length = 0;  // of the edited Pattern, 0 when it is missing
    bool drums = false;
};

// The track is checked first because the calls below use it as an index. A set range is half-open:
// in a 16-Step pattern, begin 12 and end 16 is valid, while an empty range (begin equal to end) is
// not.
inline Context context(const Project& project, const State& state) {
    Context c;
    if (state.track < 0 || state.track >= kMaxTracks) return c;
    c.length = patternLength(project, state.track, state.pattern);
    c.drums = isDrums(project, state.track);
    c.valid = c.length >= 1 && (!state.range || (state.begin >= 0 && state.begin < state.end && state.end <= c.length));
    return c;
}

inline std::vector<Step> workingCopy(const Project& project, const State& state) {
    return patternSteps(project, state.track, state.pattern);
}

inline const Note& noteAt(const std::vector<Step>& steps, int id) {
    return steps[id / kSlotsPerStep].notes[id % kSlotsPerStep];
}
inline Note& noteAt(std::vector<Step>& steps, int id) { return steps[id / kSlotsPerStep].notes[id % kSlotsPerStep]; }

// The id bounds come first because bitset::test throws on a bad position, and the size check
// guards noteAt, which checks nothing itself. A focused note must also be selected to count.
inline bool targeted(const State& state, const std::vector<Step>& steps, int length, int id) {
    if (id < 0 || id >= kNoteIds || id >= kSlotsPerStep * length || !state.selected.test(id)) return false;
    if (state.focus != -1 && state.focus != id) return false;
    if (id / kSlotsPerStep >= static_cast<int>(steps.size())) return false;
    return active(noteAt(steps, id));
}

// Targeted ids in id order.
inline std::vector<int> targets(const State& state, const std::vector<Step>& steps, int length) {
    std::vector<int> ids;
    int limit = std::min(kNoteIds, kSlotsPerStep * length);
    if (state.focus != -1) {
        if (targeted(state, steps, length, state.focus)) ids.push_back(state.focus);
        return ids;
    }
    for (int id = 0; id < limit; ++id)
        if (targeted(state, steps, length, id)) ids.push_back(id);
    return ids;
}

inline bool sameSteps(const std::vector<Step>& a, const std::vector<Step>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Step)) == 0);
}

// Writes the working copy back; the arena refuses when it cannot hold the notes.
inline bool writeBack(Project& project, const State& state, const std::vector<Step>& steps) {
    return setSteps(project, state.track, state.pattern, steps.data(), static_cast<int>(steps.size()));
}

// Rounds a length in 1/256 Steps up to whole Steps: 256 gives 1, 257 gives 2. Length 0 gives 0, so
// callers that need at least one Step raise it themselves.
inline int ceilSteps(int length) { return (length + 255) / 256; }

}  // namespace kelvo::edit::detail
