// The CHORUS send picture: braided voices with their crossings.
#pragma once

#include "display/pictures/fx_frame.h"

namespace kelvo::display::visuals {

void drawChorus(Canvas& canvas, const SendFrame& frame, const float* row);

}  // namespace kelvo::display::visuals
