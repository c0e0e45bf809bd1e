// The DELAY send picture: a train of echoes receding along the time axis.
#pragma once

#include "display/pictures/send_stage.h"

namespace kelvo::display::visuals {

// The echo taps of a DELAY row: at most 40.
int delayTaps(const float* row, EchoTap* taps);
void drawDelay(Canvas& canvas, const SendFrame& frame, const float* row);

}  // namespace kelvo::display::visuals
