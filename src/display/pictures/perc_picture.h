// The PERC SOUND picture: the engine's one drum, large on its own baseline, with its SWEEP rings.
#pragma once

#include "display/motion/line_frame.h"
#include "display/pictures/drums_picture.h"

namespace kelvo::display::visuals::line {

// The drum as a Pad: SNAP as its tone, DRIVE as its drive, the newest note or puff as its hit.
DrumFrame::Pad percPad(const LineFrame& frame);
void drawPerc(Canvas& canvas, const LineFrame& frame);
// Four rings that never fade below their floor, spread by SWEEP and kept above the ground.
void drawPercRings(Canvas& canvas, const DrumFrame::Pad& pad, const DrumStyle& style, float sweep, float x, float y,
                   float size);

}  // namespace kelvo::display::visuals::line
