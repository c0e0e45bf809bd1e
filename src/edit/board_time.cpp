// Time ranges and Sections: the time operations across Clips, Lanes and Markers.
#include "edit/board_time.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "edit/board.h"
#include "edit/time_plan.h"
#include "model/arena.h"
#include "model/canonical.h"

namespace kelvo::board {

namespace {

constexpr const char* kSelectTime = "Select a time first";
constexpr const char* kFull = "Project full";
constexpr const char* kSongEnds = "No room: the song ends there";

// A reversed range counts as empty too, so past this test lengthOf is positive.
bool empty(TimeRange r) { return r.from >= r.to; }
std::int64_t lengthOf(TimeRange r) { return static_cast<std::int64_t>(r.to) - r.from; }
bool copying(std::uint32_t flags) { return (flags & kTimeModeMask) != 0; }

std::int64_t loopLength(const Project& project, int track, int pattern) {
    return std::max<std::int64_t>(patternLength(project, track, pattern), 1);
}

// The Pattern offset of a piece that starts `steps` into the Clip: offset 10 plus 8 Steps on a 16
// Step Pattern gives 2.
std::uint16_t phase(const Project& project, const Clip& c, std::int64_t steps) {
    return static_cast<std::uint16_t>((steps + c.offset) % loopLength(project, c.track, c.pattern));
}

int markersInUse(const Project& project) { return std::min<int>(project.markerCount, kMaxMarkers); }

std::vector<Marker> markerList(const Project& project) {
    return std::vector<Marker>(project.markers.begin(), project.markers.begin() + markersInUse(project));
}

const char* remapRefusal(Project& work, const Project& old, const TimePlan& plan) {
    bool full = false;
    if (remapLanes(work, old, plan, full)) return nullptr;
    // The flag tells the two failures apart: when it is still false, the reason given is the
    // song's end.
    return full ? kFull : kSongEnds;
}

void append(TimePlan& plan, const TimePlan& more) { plan.insert(plan.end(), more.begin(), more.end()); }

// The work copy replaces the Project when, made canonical, it differs from it.
bool commit(Project& project, Project& work) {
    // Made canonical before comparing, so a work copy that differs only in how its data is
    // arranged does not count as a change.
    canonical(work);
    if (sameBytes(work, project)) return false;
    project = work;
    return true;
}

// Steps all of one Track's Clips starting at or after `at` by `by`; false when one would leave the Song.
bool shiftClips(Project& work, int track, std::int64_t at, std::int64_t by) {
    // The first loop only tests and the second one writes, so on false no Clip has moved.
    Range run = trackClips(work, track);
    for (int i = run.first; i < run.second; ++i) {
        const Clip& c = work.clips[i];
        if (c.start < at) continue;
        std::int64_t start = c.start + by;
        if (start < 0 || start + c.length > kSong) return false;
    }
    for (int i = run.first; i < run.second; ++i) {
        Clip& c = work.clips[i];
        if (c.start >= at) c.start = static_cast<std::uint32_t>(c.start + by);
    }
    return true;
}

// Splits the Clip covering `at` that starts before it; null or the refusal.
const char* splitAt(Project& work, int track, std::int64_t at) {
    int i = clipAt(work, track, at);
    if (i < 0) return nullptr;
    Clip c = work.clips[i];
    if (c.start >= at || clipEnd(c) <= at) return nullptr;
    // Tested before the head is shortened, so a refusal for lack of room changes nothing.
    if (std::min<int>(work.clipCount, kMaxClips) >= kMaxClips) return kFull;
    Clip tail = c;
    tail.start = static_cast<std::uint32_t>(at);
    tail.length = static_cast<std::uint32_t>(clipEnd(c) - at);
    tail.offset = phase(work, c, at - c.start);
    // The head gives up its end before the tail is added, so the two never overlap in the arena.
    work.clips[i].length = static_cast<std::uint32_t>(at - c.start);
    if (!addClip(work, tail)) return kFull;
    return nullptr;
}

// The moving part of moveTime, on a work copy; null or the refusal. D is the destination start.
const char* moveInto(Project& work, const Project& old, TimeRange range, std::int64_t offset, std::uint32_t flags) {
    const std::int64_t length = lengthOf(range);
    const std::int64_t d = range.from + offset;
    const bool insert = (flags & kTimeInsert) != 0;
    const bool newPatterns = (flags & kTimeModeMask) == kTimeCopyNew;
    const int tracks = activeTrackCount(old);

    for (int track = 0; track < tracks; ++track) {
        // The pieces are taken from old, not from work, so they survive the clearing below even
        // where source and destination overlap.
        std::vector<Clip> pieces;
        Range run = trackClips(old, track);
        for (int i = run.first; i < run.second; ++i) {
            const Clip& c = old.clips[i];
            std::int64_t lo = std::max<std::int64_t>(c.start, range.from);
            std::int64_t hi = std::min<std::int64_t>(clipEnd(c), range.to);
            if (lo >= hi) continue;
            Clip piece = c;
            piece.start = static_cast<std::uint32_t>(lo);
            piece.length = static_cast<std::uint32_t>(hi - lo);
            // A piece that begins inside its Clip starts at the matching point of the Pattern, so
            // it sounds as it did in place.
            piece.offset = phase(old, c, lo - c.start);
            pieces.push_back(piece);
        }
        // A move empties its source but does not close the hole; moveSections does that afterwards
        // with cutTime.
        if (!copying(flags) && !clearSpan(work, track, range.from, range.to)) return kFull;
        if (insert) {
            // shiftClips looks only at starts, so a Clip running across d is split first;
            // otherwise its later part would stay where the new time goes.
            if (const char* why = splitAt(work, track, d)) return why;
            if (!shiftClips(work, track, d, length)) return kSongEnds;
        } else if (!clearSpan(work, track, static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(d + length))) {
            return kFull;
        }
        std::map<int, int> copies;  // one new Pattern per source Pattern of this Track
        for (Clip piece : pieces) {
            if (newPatterns) {
                auto it = copies.find(piece.pattern);
                if (it == copies.end()) {
                    // The source Pattern is still in work at this point, because clearSpan takes
                    // out Clips and not Patterns.
                    int id = copyPatternTo(work, track, piece.pattern, track);
                    if (id < 0) return kFull;
                    it = copies.emplace(piece.pattern, id).first;
                }
                piece.pattern = static_cast<std::uint16_t>(it->second);
            }
            piece.start = static_cast<std::uint32_t>(piece.start + offset);
            if (!addClip(work, piece)) return work.clipCount >= kMaxClips ? kFull : "No room there";
        }
    }

    // Plan positions are Steps times 16. A move starts from a plan without the source range, a
    // copy from the whole time.
    TimePlan base = copying(flags) ? TimePlan(wholeTime.begin(), wholeTime.end())
                                   : cutPlan(range.from * std::int64_t{16}, range.to * std::int64_t{16});
    // The plan has three parts: the time before d, the range shifted to d, and what follows.
    // Copying 0 to 16 to Step 32 with insertion keeps everything up to 32, puts the range at 32 to
    // 48 and moves the old 32 to 48.
    TimePlan plan = restrictPlan(base, kOpenStart, d * 16, 0);
    append(plan, restrictPlan(wholeTime, range.from * std::int64_t{16}, range.to * std::int64_t{16}, offset * 16));
    if (insert) append(plan, restrictPlan(base, d * 16, kOpenEnd, length * 16));
    else append(plan, restrictPlan(base, (d + length) * 16, kOpenEnd, 0));
    if (const char* why = remapRefusal(work, old, plan)) return why;

    std::vector<Marker> kept;
    std::vector<Marker> moved;
    for (const Marker& m : markerList(old)) {
        // A Marker exactly at range.to belongs to the time after the range and does not travel
        // with it.
        bool inside = m.at >= range.from && m.at < range.to;
        if (inside) {
            Marker copy = m;
            copy.at = static_cast<std::uint32_t>(m.at + offset);
            moved.push_back(copy);
        }
        if (inside && !copying(flags)) continue;
        Marker k = m;
        // Inserting moves the remaining Markers from d onwards along with the Clips; overwriting
        // drops those within the destination instead.
        if (insert && k.at >= d) {
            std::int64_t at = k.at + length;
            if (at >= kSong) return kFull;
            k.at = static_cast<std::uint32_t>(at);
        } else if (!insert && k.at >= d && k.at < d + length) {
            continue;
        }
        kept.push_back(k);
    }
    // The order does not matter here, since storeMarkers sorts the list.
    kept.insert(kept.end(), moved.begin(), moved.end());
    if (!storeMarkers(work, kept)) return kFull;
    return nullptr;
}

}  // namespace

TimeRange sectionRange(const Project& project, std::int64_t step) {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    // The step is clamped to the song first, so a position outside it gives the Section at the
    // nearer end.
    sectionAt(project, std::clamp<std::int64_t>(step, 0, kSong), begin, end);
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    return TimeRange{static_cast<std::uint32_t>(std::clamp<std::int64_t>(begin, 0, kMax)),
                     static_cast<std::uint32_t>(std::clamp<std::int64_t>(end, 0, kMax))};
}

// The edges rise strictly from 0: a Marker at 0 or on an earlier Marker's Step adds nothing.
// Markers at 16 and 32 in a song ending at 64 give 0, 16, 32 and 64.
std::vector<std::uint32_t> sectionEdges(const Project& project) {
    std::vector<std::uint32_t> edges{0};
    for (const Marker& m : markerList(project))
        if (m.at > edges.back()) edges.push_back(m.at);
    std::uint32_t end = songEnd(project);
    if (end > edges.back()) edges.push_back(end);
    return edges;
}

bool wholeSections(const Project& project, TimeRange range) {
    // Without Markers there are no Sections to move, although 0 and the song's end would still
    // count as edges.
    if (empty(range) || markersInUse(project) == 0) return false;
    std::vector<std::uint32_t> edges = sectionEdges(project);
    auto has = [&](std::uint32_t s) { return std::find(edges.begin(), edges.end(), s) != edges.end(); };
    return has(range.from) && has(range.to);
}

std::uint32_t sectionDrop(const Project& project, TimeRange range, double position, bool copy) {
    std::uint32_t best = 0;
    // A NaN position compares false everywhere and lands on Step 0.
    double bestDistance = std::numeric_limits<double>::infinity();
    const double length = static_cast<double>(lengthOf(range));
    for (std::uint32_t edge : sectionEdges(project)) {
        // Edges inside the range are left out, as moveSections refuses to drop Sections within
        // themselves.
        if (range.from < edge && edge < range.to) continue;
        double at = edge;
        // Moving to the right also closes the gap left behind, so the Sections end up one length
        // earlier. Range 16 to 32 dropped at edge 64 starts at 48, and 48 is what gets compared
        // with the position.
        if (!copy && edge > range.from) at -= length;
        double distance = std::fabs(at - position);
        if (distance < bestDistance) {
            bestDistance = distance;
            // Returns the edge as it is before the move, which is how moveSections takes its
            // destination. On a tie the earlier edge stays.
            best = edge;
        }
    }
    return best;
}

std::vector<Cut> timeOverwritten(const Project& project, TimeRange range, std::int64_t offset, std::uint32_t flags) {
    std::vector<Cut> cuts;
    if ((flags & kTimeInsert) || empty(range)) return cuts;
    // Bounded so that the sums below cannot overflow; four song lengths already lie beyond any
    // Clip in the song.
    offset = std::clamp(offset, -4 * kSong, 4 * kSong);
    const std::int64_t d = range.from + offset;
    const std::int64_t e = d + lengthOf(range);
    auto add = [&](int track, std::int64_t lo, std::int64_t hi) {
        if (lo < hi) cuts.push_back(Cut{track, static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi)});
    };
    for (int track = 0, n = activeTrackCount(project); track < n; ++track) {
        Range run = trackClips(project, track);
        for (int i = run.first; i < run.second; ++i) {
            const Clip& c = project.clips[i];
            std::int64_t lo = std::max<std::int64_t>(c.start, d);
            std::int64_t hi = std::min<std::int64_t>(clipEnd(c), e);
            if (lo >= hi) continue;
            if (copying(flags)) {
                add(track, lo, hi);
            } else {
                // In a move the source range is emptied anyway, so only the parts of the overlap
                // outside it are lost. Moving 16 to 32 by 8 over a Clip at 0 to 64 overlaps 24 to
                // 40 and reports just 32 to 40.
                add(track, lo, std::min<std::int64_t>(hi, range.from));
                add(track, std::max<std::int64_t>(lo, range.to), hi);
            }
        }
    }
    return cuts;
}

