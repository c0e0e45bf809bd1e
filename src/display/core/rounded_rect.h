// The outline of a rounded rectangle as points for the Canvas's stroke, dash and fill.
#pragma once

namespace kelvo::display {

inline constexpr int kRoundedRectPoints = 28;

// Writes 28 x, y pairs (56 floats) clockwise from the right end of the top edge: four quarter
// circles of seven points, 15 degrees apart. The radius is kept within half the width and height
// and at least 0. Returns 28.
int roundedRect(float* points, float left, float top, float right, float bottom, float radius);

}  // namespace kelvo::display
