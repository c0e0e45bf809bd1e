// Locks and automation Lanes, Clip keys to arena indexes, and Pattern lengths the Clips follow.
#include "edit/workspace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "edit/lane_points.h"
#include "model/arena.h"
#include "model/canonical.h"
#include "model/targets.h"

namespace kelvo::workspace {
namespace {

using automation::kFirstMacroTarget;
using automation::kTrackTargetCount;
using edit::Result;

// Edits Locks on notes, automation Lanes and Pattern lengths, answering each edit with refused,
// unchanged or applied. Lane edits first turn an owner and a target into a lane: drawLane and
// addPoint claim one through claimLane when none is held, while the others go through heldLane and
// leave the Project alone when there is none. Lock edits find the note by its Step and slot and
// then work on its packed list of Locks. Both Locks and Lanes store the target plus one, so that 0
// can mean empty.
constexpr int kPerformanceOwner = -1;

bool activeTrack(const Project& p, int track) { return track >= 0 && track < activeTrackCount(p); }
bool isDrums(const Project& p, int track) {
    return track >= 0 && track < kMaxTracks && p.tracks[track].kind == static_cast<std::uint8_t>(TrackKind::DRUMS);
}
// Bounds the stored count, so a larger one cannot admit targets beyond kMaxMacros.
int macroCount(const Track& t) { return std::min<int>(t.macroCount, kMaxMacros); }

// ---- Locks ----

bool lockable(bool drums, int target) {
    // A hit takes two targets only. For a melodic note the whole macro range passes, whatever the
    // Track's macroCount, unlike in checkLane.
    if (drums) return target == automation::kPitchTarget || target == 17;
    return (target >= 0 && target < kTrackTargetCount && target != 20 && target != 21) ||
           (target >= kFirstMacroTarget && target <= automation::kLastMacroTarget);
}

// 0.5 becomes 32768, since 32767.5 rounds up. The clamp does not stop NaN, so callers must check
// for a finite value first.
std::uint16_t lockUnits(float value) {
    return static_cast<std::uint16_t>(std::round(std::clamp(value, 0.0f, 1.0f) * 65535.0f));
}

// Arena index of the stored note in that slot of that Step, -1 for none.
int noteIndex(const Project& p, int track, int pattern, int step, int slot) {
    Range r = stepNotes(p, track, pattern, step);
    for (int i = r.first; i < r.second; ++i)
        if (p.notes[i].slot == slot && p.notes[i].note.velocity != 0) return i;
    return -1;
}

// Locks are packed from the front and the first target of 0 ends them, so a gap would hide the
// ones behind it.
int usedLocks(const Note& note) {
    int n = 0;
    while (n < kLocksPerNote && note.locks[n].target != 0) ++n;
    return n;
}

int lockSlot(const Note& note, int target) {
    for (int k = 0, n = usedLocks(note); k < n; ++k)
        if (note.locks[k].target == target + 1) return k;
    return -1;
}

// Moves the later Locks down one place to keep the list packed: removing the second of three puts
// the third at index 1. The last entry is cleared separately, as a full list has nothing to move
// into it.
bool removeLock(Note& note, int target) {
    int k = lockSlot(note, target);
    if (k < 0) return false;
    for (int j = k; j + 1 < kLocksPerNote; ++j) note.locks[j] = note.locks[j + 1];
    note.locks[kLocksPerNote - 1] = Lock{};
    return true;
}

bool lockArgs(const Project& p, int track, int step, int slot) {
    return activeTrack(p, track) && slot >= 0 && slot < kSlotsPerStep && step >= 0 && step < kMaxPatternLength;
}

// ---- Lanes ----

enum class LaneCheck { OK, NO_LANE, DRUMS };

// Decides whether an owner may automate a target. Callers treat both failures alike, except
// claimLane, which picks its message by them.
LaneCheck checkLane(const Project& p, int owner, int target) {
    if (owner == kPerformanceOwner)
        return target >= 0 && target < automation::kPerformanceEffectCount ? LaneCheck::OK : LaneCheck::NO_LANE;
    if (owner < 0 || owner > kMasterLaneOwner) return LaneCheck::NO_LANE;
    if (owner == kBusLaneOwnerI)
        return target >= automation::kFxChainTarget && target < automation::kFirstSendIITarget ? LaneCheck::OK
                                                                                               : LaneCheck::NO_LANE;
    if (owner == kBusLaneOwnerII)
        return target >= automation::kFirstSendIITarget && target <= automation::kLastBusTarget ? LaneCheck::OK
                                                                                                : LaneCheck::NO_LANE;
    if (owner == kMasterLaneOwner)
        return target >= automation::kFirstMasterTarget && target <= automation::kLastMasterTarget ? LaneCheck::OK
                                                                                                   : LaneCheck::NO_LANE;
    bool drums = isDrums(p, owner);
    bool ok = activeTrack(p, owner);
    // Macro targets are valid only up to the Track's own count: with three macros,
    // kFirstMacroTarget + 2 passes and + 3 does not. On Drums, targets 0 to 3 are refused.
    if (ok && target >= kFirstMacroTarget) ok = target - kFirstMacroTarget < macroCount(p.tracks[owner]);
    else if (ok) ok = target >= 0 && target < kTrackTargetCount && !(drums && target <= 3);
    if (ok) return LaneCheck::OK;
    return drums ? LaneCheck::DRUMS : LaneCheck::NO_LANE;
}

int groupSize(int owner) { return owner == kPerformanceOwner ? automation::kPerformanceEffectCount : 8; }

// A disabled lane may still carry a target and points, but it does not count as holding them.
bool holds(const AutomationLane& lane, int target) { return lane.enabled && lane.target == target + 1; }

// The global lane holding a valid target, -1 for none.
int heldLane(const Project& p, int owner, int target) {
    if (checkLane(p, owner, target) != LaneCheck::OK) return -1;
    int index = laneFor(p, owner, target);
    return index < 0 ? -1 : laneSlot(owner, index);
}

// A copy, so that it can be compared after an edit has rewritten the arena.
std::vector<LanePoint> pointsOf(const Project& p, int lane) {
    Range r = lanePoints(p, lane);
    return std::vector<LanePoint>(p.lanePoints.begin() + r.first, p.lanePoints.begin() + r.second);
}

// Compares raw bytes, flags and reserved included. Empty lists are settled first, because memcmp
// must not be given a null pointer.
bool samePoints(const std::vector<LanePoint>& a, const std::vector<LanePoint>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(LanePoint)) == 0);
}

}  // namespace

