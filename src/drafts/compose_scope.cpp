// Resolving the composer's Scope and reading the Song through a Timeline.
#include "drafts/compose_scope.h"

#include <algorithm>
#include <memory>

#include "model/arena.h"

namespace kelvo::compose {

// The shift is done in 32-bit unsigned, so 16 Tracks give 0x10000 - 1 = 0xFFFF, which still fits
// the result; 3 Tracks give 7.
std::uint16_t activeMask(const Project& p) { return std::uint16_t((1u << activeTrackCount(p)) - 1); }

Scope resolveScope(const Project& p, const SelectionHint& hint, ScopeChoice choice) {
    Scope s;
    const int n = activeTrackCount(p);
    s.track = std::clamp(hint.track, 0, n - 1);
    s.pattern = hint.pattern;
    s.origin = hint.origin;
    s.trackMask = std::uint16_t(1u << s.track);
    // The end is exclusive and may equal the Pattern's length; an empty range (begin equal to end)
    // does not count as one.
    const bool validRange =
        hint.range && hint.begin < hint.end && hint.end <= int(patternLength(p, hint.track, hint.pattern));
    // Turns the half-open hint into the Scope's inclusive pair: [4, 8) becomes first 4, last 7.
    auto takeRange = [&] {
        s.kind = 1;
        s.first = hint.begin;
        s.last = hint.end - 1;
    };
    // With no note chosen the Scope widens to the whole Pattern instead of staying an empty kind
    // 0.
    auto takeNotes = [&] {
        if (hint.notes.none()) {
            s.kind = 2;
            return;
        }
        s.kind = 0;
        for (int step = 0; step < kMaxPatternLength; ++step) {
            std::uint8_t byte = 0;
            // Repacks the flat bitset into one byte per Step: bit 19 is Step 2, slot 3, and sets
            // bit 3 (value 8) of that Step's byte.
            for (int k = 0; k < kSlotsPerStep; ++k)
                if (hint.notes[std::size_t(step * kSlotsPerStep + k)]) byte = std::uint8_t(byte | (1u << k));
            s.notes[std::size_t(s.track)][std::size_t(step)] = byte;
        }
    };
    // Automatic prefers a valid range, then chosen notes, then the whole Pattern. An explicit
    // range that is not valid goes straight to the whole Pattern, even when notes are chosen.
    switch (choice) {
        case 0:
            if (validRange) takeRange();
            else takeNotes();
            break;
        case 1: takeNotes(); break;
        case 2:
            if (validRange) takeRange();
            else s.kind = 2;
            break;
        case 4:
            // Track and pattern keep their values here too, because buildTimeline takes the
            // Timeline's length from that Pattern.
            s.kind = 3;
            s.trackMask = std::uint16_t((1u << n) - 1);
            break;
        default: s.kind = 2; break;
    }
    return s;
}

// Fills, for every Track and position, which Pattern plays and at which of its Steps. On false the
// Timeline must not be read as the Scope.
bool buildTimeline(const Project& p, const Scope& scope, Timeline& t) {
    // Cleared before the early returns, so a Timeline used before does not keep its old length or
    // cached Steps.
    t.length = 0;
    t.first = 0;
    t.last = -1;
    t.cache.clear();
    t.kind = scope.kind;
    if (scope.track < 0 || scope.track >= kMaxTracks) return false;
    const int length = patternLength(p, scope.track, scope.pattern);
    if (length <= 0) return false;
    t.length = std::min(length, kMaxPatternLength);
    for (int track = 0; track < kMaxTracks; ++track) {
        auto& patterns = t.patternMap[std::size_t(track)];
        auto& steps = t.stepMap[std::size_t(track)];
        for (int j = 0; j < t.length; ++j) {
            // The Scope's own Track maps straight onto its Pattern, without asking which Clip lies
            // there.
            if (track == scope.track) {
                patterns[std::size_t(j)] = std::int16_t(scope.pattern);
                steps[std::size_t(j)] = std::int16_t(j);
                continue;
            }
            // Added in 64 bits; a position before the Song's start counts as having no Clip.
            const std::int64_t song = std::int64_t(scope.origin) + j;
            const int clip = song < 0 ? -1 : clipAt(p, track, song);
            if (clip < 0) {
                patterns[std::size_t(j)] = -1;
                steps[std::size_t(j)] = 0;
            } else {
                patterns[std::size_t(j)] = std::int16_t(p.clips[std::size_t(clip)].pattern);
                steps[std::size_t(j)] = std::int16_t(clipPhase(p, clip, song));
            }
        }
    }
    t.first = 0;
    t.last = t.length - 1;
    if (scope.kind == 1) {
        // With 16 Steps, first 4 and last -1 give 4..15, while a last of 16 is refused.
        const int last = scope.last < 0 ? t.length - 1 : scope.last;
        if (scope.first < 0 || last < scope.first || last >= t.length) return false;
        t.first = scope.first;
        t.last = last;
    }
    return true;
}

std::uint16_t timelineTracks(int count, const Scope& scope, const Timeline& t) {
    unsigned mask = scope.trackMask;
    if (scope.kind == 0 && mask == 0) {
        for (int track = 0; track < kMaxTracks; ++track) {
            const auto& row = scope.notes[std::size_t(track)];
            if (std::any_of(row.begin(), row.end(), [](std::uint8_t b) { return b != 0; })) mask |= 1u << track;
        }
    }
    if (t.length < 1) return 0;
    for (int track = 0; track < kMaxTracks; ++track) {
        if (!(mask >> track & 1)) continue;
        const auto& row = t.patternMap[std::size_t(track)];
        // Only the first length entries belong to this Scope; those behind them may hold zeros or
        // older values that would pass for Pattern ids.
        if (std::all_of(row.begin(), row.begin() + t.length, [](std::int16_t v) { return v == -1; }))
            mask &= ~(1u << track);
    }
    const int n = std::clamp(count, 1, kMaxTracks);
    return std::uint16_t(mask & ((1u << n) - 1));
}

// Writes land in the cached copy, not in the Project. Positions that map to the same Pattern and
// Step share one Step, so a change shows at each repeat. Track and position are not checked.
Step& timelineStep(const Project& p, Timeline& t, int track, int position) {
    const int pattern = t.patternMap[std::size_t(track)][std::size_t(position)];
    if (pattern < 0) {
        // A caller may write into what it is handed; the shared empty Step is made empty again each time.
        thread_local Step empty;
        empty = Step{};
        return empty;
    }
    // Keyed by the Project's address, so one Timeline can hold copies from two Projects. An entry
    // does not follow later edits of its Project; buildTimeline clears it.
    auto it = std::find_if(t.cache.begin(), t.cache.end(), [&](const Timeline::Entry& e) {
        return e.project == &p && e.track == track && e.pattern == pattern;
    });
    if (it == t.cache.end()) {
        Timeline::Entry entry;
        entry.project = &p;
        entry.track = track;
        entry.pattern = pattern;
        entry.steps.resize(std::size_t(std::max(patternExtent(p, track, pattern), 1)));
        const Range notes = patternNotes(p, track, pattern);
        for (int i = notes.first; i < notes.second; ++i) {
            const PatternNote& n = p.notes[std::size_t(i)];
            if (n.slot >= kSlotsPerStep) continue;
            if (n.step >= entry.steps.size()) entry.steps.resize(n.step + 1u);
            entry.steps[n.step].notes[n.slot] = n.note;
        }
        t.cache.push_back(std::move(entry));
        it = t.cache.end() - 1;
    }
    const int s = t.stepMap[std::size_t(track)][std::size_t(position)];
    // A Clip's phase can lie past the copied Steps, so the copy grows by empty ones; this growth
    // can move the Steps a former reference named.
    if (std::size_t(s) >= it->steps.size()) it->steps.resize(std::size_t(s) + 1);
    return it->steps[std::size_t(s)];
}

std::uint16_t scopeTracks(const Project& p, const Scope& scope) {
    auto t = std::make_unique<Timeline>();
    if (!buildTimeline(p, scope, *t)) return 0;
    return timelineTracks(activeTrackCount(p), scope, *t);
}

// The length of the whole Pattern even for a range, and 0 when the Scope does not resolve.
int scopeLength(const Project& p, const Scope& scope) {
    auto t = std::make_unique<Timeline>();
    return buildTimeline(p, scope, *t) ? t->length : 0;
}

bool timelineMap(const Project& p, const Scope& scope, TimelineMap& patterns, TimelineMap& steps) {
    auto t = std::make_unique<Timeline>();
    if (!buildTimeline(p, scope, *t)) return false;
    patterns = t->patternMap;
    steps = t->stepMap;
    return true;
}

}  // namespace kelvo::compose
