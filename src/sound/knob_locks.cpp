// Note Locks from knobs over the note editor's selection.
#include "sound/knob_locks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "edit/workspace.h"
#include "model/arena.h"
#include "model/targets.h"
#include "sound/knobs.h"

namespace kelvo::knobs {
namespace {

using automation::kPitchTarget;
// On a Drums track this target stands for the Pad's decay, yet the panel table gives the same
// number to the melodic decay knob. A target alone therefore does not tell how a Lock value is
// scaled; the LockKind has to travel with it.
constexpr int kDecayTarget = 17;
// A Lock this close to the Track's own value adds nothing.
constexpr float kSameAsTrack = 0.0025f;

bool isDrums(const Project& project, int track) {
    return project.tracks[track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
}

bool isKey(const param::Info* row, const char* key) { return row != nullptr && std::string_view(row->key) == key; }

// Targets 20 and 21 lie inside the track range but take no Locks. Target 20 is the one the panel's
// lfo_rate knob drives, so lockKind answers NONE for that knob although it still has a Lane.
bool lockableTarget(int t) {
    return (t >= 0 && t < automation::kTrackTargetCount && t != 20 && t != 21) ||
           (t >= automation::kFirstMacroTarget && t <= automation::kLastMacroTarget);
}

// Nearest whole semitone, halves away from zero; bounded first so it stays a small number.
float wholeSemitones(float v) { return std::round(std::clamp(v, -1000.0f, 1000.0f)); }

struct Selected {
    int step = 0;
    int slot = 0;
};

// Notes come out in the order the Project stores them, and that order matters: lockView shows the
// first one's value and setLocks measures its move from it. The list holds steps and slots rather
// than indices, so callers may edit the Project while walking it.
std::vector<Selected> selectedNotes(const Project& project, int track, int pattern, const NoteSelection& selection) {
    std::vector<Selected> out;
    const int length = patternLength(project, track, pattern);
    const Range r = patternNotes(project, track, pattern);
    for (int i = r.first; i < r.second; ++i) {
        const PatternNote& n = project.notes[i];
        // Notes at or past the pattern's length are left out, so a knob neither shows nor changes
        // them.
        if (n.step >= length || n.slot >= kSlotsPerStep) continue;
        const int id = n.step * kSlotsPerStep + n.slot;
        // The bound is tested first because bitset::test throws on an id outside the set.
        if (id < edit::kNoteIds && selection.test(id)) out.push_back({n.step, n.slot});
    }
    return out;
}

// The Track's own value for the knob on a note's slot (its Pad on a Drums track).
float ownValue(const Project& project, int track, int slot, int code, LockKind kind) {
    // noteValue comes here even when its track or slot is out of range, so both are clamped before
    // they index the Track's arrays.
    const Track& t = project.tracks[std::clamp(track, 0, kMaxTracks - 1)];
    const int pad = std::clamp(slot, 0, kPadCount - 1);
    if (kind == LockKind::PAD_PITCH) return t.drumPitch[pad];
    if (kind == LockKind::PAD_DECAY) return t.drumDecay[pad];
    return trackValue(project, track, slot, code);
}

// A Lock value 0..1 back as a knob value.
float fromLock(LockKind kind, int target, float p) {
    if (kind == LockKind::PAD_DECAY) return p;
    // Rounding undoes the loss of 16-bit storage: 7 semitones is 31/48, which is near 42325 of
    // 65535, and that reads back as 7.0002 before it is rounded to 7.
    if (kind == LockKind::PAD_PITCH) return wholeSemitones(p * 48 - 24);
    if (!std::isfinite(p)) return 0;
    // Same scale as Pad pitch but without rounding, so 0.75 gives 12 and fractions of a semitone
    // survive.
    if (target == kPitchTarget) return (p - 0.5f) * 48;
    if ((target >= 0 && target <= 3) || target >= automation::kFirstMacroTarget) return std::min(p, 1.0f);
    const param::Info* row = automation::targetInfo(target);
    return row != nullptr ? param::fromNormalized(*row, p) : 0.0f;
}

}  // namespace

LockKind lockKind(const Project& project, int code, int track) {
    if (!validTrack(track)) return LockKind::NONE;
    if (isDrums(project, track)) {
        // The row is null for a panel code, so Pad knobs are recognised either by their panel code
        // or by their registry key; isKey accepts the null.
        const param::Info* row = registryInfo(code);
        if (code == 0 || isKey(row, "pad_pitch")) return LockKind::PAD_PITCH;
        if (code == 1 || isKey(row, "pad_decay")) return LockKind::PAD_DECAY;
        return LockKind::NONE;
    }
    return lockableTarget(target(project, code, track)) ? LockKind::TARGET : LockKind::NONE;
}

// Panel codes 0 and 1 carry no target in the panel table, so the Pad targets are supplied here
// from the kind instead of through target().
int lockTarget(const Project& project, int code, int track) {
    switch (lockKind(project, code, track)) {
        case LockKind::PAD_PITCH: return kPitchTarget;
        case LockKind::PAD_DECAY: return kDecayTarget;
        case LockKind::TARGET: return target(project, code, track);
        case LockKind::NONE: break;
    }
    return -1;
}

float lockNormalized(LockKind kind, int target, float value) {
    if (!std::isfinite(value)) return 0;
    // Maps -24..24 semitones to 0..1: 2.6 rounds to 3 and gives 27/48 = 0.5625, while 30 would
    // give 1.125 and is held at 1.
    if (kind == LockKind::PAD_PITCH) return std::clamp((wholeSemitones(value) + 24) / 48, 0.0f, 1.0f);
    if (kind == LockKind::PAD_DECAY) return std::clamp(value, 0.0f, 1.0f);
    return toLane(target, value);
}

// The kind must be the one lockKind gives for the same code and track: the target is worked out
// again here, but the scaling of the value trusts the argument.
float noteValue(const Project& project, int track, int pattern, int step, int slot, int code, LockKind kind,
                bool& locked) {
    locked = false;
    const int t = validTrack(track) ? lockTarget(project, code, track) : -1;
    if (t >= 0 && slot >= 0 && slot < kSlotsPerStep) {
        const Note note = stepAt(project, track, pattern, step).notes[slot];
        for (const Lock& lock : note.locks) {
            // Locks fill the array from the front and a target of 0 marks the first free place, so
            // a gap would hide every Lock behind it.
            if (lock.target == 0) break;
            // Stored targets are one higher than the real ones, which keeps 0 free as the end
            // mark: the cutoff knob's target 4 is stored as 5.
            if (lock.target != t + 1) continue;
            locked = true;
            return fromLock(kind, t, lock.value / 65535.0f);
        }
    }
    return ownValue(project, track, slot, code, kind);
}

edit::Result setNoteLock(Project& project, int track, int pattern, int step, int slot, int code, LockKind kind,
                         float value) {
    const int t = validTrack(track) ? lockTarget(project, code, track) : -1;
    if (t < 0) return edit::Result::refused("This knob has no lock");
    // NaN must be caught before lockNormalized, which turns it into 0 and would lead to a Lock at
    // the bottom of the range instead of a removal.
    if (std::isnan(value)) return workspace::clearLock(project, track, pattern, step, slot, t);
    const float n = lockNormalized(kind, t, value);
    const float b = lockNormalized(kind, t, ownValue(project, track, slot, code, kind));
    // Compared on the 0..1 scale, so the margin means the same for each knob. For Pad pitch it is
    // 0.12 semitone, well under the 1/48 between two whole semitones, so a real pitch change is
    // never taken for the Track's own value.
    if (std::fabs(n - b) <= kSameAsTrack) return workspace::clearLock(project, track, pattern, step, slot, t);
    return workspace::setLock(project, track, pattern, step, slot, t, n);
}

LockView lockView(const Project& project, int track, int pattern, const NoteSelection& selection, int code) {
    LockView view;
    if (!validTrack(track)) return view;
    const LockKind kind = lockKind(project, code, track);
    if (kind == LockKind::NONE) return view;
    const int t = lockTarget(project, code, track);
    // Both start outside 0..1, so the first note replaces each of them. With no notes the
    // difference stays at -3 and mixed stays false.
    float lowest = 2, highest = -1;
    for (const Selected& s : selectedNotes(project, track, pattern, selection)) {
        bool locked = false;
        const float v = noteValue(project, track, pattern, s.step, s.slot, code, kind, locked);
        const float n = lockNormalized(kind, t, v);
        if (view.count == 0) {
            view.value = view.lowValue = view.highValue = v;
            view.firstLocked = locked;
        }
        view.someLocked = view.someLocked || locked;
        ++view.count;
        // Strict comparisons keep the earliest note on ties.
        if (n < lowest) {
            lowest = n;
            view.lowValue = v;
        }
        if (n > highest) {
            highest = n;
            view.highValue = v;
        }
    }
    view.mixed = highest - lowest > 0.5f / 65535.0f && view.count > 1;
    return view;
}

edit::Result setLocks(Project& project, const Project& before, int track, int pattern, const NoteSelection& selection,
                      int code, float value) {
    if (!validTrack(track)) return edit::Result::refused("This knob cannot lock notes");
    const LockKind kind = lockKind(before, code, track);
    if (kind == LockKind::NONE) return edit::Result::refused("This knob cannot lock notes");
    if (!std::isfinite(value)) return edit::Result::refused("Invalid lock value");
    const std::vector<Selected> notes = selectedNotes(before, track, pattern, selection);
    if (notes.empty()) return edit::Result::refused("Select notes to lock");
    const int t = lockTarget(before, code, track);

    bool locked = false;
    const float first = noteValue(before, track, pattern, notes[0].step, notes[0].slot, code, kind, locked);
    // The move is measured on the Lock scale. With macro Locks at 0.4 and 0.7, turning the first
    // to 0.5 gives 0.1 and the second lands on 0.8.
    const float d = lockNormalized(kind, t, value) - lockNormalized(kind, t, first);

    // Written into a copy that replaces the Project only when every note took its Lock, so a
    // refusal part-way (a note already holding eight Locks) leaves no note half-moved.
    auto work = std::make_unique<Project>(project);
    bool changed = false;
    for (const Selected& s : notes) {
        const float start = noteValue(before, track, pattern, s.step, s.slot, code, kind, locked);
        // Each start is read from `before`, so repeated calls in one gesture do not add up. A note
        // held at 1 also regains its distance from the others when the knob turns back.
        const float n = std::clamp(lockNormalized(kind, t, start) + d, 0.0f, 1.0f);
        // setNoteLock expects a knob value, so the Lock value is converted back first; a note that
        // lands on the Track's own value loses its Lock.
        const edit::Result r = setNoteLock(*work, track, pattern, s.step, s.slot, code, kind, fromLock(kind, t, n));
        if (!r.ok) return r;
        changed = changed || r.changed;
    }
    if (!changed) return edit::Result::unchanged();
    project = *work;
    return edit::Result::applied();
}

edit::Result clearLocks(Project& project, int track, int pattern, const NoteSelection& selection, int code) {
    if (!validTrack(track) || lockKind(project, code, track) == LockKind::NONE)
        return edit::Result::refused("This knob cannot lock notes");
    const LockKind kind = lockKind(project, code, track);
    bool changed = false;
    for (const Selected& s : selectedNotes(project, track, pattern, selection)) {
        // NaN is setNoteLock's signal to remove the Lock. The edits go straight into the Project,
        // with no working copy as in setLocks.
        const edit::Result r =
            setNoteLock(project, track, pattern, s.step, s.slot, code, kind, std::numeric_limits<float>::quiet_NaN());
        changed = changed || r.changed;
    }
    return changed ? edit::Result::applied() : edit::Result::unchanged();
}

bool anyLocked(const Project& project, int track, int pattern, const NoteSelection& selection) {
    if (!validTrack(track)) return false;
    for (int step = 0; step < kMaxPatternLength; ++step) {
        bool any = false;
        // Steps without a selected slot are passed over before their notes are fetched.
        for (int slot = 0; slot < kSlotsPerStep && !any; ++slot) any = selection.test(step * kSlotsPerStep + slot);
        if (!any) continue;
        const Step notes = stepAt(project, track, pattern, step);
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            const Note& n = notes.notes[slot];
            // The first Lock is enough to look at, since Locks are packed from the front.
            if (selection.test(step * kSlotsPerStep + slot) && n.velocity > 0 && n.locks[0].target != 0) return true;
        }
    }
    return false;
}

edit::Result clearAllLocks(Project& project, int track, int pattern, const NoteSelection& selection) {
    if (!validTrack(track)) return edit::Result::unchanged();
    bool changed = false;
    for (const Selected& s : selectedNotes(project, track, pattern, selection)) {
        const Range r = stepNotes(project, track, pattern, s.step);
        for (int i = r.first; i < r.second; ++i) {
            Note& note = project.notes[i].note;
            if (project.notes[i].slot != s.slot) continue;
            // Read before the fill, which wipes the only sign that the note held a Lock.
            changed = changed || note.locks[0].target != 0;
            note.locks.fill(Lock{});
        }
    }
    return changed ? edit::Result::applied() : edit::Result::unchanged();
}

bool patternLocked(const Project& project, int track, int pattern, int code) {
    if (!validTrack(track)) return false;
    const int t = lockTarget(project, code, track);
    // Asks about the whole pattern, whatever is selected; a knob that cannot lock has target -1
    // and answers false.
    return t >= 0 && workspace::hasLocks(project, track, pattern, t);
}

}  // namespace kelvo::knobs