// ---- Pattern functions ----

int clipIndex(const Project& project, const ClipKey& key) {
    if (key.track < 0 || key.track >= kMaxTracks) return -1;
    // clipAt alone is not enough: the Clip it finds must also start exactly at the key.
    int i = clipAt(project, key.track, key.start);
    return i >= 0 && project.clips[i].start == key.start ? i : -1;
}

Result setPatternLength(Project& project, int track, int pattern, int length, bool follow) {
    int index = patternIndex(project, track, pattern);
    if (index < 0) return Result::refused("No such pattern");
    if (length < 1 || length > kMaxPatternLength) return Result::refused("Pattern length must be 1\u20131024 steps");
    // Taken before the Pattern is overwritten, because the loop needs it to recognise Clips that
    // ended with the old length.
    std::int64_t oldLength = project.patterns[index].length;
    if (length == oldLength) return Result::unchanged();
    project.patterns[index].length = static_cast<std::uint16_t>(length);
    Range run = trackClips(project, track);
    for (int i = run.first; i < run.second; ++i) {
        Clip& c = project.clips[i];
        if (c.pattern != pattern) continue;
        // A Clip may grow only up to the next Clip on the Track, or to the Song's end for the last
        // one.
        std::int64_t next = i + 1 < run.second ? project.clips[i + 1].start : kSongEnd;
        std::int64_t room = next - c.start;
        std::int64_t end = static_cast<std::int64_t>(c.offset) + c.length;
        if (c.repeats == 0) {
            // A Clip without repeats follows when it ended exactly with the Pattern or would now
            // run past it. From 16 to 32 steps, offset 4 and length 12 become length 28, or 20 if
            // the next Clip starts 20 steps after this one. A Clip trimmed to 8 steps keeps its
            // length. With an offset at or beyond the new length the Clip is left alone.
            if (length > c.offset && (end == oldLength || end > length))
                c.length = static_cast<std::uint32_t>(std::min<std::int64_t>(length - c.offset, room));
        } else if (follow && c.length == oldLength) {
            c.length = static_cast<std::uint32_t>(std::min<std::int64_t>(room, length));
        }
    }
    canonical(project);
    return Result::applied();
}

