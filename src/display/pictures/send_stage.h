// The stage every send picture is drawn on, and the elements the send pictures share.
#pragma once

#include <cstdint>

#include "display/pictures/fx_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals {

inline constexpr int kMaxTaps = 40;

struct EchoLook {
    std::int32_t ringPlace = -1, pathPlace = -1, wowPlace = -1, extraA = -1, extraB = -1;
    float wow = 0, ripple = 0, rippleBase = 0, rippleHeight = 0, duck = 0;
};

struct EchoTap {
    float time = 0, level = 0, side = 0;
};

// The send hash: a value in [0, 1) of a 32-bit number.
float sendHash(std::uint32_t x);
// Position on the compressed time axis, 0..1 (never 1).
float axisOf(float seconds);
// Seconds of an axis position (clamped 0..0.999).
float secondsOf(float u);
// The input level t seconds ago from the frame's history (0 without one).
float delayedInput(const SendFrame& frame, float t);
// The newest input level, at least 0 (0 without a history).
float newestInput(const SendFrame& frame);

// Segments between neighbouring points with a weight per point (those whose start or end weight
// is above 0.002), flushed with alpha 1.
void weightedLine(Canvas& canvas, const float* points, const float* weights, int n, std::uint8_t ink, float width);
// A closed ellipse of 48 points.
void ellipse(Canvas& canvas, float cx, float cy, float rx, float ry, std::uint8_t ink, float width, float alpha);

void drawSendStage(Canvas& canvas, const SendFrame& frame, float offWeight);
void railLine(Canvas& canvas, std::uint8_t ink, float t0, float t1, float drop, float width, float alpha, float dash,
              float gap, float phase);
void ringLine(Canvas& canvas, std::uint8_t ink, float t0, float t1, float amount, float phase, float width, float alpha,
              float dash, float gap, float dashPhase);
void drawSourceMarks(Canvas& canvas, const SendFrame& frame, int placeA, int placeB, bool showA, bool showB,
                     float valueA, float valueB);
void drawPredelay(Canvas& canvas, std::uint8_t ink, float time, float thickness, float alpha, float width);
void drawEchoTrain(Canvas& canvas, const SendFrame& frame, const EchoTap* taps, int count, const EchoLook& look);

}  // namespace kelvo::display::visuals
