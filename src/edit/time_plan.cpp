// Time plans and the rebuild of automation Lanes by them.
#include "edit/time_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/arena.h"

namespace kelvo::board {
namespace {

using Points = std::vector<LanePoint>;

// Turns old automation points into new ones by a list of time pieces. remapLanes runs rebuild on
// each Lane that has points, apart from those of inactive tracks, and stores the results once they
// all fit. rebuild copies the points inside each piece, samples the old curve at the piece's
// closed ends, sorts everything by time and then removes points at the seams that no longer shape
// the curve. cutPlan, restrictPlan and moved make or adapt the pieces, whose times and shift must
// change together.
constexpr std::int64_t kMaxTime = static_cast<std::int64_t>(kSongEnd) * 16;

bool isRest(const LanePoint& p) { return (p.flags & 1) != 0; }
bool sameLevel(const LanePoint& a, const LanePoint& b) { return a.value == b.value && a.flags == b.flags; }

// A time point under construction: 64-bit, so a point past the Song's end is seen before it is
// stored.
struct Pending {
    std::int64_t time;
    LanePoint point;
};

// The old Lane's level at t, as a point: just after t counts a jump at t, just before it the
// value arriving there.
LanePoint sample(const Points& pts, std::int64_t t, bool after) {
    auto it = after ? std::upper_bound(pts.begin(), pts.end(), t,
                                       [](std::int64_t v, const LanePoint& q) { return v < q.time; })
                    : std::lower_bound(pts.begin(), pts.end(), t,
                                       [](const LanePoint& q, std::int64_t v) { return q.time < v; });
    auto level = [](const LanePoint& q) {
        LanePoint out{};
        if (isRest(q)) out.flags = 1;
        else out.value = q.value;
        return out;
    };
    // Before the first point its level holds, and after the last one that level holds. pts must
    // not be empty, which remapLanes ensures by keeping empty Lanes away from rebuild.
    if (it == pts.begin()) return level(pts.front());
    const LanePoint& p = *(it - 1);
    if (it == pts.end()) return level(p);
    const LanePoint& n = *it;
    if (isRest(p)) return LanePoint{.time = 0, .value = 0, .flags = 1, .reserved = 0};
    if (isRest(n)) return level(p);
    // p.time is below n.time on both searches, so this never divides by zero. Between (0, 0) and
    // (160, 65535), t = 40 gives f = 0.25 and the value 16384.
    double f = static_cast<double>(t - p.time) / (static_cast<double>(n.time) - p.time);
    double v = (p.value + (static_cast<double>(n.value) - p.value) * f) / 65535.0;
    v = std::clamp(v, 0.0, 1.0);
    return LanePoint{
        .time = 0, .value = static_cast<std::uint16_t>(std::round(v * 65535.0)), .flags = 0, .reserved = 0};
}

// Whether both points carry one level, as the first point of a list compares with the second.
bool sameCarriedLevel(const LanePoint& a, const LanePoint& b) {
    if (a.time == b.time) return sameLevel(a, b);
    if (isRest(a) || isRest(b)) return isRest(a) && isRest(b);
    return a.value == b.value;
}

// Tells whether dropping point i leaves the curve as it is. The first point can go when the second
// carries the same level, since that level then holds backwards too.
bool removable(const Points& pts, std::size_t i) {
    const LanePoint& q = pts[i];
    bool hasPrev = i > 0, hasNext = i + 1 < pts.size();
    if (i == 0 && hasNext && sameCarriedLevel(q, pts[1])) return true;
    if (hasPrev && pts[i - 1].time == q.time && sameLevel(pts[i - 1], q)) return true;
    if (hasNext && pts[i + 1].time == q.time && sameLevel(pts[i + 1], q)) return true;
    if (!hasPrev) return false;
    const LanePoint& prev = pts[i - 1];
    if (isRest(q)) return isRest(prev);
    // Before a rest or the Lane's end the previous level is held, not interpolated, so only an
    // equal value is redundant.
    if (!isRest(prev) && (!hasNext || isRest(pts[i + 1]))) return q.value == prev.value;
    // Between two levels the point may lie one unit off the straight line, which absorbs the
    // rounding in sample. Between (0, 1000) and (32, 3000), a point at 16 goes when its value is
    // 1999 to 2001.
    if (hasNext && !isRest(prev) && !isRest(pts[i + 1])) {
        const LanePoint& next = pts[i + 1];
        double span = static_cast<double>(next.time) - prev.time;
        double f = span > 0 ? (static_cast<double>(q.time) - prev.time) / span : 0;
        double line = prev.value + (static_cast<double>(next.value) - prev.value) * f;
        return std::fabs(line - q.value) <= 1;
    }
    return false;
}

// One Lane's new points; false when one lands past the Song's end.
bool rebuild(const Points& old, std::span<const TimePiece> plan, Points& out) {
    std::vector<Pending> pending;
    std::vector<std::int64_t> seams;
    auto add = [&](std::int64_t time, LanePoint level) {
        level.time = 0;
        pending.push_back(Pending{time, level});
    };
    for (const TimePiece& piece : plan) {
        bool openFrom = piece.from == kOpenStart, openTo = piece.to == kOpenEnd;
        if (!openFrom) seams.push_back(piece.from);
        if (piece.rest) {
            add(openFrom ? 0 : std::max<std::int64_t>(piece.from, 0),
                LanePoint{.time = 0, .value = 0, .flags = 1, .reserved = 0});
            continue;
        }
        // Old time is new time minus shift. Open ends keep their marker, because subtracting from
        // the extreme values could overflow.
        std::int64_t sFrom = openFrom ? kOpenStart : piece.from - piece.shift;
        std::int64_t sTo = openTo ? kOpenEnd : piece.to - piece.shift;
        if (!openFrom) add(std::max<std::int64_t>(piece.from, 0), sample(old, sFrom, true));
        for (const LanePoint& q : old) {
            std::int64_t t = q.time;
            // Points exactly on a closed end are skipped, as the two samples already carry the
            // level there.
            if ((!openFrom && t <= sFrom) || (!openTo && t >= sTo)) continue;
            std::int64_t moved = t + piece.shift;
            if (moved >= 0) pending.push_back(Pending{moved, q});
        }
        if (!openTo) add(std::max<std::int64_t>(piece.to, 0), sample(old, sTo, false));
    }
    // This has to come before the times are narrowed to 32 bits below. A point exactly on the
    // Song's end is still accepted.
    for (const Pending& p : pending)
        if (p.time > kMaxTime) return false;
    // The sort must be stable: at a seam the level arriving from one piece has to stay ahead of
    // the level the next piece starts with.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Pending& a, const Pending& b) { return a.time < b.time; });
    out.clear();
    for (std::size_t i = 0; i < pending.size();) {
        std::size_t j = i;
        while (j + 1 < pending.size() && pending[j + 1].time == pending[i].time) ++j;
        // One time keeps at most two points, the level arriving and the level leaving; whatever
        // lies between them is dropped.
        LanePoint first = pending[i].point, last = pending[j].point;
        first.time = last.time = static_cast<std::uint32_t>(pending[i].time);
        out.push_back(first);
        if (j > i && !sameLevel(first, last)) out.push_back(last);
        i = j + 1;
    }
    // Only points on a seam are tested, so redundant points elsewhere survive. The search restarts
    // after each removal because the neighbours have changed, and the last remaining point is
    // kept.
    for (std::int64_t seam : seams) {
        if (seam < 0 || seam > kMaxTime) continue;
        for (;;) {
            if (out.size() <= 1) break;
            std::size_t i = 0;
            while (i < out.size() && !(out[i].time == seam && removable(out, i))) ++i;
            if (i == out.size()) break;
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return true;
}

}  // namespace

// Shifting the bounds and shift by the same amount keeps the old stretch being read: from 32 with
// shift 0, moved by 16, becomes from 48 with shift 16, still old time 32.
TimePiece moved(TimePiece piece, std::int64_t s) {
    if (piece.from != kOpenStart) piece.from += s;
    if (piece.to != kOpenEnd) piece.to += s;
    piece.shift += s;
    return piece;
}

// With 32 and 64, a ramp from (0, 0) to (160, 65535) becomes (0, 0), (32, 13107), a rest at 32,
// (64, 26214) and (160, 65535).
TimePlan cutPlan(std::int64_t from, std::int64_t to) {
    return {TimePiece{kOpenStart, from, 0, false}, TimePiece{from, to, 0, true}, TimePiece{to, kOpenEnd, 0, false}};
}

// The open markers are the extreme values, so max and min replace them with a finite a or b. The
// whole timeline with a = 32, b = 64, s = 32 gives 64 to 96 with shift 32.
TimePlan restrictPlan(std::span<const TimePiece> plan, std::int64_t a, std::int64_t b, std::int64_t s) {
    TimePlan out;
    for (TimePiece piece : plan) {
        piece.from = std::max(piece.from, a);
        piece.to = std::min(piece.to, b);
        if (piece.from >= piece.to) continue;
        out.push_back(moved(piece, s));
    }
    return out;
}

// Everything is read from old before work is first written, so a failure leaves work alone and
// both may be the same Project.
bool remapLanes(Project& work, const Project& old, std::span<const TimePiece> plan, bool& full) {
    full = false;
    int tracks = activeTrackCount(old);
    std::vector<Points> lanes(kLaneCount);
    std::size_t total = 0;
    for (int l = 0; l < kLaneCount; ++l) {
        Range r = lanePoints(old, l);
        Points points(old.lanePoints.begin() + r.first, old.lanePoints.begin() + r.second);
        // Only track Lanes can be inactive; those from kBusLaneOwnerI on are rebuilt whatever the
        // track count.
        bool inactive = l < kBusLaneOwnerI * 8 && l / 8 >= tracks;
        if (inactive || points.empty()) {
            lanes[l] = std::move(points);
        } else if (!rebuild(points, plan, lanes[l])) {
            return false;
        }
        total += lanes[l].size();
    }
    if (total > static_cast<std::size_t>(kMaxLanePoints)) {
        full = true;
        return false;
    }
    std::size_t written = 0;
    for (int l = 0; l < kLaneCount; ++l) {
        work.lanes[l].first = static_cast<std::uint16_t>(written);
        work.lanes[l].count = static_cast<std::uint16_t>(lanes[l].size());
        std::copy(lanes[l].begin(), lanes[l].end(), work.lanePoints.begin() + static_cast<std::ptrdiff_t>(written));
        written += lanes[l].size();
    }
    // Clears the tail so that no stale points remain behind pointCount.
    std::fill(work.lanePoints.begin() + static_cast<std::ptrdiff_t>(written), work.lanePoints.end(), LanePoint{});
    work.pointCount = static_cast<std::uint16_t>(written);
    return true;
}

}  // namespace kelvo::board
