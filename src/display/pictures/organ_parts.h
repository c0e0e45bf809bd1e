// The ORGAN picture's parts: the hand bellows, one organ pipe and the rotary speaker.
#pragma once

#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// The ORGAN picture's fixed layout.
struct OrganLayout {
    float firstX = 149;  // left edge of the first pipe
    float spacing = 24;
    float pipeWidth = 14;
    float chestY = 132;  // top of the wind chest, where the pipe feet end
    float floorY = 160;
    float rotorX = 405;
    float rotorY = 112;
    float rotorRadius = 38;
};

// One pipe: the body runs from capBase down to footTop, the foot from footTop down to the chest.
struct PipeShape {
    float x = 0;  // centre
    float width = 14;
    float capTop = 0;   // y of the cap's top
    float capBase = 0;  // y where the cap meets the body
    float footTop = 0;  // y where the body meets the foot
};

// A lead organ tube: the round top from `top` down to `cap`, the body down to the mouth.
struct TubeBox {
    float x = 0;  // centre
    float width = 14;
    float top = 0;
    float cap = 0;
    float mouth = 126;
};

// The bellows with the hinge at (x - 10, y) and the nozzle ending at x; they close while a note sounds.
void drawBellows(Canvas& canvas, const LineFrame& frame, float x, float y);
// One pipe in the knob's ink; level 0..1 the drawbar, sound 0..1, barHalf the level bar's half
// width at the layout's pipe width, swell a phase 0..1 (negative when idle), swellStrength 0..1.
void drawPipe(Canvas& canvas, const LineFrame& frame, const OrganLayout& layout, const PipeShape& pipe,
              std::uint8_t ink, float level, float sound, float barHalf, float swell, float swellStrength);
// The half-dial gauge of the lead organ: the bellows' seven wedges about the hinge at (x - 10, y),
// opening with the glow and the newest note, without the handles and nozzle.
void drawGauge(Canvas& canvas, const LineFrame& frame, float x, float y);
// One lead organ tube, drawn as an organ pipe whose foot ends on the layout's chest: level 0..1
// tints and marks it, glow 0..1 raises the bright column of half width glowHalf, and a kick at
// phase 0..1 (negative when idle) of strength kickLevel runs up it. The index is the tube's
// place in the row.
void drawTube(Canvas& canvas, const LineFrame& frame, const OrganLayout& layout, int index, const TubeBox& tube,
              std::uint8_t ink, float level, float glow, float glowHalf, float kick, float kickLevel);
// The rotary speaker centred at (x, y) with radius R.
void drawOrganRotor(Canvas& canvas, const LineFrame& frame, float x, float y, float R);

}  // namespace kelvo::display::visuals::line
