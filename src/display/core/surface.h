// The 4-bit grey surface: clipped fills, pixels, anti-aliased lines, rings, polygons and bitmap text.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/core/fonts.h"

namespace kelvo::display {

inline constexpr int kScreenWidth = 480;
inline constexpr int kScreenHeight = 240;

// Pixel x of row y lives in byte y * stride + x / 2, even x in the high nibble. Every write
// clamps its level to 0..15 and stays inside the clip; nothing allocates or fails.
struct Surface {
    std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;                                       // pixels
    std::int32_t height = 0;                                      // pixels
    std::int32_t stride = 0;                                      // bytes per row
    bool inThickLine = false;                                     // a wide line is drawing its parallel strokes
    std::int32_t clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // pixels, x1 and y1 exclusive
    bool scaled = false;  // primitives take picture units, mapped as p * scale + offset
    bool noText = false;  // text lays out and measures but draws no glyph
    float scale = 1.0f;
    float offsetX = 0.0f;                                                 // pixels
    float offsetY = 0.0f;                                                 // pixels
    float lineWidth = 1.0f;                                               // pixels
    std::int32_t boundsX0 = 0, boundsY0 = 0, boundsX1 = 0, boundsY1 = 0;  // a picture-unit clip never leaves these

    // Fills the rectangle (pixels) clipped to the clip; negative w or h is empty.
    void fillRect(int x, int y, int w, int h, int level);
    // Fills the rectangle in picture units (pixels when unscaled).
    void fill(float x, float y, float w, float h, int level);
    // Sets one pixel (pixels) without blending.
    void set(int x, int y, int level);
    // Blends one picture-unit pixel (a rectangle of pixels when scaled) toward the level.
    void blend(int x, int y, int level, float coverage);
    // Anti-aliased line in picture units, `lineWidth` pixels wide.
    void line(float x0, float y0, float x1, float y1, int level);
    // Sets the clip from a rectangle in picture units.
    void clip(int x, int y, int w, int h);
    // Anti-aliased ring of the line width, or a filled disc, in picture units.
    void circle(int cx, int cy, int r, int level, bool filled);
    // Even-odd fill of 3..32 points (x, y pairs, picture units); any other count draws nothing.
    void fillPolygon(const float* points, int count, int level);
    // Text with its top at y, cut with ".." to fit maxWidth.
    void fitText(const Face& face, int x, int y, std::string_view text, int level, int maxWidth);
    // A numeric head as large as fits the width, then its unit in the small face.
    void valueText(int x, int y, std::string_view text, int width, int level, float size);
    // The text in the largest face not above `size` that fits the width.
    void sizedText(int x, int y, std::string_view text, int width, int level, float size);

private:
    void blendPixel(int x, int y, int level, float coverage);
    void glyph1x(const Face& face, int column, int baseline, unsigned char c, int level);
    void glyph2x(const Face& face, int baseline, unsigned char c, int level, float x);
};

// The screen surface (scale 1) over the renderer's 480 x 240 picture, or the surface of a
// scaled render (scale 2: 960 x 480) over a caller's buffer: clip and bounds the whole buffer.
Surface screenSurface(std::uint8_t* pixels, int scale = 1);

}  // namespace kelvo::display
