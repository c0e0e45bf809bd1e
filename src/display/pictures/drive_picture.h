// The drive ANALOG family: a lead organ. A gauge and a running belt, eight tubes for the
// partials (oscillator B, the fundamental, the detune voice, harmonics 2 to 6) lit by how loud
// each sounds, a louvre that follows the filter and a rotating speaker that throws sound waves;
// the lit tubes puff smoke.
#pragma once

#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// Harmonic numbers of the eight tubes (0: oscillator B, whose length follows its ratio).
inline constexpr int kDriveHarmonics[8] = {0, 1, 1, 2, 3, 4, 5, 6};
// Centre x and width of the eight tubes; the sparks rise from the same places.
inline constexpr float kDriveTubeX[8] = {137.5f, 155, 172, 188, 204.5f, 220, 234.5f, 248};
inline constexpr float kDriveTubeWidth[8] = {11, 14, 10, 12, 11, 10, 9, 8};

// The level 0..1 of harmonic n (1..8) of the SHAPE blend, on a 30 dB scale; harmonic 1 is 1.
float harmonicLevel(int n, float shape);
// An amplitude 0..1 on the same 30 dB scale: 0 dB gives 1, -30 dB and below 0.
float levelOf30dB(float amplitude);
// A filled 18-point ellipse.
void fillOval(Canvas& canvas, std::uint8_t ink, float x, float y, float rx, float ry, float alpha);
// The speaker rotor around (cx, cy), radius R, turned by `turns`.
void drawRotor(Canvas& canvas, const LineFrame& frame, float cx, float cy, float R, float turns);
void drawDriveFamily(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