edit::Result moveTime(Project& project, TimeRange& range, std::int64_t offset, std::uint32_t flags) {
    if (empty(range)) return edit::Result::refused(kSelectTime);
    if (offset == 0 && !copying(flags)) return edit::Result::unchanged();
    // Both limits are tested on the bare offset first, so the sum in the next test cannot
    // overflow.
    if (offset < -static_cast<std::int64_t>(range.from))
        return edit::Result::refused("Time starts at the song's start at the earliest");
    if (offset > kSong || range.from + offset + lengthOf(range) > kSong) return edit::Result::refused(kSongEnds);

    auto work = std::make_unique<Project>(project);
    if (const char* why = moveInto(*work, project, range, offset, flags)) return edit::Result::refused(why);
    // When nothing differs, the range stays where it was as well; it follows the time only after a
    // real change.
    if (!commit(project, *work)) return edit::Result::unchanged();
    const std::int64_t d = range.from + offset;
    range = TimeRange{static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(d + lengthOf(range))};
    return edit::Result::applied();
}

edit::Result repeatTime(Project& project, TimeRange& range) {
    if (empty(range)) return edit::Result::refused(kSelectTime);
    // The copy goes directly behind the range and pushes later time on by its length. The range
    // then marks the copy, so 16 to 32 becomes 32 to 48 and a second call carries on from there.
    return moveTime(project, range, lengthOf(range), kTimeCopyNew | kTimeInsert);
}

