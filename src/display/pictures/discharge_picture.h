// The discharge ANALOG family: a tesla coil whose top-load throws lightning to a grounded rail,
// one arc per sounding note landing at the height of its pitch, with branches, ripples, fans,
// the second oscillator's ball, streamers and the sparks of each landing.
#pragma once

#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// How an arc path is roughened.
struct ArcStyle {
    float jitter = 0;     // random displacement, relative to the path length
    float roughness = 0;  // 0..1: how much of it survives each subdivision
    float kink = 0;       // 0..1: how far each step is bent into a right-angled stair
    float branching = 0;  // 0..1: how many side branches the painter grows
};

struct ArcPoint {
    float x = 0, y = 0;
};

inline constexpr int kArcPathPoints = 65;

// The rail height of pitch p: pitch 24 at y 147, 84 and above at 47.
float railY(float pitch);
// A lightning path by midpoint displacement into out (room for 65 points); its point count.
int arcPath(std::uint32_t seed, const ArcStyle& style, int levels, ArcPoint* out, float sx, float sy, float ex,
            float ey, float bow);
// Side branches (and their twigs) off a path; trace is 120 samples scaled to -1..1.
void drawArcBranches(Canvas& canvas, const ArcPoint* path, int count, int branches, std::uint32_t seed,
                     const ArcStyle& style, const float* trace, bool traceValid, std::uint8_t ink, float length,
                     float width, float alpha);
// A wave ribbon of one and a half periods along a path, dashed by the hold value.
void drawArcRipple(Canvas& canvas, const ArcPoint* path, int count, float amplitude, float phase, float alpha,
                   float hold);
void drawDischargeFamily(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
