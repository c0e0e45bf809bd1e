// Primitive reads and writes of the Project's arenas.
#include "model/arena.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "model/arena_sort.h"
#include "model/canonical.h"
#include "model/names.h"

namespace kelvo {
namespace {

// Counts beyond an arena's capacity are never trusted for indexing.
int patternsInUse(const Project& p) { return std::min<int>(p.patternCount, kMaxPatterns); }
int clipsInUse(const Project& p) { return std::min<int>(p.clipCount, kMaxClips); }
int notesInUse(const Project& p) { return std::min<int>(p.noteCount, kMaxNotes); }
int pointsInUse(const Project& p) { return std::min<int>(p.pointCount, kMaxLanePoints); }
int markersInUse(const Project& p) { return std::min<int>(p.markerCount, kMaxMarkers); }

// The value given to slots that fall out of use, so that no old note stays behind the count.
PatternNote emptyNote() { return PatternNote{}; }

// First Pattern index whose (track, id) is not below the given one.
int patternLowerBound(const Project& p, int track, int id) {
    const Pattern* begin = p.patterns.data();
    const Pattern* end = begin + patternsInUse(p);
    // Needs the Patterns sorted by track, then id. Asking for id 0 gives the Track's first
    // Pattern, or the place where it would go.
    const Pattern* it = std::lower_bound(
        begin, end, std::pair<int, int>(track, id),
        [](const Pattern& a, const std::pair<int, int>& key) { return std::pair<int, int>(a.track, a.id) < key; });
    return static_cast<int>(it - begin);
}

// Relies on the notes being sorted by noteKey. The result is the first note at or above the key,
// or the count when there is none, so a key plus one gives the exclusive end of a run.
int noteLowerBound(const Project& p, std::uint64_t key) {
    const PatternNote* begin = p.notes.data();
    const PatternNote* end = begin + notesInUse(p);
    const PatternNote* it =
        std::lower_bound(begin, end, key, [](const PatternNote& a, std::uint64_t k) { return noteKey(a) < k; });
    return static_cast<int>(it - begin);
}

// Replaces notes [lo, hi) by n notes that the writer produces in place; the capacity check comes
// before any write, and an unchanged run writes nothing.
template <class Writer>
bool replaceNoteRun(Project& p, int lo, int hi, int n, Writer write) {
    int count = notesInUse(p);
    int old = hi - lo;
    // The test uses the size after the change, so a full arena still accepts a run that is no
    // longer than the one it replaces.
    if (count - old + n > kMaxNotes) return false;
    if (n != old) {
        // Moves the tail to follow the new run. With 10 notes, lo 4, hi 6 and n 5, notes 6..9 go
        // to 9..12 and the count becomes 13. The ranges can overlap, hence memmove.
        std::memmove(&p.notes[lo + n], &p.notes[hi], sizeof(PatternNote) * (count - hi));
        // Runs only when the arena shrinks, to empty the slots the tail has left.
        for (int i = count - old + n; i < count; ++i) p.notes[i] = emptyNote();
        p.noteCount = static_cast<std::uint16_t>(count - old + n);
    }
    // The tail has moved by now, so the writer must fill exactly n notes and must not read its
    // source from the arena's old positions.
    write(&p.notes[lo]);
    return true;
}

// The notes of one Step in slot order, as they would be stored.
int collectStep(const Step& s, int track, int id, int step, PatternNote* out) {
    int n = 0;
    for (int slot = 0; slot < kSlotsPerStep; ++slot) {
        // Velocity 0 marks an empty slot, which is not stored. `out` needs room for kSlotsPerStep
        // notes.
        if (s.notes[slot].velocity == 0) continue;
        out[n++] = PatternNote{.track = static_cast<std::uint8_t>(track),
                               .slot = static_cast<std::uint8_t>(slot),
                               .pattern = static_cast<std::uint16_t>(id),
                               .step = static_cast<std::uint16_t>(step),
                               .note = s.notes[slot]};
    }
    return n;
}

bool sameNotes(const PatternNote* a, const PatternNote* b, int n) {
    return n == 0 || std::memcmp(a, b, sizeof(PatternNote) * n) == 0;
}

// Restores the order after a Track's notes were renumbered in place. The two searches still work
// on the unsorted run, because they look for the Track's borders and no note has changed Track.
void sortTrackNotes(Project& p, int track) {
    int lo = noteLowerBound(p, noteKey(track, 0, 0, 0));
    int hi = noteLowerBound(p, noteKey(track + 1, 0, 0, 0));
    stableSortRun(p.notes.begin() + lo, p.notes.begin() + hi,
                  [](const PatternNote& a, const PatternNote& b) { return noteKey(a) < noteKey(b); });
}

// Inserts a Pattern at its sorted place; the caller has checked capacity and that the id is free.
void insertPattern(Project& p, const Pattern& pattern) {
    int count = patternsInUse(p);
    int at = patternLowerBound(p, pattern.track, pattern.id);
    // Opens a gap by moving the later Patterns up one place. Every index or reference to a Pattern
    // from `at` onwards is stale after this.
    std::memmove(&p.patterns[at + 1], &p.patterns[at], sizeof(Pattern) * (count - at));
    p.patterns[at] = pattern;
    p.patternCount = static_cast<std::uint16_t>(count + 1);
}

// Removes the Pattern entry alone and leaves its notes and Clips as they are; addLoop uses it on a
// Pattern that has just been added and has no notes yet.
void erasePattern(Project& p, int index) {
    int count = patternsInUse(p);
    std::memmove(&p.patterns[index], &p.patterns[index + 1], sizeof(Pattern) * (count - index - 1));
    p.patterns[count - 1] = Pattern{};
    p.patternCount = static_cast<std::uint16_t>(count - 1);
}

// Copies a Pattern's notes, renumbered to newId, to their sorted place; the caller checked room.
void copyNotes(Project& p, int track, int fromId, int newId) {
    Range src = patternNotes(p, track, fromId);
    // The notes are copied out first, because making room in the arena can move the source run.
    std::vector<PatternNote> copy(p.notes.begin() + src.first, p.notes.begin() + src.second);
    // All notes get the same new id, so the copy keeps its order by step and slot and can be
    // inserted as one block.
    for (PatternNote& n : copy) n.pattern = static_cast<std::uint16_t>(newId);
    int at = noteLowerBound(p, noteKey(track, newId, 0, 0));
    int n = static_cast<int>(copy.size());
    replaceNoteRun(p, at, at, n, [&](PatternNote* out) {
        if (n) std::memcpy(out, copy.data(), sizeof(PatternNote) * n);
    });
}

// Tells whether a Clip can be placed without overlap. The Track's Clips are sorted by start and do
// not overlap one another, so only the neighbours on either side need a look.
bool clipFits(const Project& p, int track, std::uint32_t start, std::uint32_t length) {
    if (!validTrack(track) || length == 0) return false;
    // The sum is taken in 64 bits so that a large start cannot wrap around. A Clip may end exactly
    // at kSongEnd.
    if (static_cast<std::uint64_t>(start) + length > kSongEnd) return false;
    if (clipsInUse(p) >= kMaxClips) return false;
    Range run = trackClips(p, track);
    int next = run.first;
    while (next < run.second && p.clips[next].start < start) ++next;
    if (next > run.first) {
        const Clip& prev = p.clips[next - 1];
        // Clips may touch: after one with start 0 and length 16, start 16 fits and start 15 does
        // not.
        if (static_cast<std::uint64_t>(prev.start) + prev.length > start) return false;
    }
    if (next < run.second && p.clips[next].start < static_cast<std::uint64_t>(start) + length) return false;
    return true;
}

// One lane evaluation; `before` asks for the value just before the time.
float laneEvaluate(const Project& p, int lane, double songStep, bool before) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    Range r = lanePoints(p, lane);
    if (r.first >= r.second || !std::isfinite(songStep)) return kNaN;
    // Point times count sixteenths of a step, so song step 2.5 is looked up as 40.
    double t = songStep * 16.0;
    const LanePoint* begin = p.lanePoints.data() + r.first;
    const LanePoint* end = p.lanePoints.data() + r.second;
    // The two searches differ only when a point lies exactly on the time. With two points at 32,
    // lower_bound leaves both ahead and the result reaches the first one's value; upper_bound
    // passes both and the second one's value applies.
    const LanePoint* after =
        before ? std::lower_bound(begin, end, t, [](const LanePoint& a, double v) { return a.time < v; })
               : std::upper_bound(begin, end, t, [](double v, const LanePoint& a) { return v < a.time; });
    // A point with flag bit 0 set has no value and gives NaN; otherwise 0..65535 maps to 0..1.
    auto valueOf = [&](const LanePoint& point) { return (point.flags & 1) ? kNaN : point.value / 65535.0f; };
    // Outside the points nothing is extrapolated: the first point's value holds before it and the
    // last point's value after it.
    if (after == begin) return valueOf(*begin);
    if (after == end) return valueOf(*(end - 1));
    const LanePoint& r0 = *(after - 1);
    const LanePoint& p1 = *after;
    // A flagged point leaves the stretch after it without a value. If the flag is on the next
    // point instead, there is nothing to ramp to and the earlier value holds.
    if (r0.flags & 1) return kNaN;
    if (p1.flags & 1) return valueOf(r0);
    double span = static_cast<double>(p1.time) - r0.time;
    // Two points at the same time would divide by zero, so the later one is taken. Otherwise it is
    // a straight ramp: from 0 at time 0 to 65535 at time 64, time 16 gives 0.25.
    double f = span > 0 ? (t - r0.time) / span : 1.0;
    f = std::clamp(f, 0.0, 1.0);
    double a = r0.value / 65535.0, b = p1.value / 65535.0;
    return static_cast<float>(a + (b - a) * f);
}

}  // namespace

