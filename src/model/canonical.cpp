// Canonical order of the arenas, track remapping and track copying.
#include "model/canonical.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "model/arena.h"
#include "model/arena_sort.h"

namespace kelvo {
namespace {

// Rewrites a Project's arenas into one canonical form: entries that fail the checks go, the rest
// is sorted, duplicates collapse and unused tails are reset. The work happens in place on the
// caller's Project, and later passes rely on what earlier ones left, above all on Patterns that
// can be found by track and id. Renumbering and copying Tracks build on this: they mark or append
// entries without regard to order, rebuild the Lane points as a fresh list and then run the whole
// clean-up. Copying also keeps a snapshot of the Project to restore when an arena has no room.
void canonicalPatterns(Project& p) {
    int n = std::min<int>(p.patternCount, kMaxPatterns);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        Pattern q = p.patterns[i];
        // From here on a kept length is at least 1, which canonicalClips needs for its modulo.
        // This test also removes the Patterns that remapTracks marks with length 0.
        if (q.track >= kMaxTracks || q.length < 1 || q.length > kMaxPatternLength) continue;
        q.isFront = q.isFront ? 1 : 0;
        // A front Pattern never has a front of its own, so links are one step deep.
        if (q.isFront) q.front = 0;
        p.patterns[kept++] = q;
    }
    auto less = [](const Pattern& a, const Pattern& b) { return a.track != b.track ? a.track < b.track : a.id < b.id; };
    stableSortRun(p.patterns.begin(), p.patterns.begin() + kept, less);
    // After the sort, equal (track, id) pairs are neighbours. The first of each run is kept, so a
    // lookup by track and id has one answer.
    int unique = 0;
    for (int i = 0; i < kept; ++i) {
        if (unique > 0 && p.patterns[unique - 1].track == p.patterns[i].track &&
            p.patterns[unique - 1].id == p.patterns[i].id)
            continue;
        p.patterns[unique++] = p.patterns[i];
    }
    // The tail is reset once the unplayed Patterns are gone too.
    p.patternCount = static_cast<std::uint16_t>(unique);
}

void canonicalClips(Project& p) {
    int n = std::min<int>(p.clipCount, kMaxClips);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        Clip c = p.clips[i];
        if (c.track >= kMaxTracks || c.length < 1) continue;
        // Summed in 64 bits because a 32-bit sum could wrap to a small number and pass. A Clip
        // that ends exactly at kSongEnd stays.
        if (static_cast<std::uint64_t>(c.start) + c.length > kSongEnd) continue;
        int pattern = patternIndex(p, c.track, c.pattern);
        // A Clip needs an existing Pattern on its own Track, and it cannot play a front Pattern
        // directly.
        if (pattern < 0 || p.patterns[pattern].isFront) continue;
        std::uint32_t e = p.patterns[pattern].length;
        // An offset past the Pattern's end wraps into it: with length 16, offset 20 becomes 4.
        c.offset = static_cast<std::uint16_t>(c.offset % e);
        // A Clip that runs past its Pattern's end must repeat, whatever was stored. With Pattern
        // length 16 and offset 4, Clip length 12 just fits and keeps repeats as 0 or 1, while
        // length 13 forces 1.
        c.repeats = (c.repeats != 0 || e < static_cast<std::uint64_t>(c.length) + c.offset) ? 1 : 0;
        c.reserved2 = 0;
        p.clips[kept++] = c;
    }
    stableSortRun(p.clips.begin(), p.clips.begin() + kept, [](const Clip& a, const Clip& b) {
        return a.track != b.track ? a.track < b.track : a.start < b.start;
    });
    std::fill(p.clips.begin() + kept, p.clips.end(), Clip{});
    p.clipCount = static_cast<std::uint16_t>(kept);
}

