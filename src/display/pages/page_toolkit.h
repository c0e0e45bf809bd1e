// What the page pictures share: placement in a region, knob inks, dots, circles, glows and curves.
#pragma once

#include <cmath>
#include <cstdint>

#include "display/core/line_pen.h"
#include "display/core/state.h"
#include "display/pages/page_insets.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals {

// The look of a page picture's four knob elements.
struct KnobInks {
    Canvas* canvas = nullptr;
    std::uint8_t ink[4] = {6, 6, 6, 6};
    float strength[4] = {0.55f, 0.55f, 0.55f, 0.55f};
    std::uint8_t focus = 255;  // focused knob 0..3, 255 none

    bool focused(int k) const { return focus == k; }
};

KnobInks knobInks(const State& state, Canvas& canvas);

// A 480 x 240 design point placed in a region.
struct Layout {
    Box box;
    float px(float u) const { return box.x + u * box.width / 480.0f; }
    float py(float v) const { return box.y + v * box.height / 240.0f; }
};

// A finite region; anything else becomes the whole picture.
Layout layoutOf(const Box& box);

void circle(Canvas& canvas, float cx, float cy, float radius, std::uint8_t ink, float width, float alpha);
void glowMarker(Canvas& canvas, float x, float y, float alpha);
// Flattens a cubic curve into out (x, y pairs); out must hold max(limit, 4) + 1 points.
int bezier(const Canvas& canvas, float* out, int limit, float x0, float y0, float x1, float y1, float x2, float y2,
           float x3, float y3);
// The 20 outline points (40 floats) of the rounded frame around a selected choice.
void selectionFrame(float left, float top, float width, float height, float* out);
// A plain line of two points.
void strokeLine(Canvas& canvas, float x0, float y0, float x1, float y1, std::uint8_t ink, float width, float alpha);
void dashedLine(Canvas& canvas, float x0, float y0, float x1, float y1, std::uint8_t ink, float width, float alpha,
                float dash, float gap);
// What ENV, FILTER and LFO show on a Drums track.
void drumsPlaceholder(Canvas& canvas, const Layout& layout);

// v clamped to lo..hi; not finite gives `otherwise`.
inline float clampOr(float v, float lo, float hi, float otherwise) {
    if (!std::isfinite(v)) return otherwise;
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float smoothstep(float x) {
    const float t = clampOr(x, 0, 1, 0);
    return t * t * (3 - 2 * t);
}

}  // namespace kelvo::display::visuals
