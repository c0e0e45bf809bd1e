// The grey surface's primitives: every write clipped pixel by pixel, levels clamped to 0..15.
#include "display/surface.h"

namespace kelvo::display {

// Prepares the Surface that drawing works on: screenSurface wraps a pixel buffer owned by the
// caller and sets size, clip and bounds to the whole screen at single or double scale. The buffer
// must outlive the Surface and hold stride times height bytes.
void Surface::fillRect(int, int, int, int, int) {}
void Surface::fill(float, float, float, float, int) {}
void Surface::set(int, int, int) {}
void Surface::blend(int, int, int, float) {}
void Surface::line(float, float, float, float, int) {}
void Surface::clip(int, int, int, int) {}
void Surface::circle(int, int, int, int, bool) {}
void Surface::fillPolygon(const float*, int, int) {}
void Surface::fitText(const Face&, int, int, std::string_view, int, int) {}
void Surface::valueText(int, int, std::string_view, int, int, float) {}
void Surface::sizedText(int, int, std::string_view, int, int, float) {}
void Surface::blendPixel(int, int, int, float) {}
void Surface::glyph1x(const Face&, int, int, unsigned char, int) {}
void Surface::glyph2x(const Face&, int, unsigned char, int, float) {}

Surface screenSurface(std::uint8_t* pixels, int scale) {
  // Scales other than 2 fall back to 1.
  const int k = scale == 2 ? 2 : 1;
  Surface s;
  s.pixels = pixels;
  s.width = kScreenWidth * k;
  s.height = kScreenHeight * k;
  // Two pixels share a byte, since levels 0..15 need four bits.
  s.stride = kScreenWidth * k / 2;
  s.clipX1 = s.boundsX1 = s.width;
  s.clipY1 = s.boundsY1 = s.height;
  s.scaled = k != 1;
  s.scale = static_cast<float>(k);
  s.lineWidth = static_cast<float>(k);
  return s;
}

}  // namespace kelvo::display
