// The arrangement side of the project spec: Pattern entries with their notes and Locks, Clips,
// automation lanes and their points, and the Lock value conversion between 0..1 and units.
#pragma once

#include "files/json.h"
#include "model/project.h"

namespace kelvo::spec {

// {track, id, length, notes}: notes in arena order, each with `slot` only where the builder
// would not place it there by itself.
json::Json patternJson(const Project& project, const Pattern& pattern);
// One note object with only its non-default fields; `slot` is written when not -1.
json::Json noteJson(const Project& project, int track, int step, const Note& note, int slot);
// Adds `value` (in the target's unit) when it converts back to the stored value exactly, else `value01`.
void lockValueJson(json::Json& entry, const Lock& lock, const Track& track);
// The Lock position 0..1 of a value in the unit of target code `code` (target number + 1).
// Throws spec::Error out_of_range for a value outside the target's range and invalid_spec for
// a target without a unit form. `track` may be null; it decides a Macro target's polarity.
double unitToValue01(int code, bool drums, const Track* track, double value);
json::Json clipJson(const Clip& clip);
// Lane 0..163 is written when it is enabled, has a target or has points.
bool lanePresent(const Project& project, int lane);
// How a Lane's points are written: their list, or only how many there are (a summary).
enum class PointsAs { List, Count };
// {track | bus, lane, target, enabled, points} of lane 0..163 (master lanes have no owner key).
json::Json laneJson(const Project& project, int lane, PointsAs points = PointsAs::List);
// [[Song step, value or null for a rest], ...] in time order; each value the shortest decimal
// that reads back (times 65535, rounded) to the stored value.
json::Json pointsJson(const Project& project, int lane);
// The decimal with the fewest places (1..12) within [lo, hi]; the midpoint when none is.
double shortestDecimal(double lo, double hi);

}  // namespace kelvo::spec
