// The drum-model painters: the pen they draw through, their shared parts and hit curves, and
// the entry that picks a painter by model.
#pragma once

#include <cstdint>

#include "display/pictures/drums_picture.h"

namespace kelvo::display::visuals::line {

inline constexpr int kDrumPenPoints = 193;  // the largest polygon or polyline a painter builds

// A local frame for one drum: x right, y down, the drum standing on y = 0. The squash acts
// first, about the pivot; the turn second, about (turnX, turnY).
struct DrumPen {
    Canvas& canvas;
    float x = 0, y = 0;  // picture position of the local origin
    float size = 1;      // picture units per local unit
    float pivotX = 0, pivotY = 0;
    float scaleX = 1, scaleY = 1;
    float turnX = 0, turnY = 0;
    float angle = 0;  // radians, positive turns clockwise on screen

    // Drops the squash and the turn.
    void reset();
    void map(float px, float py, float& X, float& Y) const;
};

void penLine(DrumPen& pen, std::uint8_t ink, float x0, float y0, float x1, float y1, float width, float strength);
// Radius in local units (scaled by size), drawn with the pictures' dot rule.
void penDot(DrumPen& pen, std::uint8_t ink, float x, float y, float radius, float strength);
// Mapped points into out (x, y pairs); each returns how many it wrote.
int penRect(const DrumPen& pen, float* out, float x0, float y0, float x1, float y1);
int penRoundRect(const DrumPen& pen, float* out, float x0, float y0, float x1, float y1, float radius);
int penEllipse(const DrumPen& pen, float* out, int count, float cx, float cy, float rx, float ry);
int penPoints(const DrumPen& pen, float* out, const float* local, int count);

// Hit curves of a Pad's age (s) and velocity (0..1).
float drumPunch(float age, float velocity);
float drumFlash(float age, float velocity, float tau);
float drumSwing(float age, float rest);
float drumRing(float age, float velocity, float frequency, float damping);

// Shared parts.
void drawShell(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, int lugs, float left, float right,
               float top, float bottom);
void drawPlate(DrumPen& pen, const DrumStyle& style, bool up, float cx, float cy, float w, float flash);
void drawDriveLine(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, float x0, float y0, float x1,
                   float y1, float offset);
void drawDriveRing(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, float cx, float cy, float rx,
                   float ry, float offset, float sign);
// A beater or stick from a pivot along (vx, vy) turned by `turn`, ending in its tip dot of
// k x dotScale at tone 0 and t at tone 1.
void drawStick(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, float pivotX, float pivotY, float vx,
               float vy, float turn, float k, float t);
// The tip-dot rule alone.
float tipRadius(const DrumFrame::Pad& pad, const DrumStyle& style, float k, float t);

// The thirteen drawings.
void drawKick(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style);
void drawSnare(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, bool rim);
void drawClap(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style);
void drawHat(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, bool open);
void drawTom(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style);
void drawCowbell(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style);
void drawShaker(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style);
void drawCymbal(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style);
void drawZap(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style);
void drawConga(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style);
void drawNoise(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style);

// Draws the Pad's model with its origin at (x, y) and `size` picture units per local unit.
void drawDrumModel(Canvas& canvas, const DrumFrame::Pad& pad, const DrumStyle& style, float x, float y, float size);

}  // namespace kelvo::display::visuals::line