// ---- Queries ----

int patternIndex(const Project& p, int track, int id) {
    // Ids are stored in 16 bits, so an id outside that range cannot exist and is answered before
    // the search.
    if (!validTrack(track) || id < 0 || id > 0xFFFF) return -1;
    int i = patternLowerBound(p, track, id);
    if (i < patternsInUse(p) && p.patterns[i].track == track && p.patterns[i].id == id) return i;
    return -1;
}

namespace {
// A Pattern the caller has already found; a missing one is a broken invariant, not a refusal.
Pattern& existingPattern(Project& p, int track, int id) {
    int i = patternIndex(p, track, id);
    if (i < 0) std::abort();
    // The reference names a place in the arena, not a Pattern for good: insertPattern and
    // erasePattern move the entries, so look it up again after either.
    return p.patterns[static_cast<std::size_t>(i)];
}
}  // namespace

// 0 stands for a missing Pattern, so callers that divide by the length have to test it first.
std::uint16_t patternLength(const Project& p, int track, int id) {
    int i = patternIndex(p, track, id);
    return i < 0 ? 0 : p.patterns[i].length;
}

// Notes may lie beyond the Pattern's length. They are sorted by step, so the last one has the
// highest: length 16 with a note on step 20 gives 21.
int patternExtent(const Project& p, int track, int id) {
    int extent = patternLength(p, track, id);
    Range r = patternNotes(p, track, id);
    if (r.second > r.first) extent = std::max(extent, p.notes[r.second - 1].step + 1);
    return extent;
}