// ---- Locks ----

float lockValue(const Project& project, int track, int pattern, int step, int slot, int target) {
    // -1 stands for no Lock; a stored value comes back as 0 to 1.
    if (!lockArgs(project, track, step, slot) || !lockable(isDrums(project, track), target)) return -1;
    int i = noteIndex(project, track, pattern, step, slot);
    if (i < 0) return -1;
    const Note& note = project.notes[i].note;
    int k = lockSlot(note, target);
    return k < 0 ? -1 : note.locks[k].value / 65535.0f;
}

bool hasLocks(const Project& project, int track, int pattern, int target) {
    if (track < 0 || track >= kMaxTracks) return false;
    int length = patternLength(project, track, pattern);
    Range r = patternNotes(project, track, pattern);
    // Notes beyond the Pattern's length do not count here, although clearLocks clears them too.
    for (int i = r.first; i < r.second; ++i)
        if (project.notes[i].step < length && lockSlot(project.notes[i].note, target) >= 0) return true;
    return false;
}

Result setLock(Project& project, int track, int pattern, int step, int slot, int target, float value) {
    if (track < 0) return Result::refused("A Lock belongs to a Note");
    bool drums = isDrums(project, track);
    int i = -1;
    // i stays -1 for bad arguments, an unlockable target or a missing note, so one refusal covers
    // all three.
    if (lockArgs(project, track, step, slot) && lockable(drums, target))
        i = noteIndex(project, track, pattern, step, slot);
    if (i < 0) return Result::refused(drums ? "A hit locks only PITCH and DECAY" : "A Lock belongs to a Note");
    if (step >= patternLength(project, track, pattern)) return Result::refused("Step outside the pattern");
    // Must come before lockUnits, as converting NaN to an integer is undefined.
    if (!std::isfinite(value)) return Result::refused("Invalid lock value");
    Note& note = project.notes[i].note;
    std::uint16_t units = lockUnits(value);
    int k = lockSlot(note, target);
    if (k >= 0) {
        // Compared in stored units, so 0.5 and 0.500001 are the same value and report unchanged.
        if (note.locks[k].value == units) return Result::unchanged();
        note.locks[k].value = units;
        return Result::applied();
    }
    // The limit applies to new targets only; a Lock already on the note can be changed while the
    // list is full.
    int used = usedLocks(note);
    if (used >= kLocksPerNote) return Result::refused("This Note holds eight Locks: clear one first");
    note.locks[used] = Lock{.target = static_cast<std::uint8_t>(target + 1), .reserved = 0, .value = units};
    return Result::applied();
}

Result clearLock(Project& project, int track, int pattern, int step, int slot, int target) {
    // lockable is not asked, so a Lock that could not be set on this note can still be cleared. Up
    // to 254 the target plus one fits in a byte.
    if (!lockArgs(project, track, step, slot) || target < 0 || target > 254) return Result::unchanged();
    int i = noteIndex(project, track, pattern, step, slot);
    if (i < 0 || !removeLock(project.notes[i].note, target)) return Result::unchanged();
    return Result::applied();
}