// Keeps the Patterns some Clip plays plus the front Patterns those link to. It needs the Clips
// already filtered, or a dropped Clip would keep its Pattern alive.
void dropUnplayedPatterns(Project& p) {
    int n = p.patternCount;
    std::array<bool, kMaxPatterns> stays{};
    for (int i = 0; i < p.clipCount; ++i) {
        int pattern = patternIndex(p, p.clips[i].track, p.clips[i].pattern);
        if (pattern >= 0) stays[pattern] = true;
    }
    std::array<bool, kMaxPatterns> claimed{};
    for (int i = 0; i < n; ++i) {
        Pattern& q = p.patterns[i];
        if (!stays[i] || q.isFront || q.front == 0) continue;
        // front holds the linked Pattern's id plus 1, with 0 for no link, so front 3 looks up id 2
        // on the same Track.
        int f = patternIndex(p, q.track, q.front - 1);
        if (f >= 0 && p.patterns[f].isFront && !claimed[f]) {
            // A front Pattern belongs to one Pattern only. The first in arena order claims it; a
            // later one asking for the same front loses its link below.
            claimed[f] = true;
        } else {
            q.front = 0;
        }
    }
    // Compaction waits until here because stays and claimed are indexed by the old positions.
    // Moving entries down keeps their order, so the arena stays sorted.
    int kept = 0;
    for (int i = 0; i < n; ++i)
        if (claimed[i] || (stays[i] && !p.patterns[i].isFront)) p.patterns[kept++] = p.patterns[i];
    std::fill(p.patterns.begin() + kept, p.patterns.end(), Pattern{});
    p.patternCount = static_cast<std::uint16_t>(kept);
}

void canonicalNotes(Project& p) {
    int n = std::min<int>(p.noteCount, kMaxNotes);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const PatternNote& note = p.notes[i];
        // Velocity 0 marks a note as deleted, which remapTracks uses. The step is checked against
        // kMaxPatternLength and not against its own Pattern's length, so notes beyond a shorter
        // Pattern's end are kept.
        if (note.note.velocity == 0 || note.slot >= kSlotsPerStep || note.step >= kMaxPatternLength ||
            note.track >= kMaxTracks || patternIndex(p, note.track, note.pattern) < 0)
            continue;
        if (kept != i) p.notes[kept] = note;
        ++kept;
    }
    stableSortRun(p.notes.begin(), p.notes.begin() + kept,
                  [](const PatternNote& a, const PatternNote& b) { return noteKey(a) < noteKey(b); });
    int unique = 0;
    for (int i = 0; i < kept; ++i) {
        if (unique > 0 && noteKey(p.notes[unique - 1]) == noteKey(p.notes[i])) continue;
        if (unique != i) p.notes[unique] = p.notes[i];
        ++unique;
    }
    std::fill(p.notes.begin() + unique, p.notes.end(), PatternNote{});
    p.noteCount = static_cast<std::uint16_t>(unique);
}

// Brings a point to one form: only the lowest flag bit survives, and a flagged point has value 0.
// Points that differ only in ignored bits then compare equal.
LanePoint cleanPoint(LanePoint q) {
    q.flags &= 1;
    if (q.flags) q.value = 0;
    q.reserved = 0;
    return q;
}

// Sorts one Lane's points by time and collapses runs at one time to at most two points; writes
// the result at out (which may be the points' own place or before it) and returns the count.
int collapseLane(LanePoint* points, int n, LanePoint* out) {
    stableSortRun(points, points + n, [](const LanePoint& a, const LanePoint& b) { return a.time < b.time; });
    // written never overtakes i, since a single point writes one and a longer run at most two.
    // That is what lets out share memory with points.
    int written = 0;
    for (int i = 0; i < n;) {
        int j = i;
        while (j + 1 < n && points[j + 1].time == points[i].time) ++j;
        // Both ends of the run are copied before anything is written, as out may overlap them.
        // Values 2, 5, 9 at one time become 2 and 9, a jump; 2, 5, 2 become a single 2.
        LanePoint first = cleanPoint(points[i]);
        LanePoint last = cleanPoint(points[j]);
        out[written++] = first;
        if (j > i && (last.value != first.value || last.flags != first.flags)) out[written++] = last;
        i = j + 1;
    }
    return written;
}

void canonicalLanes(Project& p) {
    int count = std::min<int>(p.pointCount, kMaxLanePoints);
    // When every Lane's run starts where the lower Lanes' runs end, the runs are disjoint and in
    // Lane order, so they can be rewritten in place; otherwise work from a copy.
    bool ordered = true;
    // Counts 3, 0, 2 need firsts 0, 3, 3 to pass as ordered.
    std::uint32_t sum = 0;
    for (const AutomationLane& lane : p.lanes) {
        if (lane.first != sum) ordered = false;
        sum += lane.count;
    }
    std::vector<LanePoint> copy;
    LanePoint* source = p.lanePoints.data();
    if (!ordered) {
        copy.assign(p.lanePoints.begin(), p.lanePoints.begin() + count);
        source = copy.data();
    }
    int written = 0;
    for (int l = 0; l < kLaneCount; ++l) {
        // The Range has to be taken before first and count of this Lane are overwritten below.
        Range r = lanePoints(p, l);
        int n = collapseLane(source + r.first, r.second - r.first, p.lanePoints.data() + written);
        p.lanes[l].first = static_cast<std::uint16_t>(written);
        p.lanes[l].count = static_cast<std::uint16_t>(n);
        written += n;
    }
    std::fill(p.lanePoints.begin() + written, p.lanePoints.end(), LanePoint{});
    p.pointCount = static_cast<std::uint16_t>(written);
}