// Finds the lowest unused id by walking the sorted ids: with 0, 1 and 3 taken it returns 2. Parked
// fronts take their ids from the same series.
int freePatternId(const Project& p, int track) {
    int next = 0;
    if (!validTrack(track)) return next;
    int count = patternsInUse(p);
    for (int i = patternLowerBound(p, track, 0); i < count && p.patterns[i].track == track; ++i) {
        if (p.patterns[i].id == next) ++next;
        else if (p.patterns[i].id > next) break;
    }
    return next;
}

// The `front` field holds the id plus one, so 0 can mean none and 5 means id 4. A link to a
// Pattern that is missing or not marked as a front counts as no front.
int frontOf(const Project& p, int track, int id) {
    int i = patternIndex(p, track, id);
    if (i < 0 || p.patterns[i].front == 0) return -1;
    int f = patternIndex(p, track, p.patterns[i].front - 1);
    if (f < 0 || p.patterns[f].isFront == 0) return -1;
    return p.patterns[f].id;
}

// This is the Pattern of the Track's earliest Clip, which need not be the one with the lowest id.
int firstPattern(const Project& p, int track) {
    Range r = trackClips(p, track);
    return r.first < r.second ? p.clips[r.first].pattern : -1;
}

// Returns the half-open index range of the Track's Clips, which the arena keeps together. An empty
// range still marks the place where the Track's first Clip belongs, and addClip relies on that.
Range trackClips(const Project& p, int track) {
    if (!validTrack(track)) return {0, 0};
    const Clip* begin = p.clips.data();
    const Clip* end = begin + clipsInUse(p);
    auto lo = std::lower_bound(begin, end, track, [](const Clip& c, int t) { return c.track < t; });
    auto hi = std::lower_bound(lo, end, track + 1, [](const Clip& c, int t) { return c.track < t; });
    return {static_cast<int>(lo - begin), static_cast<int>(hi - begin)};
}

int clipAt(const Project& p, int track, std::int64_t step) {
    Range r = trackClips(p, track);
    const Clip* begin = p.clips.data() + r.first;
    const Clip* end = p.clips.data() + r.second;
    auto it = std::upper_bound(begin, end, step, [](std::int64_t s, const Clip& c) { return s < c.start; });
    if (it == begin) return -1;
    const Clip& c = *(it - 1);
    // The last Clip starting at or before the step is the only one that can cover it. Its end is
    // exclusive: start 16 with length 8 covers 16 to 23, and step 24 gives -1.
    if (step < static_cast<std::int64_t>(c.start) + c.length) return static_cast<int>(it - 1 - p.clips.data());
    return -1;
}

// Goes by the start alone, so a Clip that began earlier and still covers the step is passed over.
int clipFrom(const Project& p, int track, std::int64_t step) {
    Range r = trackClips(p, track);
    const Clip* begin = p.clips.data() + r.first;
    const Clip* end = p.clips.data() + r.second;
    auto it = std::lower_bound(begin, end, step, [](const Clip& c, std::int64_t s) { return c.start < s; });
    return it == end ? -1 : static_cast<int>(it - p.clips.data());
}

// Prefers the Clip covering the step, then the next one to start, then the Track's last. It
// returns -1 only when the Track has no Clips.
int clipNear(const Project& p, int track, std::int64_t step) {
    int at = clipAt(p, track, step);
    if (at >= 0) return at;
    Range r = trackClips(p, track);
    const Clip* begin = p.clips.data() + r.first;
    const Clip* end = p.clips.data() + r.second;
    auto it = std::upper_bound(begin, end, step, [](std::int64_t s, const Clip& c) { return s < c.start; });
    if (it != end) return static_cast<int>(it - p.clips.data());
    return r.second > r.first ? r.second - 1 : -1;
}

bool clipWraps(const Project& p, int clip) {
    if (clip < 0 || clip >= clipsInUse(p)) return false;
    const Clip& c = p.clips[clip];
    // True when the Clip reads past the Pattern's end: offset 4 and length 16 on a Pattern of 16
    // gives 20 > 16.
    return static_cast<std::uint64_t>(c.offset) + c.length > patternLength(p, c.track, c.pattern);
}

