// The pinball ANALOG family: bumpers on a curved row, one per pitch group, with balls that fly
// from bumper to bumper on the notes.
#pragma once

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// What every bumper of a frame shares: brightness, tone and the orbit ring's scale.
struct BumperLook {
    const LineFrame* frame = nullptr;
    float brightness = 0;
    float tone = 0.45f;
    float ringScale = 0.66f;
};
BumperLook bumperLook(const LineFrame& frame);

// Radius factor of the outline at angle a for SHAPE blend 3S (circle, diamond, gear, square).
float bumperProfile(float blend, float a);

// One bumper; at rest: age 9, velocity 0, ring 0, direction (0, -1), kick 9.
void drawBumper(Canvas& canvas, const BumperLook& look, float x, float y, float r, float age, float velocity,
                float ring, float nx, float ny, float kick);
void drawPinballFamily(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
