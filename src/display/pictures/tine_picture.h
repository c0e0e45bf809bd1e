// The TINE engine's SOUND picture: bells on a rail, each with its striker and its sound waves.
#pragma once

#include <array>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// Half the outline of a bell of height 1: (radius, height) pairs from the crown (0) to the lip (1).
struct BellProfile {
    std::array<std::array<float, 2>, 23> points{};
    float mouth = 0.42f;  // radius where the waist meets the lip
    float crown = 0.27f;  // radius of the crown's shoulder
};

BellProfile bellProfile(float texture);
// The profile's radius at a height 0..1; above the lip the lip's last radius.
float profileRadius(const BellProfile& profile, float height);

// One bell's shape for this frame: body height, crown gap, swing and wobble.
struct BellPose {
    float x = 240, y = 80;  // hanging point
    float size = 0;
    float scaled = 0;  // size, a little shorter for wide mouths
    float height = 0;  // of the body
    float gap = 0;     // crown below the rail
    float swing = 0;   // radians about the hanging point
    float wobble = 0;  // -0.4..0.4
    float age = 9, velocity = 0, ring = 0, pitch = 60;
};
BellPose bellPose(const LineFrame& frame, const LineFrame::Bell& bell);
// A point of the profile (radius, height) on the screen, swinging and wobbling with the bell.
void bellPoint(const BellPose& pose, float radius, float height, float& x, float& y);

// The rail over the bells; nothing without bells.
void drawTineRail(Canvas& canvas, const LineFrame& frame);
// The three passes, each nothing for a bell smaller than 1.
void drawBellBody(Canvas& canvas, const LineFrame& frame, const LineFrame::Bell& bell);
void drawBellStriker(Canvas& canvas, const LineFrame& frame, const LineFrame::Bell& bell);
void drawBellWaves(Canvas& canvas, const LineFrame& frame, const LineFrame::Bell& bell);
// The rail, then every bell's body, every striker and every bell's waves; nothing without bells.
void drawTine(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
