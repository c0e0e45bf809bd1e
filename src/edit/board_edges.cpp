// Clip edges: makeRepeating, frontRoom, setEnd, setStart, setEdges and extend.
#include "edit/board_edges.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "edit/board.h"
#include "edit/board_move.h"
#include "edit/workspace.h"
#include "model/arena.h"
#include "model/canonical.h"

namespace kelvo::board {

namespace {

// Moves the left or right edges of Clips while their notes keep their place in the song, and turns
// Clips into repeating ones on request. setEnd, setStart and setEdges build the result on a copy
// of the Project and assign it back at the end, so a refusal leaves the caller's Project as it
// was. Clips are named by Track and start: such a key survives index shifts but goes stale once
// the start moves. A loop request passes through loopFirst, which calls the same method again on a
// copy where those Clips already repeat. extend picks a target and leaves the edit to setEnd or
// setStart.
int playersOf(const Project& project, int track, int pattern) {
    Range run = trackClips(project, track);
    int count = 0;
    for (int i = run.first; i < run.second; ++i)
        if (project.clips[i].pattern == pattern) ++count;
    return count;
}

// Writes the length field alone; notes and Clip offsets stay put, so callers that add Steps in
// front must shift those themselves. The clamp comes before the narrowing to 16 bits, and a
// Pattern that is not found is skipped without a signal.
void setPatternLengthRaw(Project& project, int track, int pattern, std::int64_t length) {
    int i = patternIndex(project, track, pattern);
    if (i >= 0)
        project.patterns[i].length = static_cast<std::uint16_t>(std::clamp<std::int64_t>(length, 1, kMaxPatternLength));
}

// Brings an offset of either sign into one pass of the Pattern. The C++ remainder keeps the sign
// of its left operand, hence the added length: with 16 Steps, -3 stays -3, then becomes 13. The
// minimum of 1 prevents a division by zero.
std::uint16_t wrapOffset(const Project& project, int track, int pattern, std::int64_t offset) {
    std::int64_t length = std::max<std::int64_t>(patternLength(project, track, pattern), 1);
    return static_cast<std::uint16_t>(((offset % length) + length) % length);
}

// Makes the named Clips repeat on a copy and runs the edit there again; the copy replaces the
// Project only when that edit succeeds.
template <typename Edit>
edit::Result loopFirst(Project& project, const std::vector<workspace::ClipKey>& keys, Edit&& rerun) {
    auto copy = std::make_unique<Project>(project);
    bool unlinked = false;
    for (const workspace::ClipKey& key : keys) {
        int i = workspace::clipIndex(*copy, key);
        if (i >= 0 && !makeRepeating(*copy, i, unlinked)) return edit::Result::refused("Project full");
    }
    canonical(*copy);
    // The rerun can still find its Clips because makeRepeating leaves Track and start alone. Since
    // those Clips now repeat, the same method takes its ordinary path, which ends the recursion.
    edit::Result inner = rerun(*copy);
    if (!inner.ok) return inner;
    project = *copy;
    // Counts as a change even if the rerun moved no edge, because the switch to repeating has been
    // stored.
    return edit::Result{true, true, unlinked ? "Unlinked" : inner.message};
}

// Moves every Clip of the Track starting at or after `from` by `by`; false when one would leave the song.
bool pushLater(Project& project, int track, std::int64_t from, std::int64_t by) {
    Range run = trackClips(project, track);
    // One pass checks and a second writes, so a false leaves the Track untouched. A negative `by`
    // pulls Clips earlier; all of them move equally, so the gaps between them hold. With from 32
    // and by 4, a Clip at 32 goes to 36 and one at 16 stays.
    for (int i = run.first; i < run.second; ++i) {
        const Clip& c = project.clips[i];
        if (c.start < from) continue;
        if (c.start + by < 0 || clipEnd(c) + by > kSong) return false;
    }
    for (int i = run.first; i < run.second; ++i) {
        Clip& c = project.clips[i];
        if (c.start >= from) c.start = static_cast<std::uint32_t>(c.start + by);
    }
    return true;
}

// A non-repeating Clip's Pattern grows to cover offset + length; it never shrinks here.
void growPattern(Project& project, const Clip& c) {
    if (c.repeats) return;
    std::int64_t needed = static_cast<std::int64_t>(c.offset) + c.length;
    if (needed > patternLength(project, c.track, c.pattern)) setPatternLengthRaw(project, c.track, c.pattern, needed);
}

}  // namespace

// Takes the smaller of two limits. All stored notes count, even those past the Pattern's length:
// with length 64 and the last note on Step 1000, the notes allow 23 more Steps and the length 960,
// so the answer is 23. A Pattern without notes is limited by its length alone.
int frontRoom(const Project& project, int track, int pattern) {
    Range r = patternNotes(project, track, pattern);
    int byNotes = kMaxPatternLength;
    if (r.second > r.first) {
        int last = 0;
        for (int i = r.first; i < r.second; ++i) last = std::max<int>(last, project.notes[i].step);
        byNotes = kMaxPatternLength - 1 - last;
    }
    int byLength = kMaxPatternLength - patternLength(project, track, pattern);
    return std::max(0, std::min(byNotes, byLength));
}

bool makeRepeating(Project& project, int clipIndex, bool& unlinked) {
    if (clipIndex < 0 || clipIndex >= project.clipCount) return false;
    Clip& c = project.clips[clipIndex];
    if (c.repeats) return true;
    // A Clip that starts on Step 0 and covers the whole Pattern needs just the flag. Otherwise
    // looping would bring in Steps it did not play: with a Pattern of 16, offset 4 and length 8,
    // the Pattern is cut to those 8 Steps and the offset becomes 0.
    if (c.offset != 0 || c.length < patternLength(project, c.track, c.pattern)) {
        // Cutting a shared Pattern would change the other Clips, so this one moves to a clone
        // first. A later failure leaves that clone behind, which is why callers pass a Project
        // they can discard.
        if (playersOf(project, c.track, c.pattern) > 1) {
            int copy = clonePattern(project, c.track, c.pattern);
            if (copy < 0) return false;
            c.pattern = static_cast<std::uint16_t>(copy);
            unlinked = true;
        }
        if (!parkFront(project, c.track, c.pattern, c.offset)) return false;
        setPatternLengthRaw(project, c.track, c.pattern, std::max<std::uint32_t>(c.length, 1));
        c.offset = 0;
    }
    c.repeats = 1;
    return true;
}

edit::Result setEnd(Project& project, workspace::ClipKey& key, std::uint32_t end, bool push, bool loop) {
    int index = workspace::clipIndex(project, key);
    if (index < 0) return edit::Result::refused("No such clip");
    const Clip clip = project.clips[index];
    if (loop && !clip.repeats)
        return loopFirst(project, {key}, [&](Project& p) { return setEnd(p, key, end, push, true); });

    // Keeps at least one Step, even when end lies at or before the start.
    std::int64_t newEnd = std::max<std::int64_t>(end, static_cast<std::int64_t>(clip.start) + 1);
    if (newEnd > kSong) return edit::Result::refused("No room: the song ends there");
    // start minus offset is where the Pattern's Step 0 falls in the song, and a Clip that plays
    // once cannot run past 1024 Steps from there. With start 100 and offset 24, the latest end is
    // 76 + 1024 = 1100.
    if (!clip.repeats)
        newEnd =
            std::min<std::int64_t>(newEnd, static_cast<std::int64_t>(clip.start) - clip.offset + kMaxPatternLength);
    std::int64_t oldEnd = clipEnd(clip);
    if (newEnd == oldEnd) return edit::Result::unchanged();

    auto copy = std::make_unique<Project>(project);
    // Without push, growth overwrites what lies between the old and new end; shrinking leaves a
    // gap and needs no clearing.
    if (!push && newEnd > oldEnd) {
        if (!clearSpan(*copy, clip.track, static_cast<std::uint32_t>(oldEnd), static_cast<std::uint32_t>(newEnd)))
            return edit::Result::refused("Project full");
    }
    // Done before the length changes, with the old end as the threshold, so the Clip itself stays
    // and those after it follow. Shortening gives a negative distance and pulls them in.
    if (push && !pushLater(*copy, clip.track, oldEnd, newEnd - oldEnd))
        return edit::Result::refused("No room: the song ends there");
    // Clearing a span can shift Clip indexes, so the one found in the original Project is not
    // reused.
    int i = workspace::clipIndex(*copy, key);
    if (i < 0) return edit::Result::refused("No such clip");
    Clip& c = copy->clips[i];
    c.length = static_cast<std::uint32_t>(newEnd - c.start);
    growPattern(*copy, c);
    canonical(*copy);
    project = *copy;
    return edit::Result::applied();
}

edit::Result setStart(Project& project, workspace::ClipKey& key, std::uint32_t start, bool loop) {
    int index = workspace::clipIndex(project, key);
    if (index < 0) return edit::Result::refused("No such clip");
    const Clip clip = project.clips[index];
    if (loop && !clip.repeats)
        return loopFirst(project, {key}, [&](Project& p) { return setStart(p, key, start, true); });

    std::int64_t end = clipEnd(clip);
    std::int64_t newStart = std::min<std::int64_t>(start, end - 1);
    // The start may go back through the Steps hidden by the offset and then as far as the Pattern
    // can grow in front. With start 100, offset 4 and front room 10, the earliest start is 86.
    if (!clip.repeats)
        newStart = std::max<std::int64_t>(newStart, static_cast<std::int64_t>(clip.start) - clip.offset -
                                                        frontRoom(project, clip.track, clip.pattern));
    newStart = std::max<std::int64_t>(newStart, 0);
    if (newStart == clip.start) return edit::Result::unchanged();

    auto copy = std::make_unique<Project>(project);
    if (newStart < clip.start && !clearSpan(*copy, clip.track, static_cast<std::uint32_t>(newStart), clip.start))
        return edit::Result::refused("Project full");
    // The offset moves with the start, so each note stays at its song position. A negative result
    // means the Clip now begins before the Pattern's Step 0.
    std::int64_t newOffset = clip.offset + (newStart - static_cast<std::int64_t>(clip.start));
    // Adds the missing Steps in front. Moving a start from 100 to 90 with offset 4 gives -6, so
    // the Pattern gains 6 Steps, and the other Clips on it gain 6 in offset to keep starting on
    // the same notes.
    if (!clip.repeats && newOffset < 0) {
        int n = static_cast<int>(-newOffset);
        unparkFront(*copy, clip.track, clip.pattern, n);
        setPatternLengthRaw(*copy, clip.track, clip.pattern, patternLength(*copy, clip.track, clip.pattern) + n);
        Range run = trackClips(*copy, clip.track);
        for (int j = run.first; j < run.second; ++j)
            if (copy->clips[j].pattern == clip.pattern)
                copy->clips[j].offset = static_cast<std::uint16_t>(copy->clips[j].offset + n);
    }
    int i = workspace::clipIndex(*copy, key);
    if (i < 0) return edit::Result::refused("No such clip");
    Clip& c = copy->clips[i];
    c.start = static_cast<std::uint32_t>(newStart);
    c.length = static_cast<std::uint32_t>(end - newStart);
    // A repeating Clip wraps instead of growing its Pattern: starting 4 Steps earlier from offset
    // 0 in a Pattern of 16 gives offset 12, which keeps the loop in phase.
    c.offset = c.repeats ? wrapOffset(*copy, c.track, c.pattern, newOffset)
                         : static_cast<std::uint16_t>(std::max<std::int64_t>(newOffset, 0));
    canonical(*copy);
    project = *copy;
    // Updated last, because the lookup above needs the old start and a refused edit must leave the
    // key valid.
    key.start = static_cast<std::uint32_t>(newStart);
    return edit::Result::applied();
}

edit::Result setEdges(Project& project, workspace::Selection& selection, bool right, std::int64_t delta, bool push,
                      bool loop) {
    workspace::Selection chosen = selection;
    chosen.sanitize(project);
    if (chosen.clips.empty()) return edit::Result::refused("Select clips to trim");
    if (loop) {
        std::vector<workspace::ClipKey> plain;
        for (const workspace::ClipKey& key : chosen.clips)
            if (!project.clips[workspace::clipIndex(project, key)].repeats) plain.push_back(key);
        // The rerun reads the caller's selection again and sanitizes it against the copy; on
        // success it also writes the new keys there.
        if (!plain.empty())
            return loopFirst(project, plain,
                             [&](Project& p) { return setEdges(p, selection, right, delta, push, true); });
    }

    // Signed working copies of the selected Clips, so no trim can wrap an unsigned field.
    struct Piece {
        int track;
        int pattern;
        bool repeats;
        std::int64_t start;
        std::int64_t length;
        std::int64_t offset;
    };
    std::vector<Piece> pieces;
    // The range starts wider than the song and each Clip narrows it, so the strictest Clip decides
    // for all. Dragging left edges by +10 with lengths 4 and 16 gives hi = 3, and both move by 3.
    std::int64_t lo = -4 * kSong;
    std::int64_t hi = 4 * kSong;
    for (const workspace::ClipKey& key : chosen.clips) {
        const Clip& c = project.clips[workspace::clipIndex(project, key)];
        pieces.push_back(Piece{c.track, c.pattern, c.repeats != 0, c.start, c.length, c.offset});
        bool repeats = c.repeats || loop;
        if (!right) {
            lo = std::max<std::int64_t>(lo, -static_cast<std::int64_t>(c.start));
            hi = std::min<std::int64_t>(hi, static_cast<std::int64_t>(c.length) - 1);
            if (!repeats) lo = std::max<std::int64_t>(lo, -(c.offset + frontRoom(project, c.track, c.pattern)));
        } else {
            lo = std::max<std::int64_t>(lo, 1 - static_cast<std::int64_t>(c.length));
            hi = std::min<std::int64_t>(hi, kSong - clipEnd(c));
            if (!repeats)
                hi = std::min<std::int64_t>(hi, kMaxPatternLength - (static_cast<std::int64_t>(c.length) + c.offset));
        }
    }
    std::int64_t d = delta < lo ? lo : std::min(delta, hi);
    if (d == 0) return edit::Result::unchanged();

    auto copy = std::make_unique<Project>(project);
    std::vector<workspace::ClipKey> changed;
    if (right && push) {
        // Works from the last Clip back, so each start is still the original one when its turn
        // comes. With Clips 0-16 and 16-32 and d = 4, the second becomes 16-36, then the first
        // pushes it to 20-40 and grows to 0-20.
        for (std::size_t k = pieces.size(); k-- > 0;) {
            Piece& piece = pieces[k];
            std::int64_t oldEnd = piece.start + piece.length;
            if (!pushLater(*copy, piece.track, oldEnd, d)) return edit::Result::refused("No room: the song ends there");
            // Mirrors the push in the working copies, so the keys collected after the loop name
            // the final starts.
            for (Piece& later : pieces)
                if (later.track == piece.track && later.start >= oldEnd) later.start += d;
            int i = workspace::clipIndex(*copy, {piece.track, static_cast<std::uint32_t>(piece.start)});
            if (i < 0) return edit::Result::refused("No such clip");
            Clip& c = copy->clips[i];
            c.length = static_cast<std::uint32_t>(piece.length + d);
            piece.length += d;
            growPattern(*copy, c);
        }
        for (const Piece& piece : pieces) changed.push_back({piece.track, static_cast<std::uint32_t>(piece.start)});
    } else {
        // The selected Clips are taken out together and put back later, so clearing room for one
        // cannot cut another. Their indexes are collected first because removal shifts them.
        std::vector<int> indexes;
        for (const workspace::ClipKey& key : chosen.clips) indexes.push_back(workspace::clipIndex(*copy, key));
        dropClips(*copy, indexes);
        if (!right) {
            for (Piece& p : pieces) {
                p.start += d;
                p.offset += d;
                p.length -= d;
            }
            // The neighbour passes compare adjacent entries and so rely on the pieces being in
            // Track and start order. Here the moved left edge wins: 8-24 and 24-40 with d = -4
            // become 4-24 and 20-40, then the first is cut to 4-20.
            for (std::size_t k = pieces.size() - 1; k-- > 0;) {
                Piece& prev = pieces[k];
                const Piece& next = pieces[k + 1];
                if (next.track == prev.track && next.start < prev.start + prev.length)
                    prev.length = next.start - prev.start;
            }
        } else {
            for (Piece& p : pieces) p.length += d;
            // Here the moved right edge wins and the next Clip loses its front. 0-16 and 16-32
            // with d = 4 become 0-20 and 16-36, then the second becomes 20-36 with 4 more offset.
            for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
                const Piece& prev = pieces[k];
                Piece& next = pieces[k + 1];
                std::int64_t overlap = prev.start + prev.length - next.start;
                if (next.track != prev.track || overlap <= 0) continue;
                next.start += overlap;
                next.length -= overlap;
                next.offset += overlap;
            }
        }
        // A Clip cut down to nothing would wrap its length; refuse instead of storing it.
        for (const Piece& p : pieces)
            if (p.length < 1 || p.start < 0 || p.start + p.length > kSong)
                return edit::Result::refused("No room there");
        // Clips may share a Pattern, so its front grows once, by the largest need. Offsets -2 and
        // -6 make it grow by 6 and end as 4 and 0; growing per Clip would add 8.
        std::map<std::pair<int, int>, std::int64_t> shortfall;
        for (const Piece& p : pieces)
            if (!p.repeats && p.offset < 0) {
                std::int64_t& n = shortfall[{p.track, p.pattern}];
                n = std::max(n, -p.offset);
            }
        for (const auto& [which, n] : shortfall) {
            auto [track, pattern] = which;
            unparkFront(*copy, track, pattern, static_cast<int>(n));
            setPatternLengthRaw(*copy, track, pattern, patternLength(*copy, track, pattern) + n);
            Range run = trackClips(*copy, track);
            for (int j = run.first; j < run.second; ++j)
                if (copy->clips[j].pattern == pattern)
                    copy->clips[j].offset = static_cast<std::uint16_t>(copy->clips[j].offset + n);
            // The selected Clips were dropped from the copy, so the loop over its Clips misses
            // them and their pieces need the same shift.
            for (Piece& p : pieces)
                if (p.track == track && p.pattern == pattern) p.offset += n;
        }
        std::vector<Clip> clips;
        // Must follow the front growth: wrapping reads the Pattern's final length, and a negative
        // offset would not survive the 16-bit cast.
        for (const Piece& p : pieces) {
            Clip c{.track = static_cast<std::uint8_t>(p.track),
                   .repeats = static_cast<std::uint8_t>(p.repeats),
                   .pattern = static_cast<std::uint16_t>(p.pattern),
                   .start = static_cast<std::uint32_t>(p.start),
                   .length = static_cast<std::uint32_t>(p.length),
                   .offset = 0,
                   .reserved2 = 0};
            if (p.repeats) {
                c.offset = wrapOffset(*copy, p.track, p.pattern, p.offset);
            } else {
                c.offset = static_cast<std::uint16_t>(p.offset);
                growPattern(*copy, c);
            }
            clips.push_back(c);
        }
        for (const Clip& c : clips)
            if (!clearSpan(*copy, c.track, c.start, static_cast<std::uint32_t>(clipEnd(c))))
                return edit::Result::refused("Project full");
        for (const Clip& c : clips) {
            if (!addClip(*copy, c))
                return edit::Result::refused(copy->clipCount >= kMaxClips ? "Project full" : "No room there");
            changed.push_back({c.track, c.start});
        }
    }
    canonical(*copy);
    project = *copy;
    selection.clips = changed;
    selection.sanitize(project);
    return edit::Result::applied();
}

