// The engine pictures that have their own painter, looked up by picture kind.
#pragma once

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// Draws the picture of `kind` when it has a painter here; false leaves the kind to the caller.
bool drawEnginePicture(Canvas& canvas, const LineFrame& frame, int kind);

}  // namespace kelvo::display::visuals::line
