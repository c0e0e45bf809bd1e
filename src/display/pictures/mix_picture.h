// The MIX page's picture: the Track's level and pan on a field, the send emblems and the level pulse.
#pragma once

#include "display/pages/page_toolkit.h"

namespace kelvo::display::visuals {

struct SendLimits {
    float left = 0, right = 480, top = 0, bottom = 240;
};
// One send's emblem growing from the dot (x, y) toward dir (+1 right, -1 left).
void drawSendEmblem(Canvas& canvas, const State& state, const KnobInks& inks, int knob, int bus, float x, float y,
                    int dir, float amount, const SendLimits& limits);

void drawMix(Canvas& canvas, const State& state, const Box& box);

}  // namespace kelvo::display::visuals
