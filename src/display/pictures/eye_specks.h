// The eye, the noise specks and the filter marker of the prism scenes, with their layout records
// and the small pen rules (line pen, dots, arc and circle point counts) the line pictures share.
#pragma once

#include <cstdint>

#include "display/core/line_pen.h"
#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// Fixed in both callers.
struct PrismLayout {
    float rulerX = 40;          // right end of the pitch ruler
    float prismX = 148;         // prism centre
    float prismTop = 58;        // prism top at scale 1
    float prismBottom = 142;    // prism base at scale 1
    float lensX = 262;          // lens centre
    float lensHalfHeight = 44;  // at scale 1
    float eyeLeft = 370;        // the pupil's x
    float eyeX = 406;           // eye centre
    float axisY = 100;          // the optical axis
    float eyeRadius = 36;
};

// The scaled prism and lens of one frame.
struct PrismShape {
    float topHalfWidth = 0, bottomHalfWidth = 0, topY = 0, bottomY = 0;  // the prism; 0 in the WAVETABLE picture
    float centreY = 100;                                                 // lens centre y
    float halfHeight = 44;                                               // lens half height
    float capWidth = 7;                                                  // half width of each curved lens face
    float gap = 0;  // distance of each face from the lens centre line
};

inline constexpr int kArcPointsMax = 193;

// Sets the canvas pen for a line of width w (times the width scale); empties nothing.
void linePen(Canvas& canvas, float width);
// A straight line from one flush.
void penLine(Canvas& canvas, float x0, float y0, float x1, float y1, float width, std::uint8_t ink, float strength);
// Writes the points of an arc about (cx, cy) of radius r from angle a0 over `sweep` into out
// (room for 193 points); returns the count, 0 when r or the angles are not finite.
int arcPoints(const Canvas& canvas, float* out, float cx, float cy, float r, float a0, float sweep);
// Writes a circle's points (12..192) into out (room for 192); 0 when r is not finite.
int circlePoints(const Canvas& canvas, float* out, float cx, float cy, float r);
// Open arc stroke; closed circle stroke.
void strokeArc(Canvas& canvas, float cx, float cy, float r, float a0, float sweep, float width, std::uint8_t ink,
               float strength);
void strokeCircle(Canvas& canvas, float cx, float cy, float r, float width, std::uint8_t ink, float strength);

// The eye at (x, y); it swells a little on a note.
void drawEye(Canvas& canvas, const LineFrame& frame, float x, float y, float radius);
// Up to 28 specks between the prism and the lens, placed anew when 14 x air crosses a whole number.
void drawSpecks(Canvas& canvas, const LineFrame& frame, const PrismLayout& layout, const PrismShape& shape);
// The filter marker on a rail at x from top to bottom, pointing at height y.
void drawMarker(Canvas& canvas, const LineFrame& frame, float x, float top, float bottom, float y);

}  // namespace kelvo::display::visuals::line