edit::Result extend(Project& project, workspace::ClipKey& key, bool right) {
    int index = workspace::clipIndex(project, key);
    if (index < 0) return edit::Result::refused("No such clip");
    const Clip clip = project.clips[index];
    Range run = trackClips(project, clip.track);
    // The count is capped at the array size before it serves as a loop bound.
    int markers = std::min<int>(project.markerCount, kMaxMarkers);
    if (right) {
        std::int64_t end = clipEnd(clip);
        // The nearest of next Clip, song end and Marker wins: with an end at 64, a Clip at 128 and
        // a Marker at 96, the target is 96. Stopping at the first Marker past the end relies on
        // Markers being in ascending order.
        std::int64_t target = index + 1 < run.second ? project.clips[index + 1].start : kSong;
        std::int64_t song = songEnd(project);
        if (end < song) target = std::min(target, song);
        for (int m = 0; m < markers; ++m)
            if (project.markers[m].at > end) {
                target = std::min<std::int64_t>(target, project.markers[m].at);
                break;
            }
        // A target of kSong means nothing nearer was found, so the Clip is not stretched to the
        // limit of the timeline.
        if (target <= end || target >= kSong) return edit::Result::refused("Nothing to extend to");
        return setEnd(project, key, static_cast<std::uint32_t>(target), false, false);
    }
    // Starts from the previous Clip's end, or 0, and takes the latest Marker before the start if
    // that is closer. Taking the maximum works in whatever order the Markers are stored.
    std::int64_t target = index > run.first ? clipEnd(project.clips[index - 1]) : 0;
    for (int m = 0; m < markers; ++m)
        if (project.markers[m].at < clip.start) target = std::max<std::int64_t>(target, project.markers[m].at);
    if (target < clip.start) return setStart(project, key, static_cast<std::uint32_t>(target), false);
    return edit::Result::refused("Nothing to extend to");
}

}  // namespace kelvo::board