Result clearLocks(Project& project, int track, int pattern, int target) {
    if (track < 0 || track >= kMaxTracks) return Result::unchanged();
    bool changed = false;
    Range r = patternNotes(project, track, pattern);
    for (int i = r.first; i < r.second; ++i) {
        const PatternNote& n = project.notes[i];
        // Removing a Lock leaves the note in its place, so the range stays valid through the loop.
        changed |= clearLock(project, track, pattern, n.step, n.slot, target).changed;
    }
    return changed ? Result::applied() : Result::unchanged();
}

// ---- Lanes ----

int laneSlot(int owner, int index) { return index + (owner < 0 ? kPerformanceLaneFirst : owner * 8); }

// Answers the index within the owner's group, not in the Project's lanes; laneSlot converts it, so
// index 5 of owner 2 is lane 21.
int laneFor(const Project& project, int owner, int target) {
    if (checkLane(project, owner, target) != LaneCheck::OK) return -1;
    for (int i = 0; i < groupSize(owner); ++i)
        if (holds(project.lanes[laneSlot(owner, i)], target)) return i;
    return -1;
}

Result claimLane(Project& project, int owner, int target, int& index) {
    index = -1;
    switch (checkLane(project, owner, target)) {
        case LaneCheck::OK: break;
        case LaneCheck::DRUMS: return Result::refused("A Drums track has no Engine parameters");
        case LaneCheck::NO_LANE: return Result::refused("No such lane");
    }
    // A lane already held is handed back as unchanged, with index set, so callers can go on with
    // it either way.
    if (int held = laneFor(project, owner, target); held >= 0) {
        index = held;
        return Result::unchanged();
    }
    // Twelve entries fit the largest group, the performance lanes.
    int order[12];
    int n = 0;
    if (owner < 0 || owner >= kBusLaneOwnerI) {
        for (int i = 0; i < groupSize(owner); ++i) order[n++] = i;
    } else if (target <= 3) {
        // Each Engine control prefers the lane of its own number.
        order[n++] = target;
        for (int i = 4; i < 8; ++i) order[n++] = i;
        for (int i = 0; i < 4; ++i)
            if (i != target) order[n++] = i;
    } else {
        // Other targets try the upper four lanes first, leaving the lower four to the Engine
        // controls as long as possible. Engine control 2 searches 2, 4, 5, 6, 7, 0, 1, 3.
        for (int i : {4, 5, 6, 7, 0, 1, 2, 3}) order[n++] = i;
    }
    int taken = -1;
    // The first pass takes only lanes without target and points. The second accepts any disabled
    // lane, whose leftovers are then lost.
    for (int k = 0; k < n && taken < 0; ++k) {
        const AutomationLane& lane = project.lanes[laneSlot(owner, order[k])];
        if (!lane.enabled && lane.target == 0 && lane.count == 0) taken = order[k];
    }
    for (int k = 0; k < n && taken < 0; ++k)
        if (!project.lanes[laneSlot(owner, order[k])].enabled) taken = order[k];
    if (taken < 0) {
        if (owner < 0) return Result::refused("All twelve master lanes are in use");
        if (owner >= kBusLaneOwnerI) return Result::refused("All eight lanes of this row are in use");
        return Result::refused("All eight lanes of this track are in use");
    }
    int lane = laneSlot(owner, taken);
    // Clearing goes first: it drops the leftover points, and the new target and enabled flag are
    // set on the emptied lane.
    kelvo::clearLane(project, lane);
    project.lanes[lane].target = static_cast<std::uint8_t>(target + 1);
    project.lanes[lane].enabled = true;
    index = taken;
    return Result::applied();
}