int clipPhase(const Project& p, int clip, std::int64_t songStep) {
    if (clip < 0 || clip >= clipsInUse(p)) return 0;
    const Clip& c = p.clips[clip];
    std::int64_t length = patternLength(p, c.track, c.pattern);
    // Covers a missing Pattern as well, whose length of 0 would make the remainder below divide by
    // zero.
    if (length <= 1) return 0;
    // For start 32, offset 4 and length 16, song step 46 gives 18 % 16 = 2. Before the Clip the
    // remainder can be negative: step 20 gives -8, which the return line turns into 8.
    std::int64_t phase = (songStep - static_cast<std::int64_t>(c.start) + c.offset) % length;
    return static_cast<int>(phase < 0 ? phase + length : phase);
}

// The furthest Clip end over all Tracks, or 0 without Clips. It is added up in 64 bits and capped,
// so it cannot wrap to a small number.
std::uint32_t songEnd(const Project& p) {
    std::uint64_t end = 0;
    for (int i = 0, n = clipsInUse(p); i < n; ++i)
        end = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(p.clips[i].start) + p.clips[i].length);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(end, std::numeric_limits<std::uint32_t>::max()));
}

Range patternNotes(const Project& p, int track, int id) {
    if (!validTrack(track) || id < 0 || id > 0xFFFF) return {0, 0};
    int lo = noteLowerBound(p, noteKey(track, id, 0, 0));
    // The highest step and slot plus one is the first key after this Pattern, which makes the end
    // exclusive. The Pattern itself is not looked up, so an unknown id gives an empty range if it
    // has no notes.
    int hi = noteLowerBound(p, noteKey(track, id, 0x10000 - 1, 0xFFFF) + 1);
    return {lo, hi};
}

Range stepNotes(const Project& p, int track, int id, int step) {
    if (!validTrack(track) || id < 0 || id > 0xFFFF || step < 0 || step > 0xFFFF) return {0, 0};
    int lo = noteLowerBound(p, noteKey(track, id, step, 0));
    int hi = noteLowerBound(p, noteKey(track, id, step, 0xFFFF) + 1);
    return {lo, hi};
}

// Starts from an empty Step and fills in the stored notes, so slots without a note stay empty. A
// slot number beyond the Step's array is skipped.
Step stepAt(const Project& p, int track, int id, int step) {
    Step s;
    Range r = stepNotes(p, track, id, step);
    for (int i = r.first; i < r.second; ++i)
        if (p.notes[i].slot < kSlotsPerStep) s.notes[p.notes[i].slot] = p.notes[i].note;
    return s;
}

std::vector<Step> patternSteps(const Project& p, int track, int id) {
    if (id < 0 || patternIndex(p, track, id) < 0) return {};
    // Sized by the extent and not the length, so notes beyond the Pattern's end are returned too.
    std::vector<Step> steps(patternExtent(p, track, id));
    Range r = patternNotes(p, track, id);
    for (int i = r.first; i < r.second; ++i) {
        const PatternNote& n = p.notes[i];
        if (n.slot < kSlotsPerStep && n.step < steps.size()) steps[n.step].notes[n.slot] = n.note;
    }
    return steps;
}

Range lanePoints(const Project& p, int lane) {
    if (lane < 0 || lane >= kLaneCount) return {0, 0};
    int count = pointsInUse(p);
    // Both ends are held within the points in use: first 90 and count 20 with 100 points in use
    // gives 90 to 100. The end is also kept from falling below the start.
    int first = std::min<int>(p.lanes[lane].first, count);
    int end = std::min<int>(p.lanes[lane].first + p.lanes[lane].count, count);
    return {first, std::max(first, end)};
}

float laneValueAt(const Project& p, int lane, double songStep) { return laneEvaluate(p, lane, songStep, false); }

float laneValueBefore(const Project& p, int lane, double songStep) { return laneEvaluate(p, lane, songStep, true); }

// Replaces the NaN of a Lane with no points, or of a stretch without a value, by the fallback held
// to 0..1. A fallback that is not finite becomes 0, so the result is a usable number.
float laneValue(const Project& p, int lane, double songStep, float fallback) {
    float v = laneValueAt(p, lane, songStep);
    if (!std::isnan(v)) return v;
    if (!std::isfinite(fallback)) return 0;
    return std::clamp(fallback, 0.0f, 1.0f);
}

// Walks the Markers in time order; the section runs from the last Marker at or before the step to
// the next one. Before the first Marker it begins at 0, and after the last it ends with the song.
void sectionAt(const Project& p, std::int64_t songStep, std::int64_t& begin, std::int64_t& end) {
    begin = 0;
    end = songEnd(p);
    for (int i = 0, n = markersInUse(p); i < n; ++i) {
        if (songStep < static_cast<std::int64_t>(p.markers[i].at)) {
            end = p.markers[i].at;
            return;
        }
        begin = p.markers[i].at;
    }
    // A Marker at or after the last Clip's end would give an empty section, so the section gets at
    // least one step.
    if (end <= begin) end = begin + 1;
    // A step past the end stretches the section to include it: with a last Marker at 32 and a song
    // end of 64, step 100 gives 32 to 101.
    if (songStep >= end) end = std::max(begin + 1, songStep + 1);
}