void canonicalMarkers(Project& p) {
    int n = std::min<int>(p.markerCount, kMaxMarkers);
    stableSortRun(p.markers.begin(), p.markers.begin() + n,
                  [](const Marker& a, const Marker& b) { return a.at < b.at; });
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const Marker& m = p.markers[i];
        // Markers are sorted by now, so "not later than the last kept one" means the same time;
        // the first at a time wins. Unlike a Clip's end, a Marker may not sit at kSongEnd itself.
        if (m.at >= kSongEnd || (kept > 0 && m.at <= p.markers[kept - 1].at)) continue;
        if (kept != i) p.markers[kept] = m;
        ++kept;
    }
    std::fill(p.markers.begin() + kept, p.markers.end(), Marker{});
    p.markerCount = static_cast<std::uint8_t>(kept);
}

// One Lane's points as they are stored after cleaning, in a list.
void appendLane(const Project& p, int lane, std::vector<LanePoint>& out) {
    Range r = lanePoints(p, lane);
    for (int i = r.first; i < r.second; ++i) out.push_back(cleanPoint(p.lanePoints[i]));
}

// Writes Lane contents back one Lane after another.
void writeLanes(Project& p, const std::array<AutomationLane, kLaneCount>& lanes, const std::vector<LanePoint>& points) {
    p.lanes = lanes;
    std::copy(points.begin(), points.end(), p.lanePoints.begin());
    std::fill(p.lanePoints.begin() + static_cast<std::ptrdiff_t>(points.size()), p.lanePoints.end(), LanePoint{});
    p.pointCount = static_cast<std::uint16_t>(points.size());
}

}  // namespace

// The order matters. Clips look up cleaned Patterns, unplayed Patterns are known only once the
// Clips are final, and notes go last of these so that notes of a dropped Pattern disappear too.
// Lanes and Markers depend on none of them.
void canonical(Project& p) {
    canonicalPatterns(p);
    canonicalClips(p);
    dropUnplayedPatterns(p);
    canonicalNotes(p);
    canonicalLanes(p);
    canonicalMarkers(p);
}

bool remapTracks(Project& p, const std::array<int, kMaxTracks>& map) {
    // Two Tracks sent to one number would merge their Patterns, Clips and Lanes silently.
    std::array<bool, kMaxTracks> taken{};
    // The whole map is checked before the first write, so a false return leaves the Project
    // untouched. Any number of Tracks may be dropped.
    for (int to : map) {
        if (to < 0) continue;
        if (to >= kMaxTracks || taken[to]) return false;
        taken[to] = true;
    }
    auto target = [&](int track) { return track < kMaxTracks ? map[track] : -1; };
    for (int i = 0, n = std::min<int>(p.patternCount, kMaxPatterns); i < n; ++i) {
        int to = target(p.patterns[i].track);
        // Dropped entries are only marked here, by length 0 or, for notes, velocity 0; the
        // canonical call at the end removes them.
        if (to < 0) p.patterns[i].length = 0;
        else p.patterns[i].track = static_cast<std::uint8_t>(to);
    }
    for (int i = 0, n = std::min<int>(p.clipCount, kMaxClips); i < n; ++i) {
        int to = target(p.clips[i].track);
        if (to < 0) p.clips[i].length = 0;
        else p.clips[i].track = static_cast<std::uint8_t>(to);
    }
    for (int i = 0, n = std::min<int>(p.noteCount, kMaxNotes); i < n; ++i) {
        int to = target(p.notes[i].track);
        if (to < 0) p.notes[i].note.velocity = 0;
        else p.notes[i].track = static_cast<std::uint8_t>(to);
    }

    // Track Lanes move with their Track; source Lane of each new Lane, or -1 for an empty one.
    std::array<int, kLaneCount> from{};
    // Lanes from kMaxTracks * 8 upward belong to no Track and keep their place. Track Lanes start
    // out empty, so a number that no Track moves to ends with default Lanes.
    for (int l = 0; l < kLaneCount; ++l) from[l] = l >= kMaxTracks * 8 ? l : -1;
    // With map[2] = 5, the eight Lanes of Track 5 are read from Track 2. Swaps work as well,
    // because p.lanes and its points stay unchanged until writeLanes.
    for (int t = 0; t < kMaxTracks; ++t)
        if (map[t] >= 0)
            for (int i = 0; i < 8; ++i) from[laneIndex(map[t], i)] = laneIndex(t, i);
    std::array<AutomationLane, kLaneCount> lanes{};
    std::vector<LanePoint> points;
    points.reserve(std::min<int>(p.pointCount, kMaxLanePoints));
    for (int l = 0; l < kLaneCount; ++l) {
        if (from[l] >= 0) lanes[l] = p.lanes[from[l]];  // copied whole: enabled is not read as a bool
        lanes[l].first = static_cast<std::uint16_t>(points.size());
        lanes[l].count = 0;
        if (from[l] < 0) continue;
        appendLane(p, from[l], points);
        lanes[l].count = static_cast<std::uint16_t>(points.size() - lanes[l].first);
    }
    writeLanes(p, lanes, points);
    canonical(p);
    return true;
}

