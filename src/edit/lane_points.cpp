// Primitives that write the points of one automation Lane.
#include "edit/lane_points.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/arena.h"

namespace kelvo::automation {
namespace {

using Points = std::vector<LanePoint>;

// Lane numbers index project.lanes directly in the setters below, so each entry point that takes
// one checks it here first.
bool validLane(int lane) { return lane >= 0 && lane < kLaneCount; }
// Rest is bit 0 of flags alone; sameLevel, by contrast, compares the whole flags field.
bool isRest(const LanePoint& p) { return (p.flags & 1) != 0; }
bool sameLevel(const LanePoint& a, const LanePoint& b) { return a.value == b.value && a.flags == b.flags; }

// The value is fixed at 0, so two rest points made here compare equal in sameLevel and a pair of
// them on one time collapses to one.
LanePoint restPoint(std::uint32_t time) { return LanePoint{.time = time, .value = 0, .flags = 1, .reserved = 0}; }

// The range is settled before the cast, because converting an out-of-range double to an unsigned
// integer is undefined. The negated comparison sends NaN to 0 along with negatives. For example,
// 2.53 Steps give 40.48 and are stored as 40.
std::uint32_t toTime(double steps) {
    double t = std::round(steps * 16.0);
    if (!(t >= 0)) return 0;
    return t > kMaxLaneTime ? kMaxLaneTime : static_cast<std::uint32_t>(t);
}

// Out-of-range input saturates and NaN becomes 0, so movePoints can add a delta without a range
// check of its own. Halves round away from zero: 0.5 gives 32767.5 and is stored as 32768.
std::uint16_t pointValue(double v) {
    double r = std::round(v * 65535.0);
    if (!(r >= 0)) return 0;
    return r > 65535 ? 65535 : static_cast<std::uint16_t>(r);
}

// Returns a copy. The edits below change that copy and hand it to write as a whole, so a check
// that fails midway has not touched the Project.
Points readLane(const Project& p, int lane) {
    Range r = lanePoints(p, lane);
    return Points(p.lanePoints.begin() + r.first, p.lanePoints.begin() + r.second);
}

bool write(Project& p, int lane, const Points& pts) {
    return setLanePoints(p, lane, pts.data(), static_cast<int>(pts.size()));
}

// Strictly increasing also means no duplicates. deletePoints needs that to erase from the back,
// and clampShift needs it to recognise runs of adjacent indices.
bool validList(const int* indices, int count, int size) {
    if (!indices || count < 1) return false;
    for (int i = 0; i < count; ++i) {
        if (indices[i] < 0 || indices[i] >= size) return false;
        if (i > 0 && indices[i] <= indices[i - 1]) return false;
    }
    return true;
}

// Runs of one time keep their first point, and their last when it differs in value or flags.
void reduceRuns(Points& pts) {
    // Expects points in time order. Values 10, 20, 30 on one time become 10, 30, which is a jump;
    // 10, 20, 10 become a single 10, since first and last agree.
    Points out;
    out.reserve(pts.size());
    for (std::size_t i = 0; i < pts.size();) {
        std::size_t j = i;
        while (j + 1 < pts.size() && pts[j + 1].time == pts[i].time) ++j;
        out.push_back(pts[i]);
        if (j > i && !sameLevel(pts[j], pts[i])) out.push_back(pts[j]);
        i = j + 1;
    }
    pts.swap(out);
}

}  // namespace

// The full list is converted and checked before anything is written, so one bad entry refuses the
// call. NaN is allowed as a value but not as a time, and infinite values are refused rather than
// clamped.
bool setBreakpoints(Project& project, int lane, const double* times, const double* values, int count) {
    if (!validLane(lane) || !times || !values || count < 1) return false;
    Points pts;
    pts.reserve(count);
    for (int i = 0; i < count; ++i) {
        double t = times[i];
        double v = values[i];
        if (!std::isfinite(t) || std::fabs(t) > 1e12 || t < 0 || (i > 0 && t < times[i - 1]) || std::isinf(v))
            return false;
        // Rounding keeps the order checked above but can merge different times: 1.01 and 1.02
        // Steps both become 16. That is why reduceRuns has to follow the loop.
        std::uint32_t time = toTime(t);
        if (std::isnan(v)) pts.push_back(restPoint(time));
        else
            pts.push_back(
                LanePoint{.time = time, .value = pointValue(std::clamp(v, 0.0, 1.0)), .flags = 0, .reserved = 0});
    }
    reduceRuns(pts);
    if (!write(project, lane, pts)) return false;
    project.lanes[lane].enabled = true;
    return true;
}

// Unlike setBreakpoints, this refuses a value outside 0..1 instead of clamping it, and the negated
// test refuses NaN too. A time that already holds two points is full, because a jump is one point
// before and one after.
int insertPoint(Project& project, int lane, std::uint32_t time, float value) {
    if (!validLane(lane) || time > kMaxLaneTime || !(value >= 0 && value <= 1)) return -1;
    Points pts = readLane(project, lane);
    if (std::count_if(pts.begin(), pts.end(), [&](const LanePoint& q) { return q.time == time; }) >= 2) return -1;
    // upper_bound places the new point behind one already on that time, making it the later side
    // of the jump. With points at 0, 16 and 32, inserting at 16 gives index 2.
    auto at =
        std::upper_bound(pts.begin(), pts.end(), time, [](std::uint32_t t, const LanePoint& q) { return t < q.time; });
    int index = static_cast<int>(at - pts.begin());
    pts.insert(at, LanePoint{.time = time, .value = pointValue(value), .flags = 0, .reserved = 0});
    if (!write(project, lane, pts)) return -1;
    project.lanes[lane].enabled = true;
    return index;
}

// Splits the selection into runs of adjacent indices. The unselected points beside a run stay put
// and limit it, and the tightest limit of any run applies to all, so the selected points keep
// their spacing. An invalid lane or list gives 0.
std::int64_t clampShift(const Project& project, int lane, const int* indices, int count, std::int64_t shift) {
    if (!validLane(lane)) return 0;
    Range r = lanePoints(project, lane);
    const LanePoint* t = project.lanePoints.data() + r.first;
    int n = r.second - r.first;
    if (!validList(indices, count, n)) return 0;
    std::int64_t back = kMaxLaneTime;     // how far every run may move earlier
    std::int64_t forward = kMaxLaneTime;  // and later
    for (int i = 0; i < count;) {
        int j = i;
        while (j + 1 < count && indices[j + 1] == indices[j] + 1) ++j;
        // k is the first and d the last point of this run.
        int k = indices[i], d = indices[j];
        // A third point on one time is not allowed, so a limit already shared by two points, or a
        // run that starts or ends with a jump, keeps one sixteenth away.
        std::int64_t low = 0;
        // With the previous two points both at 32, low becomes 33, so a run starting at 40 may
        // move back by 7 at most.
        if (k > 0) {
            low = t[k - 1].time;
            if ((k >= 2 && t[k - 2].time == t[k - 1].time) || (d > k && t[k].time == t[k + 1].time)) ++low;
        }
        std::int64_t high = kMaxLaneTime;
        if (d < n - 1) {
            high = t[d + 1].time;
            if ((d + 2 < n && t[d + 2].time == t[d + 1].time) || (d > k && t[d].time == t[d - 1].time)) --high;
        }
        // The floor at zero keeps -back <= forward, which std::clamp requires, even if stored
        // points already sit closer than the limits allow.
        back = std::min(back, std::max<std::int64_t>(0, t[k].time - low));
        forward = std::min(forward, std::max<std::int64_t>(0, high - t[d].time));
        i = j + 1;
    }
    return std::clamp(shift, -back, forward);
}

// A blocked shift is shortened, not refused, so the value change still goes through. Each value
// saturates on its own, which means a large delta can flatten the differences between selected
// points.
bool movePoints(Project& project, int lane, const int* indices, int count, std::int64_t shift, float valueDelta) {
    if (!validLane(lane) || !std::isfinite(valueDelta)) return false;
    Points pts = readLane(project, lane);
    if (!validList(indices, count, static_cast<int>(pts.size()))) return false;
    std::int64_t s = clampShift(project, lane, indices, count, shift);
    for (int i = 0; i < count; ++i) {
        LanePoint& q = pts[indices[i]];
        // The sum is formed in signed 64 bits because s may be negative. clampShift keeps it
        // within 0..kMaxLaneTime, so the cast back loses nothing.
        q.time = static_cast<std::uint32_t>(static_cast<std::int64_t>(q.time) + s);
        if (!isRest(q)) q.value = pointValue(q.value / 65535.0 + static_cast<double>(valueDelta));
    }
    return write(project, lane, pts);
}

bool deletePoints(Project& project, int lane, const int* indices, int count) {
    if (!validLane(lane)) return false;
    Points pts = readLane(project, lane);
    if (!validList(indices, count, static_cast<int>(pts.size()))) return false;
    // Erasing from the back leaves the smaller indices still to come pointing at the right points.
    for (int i = count - 1; i >= 0; --i) pts.erase(pts.begin() + indices[i]);
    return write(project, lane, pts);
}

// Walks the lane once, testing each inner point against the neighbours still present. The lane's
// first and last points are never candidates.
void thin(Project& project, int lane, double from, double to, float tolerance) {
    if (!validLane(lane)) return;
    Points pts = readLane(project, lane);
    if (pts.size() < 3) return;
    std::uint32_t lo = toTime(from), hi = toTime(to);
    bool removed = false;
    for (std::size_t i = 1; i + 1 < pts.size();) {
        const LanePoint& a = pts[i - 1];
        const LanePoint& p = pts[i];
        const LanePoint& b = pts[i + 1];
        // Two points on one time form a jump and a rest interrupts the line, so neither these
        // points nor their direct neighbours at a rest are judged by interpolation.
        bool candidate = p.time >= lo && p.time <= hi && p.time != a.time && p.time != b.time && !isRest(a) &&
                         !isRest(p) && !isRest(b);
        if (candidate) {
            // The tolerance is a fraction of the value range: 1/1024 is about 64 stored units.
            double threshold = static_cast<double>(tolerance) * 65535.0;
            // Far apart neighbours keep the line exact to the last bit or two.
            if (threshold > 1.5 && b.time - a.time > 16) threshold = 1.5;
            // The candidate test puts p strictly between its neighbours in time, so the divisor is
            // not zero. With a = (0, 0) and b = (16, 1600), a point at time 4 is compared with
            // 400; a value of 450 goes at a threshold of 64.
            double f = (static_cast<double>(p.time) - a.time) / (static_cast<double>(b.time) - a.time);
            double line = a.value + (static_cast<double>(b.value) - a.value) * f;
            if (std::fabs(line - p.value) <= threshold) {
                // The erase invalidates a, p and b. The index stays, so the next round tests the
                // following point against the same left neighbour.
                pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                continue;
            }
        }
        ++i;
    }
    if (removed) write(project, lane, pts);
}

// Distances are measured after scaling, with xScale units per Step and yScale units for the full
// value range, and tolerance is in those same units. A return of 0 covers refusal, nothing to
// remove and a failed write alike.
int simplify(Project& project, int lane, std::uint32_t from, std::uint32_t to, double xScale, double yScale,
             double tolerance) {
    if (!validLane(lane) || to < from || !(xScale > 0) || !(yScale > 0) || !(tolerance >= 0)) return 0;
    Points pts = readLane(project, lane);
    int n = static_cast<int>(pts.size());
    if (n <= 2) return 0;
    int w0 = 0;
    while (w0 < n && pts[w0].time < from) ++w0;
    // w0 and w1 bound the window inclusively. An empty window leaves w1 at w0 - 1, and fewer than
    // three points have no inner one to drop.
    int w1 = w0 - 1;
    while (w1 + 1 < n && pts[w1 + 1].time <= to) ++w1;
    if (w1 - w0 + 1 < 3) return 0;

    std::vector<char> keep(n, 1);
    // Bounds are points that must survive: the window's ends, both sides of a jump, rests and the
    // neighbours of rests. The curve is simplified separately between consecutive bounds, so no
    // line is drawn across a jump or a rest.
    std::vector<int> bounds{w0};
    for (int i = w0 + 1; i < w1; ++i) {
        bool fixed = pts[i].time == pts[i - 1].time || pts[i].time == pts[i + 1].time || isRest(pts[i]) ||
                     isRest(pts[i - 1]) || isRest(pts[i + 1]);
        if (fixed) bounds.push_back(i);
    }
    bounds.push_back(w1);

    auto x = [&](int i) { return xScale * pts[i].time / 16.0; };
    auto y = [&](int i) { return yScale * pts[i].value / 65535.0; };
    // Perpendicular distance to the line through s and e. For s = (0, 0), e = (3, 4) and i = (3,
    // 0) it is 12 / 5 = 2.4. Coinciding ends define no line and would divide by zero, so the
    // distance to s is used.
    auto distance = [&](int i, int s, int e) {
        double dx = x(e) - x(s), dy = y(e) - y(s);
        double len = std::hypot(dx, dy);
        if (len == 0) return std::hypot(x(i) - x(s), y(i) - y(s));
        return std::fabs(dy * (x(i) - x(s)) - dx * (y(i) - y(s))) / len;
    };
    // An explicit stack replaces recursion, so a long lane cannot exhaust the call stack. The
    // order of spans does not matter, since they share nothing but end points, and those are kept.
    std::vector<std::pair<int, int>> spans;
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) spans.emplace_back(bounds[b], bounds[b + 1]);
    while (!spans.empty()) {
        auto [s, e] = spans.back();
        spans.pop_back();
        if (e - s < 2) continue;
        int far = -1;
        // Starting below zero makes far a real index even when all distances are 0.
        double farthest = -1;
        for (int i = s + 1; i < e; ++i) {
            double d = distance(i, s, e);
            if (d > farthest) {
                farthest = d;
                far = i;
            }
        }
        // The farthest point is kept by becoming an end of both halves. The strict comparison lets
        // a tolerance of 0 still remove points lying exactly on the line.
        if (farthest > tolerance) {
            spans.emplace_back(s, far);
            spans.emplace_back(far, e);
        } else {
            for (int i = s + 1; i < e; ++i) keep[i] = 0;
        }
    }
    Points kept;
    for (int i = 0; i < n; ++i)
        if (keep[i]) kept.push_back(pts[i]);
    int removed = n - static_cast<int>(kept.size());
    if (removed == 0 || !write(project, lane, kept)) return 0;
    return removed;
}