// Only the given name is put in upper case; the stored text is compared as it stands. The first
// match in arena order wins.
int markerNamed(const Project& p, const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int i = 0, n = markersInUse(p); i < n; ++i)
        if (nameText(p.markers[i].name) == upper) return i;
    return -1;
}

// ---- Writes ----

bool setStep(Project& p, int track, int id, int step, const Step& s) {
    // The step is checked against the longest possible Pattern, not this one's length, so notes
    // beyond the Pattern's end can be written.
    if (patternIndex(p, track, id) < 0 || step < 0 || step >= kMaxPatternLength) return false;
    PatternNote fresh[kSlotsPerStep];
    int n = collectStep(s, track, id, step, fresh);
    Range old = stepNotes(p, track, id, step);
    // Equal content returns before the arena is touched. A Step without notes over an empty run
    // also ends here, as 0 equals 0.
    if (n == old.second - old.first && sameNotes(fresh, &p.notes[old.first], n)) return true;
    return replaceNoteRun(p, old.first, old.second, n, [&](PatternNote* out) {
        if (n) std::memcpy(out, fresh, sizeof(PatternNote) * n);
    });
}

bool setNote(Project& p, int track, int id, int step, int slot, const Note& note) {
    if (slot < 0 || slot >= kSlotsPerStep) return false;
    // Reads the whole Step, changes one slot and writes it back, so the other slots survive. A
    // note with velocity 0 therefore removes what was in the slot.
    Step s = stepAt(p, track, id, step);
    s.notes[slot] = note;
    return setStep(p, track, id, step, s);
}

// Replaces all notes of the Pattern, so notes on steps from `count` onwards disappear. The
// Pattern's length is left alone.
bool setSteps(Project& p, int track, int id, const Step* steps, int count) {
    if (patternIndex(p, track, id) < 0 || count < 0 || count > kMaxPatternLength) return false;
    if (count > 0 && steps == nullptr) return false;
    // The notes are counted before anything is written, because replaceNoteRun must know the new
    // size for its capacity test.
    int n = 0;
    for (int i = 0; i < count; ++i)
        for (const Note& note : steps[i].notes) n += note.velocity != 0;
    Range old = patternNotes(p, track, id);
    auto writeAll = [&](PatternNote* out) {
        // Steps are written in ascending order and each in slot order, so the run is already
        // sorted as the arena requires.
        for (int i = 0; i < count; ++i) out += collectStep(steps[i], track, id, i, out);
    };
    if (n == old.second - old.first) {
        // Compare Step by Step so that an unchanged Pattern writes nothing.
        bool same = true;
        PatternNote fresh[kSlotsPerStep];
        for (int i = 0, at = old.first; i < count && same; ++i) {
            int k = collectStep(steps[i], track, id, i, fresh);
            same = sameNotes(fresh, &p.notes[at], k);
            // The totals are equal and each earlier Step matched, so `at` stays within the old
            // run.
            at += k;
        }
        if (same) return true;
    }
    return replaceNoteRun(p, old.first, old.second, n, writeAll);
}

// The length is brought into range rather than refused: 0 becomes 1. The result is the new id, or
// -1 for a bad track or a full arena.
int addPattern(Project& p, int track, int length) {
    if (!validTrack(track) || p.patternCount >= kMaxPatterns) return -1;
    int id = freePatternId(p, track);
    insertPattern(p, Pattern{.track = static_cast<std::uint8_t>(track),
                             .isFront = 0,
                             .id = static_cast<std::uint16_t>(id),
                             .length = static_cast<std::uint16_t>(std::clamp(length, 1, kMaxPatternLength)),
                             .front = 0});
    return id;
}

int clonePattern(Project& p, int track, int id) {
    int source = patternIndex(p, track, id);
    if (source < 0 || p.patterns[source].length == 0 || !validTrack(track)) return -1;
    // Everything the copy needs, the parked front's copy included, is checked before the first
    // write, so a refusal never leaves half a copy behind.
    int front = frontOf(p, track, id);
    int frontIndex = front >= 0 ? patternIndex(p, track, front) : -1;
    if (frontIndex >= 0 && p.patterns[frontIndex].length == 0) return -1;
    // A parked front needs a Pattern entry and room for its notes as well, so both are added to
    // the totals tested below.
    int patternsNeeded = frontIndex >= 0 ? 2 : 1;
    Range notes = patternNotes(p, track, id);
    int notesNeeded = notes.second - notes.first;
    if (frontIndex >= 0) {
        Range fr = patternNotes(p, track, front);
        notesNeeded += fr.second - fr.first;
    }
    if (patternsInUse(p) + patternsNeeded > kMaxPatterns || p.patternCount > kMaxPatterns) return -1;
    if (notesInUse(p) + notesNeeded > kMaxNotes) return -1;

    std::uint16_t length = std::min<std::uint16_t>(p.patterns[source].length, kMaxPatternLength);
    // From here on entries move, so the indices found above are no longer used and Patterns are
    // looked up by id.
    int newId = freePatternId(p, track);
    insertPattern(p, Pattern{.track = static_cast<std::uint8_t>(track),
                             .isFront = 0,
                             .id = static_cast<std::uint16_t>(newId),
                             .length = length,
                             .front = 0});
    copyNotes(p, track, id, newId);
    if (frontIndex >= 0) {
        std::uint16_t frontLength = std::min<std::uint16_t>(existingPattern(p, track, front).length, kMaxPatternLength);
        // Asked for after the first insert so that the two copies get different ids: with 0 and 1
        // taken, the copy is 2 and its front 3.
        int frontId = freePatternId(p, track);
        insertPattern(p, Pattern{.track = static_cast<std::uint8_t>(track),
                                 .isFront = 1,
                                 .id = static_cast<std::uint16_t>(frontId),
                                 .length = frontLength,
                                 .front = 0});
        copyNotes(p, track, front, frontId);
        // Links the copy to its own front, stored as id plus one, so that it does not share the
        // original's.
        p.patterns[patternIndex(p, track, newId)].front = static_cast<std::uint16_t>(frontId + 1);
    }
    return newId;
}

