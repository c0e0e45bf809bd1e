// The DELAY send picture: a train of echoes receding along the time axis.
#pragma once

#include "display/fx_frame.h"

namespace kelvo::display::visuals {

void drawDelay(Canvas& canvas, const SendFrame& frame, const float* row);

}  // namespace kelvo::display::visuals
