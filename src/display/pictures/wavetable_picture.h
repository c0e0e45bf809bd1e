// The WAVETABLE engine's SOUND picture: a pitch ruler, a prism, the filter marker, a lens and an eye.
#pragma once

#include "display/motion/line_frame.h"
#include "display/pictures/eye_specks.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

inline constexpr int kPrismOutlinePoints = 20;

// Draws the picture in the 480 x 240 frame; keeps no state.
void drawWavetable(Canvas& canvas, const LineFrame& frame);
// Writes the prism's 20 outline points (x, y pairs) for scale s, turned by POSITION and shaped
// by TABLE; returns 20.
int prismOutline(float* points, const LineFrame& frame, const PrismLayout& layout, float s);
// Beam height of a note on the pitch ruler.
float rulerY(float pitch);

}  // namespace kelvo::display::visuals::line