// Replaces everything from a to b inclusive with at most four points. On a flat 0.5 curve, a
// segment from Step 1 at 0.2 to Step 2 at 0.8 gives 0.5 and 0.2 at time 16, then 0.8 and 0.5 at
// time 32.
bool writeSegment(Project& project, int lane, double from, double to, float fromValue, float toValue) {
    if (!validLane(lane) || !std::isfinite(from) || !std::isfinite(to) || std::fabs(from) > 1e12 ||
        std::fabs(to) > 1e12 || from < 0 || to < from || !(fromValue >= 0 && fromValue <= 1) ||
        !(toValue >= 0 && toValue <= 1))
        return false;
    // A segment at the Song's very end starts one sixteenth earlier, so it still ends on the
    // last time a point may have.
    std::uint32_t a = std::min(toTime(from), kMaxLaneTime - 1);
    // A segment of no length, or one that rounds to none, is widened to one sixteenth so that its
    // two ends have different times.
    std::uint32_t b = std::max(toTime(to), a + 1);
    // Both old levels are read before the write, while the lane still holds the old curve. NaN
    // stands for a rest and becomes a rest point in level.
    float arriving = laneValueBefore(project, lane, a / 16.0);
    float atEnd = laneValueAt(project, lane, b / 16.0);
    auto level = [](std::uint32_t time, float v) {
        return std::isnan(v) ? restPoint(time)
                             : LanePoint{.time = time, .value = pointValue(v), .flags = 0, .reserved = 0};
    };
    Points old = readLane(project, lane);
    Points pts;
    pts.reserve(old.size() + 4);
    for (const LanePoint& q : old)
        if (q.time < a) pts.push_back(q);
    for (const LanePoint& q : {level(a, arriving), level(a, fromValue), level(b, toValue), level(b, atEnd)}) {
        // Where the old curve already meets the segment at the same level, one point is enough and
        // no jump is written.
        if (!pts.empty() && pts.back().time == q.time && sameLevel(pts.back(), q)) continue;
        pts.push_back(q);
    }
    for (const LanePoint& q : old)
        if (q.time > b) pts.push_back(q);
    reduceRuns(pts);
    if (!write(project, lane, pts)) return false;
    // The window is the single time a. If the start needed no jump and lies on the line through
    // its neighbours, the point goes, so segments drawn end to end do not pile up joints.
    thin(project, lane, a / 16.0, a / 16.0, 1.0f / 1024.0f);
    return true;
}

}  // namespace kelvo::automation