// Moves the Pattern's first `steps` steps to the end of its parked front and shifts the remaining
// notes earlier. The Pattern's own length is not changed here. Zero or fewer steps is a success
// without any change.
bool parkFront(Project& p, int track, int id, int steps) {
    if (steps <= 0) return true;
    int owner = patternIndex(p, track, id);
    if (owner < 0) return false;
    int front = frontOf(p, track, id);
    int h = front >= 0 ? existingPattern(p, track, front).length : 0;
    // The room test comes before a new front copy is made, so a refusal changes nothing.
    if (h + steps > kMaxPatternLength) return false;
    if (front < 0) {
        if (!validTrack(track) || p.patternCount >= kMaxPatterns) return false;
        front = freePatternId(p, track);
        insertPattern(p, Pattern{.track = static_cast<std::uint8_t>(track),
                                 .isFront = 1,
                                 .id = static_cast<std::uint16_t>(front),
                                 .length = 0,
                                 .front = 0});
        // The owner is looked up again because inserting the front may have moved it.
        existingPattern(p, track, id).front = static_cast<std::uint16_t>(front + 1);
    }
    existingPattern(p, track, front).length = static_cast<std::uint16_t>(h + steps);
    Range r = patternNotes(p, track, id);
    for (int i = r.first; i < r.second; ++i) {
        PatternNote& n = p.notes[i];
        if (n.step < steps) {
            n.pattern = static_cast<std::uint16_t>(front);
            // With a front of 4 steps and 8 to park, a note on step 3 goes to front step 7, and a
            // note on step 10 stays in the Pattern and moves to step 2.
            n.step = static_cast<std::uint16_t>(n.step + h);
        } else {
            n.step = static_cast<std::uint16_t>(n.step - steps);
        }
    }
    // Changing ids and steps in place breaks the key order that the note searches depend on, so
    // the Track is sorted before returning.
    sortTrackNotes(p, track);
    return true;
}

void unparkFront(Project& p, int track, int id, int steps) {
    if (steps <= 0 || patternIndex(p, track, id) < 0) return;
    Range r = patternNotes(p, track, id);
    // The Pattern's own notes move later first, which frees steps 0 to steps - 1 for the ones
    // coming back. Adding the same amount to each keeps their order, so the front's notes can
    // still be searched for below.
    for (int i = r.first; i < r.second; ++i) p.notes[i].step = static_cast<std::uint16_t>(p.notes[i].step + steps);
    int front = frontOf(p, track, id);
    if (front >= 0) {
        int g = existingPattern(p, track, front).length;
        // A front shorter than `steps` returns all it has, and the steps before it stay empty.
        int back = std::min(steps, g);
        Range fr = patternNotes(p, track, front);
        for (int i = fr.first; i < fr.second; ++i) {
            PatternNote& n = p.notes[i];
            if (n.step >= g - back) {
                n.pattern = static_cast<std::uint16_t>(id);
                // Lines the front's end up with the Pattern's old start. With steps 8 and a front
                // of 12, front steps 4..11 become 0..7; with a front of 3, steps 0..2 become 5..7.
                n.step = static_cast<std::uint16_t>(n.step + steps - g);
            }
        }
        existingPattern(p, track, front).length = static_cast<std::uint16_t>(g - back);
        // Once the front has no steps left the link is dropped. The front's entry stays in the
        // arena here, with length 0.
        if (g - back == 0) existingPattern(p, track, id).front = 0;
    }
    sortTrackNotes(p, track);
}

