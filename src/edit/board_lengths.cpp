// Clip lengths, Pattern trims and loop lengths, and repeat on or off.
#include "edit/board_lengths.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "edit/board.h"
#include "edit/board_edges.h"
#include "edit/board_move.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/canonical.h"

namespace kelvo::board {

// Sets how long Clips and their Patterns are, and switches Clips between looping a Pattern and
// playing it once. Edits run on a working copy that replaces the Project after the last step has
// succeeded, so in a selection of several Clips one refusal drops the changes to all. End moves go
// through setEnd and the switch to looping through makeRepeating, so the limits there apply here
// too. trimPattern moves a Clip's edge and the Pattern's edge together, while setPatternLength
// starts from the Pattern.
edit::Result setLength(Project& project, workspace::Selection& selection, int n, bool relative) {
    workspace::Selection chosen = selection;
    chosen.sanitize(project);
    if (chosen.clips.empty()) return edit::Result::refused("Select clips");
    auto work = std::make_unique<Project>(project);
    bool stopped = false;
    for (workspace::ClipKey key : chosen.clips) {
        int i = workspace::clipIndex(*work, key);
        if (i < 0) continue;
        const Clip c = work->clips[i];
        // A result below one Step becomes 1: length 16 with a relative n of -20 gives 1, not -4.
        std::int64_t wanted = std::max<std::int64_t>((relative ? static_cast<std::int64_t>(c.length) : 0) + n, 1);
        Range run = trackClips(*work, c.track);
        std::int64_t next = i + 1 < run.second ? work->clips[i + 1].start : kSong;
        // The Clip stops at its neighbour instead of overwriting it. With start 0, a neighbour at
        // 24 and 32 wanted, it gets 24 and the message is set. Starts do not move, so the
        // remaining keys stay valid.
        std::int64_t room = next - c.start;
        edit::Result r = setEnd(*work, key, static_cast<std::uint32_t>(c.start + std::min(wanted, room)), false, false);
        if (!r.ok) return r;
        if (room < wanted) stopped = true;
    }
    // Compared before the assignment below, which would make both sides equal. The bytes settle it
    // because the results of the single setEnd calls are not collected.
    bool changed = !sameBytes(*work, project);
    project = *work;
    selection = chosen;
    selection.sanitize(project);
    return edit::Result{true, changed, stopped ? "The next clip is in the way" : ""};
}

edit::Result trimPattern(Project& project, workspace::ClipKey& key, bool endSide, std::uint32_t to, bool push) {
    int index = workspace::clipIndex(project, key);
    if (index < 0) return edit::Result::refused("No such clip");
    const Clip clip = project.clips[index];
    // The song position of the Pattern's Step 0, signed because an offset can exceed the start.
    // Both branches measure from here.
    const std::int64_t base = static_cast<std::int64_t>(clip.start) - clip.offset;
    const std::int64_t length = patternLength(project, clip.track, clip.pattern);
    const std::int64_t end = clipEnd(clip);

    if (!endSide) {
        std::int64_t patternEnd = base + length;
        std::int64_t lo = std::max<std::int64_t>(0, patternEnd - kMaxPatternLength);
        // Leaves at least one Step in both the Pattern and the Clip.
        std::int64_t hi = std::min(patternEnd, end) - 1;
        std::int64_t newStart = std::max(lo, std::min<std::int64_t>(to, hi));
        // Counted from Step 0, not from the Clip's start. With start 20, offset 4 and a Pattern of
        // 16, base is 16; trimming to 22 gives shift 6, a Pattern of 10 and a Clip at 22 with
        // offset 0.
        std::int64_t shift = newStart - base;
        // Shift 0 alone is not enough: a Clip with an offset still has to move back to base.
        if (shift == 0 && newStart == clip.start) return edit::Result::unchanged();

        auto work = std::make_unique<Project>(project);
        if (newStart < clip.start && !clearSpan(*work, clip.track, static_cast<std::uint32_t>(newStart), clip.start))
            return edit::Result::refused("Project full");
        if (shift > 0 && !parkFront(*work, clip.track, clip.pattern, static_cast<int>(shift)))
            return edit::Result::refused("Project full");
        if (shift < 0) {
            if (-shift > frontRoom(*work, clip.track, clip.pattern))
                return edit::Result::refused("A pattern is 1024 steps at most");
            unparkFront(*work, clip.track, clip.pattern, static_cast<int>(-shift));
        }
        std::int64_t newLength = length - shift;
        work->patterns[patternIndex(*work, clip.track, clip.pattern)].length = static_cast<std::uint16_t>(newLength);
        std::int64_t wrap = std::max<std::int64_t>(newLength, 1);
        Range run = trackClips(*work, clip.track);
        for (int i = run.first; i < run.second; ++i) {
            Clip& c = work->clips[i];
            if (c.pattern != clip.pattern || c.start == clip.start) continue;
            // Other Clips on this Pattern keep pointing at the same Step. With shift 6 and a new
            // length of 10, offset 8 becomes 2; offset 2 pointed into the removed front and wraps
            // from -4 to 6.
            c.offset = static_cast<std::uint16_t>((((c.offset - shift) % wrap) + wrap) % wrap);
        }
        Clip& c = work->clips[workspace::clipIndex(*work, key)];
        c.start = static_cast<std::uint32_t>(newStart);
        c.length = static_cast<std::uint32_t>(end - newStart);
        c.offset = 0;
        canonical(*work);
        project = *work;
        key.start = static_cast<std::uint32_t>(newStart);
        return edit::Result::applied();
    }

    std::int64_t newEnd = std::min<std::int64_t>(to, base + kMaxPatternLength);
    // An end at or before the start leaves a Clip of one Step.
    if (to <= clip.start) newEnd = static_cast<std::int64_t>(clip.start) + 1;
    if (newEnd == end && end - base == length) return edit::Result::unchanged();
    auto work = std::make_unique<Project>(project);
    // The Clip's end moves first, then the Pattern takes the span from base to that end. The
    // second call is needed for shrinking, since setEnd does not shorten a Pattern. With base 16
    // and an end of 40, the Pattern gets 24 Steps.
    if (newEnd != end) {
        edit::Result r = setEnd(*work, key, static_cast<std::uint32_t>(newEnd), push, false);
        if (!r.ok) return r;
    }
    edit::Result r =
        workspace::setPatternLength(*work, clip.track, clip.pattern, static_cast<int>(newEnd - base), false);
    if (!r.ok) return r;
    project = *work;
    return edit::Result::applied();
}

edit::Result setPatternLength(Project& project, int track, int pattern, int length, bool keepPasses) {
    int index = patternIndex(project, track, pattern);
    if (index < 0) return edit::Result::refused("No such pattern");
    if (length < 1 || length > kMaxPatternLength) return edit::Result::refused("A loop is 1\u20131024 steps");
    if (length == project.patterns[index].length) return edit::Result::unchanged();
    auto work = std::make_unique<Project>(project);
    if (!keepPasses) {
        // The workspace qualifier matters: an unqualified call would pick this function again with
        // the same arguments and recurse without end.
        edit::Result r = workspace::setPatternLength(*work, track, pattern, length, false);
        if (r.ok) project = *work;
        return r;
    }
    if (!setPatternLengthKeepingPasses(*work, track, pattern, length))
        return edit::Result::refused("No room: the song ends there");
    canonical(*work);
    project = *work;
    return edit::Result::applied();
}

edit::Result setRepeats(Project& project, workspace::Selection& selection, bool on) {
    workspace::Selection chosen = selection;
    chosen.sanitize(project);
    if (chosen.clips.empty()) return edit::Result::refused("Select clips");
    auto work = std::make_unique<Project>(project);
    bool changed = false;
    bool unlinked = false;
    for (const workspace::ClipKey& key : chosen.clips) {
        int i = workspace::clipIndex(*work, key);
        if (i < 0) continue;
        if (on) {
            if (work->clips[i].repeats) continue;
            if (!makeRepeating(*work, i, unlinked)) return edit::Result::refused("Project full");
            changed = true;
            continue;
        }
        const Clip c = work->clips[i];
        if (!c.repeats) continue;
        changed = true;
        // A Clip that stays within one pass sounds the same without looping, so its Pattern can
        // stay shared.
        if (!clipWraps(*work, i)) {
            work->clips[i].repeats = 0;
            continue;
        }
        std::int64_t needed = static_cast<std::int64_t>(c.length) + c.offset;
        // Counted from Step 0, because the Clip keeps its offset in the new Pattern.
        if (needed > kMaxPatternLength) return edit::Result::refused("Too long: a pattern is 1024 steps at most");
        int loop = std::max<int>(patternLength(*work, c.track, c.pattern), 1);
        std::vector<PatternNote> notes;
        // Writes the passes out as notes. A Pattern of 4 with a note on Step 1, played at offset 2
        // for length 8, needs 10 Steps and gets notes on 1, 5 and 9.
        for (int k = 0; k < needed; ++k) {
            Range r = stepNotes(*work, c.track, c.pattern, k % loop);
            for (int n = r.first; n < r.second; ++n) {
                PatternNote note = work->notes[n];
                note.step = static_cast<std::uint16_t>(k);
                notes.push_back(note);
            }
        }
        int id = addPatternWithNotes(*work, c.track, static_cast<int>(needed), notes);
        if (id < 0) return edit::Result::refused("Project full");
        Range run = trackClips(*work, c.track);
        // The old Pattern is left as it is for its other Clips; if there are some, the result
        // reports the broken link.
        for (int j = run.first; j < run.second; ++j)
            if (j != i && work->clips[j].pattern == c.pattern) unlinked = true;
        work->clips[i].pattern = static_cast<std::uint16_t>(id);
        work->clips[i].repeats = 0;
    }
    if (!changed) return edit::Result::unchanged();
    canonical(*work);
    project = *work;
    selection = chosen;
    selection.sanitize(project);
    return edit::Result::applied(unlinked ? "Unlinked" : "");
}

}  // namespace kelvo::board
