// The page pictures' shared drawing helpers.
#include "display/pages/page_toolkit.h"

#include <algorithm>
#include <numbers>

#include "display/core/canvas.h"

namespace kelvo::display::visuals {

// Turns knob state into inks and strengths, fits a picture into its region and builds the points
// of circles, curves, frames and lines for the Canvas. Nothing is kept between calls, but KnobInks
// holds a pointer to the Canvas, which must outlive it. A lit knob beats a coloured one, and a
// focus above 3 dims nothing. An unmarked knob beside a focused one ends at 0.55 * 0.35 = 0.19.
KnobInks knobInks(const State& state, Canvas& canvas) {
    KnobInks k;
    k.canvas = &canvas;
    const auto focus = static_cast<std::uint8_t>(state.focusedKnob);
    const bool anyFocus = focus <= 3;
    for (int i = 0; i < 4; ++i) {
        const unsigned b = 1u << i;
        const bool coloured = state.colourMask & b, lit = state.highlightMask & b;
        k.ink[i] = lit ? 5 : (coloured ? static_cast<std::uint8_t>(i + 1) : 6);
        const float base = coloured || lit ? 1.0f : 0.55f;
        k.strength[i] = !anyFocus || focus == i ? base : base * 0.35f;
    }
    k.focus = anyFocus ? focus : 255;
    return k;
}

// A NaN fails isfinite here, so px and py work from finite numbers; a negative width or height
// passes.
Layout layoutOf(const Box& b) {
    if (std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height) &&
        std::fabs(b.x) < 1e5f && std::fabs(b.y) < 1e5f && std::fabs(b.width) < 1e5f && std::fabs(b.height) < 1e5f)
        return {b};
    return {Box{0, 0, 480, 240}};
}

void circle(Canvas& c, float cx, float cy, float radius, std::uint8_t ink, float width, float alpha) {
    if (!std::isfinite(radius) || !std::isfinite(c.scale)) return;
    const float reach = std::fabs(radius) * 6.2832f * std::fabs(c.scale) / 3;
    // About one point per three device pixels of outline: radius 8 at scale 1 gives 50.3 / 3, so
    // 16 and then 19 points. The cap of 189 plus 3 exactly fills the 192 points of the array.
    int n = reach < 1e6f ? static_cast<int>(reach) : 189;
    n = n < 9 ? 12 : std::min(n, 189) + 3;
    float points[192 * 2];
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        points[2 * i] = cx + radius * static_cast<float>(std::cos(a));
        points[2 * i + 1] = cy + radius * static_cast<float>(std::sin(a));
    }
    c.stroke(points, n, ink, true, width, alpha, 0, 0, 0);
}

void glowMarker(Canvas& c, float x, float y, float alpha) {
    circle(c, x, y, 8, 5, 1, alpha * 0.25f);
    circle(c, x, y, 13, 5, 1, alpha * 0.1f);
    if (alpha > 0.002f) dot(c, x, y, 3.6f, 5, alpha);
}

int bezier(const Canvas& c, float* out, int limit, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
           float y3) {
    const float length = std::hypot(x1 - x0, y1 - y0) + std::hypot(x2 - x1, y2 - y1) + std::hypot(x3 - x2, y3 - y2);
    const float pixels = length * std::fabs(c.scale) * 0.25f;
    const int cap = std::max(limit, 4);
    // A huge or NaN length takes the limit rather than an undefined conversion.
    const int m = std::isfinite(pixels) ? (pixels < 1e6f ? static_cast<int>(pixels) : 1000000) : 1000000;
    // One step per four pixels of the control polygon, which is never shorter than the curve: 100
    // pixels give m = 25 and s = 27. The loop includes both ends, so s + 1 points are written and
    // returned.
    const int s = m < 2 ? 4 : std::min(cap, m + 2);
    for (int i = 0; i <= s; ++i) {
        const float t = static_cast<float>(i) / s, u = 1 - t;
        const float a = u * u * u, b = 3 * t * u * u, d = 3 * t * t * u, e = t * t * t;
        out[2 * i] = a * x0 + b * x1 + d * x2 + e * x3;
        out[2 * i + 1] = a * y0 + b * y1 + d * y2 + e * y3;
    }
    return s + 1;
}

void selectionFrame(float left, float top, float width, float height, float* out) {
    // Offsets of a quarter circle of radius 3 at 0, 22.5, 45, 67.5 and 90 degrees.
    static constexpr float s[5] = {0, 1.148f, 2.121f, 2.772f, 3};
    // The corners run clockwise on a screen with y down, from (left, top + 3) to (left, bottom -
    // 3). The straight sides are just the gaps between corners, so the caller must stroke the
    // points as a closed line.
    const float r = 3, right = left + width, bottom = top + height;
    int n = 0;
    auto put = [&](float x, float y) {
        out[n++] = x;
        out[n++] = y;
    };
    // Top-left corner, from the left side up to the top side.
    for (int i = 0; i < 5; ++i) put(left + r - s[4 - i], top + r - s[i]);
    for (int i = 0; i < 5; ++i) put(right - r + s[i], top + r - s[4 - i]);
    for (int i = 0; i < 5; ++i) put(right - r + s[4 - i], bottom - r + s[i]);
    for (int i = 0; i < 5; ++i) put(left + r - s[i], bottom - r + s[4 - i]);
}

void strokeLine(Canvas& c, float x0, float y0, float x1, float y1, std::uint8_t ink, float width, float alpha) {
    // Written as a negated test so that a NaN alpha is dropped too.
    if (!(alpha > 0.002f)) return;
    const float p[4] = {x0, y0, x1, y1};
    c.stroke(p, 2, ink, false, width, alpha, 0, 0, 0);
}

void dashedLine(Canvas& c, float x0, float y0, float x1, float y1, std::uint8_t ink, float width, float alpha,
                float dash, float gap) {
    if (!(alpha > 0.002f)) return;
    const float p[4] = {x0, y0, x1, y1};
    c.stroke(p, 2, ink, false, width, alpha, dash, gap, 0);
}

void drumsPlaceholder(Canvas& c, const Layout& l) {
    dashedLine(c, l.px(8), l.py(120), l.px(472), l.py(120), 0, 1, 1, 6, 6);
}

}  // namespace kelvo::display::visuals