Result drawLane(Project& project, int owner, int target, double time1, float value1, double time2, float value2) {
    if (!std::isfinite(time1) || !std::isfinite(time2) || !std::isfinite(value1) || !std::isfinite(value2))
        return Result::refused("Invalid lane point");
    // A lane claimed here is given back when the segment does not fit, so a refusal changes nothing.
    std::unique_ptr<Project> before;
    // The costly copy of the whole Project is made only when a lane is about to be claimed.
    if (checkLane(project, owner, target) == LaneCheck::OK && laneFor(project, owner, target) < 0)
        before = std::make_unique<Project>(project);
    int index = -1;
    Result claim = claimLane(project, owner, target, index);
    if (!claim.ok) return claim;
    int lane = laneSlot(owner, index);
    // Times and values swap together, so a segment drawn backwards keeps each value at its own
    // time.
    if (time2 < time1) {
        std::swap(time1, time2);
        std::swap(value1, value2);
    }
    // Past the Song's end every time reads as its end, so clamping there changes no point.
    double end = static_cast<double>(kSongEnd);
    time1 = std::clamp(time1, 0.0, end);
    time2 = std::clamp(time2, time1, end);
    std::vector<LanePoint> old = pointsOf(project, lane);
    if (!automation::writeSegment(project, lane, time1, time2, std::clamp(value1, 0.0f, 1.0f),
                                  std::clamp(value2, 0.0f, 1.0f))) {
        if (before) project = *before;
        return Result::refused("Project full");
    }
    // A newly claimed lane counts as a change by itself; otherwise the points decide, so redrawing
    // the same line reports unchanged.
    return claim.changed || !samePoints(old, pointsOf(project, lane)) ? Result::applied() : Result::unchanged();
}

Result clearLane(Project& project, int owner, int target) {
    int lane = heldLane(project, owner, target);
    if (lane < 0) return Result::unchanged();
    // Qualified, because the plain name would find the function of this namespace.
    kelvo::clearLane(project, lane);
    return Result::applied();
}

Result addPoint(Project& project, int owner, int target, std::uint32_t time, int& index, float value) {
    index = -1;
    if (!std::isfinite(value)) return Result::refused("Invalid lane point");
    std::unique_ptr<Project> before;
    if (checkLane(project, owner, target) == LaneCheck::OK && laneFor(project, owner, target) < 0)
        before = std::make_unique<Project>(project);
    int group = -1;
    Result claim = claimLane(project, owner, target, group);
    if (!claim.ok) return claim;
    // index stays -1 until the insertion has succeeded. On failure the time tells which of the two
    // messages applies, and a lane claimed for this point is given back.
    int at = automation::insertPoint(project, laneSlot(owner, group), time, std::clamp(value, 0.0f, 1.0f));
    if (at < 0) {
        if (before) project = *before;
        return Result::refused(time > automation::kMaxLaneTime ? "Past the Song's end"
                                                               : "Two points are on this time already");
    }
    index = at;
    return Result::applied();
}

Result movePoints(Project& project, int owner, int target, std::span<const int> indexes, std::int64_t timeOffset,
                  float valueOffset) {
    int lane = heldLane(project, owner, target);
    if (lane < 0 || indexes.empty()) return Result::unchanged();
    std::vector<LanePoint> old = pointsOf(project, lane);
    if (!automation::movePoints(project, lane, indexes.data(), static_cast<int>(indexes.size()), timeOffset,
                                valueOffset))
        return Result::refused("No such point");
    // The points are compared afterwards, so a move that ends where it began reports unchanged.
    return samePoints(old, pointsOf(project, lane)) ? Result::unchanged() : Result::applied();
}

Result deletePoints(Project& project, int owner, int target, std::span<const int> indexes) {
    int lane = heldLane(project, owner, target);
    if (lane < 0 || indexes.empty()) return Result::unchanged();
    if (!automation::deletePoints(project, lane, indexes.data(), static_cast<int>(indexes.size())))
        return Result::refused("No such point");
    // An emptied track or bus lane is given back; a performance lane stays in its effect's place.
    if (owner >= 0 && project.lanes[lane].count == 0) kelvo::clearLane(project, lane);
    return Result::applied();
}

