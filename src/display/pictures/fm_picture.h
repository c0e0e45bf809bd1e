// The FM engine's SOUND picture, a drawing machine tracing its curve, and the pan field under it.
#pragma once

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// The machine at the frame's carrier phase; leaves the canvas transform as it found it.
void drawFm(Canvas& canvas, const LineFrame& frame);
// Two speakers, their waves, the pan scale and marker around (cx, cy); nothing below gate 0.01.
void drawPanField(Canvas& canvas, const LineFrame& frame, float cx, float cy, float gate, float level);

}  // namespace kelvo::display::visuals::line
