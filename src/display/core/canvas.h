// The anti-aliased vector pen every screen picture draws with: polylines, dashes, dots, polygons, text.
#pragma once

#include <cstdint>

#include "display/core/fonts.h"
#include "display/core/ink.h"

namespace kelvo::display {

inline constexpr int kCanvasSegments = 384;  // pending segments at most
inline constexpr int kCanvasColumns = 4096;  // columns drawn from the clip's left edge at most

// A pending segment in target pixels. fill keeps polygon edges in the first six fields.
struct CanvasSegment {
    float x0, y0;      // start
    float dx, dy;      // end minus start
    float yMin, yMax;  // rows it can touch
    float w0, w1;      // coverage weights at start and end, 0..1
    float pad;         // reach beyond the centre line
};

// A plain value made for one drawing (about 22 KB; keep it on the stack). Coordinates are
// picture units, mapped to target pixels as p * scale + offset.
struct Canvas {
    InkTarget* target = nullptr;
    float scale = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f;  // pixels
    float widthScale = 1.0f;               // multiplies line widths given to stroke
    float halfWidth = 0.5f;                // pixels, half the current line width
    float thinAlpha = 1.0f;                // coverage factor of lines thinner than a pixel
    float opacity = 1.0f;                  // factor on the strength of every flush and fill
    std::int32_t count = 0;                // pending segments
    CanvasSegment segments[kCanvasSegments] = {};
    std::uint16_t coverage[kCanvasColumns] = {};  // one row, by column minus clip x0; zero between operations

    // Adds one pending segment with the current half width; dropped when full or out of bounds.
    void segment(float x0, float y0, float x1, float y1, float w0, float w1);
    // Draws a polyline of n x, y pairs at the given width (times widthScale); dashed when dash
    // or gap is above 0. Discards what was pending.
    void stroke(const float* points, int n, std::uint8_t ink, bool closed, float width, float alpha, float dash,
                float gap, float phase);
    // Adds the dash segments of a polyline; the pattern runs on across corners.
    void dashes(const float* points, int n, bool closed, float dash, float gap, float phase);
    // Rasterises and clears the pending segments.
    void flush(std::uint8_t ink, float alpha);
    // Fills a polygon of 3..384 points, even-odd; must not be called while segments are pending.
    void fill(const float* points, int n, std::uint8_t ink, float alpha);

    // Text in the screen face nearest in pixel size to `face` at this scale; align 0 left,
    // 1 centre, anything else right; y is the top of the line. Alpha is not multiplied by opacity.
    void text(const Face& face, const char* string, std::uint8_t ink, int align, float x, float y, float alpha);
    // Width in picture units that text gives the string.
    float textWidth(const Face& face, const char* string) const;

private:
    bool mapPoint(float x, float y, float& X, float& Y) const;
    void addMapped(float X0, float Y0, float X1, float Y1, float w0, float w1);
};

// The face text and textWidth draw with: nearest pixel size to face.size * scale, another
// family counting 0.75 px farther, ties to the earlier of small, header, value, large (1x before 2x).
const Face& canvasFace(const Face& face, float scale, bool& doubled);

}  // namespace kelvo::display
