// The note editor's value edits, erase, clipboard, duplicate, chord replacement and insertion.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "edit/editor.h"
#include "edit/editor_context.h"

namespace kelvo::edit {

using namespace detail;

namespace {

// Changes note values, erases notes, and creates notes from the clipboard, a duplicate or a list
// of pitches. Edits are made on a working copy and stored by writeBack; selection, cursor and
// focus change only after that, so a refused edit leaves them alone. Methods that create notes
// pass the track's capacity to placeNote and hand the new ids to trimOverlaps before storing. The
// small length, velocity and pitch methods all end in setValue, and duplicate runs copy and paste
// when a range is set.
struct ValueKind {
    int lowest;
    int highest;
};
// Rows are indexed by the kind constants below. Velocity starts at 1 because 0 would turn the note
// into an empty slot.
constexpr ValueKind kValueKinds[] = {{1, 65535}, {1, 127}, {0, 127}};  // length, velocity, pitch
constexpr int kLength = 0;
constexpr int kVelocity = 1;
constexpr int kPitch = 2;

int valueOf(const Note& n, int kind) { return kind == kLength ? n.length : kind == kVelocity ? n.velocity : n.pitch; }

void setValueOf(Note& n, int kind, int value) {
    if (kind == kLength) n.length = static_cast<std::uint16_t>(value);
    else if (kind == kVelocity) n.velocity = static_cast<std::uint8_t>(value);
    else n.pitch = static_cast<std::uint8_t>(value);
}

bool pitchValid(bool drums, int pitch) { return pitch >= 0 && pitch <= (drums ? 7 : 127); }

// Compares slots only within a Step, since two notes of one pitch may start on different Steps.
bool twoOfOnePitch(const std::vector<Step>& steps) {
    for (const Step& s : steps)
        for (int a = 0; a < kSlotsPerStep; ++a)
            for (int b = a + 1; b < kSlotsPerStep; ++b)
                if (active(s.notes[a]) && active(s.notes[b]) && s.notes[a].pitch == s.notes[b].pitch) return true;
    return false;
}

}  // namespace

// Absolute mode gives the targets one value. Relative mode adds a delta, either to the group as a
// whole or, with each, to every note up to its own limit. The work is done in 64 bits, so a large
// delta cannot overflow before it is clamped.
Result Editor::setValue(Project& project, int kind, int value, bool relative, bool each) {
    Context c = context(project, state);
    if (!c.valid) return Result::refused(kInvalidContext);
    sanitize(project);
    if (kind < kLength || kind > kPitch) return Result::refused(kOutsideRange);
    const std::vector<Step> read = workingCopy(project, state);
    std::vector<int> ids = targets(state, read, c.length);
    if (kind == kLength && c.drums) {
        const Track& track = project.tracks[state.track];
        // On a drum track, length applies only to hits whose pad has a gate above 0. Other hits
        // drop out of the edit, which goes on with the rest; if none remain, the message says why.
        std::erase_if(ids, [&](int id) {
            int pad = noteAt(read, id).pitch;
            return pad >= kPadCount || !(track.drumGate[pad] > 0);
        });
        if (ids.empty()) return Result::unchanged("Drum hits have no length · a pad with GATE RELEASE has");
    }
    if (kind == kPitch && c.drums) return Result::refused("Drum events cannot be transposed");
    const ValueKind range = kValueKinds[kind];
    if (!relative && (value < range.lowest || value > range.highest)) return Result::refused(kOutsideRange);
    if (ids.empty()) return Result::unchanged(kNothingSelected);
    // Both start at the opposite end of the range, so the first note replaces them.
    int lowest = range.highest;
    int highest = range.lowest;
    for (int id : ids) {
        lowest = std::min(lowest, valueOf(noteAt(read, id), kind));
        highest = std::max(highest, valueOf(noteAt(read, id), kind));
    }
    std::int64_t delta = value;
    // The shift is cut to what the outermost note allows. Velocities 100 and 120 with +10 get a
    // delta of 127 - 120 = 7 and become 107 and 127; with each they become 110 and 127. A delta
    // cut to 0 means the group already stands at its limit.
    if (relative && !each) delta = std::clamp<std::int64_t>(delta, range.lowest - lowest, range.highest - highest);
    if (relative && delta == 0) return Result::unchanged(kReachedLimit);

    std::vector<Step> work = read;
    std::bitset<kNoteIds> marked;
    for (int id : ids) {
        Note& n = noteAt(work, id);
        std::int64_t v = relative ? valueOf(n, kind) + delta : value;
        setValueOf(n, kind, static_cast<int>(std::clamp<std::int64_t>(v, range.lowest, range.highest)));
        marked.set(id);
    }
    // Checked after all targets have their new value, because setPitch can bring two notes of a
    // chord to the same pitch. The copy is dropped and nothing is stored.
    if (kind == kPitch && twoOfOnePitch(work)) return Result::refused(kSamePitch);
    // Velocity has no bearing on how long a note sounds or on its pitch, so it needs no trimming.
    if (kind != kVelocity) trimOverlaps(work, c.length, c.drums, marked);
    // Compared after trimming, so a length that was set and then trimmed back to what it was
    // counts as unchanged.
    if (sameSteps(work, read)) return Result::unchanged();
    if (!writeBack(project, state, work)) return Result::refused(kProjectFull);
    return Result::applied();
}

Result Editor::resize(Project& project, int delta, bool each) { return setValue(project, kLength, delta, true, each); }
Result Editor::velocity(Project& project, int delta, bool each) {
    return setValue(project, kVelocity, delta, true, each);
}
Result Editor::setLength(Project& project, int length) { return setValue(project, kLength, length, false, false); }
Result Editor::setVelocity(Project& project, int velocity) {
    return setValue(project, kVelocity, velocity, false, false);
}
Result Editor::setPitch(Project& project, int pitch) { return setValue(project, kPitch, pitch, false, false); }

// With a range, the Steps in it are emptied whole, whether or not their notes are selected;
// otherwise only the targets go.
Result Editor::erase(Project& project) {
    Context c = context(project, state);
    if (!c.valid) return Result::refused(kInvalidContext);
    sanitize(project);
    const std::vector<Step> read = workingCopy(project, state);
    std::vector<Step> work = read;
    int removed = 0;
    if (state.range) {
        for (int s = state.begin; s < state.end && s < static_cast<int>(work.size()); ++s)
            for (Note& n : work[s].notes) {
                // Counts real notes only, so emptying blank Steps adds nothing and needs no write.
                removed += active(n);
                n = Note{};
            }
    } else {
        for (int id : targets(state, read, c.length)) {
            noteAt(work, id) = Note{};
            ++removed;
        }
    }
    if (removed > 0 && !writeBack(project, state, work)) return Result::refused(kProjectFull);
    // Without focus, selection and range are both dropped. With focus, just that id leaves the
    // selection and the other ids stay selected.
    if (state.focus == -1) {
        state.selected.reset();
        state.range = false;
    } else {
        state.selected.reset(state.focus);
        state.focus = -1;
    }
    return removed > 0 ? Result::applied("Deleted") : Result::unchanged();
}

// Steps are stored relative to the first one, so paste can add its own start. Notes at Step 4
// (length 256) and Step 6 (length 512) become Steps 0 and 2, with a duration of 8 - 4 = 4. A range
// keeps its own width, blank Steps included, and may be copied without notes. The result is
// unchanged because the Project is only read.
Result Editor::copy(const Project& project) {
    Context c = context(project, state);
    if (!c.valid) return Result::refused(kInvalidContext);
    const std::vector<Step> read = workingCopy(project, state);
    const std::vector<int> ids = targets(state, read, c.length);
    if (!state.range && ids.empty()) return Result::refused(kNothingSelected);
    // Without a range, the extremes start reversed, so the first note sets both.
    int first = state.range ? state.begin : kMaxPatternLength;
    int end = state.range ? state.end : 0;
    // Field by field: a Clipboard temporary would put 350 KB on the stack.
    std::fill(clipboard.notes.begin(), clipboard.notes.end(), Clipboard::Entry{});
    clipboard.count = 0;
    for (int id : ids) {
        int step = id / kSlotsPerStep;
        const Note& n = noteAt(read, id);
        clipboard.notes[clipboard.count++] = Clipboard::Entry{.step = step, .note = n};
        first = std::min(first, step);
        if (!state.range) end = std::max(end, step + ceilSteps(n.length));
    }
    for (int i = 0; i < clipboard.count; ++i) clipboard.notes[i].step -= first;
    clipboard.valid = true;
    clipboard.range = state.range;
    clipboard.drums = c.drums;
    clipboard.duration = end - first;
    return Result::unchanged("Copied");
}

// Places the clipboard with its first Step at step. Entries that would start past the pattern's
// end are left out and reported, while a placement that fails refuses the whole paste. clearRange
// has an effect only for a clipboard taken from a range.
Result Editor::paste(Project& project, int step, bool clearRange) {
    Context c = context(project, state);
    if (!c.valid) return Result::refused(kInvalidContext);
    if (!clipboard.valid) return Result::refused("Clipboard is empty");
    if (clipboard.drums != c.drums) return Result::refused("Drum and melodic clipboards differ");
    if (step < 0 || step >= c.length) return Result::refused("Paste starts outside the pattern");
    const int count = std::clamp(clipboard.count, 0, kNoteIds);
    int span = clipboard.duration;
    // A range is cut at the pattern's end: 16 Steps pasted at Step 24 of 32 give a span of 8, and
    // the new range is 24 to 32.
    if (clipboard.range) span = std::min(span, c.length - step);
    std::vector<Step> work = workingCopy(project, state);
    if (clearRange && clipboard.range && span > 0)
        for (int s = step; s < step + span && s < static_cast<int>(work.size()); ++s) work[s] = Step{};

    auto targetOf = [&](const Clipboard::Entry& e) {
        // Summed in 64 bits so the addition cannot overflow; -1 stands for an entry that falls
        // outside the pattern.
        std::int64_t t = static_cast<std::int64_t>(step) + e.step;
        return t >= 0 && t < c.length ? static_cast<int>(t) : -1;
    };
    // All clearing comes before any placing, so a copied chord replaces what stood on its Step.
    for (int i = 0; i < count; ++i) {
        int t = targetOf(clipboard.notes[i]);
        int pitch = clipboard.notes[i].note.pitch;
        if (t >= 0) clearForPitches(work[t], c.drums, &pitch, 1);
    }
    const int cap = capacity(project, state.track);
    std::bitset<kNoteIds> pasted;
    int leftOut = 0;
    for (int i = 0; i < count; ++i) {
        int t = targetOf(clipboard.notes[i]);
        if (t < 0) {
            ++leftOut;
            continue;
        }
        int id = 0;
        Result placed = placeNote(work, c.drums, t, clipboard.notes[i].note, id, cap);
        if (!placed.ok) return placed;
        pasted.set(id);
    }
    // A range without notes also gets here with both numbers at 0, and is still pasted, since its
    // span can clear Steps and becomes the new range.
    if (leftOut == count && !clipboard.range) return Result::refused("Nothing fits before the pattern's end");
    trimOverlaps(work, c.length, c.drums, pasted);
    if (!writeBack(project, state, work)) return Result::refused(kProjectFull);
    state.selected = pasted;
    state.cursor = step;
    state.focus = -1;
    state.range = clipboard.range;
    if (clipboard.range) {
        state.begin = step;
        state.end = step + span;
    }
    return Result::applied(leftOut > 0 ? "Pasted · notes past the pattern's end left out" : "");
}

// With a range, the copy goes directly behind it. Without one, the targets go to the first free
// place to the right, and existing notes are not overwritten to make room.
Result Editor::duplicate(Project& project) {
    Context c = context(project, state);
    if (!c.valid) return Result::refused(kInvalidContext);
    sanitize(project);
    if (state.range) {
        // The clipboard is only borrowed: the user's copy survives a duplicate.
        auto saved = std::make_unique<Clipboard>(clipboard);
        Result result = copy(project);
        // The start is the first Step after the range. paste then moves the range onto the copy,
        // so duplicating again continues from there. A range that ends at the pattern's end is
        // refused by paste.
        if (result.ok) result = paste(project, state.begin + clipboard.duration, false);
        clipboard = *saved;
        return result;
    }
    const std::vector<Step> read = workingCopy(project, state);
    const std::vector<int> ids = targets(state, read, c.length);
    if (ids.empty()) return Result::unchanged(kNothingSelected);
    // At least one Step, so a note of length 0 still takes up its starting Step.
    auto cover = [&](int id) { return std::max(1, ceilSteps(noteAt(read, id).length)); };
    int first = kMaxPatternLength;
    int end = 0;
    for (int id : ids) {
        first = std::min(first, id / kSlotsPerStep);
        end = std::max(end, id / kSlotsPerStep + cover(id));
    }
    // The distance from the first start to the last covered Step. Single-Step notes at Steps 0 and
    // 2 give a span of 3.
    const int span = std::max(1, end - first);

    // Occupancy as read: notes per Step and the Steps each pitch covers (nudge does not count).
    constexpr int kCoverSteps = kMaxPatternLength + 257;
    std::vector<int> onStep(read.size());
    std::vector<int> collectedOn(read.size());
    std::vector<std::bitset<kCoverSteps>> covered(128);
    for (int s = 0; s < static_cast<int>(read.size()); ++s)
        for (const Note& n : read[s].notes) {
            if (!active(n) || n.pitch > 127) continue;
            ++onStep[s];
            for (int k = 0, cov = std::max(1, ceilSteps(n.length)); k < cov && s + k < kCoverSteps; ++k)
                covered[n.pitch].set(s + k);
        }
    // Counts how many duplicates leave each Step together, because they also arrive on one Step
    // and share its capacity.
    for (int id : ids) ++collectedOn[id / kSlotsPerStep];
    const int cap = capacity(project, state.track);
    // An offset fits when each start lies inside the pattern, the target Step has room for the
    // whole chord, and no Step a duplicate covers already holds its pitch. Tails may run past the
    // pattern's end. The originals count as occupied too.
    auto fits = [&](int offset) {
        for (int id : ids) {
            int step = id / kSlotsPerStep;
            int target = step + offset;
            if (target >= c.length) return false;
            int already = target < static_cast<int>(onStep.size()) ? onStep[target] : 0;
            if (already + collectedOn[step] > cap) return false;
            const Note& n = noteAt(read, id);
            for (int k = 0; k < cover(id) && target + k < kCoverSteps; ++k)
                if (covered[n.pitch].test(target + k)) return false;
        }
        return true;
    };
    int offset = -1;
    // Tries whole multiples of the span, so the copy keeps its spacing to the original: with a
    // span of 3, the offsets are 3, 6, 9 and so on. A span of at least 1 keeps the loop moving.
    for (int o = span; first + o < c.length; o += span)
        if (fits(o)) {
            offset = o;
            break;
        }
    if (offset < 0) return Result::refused("No free room to the right in the pattern");

    std::vector<Step> work = read;
    std::bitset<kNoteIds> placedIds;
    for (int id : ids) {
        int newId = 0;
        Result placed = placeNote(work, c.drums, id / kSlotsPerStep + offset, noteAt(read, id), newId, cap);
        if (!placed.ok) return placed;
        placedIds.set(newId);
    }
    trimOverlaps(work, c.length, c.drums, placedIds);
    if (!writeBack(project, state, work)) return Result::refused(kProjectFull);
    state.selected = placedIds;
    state.cursor = first + offset;
    state.focus = -1;
    return Result::applied();
}

// Puts the same list of pitches on each Step that holds a target. The pitches are validated before
// any work begins, and the whole selection is refused if one chord cannot be placed.
Result Editor::replaceSelected(Project& project, const int* pitches, int count) {
    Context c = context(project, state);
    if (!c.valid) return Result::refused(kInvalidContext);
    if (pitches == nullptr || count < 1 || count > capacity(project, state.track))
        return Result::refused("Chord exceeds track note capacity");
    for (int i = 0; i < count; ++i)
        if (!pitchValid(c.drums, pitches[i])) return Result::refused("Invalid pitch");
    sanitize(project);
    const std::vector<Step> read = workingCopy(project, state);
    const std::vector<int> ids = targets(state, read, c.length);

    // What the new notes of a Step inherit from the old ones.
    struct Chord {
        int step = 0;
        int velocity = 0;
        int length = 0;
        bool hasLocks = false;
        std::array<Lock, kLocksPerNote> locks{};
    };
    std::vector<Chord> chords;
    for (int id : ids) {  // id order: by Step, then slot
        int step = id / kSlotsPerStep;
        const Note& n = noteAt(read, id);
        // Works because ids ascend: notes of one Step are neighbours, so a new Step number always
        // starts a new chord.
        if (chords.empty() || chords.back().step != step) chords.push_back(Chord{.step = step});
        Chord& chord = chords.back();
        // The chord takes the highest velocity and the longest length of its targets. Notes with
        // velocity 90 and 110 and lengths 256 and 512 give new notes of 110 and 512. Locks come
        // from the first note, in slot order, whose first lock has a target.
        chord.velocity = std::max<int>(chord.velocity, n.velocity);
        chord.length = std::max<int>(chord.length, n.length);
        if (!chord.hasLocks && n.locks[0].target != 0) {
            chord.hasLocks = true;
            chord.locks = n.locks;
        }
    }
    if (chords.empty()) return Result::refused(kNothingSelected);

    std::vector<Step> work = read;
    const int cap = capacity(project, state.track);
    std::bitset<kNoteIds> placedIds;
    for (const Chord& chord : chords) {
        clearForPitches(work[chord.step], c.drums, pitches, count);
        for (int i = 0; i < count; ++i) {
            // Starts from an empty Note, so nudge and flags are not carried over from the old
            // chord.
            Note n{};
            n.pitch = static_cast<std::uint8_t>(pitches[i]);
            n.velocity = static_cast<std::uint8_t>(chord.velocity);
            n.length = static_cast<std::uint16_t>(chord.length);
            // Drum tracks do not pass the locks on.
            if (!c.drums) n.locks = chord.locks;
            int id = 0;
            Result placed = placeNote(work, c.drums, chord.step, n, id, cap);
            if (!placed.ok) return placed;
            placedIds.set(id);
        }
    }
    trimOverlaps(work, c.length, c.drums, placedIds);
    if (!writeBack(project, state, work)) return Result::refused(kProjectFull);
    state.selected = placedIds;
    state.focus = -1;
    state.range = false;
    return Result::applied(chords.size() > 1 ? "Replaced every selected chord" : "Replaced the chord");
}

// Adds the pitches as one chord at step, all with the same velocity and length. With replace,
// clearForPitches makes room on the Step first; without it, the pitches join what stands there as
// far as placeNote accepts them.
Result Editor::insert(Project& project, int step, const int* pitches, int count, int velocity, int length,
                      bool replace) {
    Context c = context(project, state);
    if (!c.valid) return Result::refused(kInvalidContext);
    if (pitches == nullptr || count < 1 || count > capacity(project, state.track))
        return Result::refused("Chord exceeds track note capacity");
    if (step < 0 || step >= c.length) return Result::refused(kStartLeaves);
    if (velocity < 1 || velocity > 127 || length < 1 || length > 65535) return Result::refused("Invalid note value");
    std::vector<Step> work = workingCopy(project, state);
    if (replace) {
        std::vector<int> clamped(pitches, pitches + count);
        // Clearing comes before the pitches are validated, so they are brought into 0 to 127 for
        // that call only. The loop below tests the original values; a pitch of 130 is cleared as
        // 127 and then refused, which drops the working copy.
        for (int& p : clamped) p = std::clamp(p, 0, 127);
        clearForPitches(work[step], c.drums, clamped.data(), count);
    }
    const int cap = capacity(project, state.track);
    std::bitset<kNoteIds> placedIds;
    for (int i = 0; i < count; ++i) {
        if (!pitchValid(c.drums, pitches[i])) return Result::refused("Invalid pitch");
        Note n{};
        n.pitch = static_cast<std::uint8_t>(pitches[i]);
        n.velocity = static_cast<std::uint8_t>(velocity);
        n.length = static_cast<std::uint16_t>(length);
        int id = 0;
        Result placed = placeNote(work, c.drums, step, n, id, cap);
        if (!placed.ok) return placed;
        placedIds.set(id);
    }
    trimOverlaps(work, c.length, c.drums, placedIds);
    if (!writeBack(project, state, work)) return Result::refused(kProjectFull);
    state.selected = placedIds;
    state.range = false;
    state.cursor = step;
    state.focus = -1;
    return Result::applied();
}

}  // namespace kelvo::edit