// Empties Clips and Lanes within the range but keeps the time itself, so nothing later moves and
// the Markers stay.
edit::Result clearTime(Project& project, TimeRange range) {
    if (empty(range)) return edit::Result::refused(kSelectTime);
    auto work = std::make_unique<Project>(project);
    for (int track = 0, n = activeTrackCount(project); track < n; ++track)
        if (!clearSpan(*work, track, range.from, range.to)) return edit::Result::refused(kFull);
    if (const char* why =
            remapRefusal(*work, project, cutPlan(range.from * std::int64_t{16}, range.to * std::int64_t{16})))
        return edit::Result::refused(why);
    if (!commit(project, *work)) return edit::Result::unchanged();
    return edit::Result::applied("Cleared");
}

// Takes the range out and closes the gap. Each Track is cleared and pulled left first, then the
// Lanes and Markers follow by the same length.
edit::Result cutTime(Project& project, TimeRange range) {
    if (empty(range)) return edit::Result::refused(kSelectTime);
    const std::int64_t length = lengthOf(range);
    auto work = std::make_unique<Project>(project);
    for (int track = 0, n = activeTrackCount(project); track < n; ++track) {
        if (!clearSpan(*work, track, range.from, range.to)) return edit::Result::refused(kFull);
        // After clearing, the Clips that move start at range.to or later, so they land at
        // range.from or later and never before Step 0.
        shiftClips(*work, track, range.to, -length);
        Range run = trackClips(*work, track);
        for (int i = run.first; i + 1 < run.second; ++i) {
            Clip& a = work->clips[i];
            const Clip& b = work->clips[i + 1];
            if (clipEnd(a) != range.from || b.start != range.from || a.pattern != b.pattern) continue;
            // The two parts are joined only if the second goes on exactly where the first stops.
            // On a 16 Step Pattern, cutting 16 to 32 from a Clip at 0 to 64 fits and gives one
            // Clip of 48; cutting 16 to 24 leaves an offset of 8, so the parts stay separate.
            if (b.offset != (a.length + a.offset) % loopLength(*work, track, a.pattern)) continue;
            a.length += b.length;
            // The joined Clip loops when either part did or it now runs past the Pattern's end.
            std::int64_t patternSteps = patternLength(*work, track, a.pattern);
            if (b.repeats == 1 || a.offset + static_cast<std::int64_t>(a.length) > patternSteps) a.repeats = 1;
            // dropClips shifts the arena under a and b, so neither is used after it. The break is
            // enough because a Track has only one seam at range.from.
            dropClips(*work, {i + 1});
            break;
        }
    }
    // Only the time before and after the range is in the plan; the range is in neither part and so
    // drops out.
    TimePlan plan = restrictPlan(wholeTime, kOpenStart, range.from * std::int64_t{16}, 0);
    append(plan, restrictPlan(wholeTime, range.to * std::int64_t{16}, kOpenEnd, -length * 16));
    if (const char* why = remapRefusal(*work, project, plan)) return edit::Result::refused(why);

    std::vector<Marker> kept;
    for (Marker m : markerList(project)) {
        if (m.at >= range.from && m.at < range.to) continue;
        // A Marker exactly at range.to lands on range.from and so marks the seam.
        if (m.at >= range.to) m.at = static_cast<std::uint32_t>(m.at - length);
        kept.push_back(m);
    }
    if (!storeMarkers(*work, kept)) return edit::Result::refused(kFull);
    if (!commit(project, *work)) return edit::Result::unchanged();
    return edit::Result::applied("Cut the time");
}

