// The ink targets' span blending into colour buffers and the grey surface.
#include "display/ink.h"

#include "display/surface.h"

namespace kelvo::display {

// Keeps the caller's pixel pointer without copying, so the buffer has to outlive the target.
RgbTarget::RgbTarget(std::uint8_t* rgba, int widthPixels, int heightPixels, int strideBytes, ScreenInk ink,
                     std::uint8_t highlight)
    : pixels(rgba), stride(strideBytes), screenInk(ink), highlightMask(highlight) {
  width = widthPixels;
  height = heightPixels;
  clipX1 = widthPixels;
  clipY1 = heightPixels;
}

void RgbTarget::span(int, int, int, const std::uint16_t*, std::uint8_t, float) {}

// Takes over the surface's size and clip as they are now. A clip changed on the surface later does
// not reach this target, and the surface must outlive it.
GrayTarget::GrayTarget(Surface& s) : surface(&s) {
  width = s.width;
  height = s.height;
  clipX0 = s.clipX0;
  clipY0 = s.clipY0;
  clipX1 = s.clipX1;
  clipY1 = s.clipY1;
}

void GrayTarget::span(int, int, int, const std::uint16_t*, std::uint8_t, float) {}

}  // namespace kelvo::display
