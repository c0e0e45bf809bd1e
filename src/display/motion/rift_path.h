// The fixed path the RIFT film runs along, built once, and the query that maps film positions to screen points.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::display::visuals::line {

inline constexpr int kRiftPathPoints = 120;

// Plain value, no pointers. Coordinates in the 480 x 240 picture frame.
struct RiftPath {
    std::array<std::array<float, 2>, kRiftPathPoints> points{};   // x, y; the first `count` are used
    std::array<std::array<float, 2>, kRiftPathPoints> normals{};  // unit (-dy, dx) of the direction
    std::array<float, kRiftPathPoints> lengths{};                 // arc length to each point; lengths[0] is 0
    std::int32_t count = 0;
    float gateArc = 0;   // arc length where the path reaches x = 190, the printer gate
    float bladeArc = 0;  // arc length where the path reaches x = 376, the cutter blade
};

struct PathPoint {
    float x = 0, y = 0;
};

// The one shared path, built on the first call; read-only afterwards. Any thread.
const RiftPath& riftPath();
// Builds the shared path once (concurrent first callers build it once).
void initRiftPath();
RiftPath buildRiftPath();
// The point at arc length s, moved by offset along the normal (negative is above a rightward run).
// Before the start the path extends to the left, past the end along its last segment.
PathPoint pathPoint(const RiftPath& path, float s, float offset);

}  // namespace kelvo::display::visuals::line