// A move is done in two steps: moveTime inserts the Sections at the destination, then cutTime
// removes the time they left. Both work on one copy, so a refusal in the second step also undoes
// the first.
edit::Result moveSections(Project& project, TimeRange& range, std::uint32_t destination, std::uint32_t flags) {
    if (empty(range)) return edit::Result::refused(kSelectTime);
    if (destination > range.from && destination < range.to)
        return edit::Result::refused("Drop the sections outside themselves");
    const bool move = !copying(flags);
    // Dropping Sections at either of their own ends leaves the order as it is.
    if (move && (destination == range.from || destination == range.to)) return edit::Result::unchanged();

    auto work = std::make_unique<Project>(project);
    bool markerAtStart = markersInUse(*work) > 0 && work->markers[0].at == 0;
    // Time before the first Marker has none of its own. With a Marker at 0 that opening stretch
    // keeps its start marked when it is moved or when Sections are inserted before it.
    if ((destination == 0 || range.from == 0) && !markerAtStart && !addMarker(*work, 0, ""))
        return edit::Result::refused(kFull);

    TimeRange moved = range;
    edit::Result r = moveTime(*work, moved, static_cast<std::int64_t>(destination) - range.from,
                              (flags & kTimeModeMask) | kTimeInsert);
    if (!r.ok) return r;
    const std::uint32_t length = range.to - range.from;
    TimeRange result = moved;
    if (move) {
        bool before = destination < range.from;
        // Inserting before the range has pushed the hole right by its length: moving 32 to 48 to
        // Step 0 leaves it at 48 to 64. Inserting after the range leaves the hole in place.
        TimeRange vacated = before ? TimeRange{range.from + length, range.to + length} : range;
        edit::Result cut = cutTime(*work, vacated);
        if (!cut.ok) return cut;
        // When the hole lies before the landed Sections, closing it pulls them left. Moving 0 to
        // 16 to Step 48 lands them at 48 to 64 and ends with 32 to 48.
        result = before ? TimeRange{destination, destination + length} : TimeRange{destination - length, destination};
    }
    if (!commit(project, *work)) return edit::Result::unchanged();
    range = result;
    return edit::Result::applied();
}

// Takes the Markers in any order and replaces the whole list. All tests come before the first
// write, so on false the Project's Markers are unchanged.
bool storeMarkers(Project& project, std::vector<Marker> markers) {
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.at < b.at; });
    std::vector<Marker> out;
    for (const Marker& m : markers) {
        if (m.at >= kSongEnd) return false;
        // Two Markers cannot share a Step. The sort is stable, so the one given later in the list
        // wins.
        if (!out.empty() && out.back().at == m.at) out.back() = m;
        else out.push_back(m);
    }
    if (out.size() > static_cast<std::size_t>(kMaxMarkers)) return false;
    std::fill(project.markers.begin(), project.markers.end(), Marker{});
    std::copy(out.begin(), out.end(), project.markers.begin());
    project.markerCount = static_cast<std::uint8_t>(out.size());
    return true;
}

}  // namespace kelvo::board
