// The HALL, PLATE and SHIMMER send pictures: a reverb tail on the send stage.
#pragma once

#include <cstdint>

#include "display/pictures/fx_frame.h"

namespace kelvo::display::visuals {

struct ReverbLook {
    float decay = 1, predelay = 0, size = 0, damping = 0, mod = 0, width = 0, lowCut = 0, highCut = 1, gate = 0,
          diffusion = 1, amount = 0, bloom = 0, freeze = 0, pitch = 12;
    std::int32_t kind = 0;  // 0 HALL, 1 PLATE, 2 SHIMMER
    // Pin places of decay, size, damping, predelay, mod, width, low cut, high cut or tone, gate,
    // diffusion, amount, bloom, freeze, pitch; -1 none.
    std::int32_t places[14] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The look of type 2 HALL, 3 PLATE or 4 SHIMMER from its row of shaped values.
ReverbLook reverbLook(int type, const float* row);
void drawReverb(Canvas& canvas, const SendFrame& frame, const ReverbLook& look);

}  // namespace kelvo::display::visuals