bool copyTrack(Project& p, int from, int to) {
    if (from == to || !validTrack(from) || !validTrack(to)) return false;
    // Track to is cleared before the room is measured, so its old content counts as free space. A
    // failure after that can only be undone from this full copy.
    auto rollback = std::make_unique<Project>(p);
    clearTrack(p, to, true);

    std::vector<Pattern> patterns;
    std::vector<Clip> clips;
    std::vector<PatternNote> notes;
    for (int i = 0; i < p.patternCount; ++i)
        if (p.patterns[i].track == from) patterns.push_back(p.patterns[i]);
    // The Clips are taken as one consecutive run, which needs them sorted by Track.
    Range run = trackClips(p, from);
    clips.assign(p.clips.begin() + run.first, p.clips.begin() + run.second);
    for (int i = 0; i < p.noteCount; ++i)
        if (p.notes[i].track == from) notes.push_back(p.notes[i]);
    // All three arenas are checked before any is appended to. Pattern ids are not changed, so the
    // copied Clips and notes find the copied Patterns by the new Track number.
    if (p.patternCount + patterns.size() > kMaxPatterns || p.clipCount + clips.size() > kMaxClips ||
        p.noteCount + notes.size() > kMaxNotes) {
        p = *rollback;
        return false;
    }
    for (Pattern& q : patterns) q.track = static_cast<std::uint8_t>(to);
    for (Clip& c : clips) c.track = static_cast<std::uint8_t>(to);
    for (PatternNote& n : notes) n.track = static_cast<std::uint8_t>(to);
    std::copy(patterns.begin(), patterns.end(), p.patterns.begin() + p.patternCount);
    std::copy(clips.begin(), clips.end(), p.clips.begin() + p.clipCount);
    std::copy(notes.begin(), notes.end(), p.notes.begin() + p.noteCount);
    p.patternCount = static_cast<std::uint16_t>(p.patternCount + patterns.size());
    p.clipCount = static_cast<std::uint16_t>(p.clipCount + clips.size());
    p.noteCount = static_cast<std::uint16_t>(p.noteCount + notes.size());

    std::array<AutomationLane, kLaneCount> lanes{};
    std::vector<LanePoint> points;
    for (int l = 0; l < kLaneCount; ++l) {
        // Only the Lanes of Track to read from Track from, at the same position within the Track
        // (l % 8); every other Lane reads itself.
        int source = (l >= laneIndex(to, 0) && l < laneIndex(to + 1, 0)) ? laneIndex(from, l % 8) : l;
        lanes[l] = p.lanes[source];
        lanes[l].first = static_cast<std::uint16_t>(std::min<std::size_t>(points.size(), kMaxLanePoints));
        appendLane(p, source, points);
        // The Lane total is known only while the list grows, and by now the other arenas have been
        // extended, so the snapshot is put back.
        if (points.size() > kMaxLanePoints) {
            p = *rollback;
            return false;
        }
        lanes[l].count = static_cast<std::uint16_t>(points.size() - lanes[l].first);
    }
    writeLanes(p, lanes, points);
    // The copies were appended at the arenas' ends; this sorts them into place.
    canonical(p);
    return true;
}

}  // namespace kelvo
