// The ORGAN engine's SOUND picture: bellows, wind chest with eight pipes and lamps, and a rotary speaker.
#pragma once

#include "display/motion/line_frame.h"
#include "display/pictures/organ_parts.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// Draws the picture in the 480 x 240 frame; keeps no state and restores the canvas transform.
void drawOrgan(Canvas& canvas, const LineFrame& frame);
// One puff of air rising from (x, y) above a pipe; age in seconds, gone from 0.9 s.
void drawPuff(Canvas& canvas, int seed, float x, float y, float width, float age, float strength, float rise);
// The twelve pitch-class lamps on the chest.
void drawChestLamps(Canvas& canvas, const LineFrame& frame, const OrganLayout& layout);

}  // namespace kelvo::display::visuals::line
