// The rays of one WAVETABLE note: a ray per partial through the filter marker and the lens onto the retina.
#pragma once

#include "display/motion/line_frame.h"
#include "display/pictures/eye_specks.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// first: the last-drawn note (draws the lens's level ticks); (x0, y0) where the beam leaves the
// prism; b = 0.9 + 0.1 x the note's relative level; c the onset flash 0..1; t the note's phase offset.
void drawRays(Canvas& canvas, const LineFrame& frame, const PrismLayout& layout, const PrismShape& shape, bool first,
              float x0, float y0, float pitch, float b, float c, float t);

}  // namespace kelvo::display::visuals::line
