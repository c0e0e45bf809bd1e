// Primitives that write the points of one automation Lane: breakpoints, single points, moves,
// deletion, thinning, simplification and straight segments.
//
// Lanes are numbered 0..163; any other lane is refused. Index lists name points by position in
// the Lane and must be non-empty, strictly increasing and inside it. Times in Steps become
// round(t × 16) clamped to 0..16777216; values 0..1 become round(v × 65535). Every refusal,
// a full point arena included, leaves the Project as it was.
#pragma once

#include <cstdint>

#include "model/project.h"

namespace kelvo::automation {

inline constexpr std::uint32_t kMaxLaneTime = kSongEnd * 16;  // 1/16 Step

// Replaces the Lane's points; a NaN value makes a rest point. Enables the Lane on success.
bool setBreakpoints(Project& project, int lane, const double* times, const double* values, int count);
// Index of the new point (after every point not later than it), -1 when refused.
int insertPoint(Project& project, int lane, std::uint32_t time, float value);
// The shift (1/16 Step) clamped so the selected points keep order and at most two per time.
std::int64_t clampShift(const Project& project, int lane, const int* indices, int count, std::int64_t shift);
bool movePoints(Project& project, int lane, const int* indices, int count, std::int64_t shift, float valueDelta);
bool deletePoints(Project& project, int lane, const int* indices, int count);
// Removes inner points between from and to (Steps) lying on the line through their neighbours.
void thin(Project& project, int lane, double from, double to, float tolerance);
// Ramer-Douglas-Peucker within the time window (1/16 Step); the number of points removed.
int simplify(Project& project, int lane, std::uint32_t from, std::uint32_t to, double xScale, double yScale,
             double tolerance);
// A straight line from (from, fromValue) to (to, toValue), joined to the old curve by jumps.
bool writeSegment(Project& project, int lane, double from, double to, float fromValue, float toValue);

}  // namespace kelvo::automation