Result setRest(Project& project, int owner, int target, std::span<const int> indexes, bool rest) {
    int lane = heldLane(project, owner, target);
    if (lane < 0) return Result::unchanged();
    std::vector<LanePoint> pts = pointsOf(project, lane);
    int k = static_cast<int>(pts.size());
    // One flag per point makes repeated indexes harmless and their order irrelevant. All are
    // checked before the lane is written.
    std::vector<char> chosen(k, 0);
    for (int i : indexes) {
        if (i < 0 || i >= k) return Result::refused("No such point");
        chosen[i] = 1;
    }
    auto isRest = [](const LanePoint& q) { return (q.flags & 1) != 0; };
    auto restAt = [](std::uint32_t time) { return LanePoint{.time = time, .value = 0, .flags = 1, .reserved = 0}; };
    std::vector<LanePoint> out;
    // A point yields at most two, itself and a rest.
    out.reserve(pts.size() * 2);
    if (rest) {
        for (int i = 0; i < k;) {
            if (!chosen[i]) {
                out.push_back(pts[i++]);
                continue;
            }
            const LanePoint p = pts[i];
            // Neighbouring chosen points collapse into one rest at the first one's time. Choosing
            // the middle two of four points at 0, 16, 32 and 48 leaves 0, 16, a rest at 16, and
            // 48.
            int next = i + 1;
            while (next < k && chosen[next]) ++next;
            if (isRest(p)) {
                out.push_back(p);
            } else if (!out.empty() && out.back().time == p.time) {
                // p is the second half of a jump here, so the rest replaces it; adding one would
                // put three points on one time.
                out.push_back(restAt(p.time));
            } else {
                // The level stays in front of the rest, so the curve still arrives at it before
                // the Lane goes silent.
                out.push_back(p);
                out.push_back(restAt(p.time));
            }
            // If p was the first half of a jump, its other half is dropped, or it would end the
            // rest at once.
            i = next;
            while (i < k && !chosen[i] && pts[i].time == p.time) ++i;
        }
    } else {
        // A rest holds no level of its own, so the target's baseline supplies one, or 0 when that
        // is not finite.
        float base = owner == kPerformanceOwner ? automation::masterBaseline(target)
                                                : automation::targetBaseline(project, owner, target);
        if (!std::isfinite(base)) base = 0;
        auto r = static_cast<std::uint16_t>(std::round(std::clamp(base, 0.0f, 1.0f) * 65535.0f));
        for (int i = 0; i < k; ++i) {
            const LanePoint& p = pts[i];
            if (!chosen[i] || !isRest(p)) {
                out.push_back(p);
                continue;
            }
            // A level already stands on this time, so the rest just goes and that level carries
            // on.
            if (!out.empty() && out.back().time == p.time && !isRest(out.back())) continue;
            out.push_back(LanePoint{.time = p.time, .value = r, .flags = 0, .reserved = 0});
        }
    }
    // Tested before storing, so a choice that alters nothing cannot be refused for lack of room.
    if (samePoints(out, pts)) return Result::unchanged();
    if (!setLanePoints(project, lane, out.data(), static_cast<int>(out.size())))
        return Result::refused("No room for more points");
    return Result::applied();
}

// Only a held lane is thinned, and the result is applied when simplify answers at least 1.
Result simplifyLane(Project& project, int owner, int target, std::uint32_t from, std::uint32_t to, double xScale,
                    double yScale, double tolerance) {
    int lane = heldLane(project, owner, target);
    if (lane < 0) return Result::unchanged();
    return automation::simplify(project, lane, from, to, xScale, yScale, tolerance) >= 1 ? Result::applied()
                                                                                         : Result::unchanged();
}

}  // namespace kelvo::workspace
