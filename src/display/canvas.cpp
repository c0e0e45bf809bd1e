// The Canvas: segment lists rasterised to exact per-pixel coverage, polygon fills and bitmap text.
#include "display/canvas.h"

namespace kelvo::display {

// Drawing calls here produce no output: flush just empties the segment list, text measures as 0
// wide, mapPoint answers false without setting its results, and canvasFace returns the face it was
// given, not doubled.
void Canvas::segment(float, float, float, float, float, float) {}
void Canvas::stroke(const float*, int, std::uint8_t, bool, float, float, float, float, float) {}
void Canvas::dashes(const float*, int, bool, float, float, float) {}
void Canvas::flush(std::uint8_t, float) { count = 0; }
void Canvas::fill(const float*, int, std::uint8_t, float) {}
void Canvas::text(const Face&, const char*, std::uint8_t, int, float, float, float) {}
float Canvas::textWidth(const Face&, const char*) const { return 0.0f; }
bool Canvas::mapPoint(float, float, float&, float&) const { return false; }
void Canvas::addMapped(float, float, float, float, float, float) {}

const Face& canvasFace(const Face& face, float, bool& doubled) {
  doubled = false;
  return face;
}

}  // namespace kelvo::display