bool addClip(Project& p, const Clip& clip) {
    if (!clipFits(p, clip.track, clip.start, clip.length)) return false;
    int pattern = patternIndex(p, clip.track, clip.pattern);
    if (pattern < 0) return false;
    const Pattern& pat = p.patterns[pattern];
    // The offset must lie inside the Pattern, and a parked front cannot be placed in the song by a
    // Clip.
    if (pat.length == 0 || clip.offset >= pat.length || pat.isFront) return false;
    Clip c = clip;
    c.reserved2 = 0;
    bool wraps = static_cast<std::uint64_t>(c.offset) + c.length > pat.length;
    // A Clip that runs past the Pattern's end has to repeat, whatever the caller passed. Without
    // wrapping, only an explicit 1 is kept and other values become 0.
    c.repeats = (clip.repeats == 1 || wraps) ? 1 : 0;
    Range run = trackClips(p, clip.track);
    // Finds the place by start time within the Track's run, keeping the order the Clip searches
    // need.
    int at = run.first;
    while (at < run.second && p.clips[at].start < c.start) ++at;
    int count = clipsInUse(p);
    std::memmove(&p.clips[at + 1], &p.clips[at], sizeof(Clip) * (count - at));
    p.clips[at] = c;
    p.clipCount = static_cast<std::uint16_t>(count + 1);
    return true;
}

void removeClips(Project& p, const int* indices, int n) {
    int count = clipsInUse(p);
    // Clips are only marked with length 0 here, so the caller's indices stay valid through the
    // loop and a repeated index does no more than mark the same Clip again. Nothing moves before
    // canonical() runs.
    for (int i = 0; i < n && indices; ++i)
        if (indices[i] >= 0 && indices[i] < count) p.clips[indices[i]].length = 0;
    canonical(p);
}

int addLoop(Project& p, int track, int length, std::uint32_t start, std::uint32_t clipLength) {
    if (!validTrack(track) || p.patternCount >= kMaxPatterns) return -1;
    int patternLen = std::clamp(length, 1, kMaxPatternLength);
    // A clipLength of 0 means one pass of the Pattern, using the length after it was brought into
    // range.
    std::uint32_t span = clipLength == 0 ? static_cast<std::uint32_t>(patternLen) : clipLength;
    // Refuse before adding the Pattern, so a refused Clip leaves no trace.
    if (!clipFits(p, track, start, span)) return -1;
    int id = addPattern(p, track, patternLen);
    Clip c{.track = static_cast<std::uint8_t>(track),
           .repeats = 0,
           .pattern = static_cast<std::uint16_t>(id),
           .start = start,
           .length = span,
           .offset = 0,
           .reserved2 = 0};
    // addClip runs its own tests, so a refusal is still handled: the new Pattern has no notes and
    // can be removed by its entry alone.
    if (!addClip(p, c)) {
        erasePattern(p, patternIndex(p, track, id));
        return -1;
    }
    return id;
}

// Changes a Pattern's length and fits the Track's Clips to it: repeating Clips keep their number
// of passes and later Clips shift by the growth. It works in two passes with the same sums, the
// first testing and the second writing, so a refusal leaves the Project as it was.
bool setPatternLengthKeepingPasses(Project& p, int track, int id, int length) {
    int pattern = patternIndex(p, track, id);
    if (pattern < 0 || length < 1 || length > kMaxPatternLength) return false;
    std::int64_t oldLength = p.patterns[pattern].length;
    if (length == oldLength) return true;
    auto newLengthOf = [&](const Clip& c) -> std::int64_t {
        std::int64_t len = c.length;
        if (c.pattern != id) return len;
        // A repeating Clip scales with the Pattern: going from 16 to 12, a Clip of 40 steps (2.5
        // passes) becomes 30.
        if (c.repeats == 1) {
            // Halves round away from zero.
            if (oldLength > 0) len = (2 * static_cast<std::int64_t>(length) * c.length + oldLength) / (2 * oldLength);
        } else if (c.offset + len == oldLength || length - static_cast<std::int64_t>(c.offset) < len) {
            // A Clip that ended with the Pattern follows its new end, and one that would now run
            // past it is cut. Offset 4 and length 12 on 16 steps becomes length 20 when the
            // Pattern grows to 24.
            len = length - static_cast<std::int64_t>(c.offset);
        }
        // An offset at or beyond the new end would give 0 or less, so the Clip keeps at least one
        // step.
        return std::max<std::int64_t>(len, 1);
    };
    // First pass: refuse before anything is written.
    Range run = trackClips(p, track);
    // The sum of the changes so far. Each Clip starts later or earlier by what the Clips before it
    // gained or lost, which keeps the gaps: if one grows from 16 to 24, the next moves from 32 to
    // 40.
    std::int64_t shift = 0;
    for (int i = run.first; i < run.second; ++i) {
        std::int64_t len = newLengthOf(p.clips[i]);
        std::int64_t start = static_cast<std::int64_t>(p.clips[i].start) + shift;
        if (start < 0 || start + len > kSongEnd) return false;
        shift += len - static_cast<std::int64_t>(p.clips[i].length);
    }
    shift = 0;
    for (int i = run.first; i < run.second; ++i) {
        Clip& c = p.clips[i];
        std::int64_t len = newLengthOf(c);
        // Taken before the length is overwritten, since both this difference and newLengthOf read
        // the old one.
        std::int64_t grown = len - static_cast<std::int64_t>(c.length);
        c.start = static_cast<std::uint32_t>(static_cast<std::int64_t>(c.start) + shift);
        c.length = static_cast<std::uint32_t>(len);
        shift += grown;
    }
    p.patterns[pattern].length = static_cast<std::uint16_t>(length);
    canonical(p);
    return true;
}

