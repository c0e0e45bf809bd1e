// The TAPE ECHO send picture: record and play heads, the moving tape, spring coil and age specks.
#pragma once

#include "display/pictures/send_stage.h"

namespace kelvo::display::visuals {

// The echo taps the three-head tape loop of a TAPE ECHO row plays: at most 40.
int tapeTaps(const float* row, EchoTap* taps);
void drawTapeEcho(Canvas& canvas, const SendFrame& frame, const float* row);

}  // namespace kelvo::display::visuals
