// The sweep ANALOG family: a rocket launch. The rocket climbs to the swept note's height while the
// note holds, coasts and comes down under its parachute; blasts, smoke and a twisted trail.
#pragma once

#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// Origin and the up and right vectors of one rocket unit (1.7 picture units).
struct RocketFrame {
    float ox = 196, oy = 163;
    float ux = 0, uy = -1.7f;
    float rx = 1.7f, ry = 0;
    void at(float side, float up, float& x, float& y) const {
        x = ox + side * rx + up * ux;
        y = oy + side * ry + up * uy;
    }
};

// The frame of the rocket as the motion placed it, or standing on the pad.
RocketFrame rocketFrame(const LineFrame& frame);
// The y the altitude scale gives a pitch.
float altitudeY(const LineFrame& frame, float pitch);
// The flame's half width at X (0 root, 1 tip) for SHAPE blend a (0..3) and width scale b.
float flameHalfWidth(float a, float b, float X);
// The nose length in rocket units for SHAPE blend a.
float noseLength(float a);

void drawShockWaves(Canvas& canvas, const VisualMotion::Rocket& rocket);
void drawDustRing(Canvas& canvas, const VisualMotion::Rocket& rocket, bool front);
void drawFlame(Canvas& canvas, const RocketFrame& root, std::uint8_t ink, float shape, float width, float length,
               float brightness, float alpha);
void drawRocketBody(Canvas& canvas, const LineFrame& frame, const RocketFrame& rocket, float activity);
void drawParachute(Canvas& canvas, const LineFrame& frame, const RocketFrame& rocket, float chute);
void drawBlast(Canvas& canvas, const VisualMotion::Rocket& rocket);
void drawSweepFamily(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
