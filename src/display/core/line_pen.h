// The pictures' round dot: the one pen rule for dots of any radius on the Canvas.
#pragma once

#include <cstdint>

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals {

// A filled dot of radius r (picture units, times the canvas's width scale) at (x, y): a
// zero-length segment of that half width, or below half a pixel a hairline whose coverage falls
// with the radius. Nothing for a strength of 0.002 or less or a radius that is not positive.
void dot(Canvas& canvas, float x, float y, float radius, std::uint8_t ink, float strength);

}  // namespace kelvo::display::visuals