void clearArrangement(Project& p) {
    p.patternCount = p.clipCount = p.noteCount = p.pointCount = 0;
    p.markerCount = 0;
    // Zero counts alone would empty the arenas; filling them also removes the old contents from
    // the unused slots.
    p.patterns.fill(Pattern{});
    p.clips.fill(Clip{});
    p.notes.fill(PatternNote{});
    p.lanes.fill(AutomationLane{});
    p.lanePoints.fill(LanePoint{});
    p.markers.fill(Marker{});
}

void clearTrack(Project& p, int track, bool lanesToo) {
    Range run = trackClips(p, track);
    // Marks the Track's Clips for removal by length 0 without moving them, so the range stays
    // valid. An invalid track gives an empty range.
    for (int i = run.first; i < run.second; ++i) p.clips[i].length = 0;
    if (lanesToo && validTrack(track))
        for (int i = 0; i < 8; ++i) clearLane(p, laneIndex(track, i));
    canonical(p);
}

void clearLane(Project& p, int lane) {
    if (lane < 0 || lane >= kLaneCount) return;
    Range r = lanePoints(p, lane);
    int removed = r.second - r.first;
    int count = pointsInUse(p);
    if (removed > 0) {
        // Closes the gap left by the removed points; the loop after it empties the slots freed at
        // the end.
        std::memmove(&p.lanePoints[r.first], &p.lanePoints[r.second], sizeof(LanePoint) * (count - r.second));
        for (int i = count - removed; i < count; ++i) p.lanePoints[i] = LanePoint{};
        p.pointCount = static_cast<std::uint16_t>(count - removed);
        // Lanes refer to their points by index, so each run that began behind the removed one has
        // to move back by the same amount.
        for (int l = 0; l < kLaneCount; ++l)
            if (l != lane && p.lanes[l].first >= r.second)
                p.lanes[l].first = static_cast<std::uint16_t>(p.lanes[l].first - removed);
    }
    p.lanes[lane].count = 0;
    p.lanes[lane].first = static_cast<std::uint16_t>(r.first);
    // Clearing a Lane also switches it off and drops its target, whereas setLanePoints leaves both
    // as they are.
    p.lanes[lane].enabled = false;
    p.lanes[lane].target = 0;
}

// Replaces a Lane's points. They are stored in the order given, so the caller must pass them
// sorted by time, as the binary search in laneEvaluate expects. `points` must not lie inside the
// arena, whose tail may move before they are copied.
bool setLanePoints(Project& p, int lane, const LanePoint* points, int n) {
    if (lane < 0 || lane >= kLaneCount || n < 0 || (n > 0 && points == nullptr)) return false;
    Range r = lanePoints(p, lane);
    int old = r.second - r.first;
    int count = pointsInUse(p);
    if (count - old + n > kMaxLanePoints) return false;
    if (n != old) {
        // If a run of 4 at index 10 is replaced by 6 points, the tail moves from 14 to 16 and the
        // Lanes behind it start 2 later.
        std::memmove(&p.lanePoints[r.first + n], &p.lanePoints[r.second], sizeof(LanePoint) * (count - r.second));
        for (int i = count - old + n; i < count; ++i) p.lanePoints[i] = LanePoint{};
        p.pointCount = static_cast<std::uint16_t>(count - old + n);
        // Lanes after this one move with the arena's tail (empty ones sitting at its first point
        // included); a lower Lane only when its run lies wholly behind this one.
        for (int l = 0; l < kLaneCount; ++l) {
            int first = p.lanes[l].first;
            bool moves = l > lane ? first >= r.first : (l < lane && old > 0 && first >= r.second);
            if (moves) p.lanes[l].first = static_cast<std::uint16_t>(std::max(0, first - old + n));
        }
    }
    for (int i = 0; i < n; ++i) {
        LanePoint q = points[i];
        // Only the lowest flag bit is kept, and a flagged point has its unused value set to 0, so
        // equal points are stored alike.
        q.flags &= 1;
        if (q.flags) q.value = 0;
        q.reserved = 0;
        p.lanePoints[r.first + i] = q;
    }
    p.lanes[lane].first = static_cast<std::uint16_t>(r.first);
    p.lanes[lane].count = static_cast<std::uint16_t>(n);
    return true;
}

bool addMarker(Project& p, std::uint32_t at, const std::string& name) {
    if (at >= kSongEnd) return false;
    int count = markersInUse(p);
    int i = 0;
    while (i < count && p.markers[i].at < at) ++i;
    // A time holds one Marker, so adding there again renames the existing one. That needs no space
    // and works when the arena is full.
    if (i < count && p.markers[i].at == at) {
        setName(p.markers[i].name, name);
        return true;
    }
    if (count >= kMaxMarkers || p.markerCount >= kMaxMarkers) return false;
    // Makes room at the sorted place; sectionAt depends on the Markers being in time order.
    std::memmove(&p.markers[i + 1], &p.markers[i], sizeof(Marker) * (count - i));
    p.markers[i] = Marker{.at = at, .name = {}};
    setName(p.markers[i].name, name);
    p.markerCount = static_cast<std::uint8_t>(count + 1);
    return true;
}

}  // namespace kelvo
