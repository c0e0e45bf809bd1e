// The TAPE ECHO send picture: record and play heads, the moving tape, spring coil and age specks.
#pragma once

#include "display/fx_frame.h"

namespace kelvo::display::visuals {

void drawTapeEcho(Canvas& canvas, const SendFrame& frame, const float* row);

}  // namespace kelvo::display::visuals
