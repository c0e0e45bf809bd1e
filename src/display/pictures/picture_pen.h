// Pen rules shared by the engine pictures: line widths, round dots, circle and arc point counts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"

namespace kelvo::display::visuals::line::pen {

// The pen for a line of width w (times the width scale); a negative or non-finite width counts as 0.
inline void width(Canvas& c, float w) {
    const float s = w * c.widthScale;
    const float v = std::isfinite(s) && s > 0 ? s : 0.0f;
    c.halfWidth = v < 1 ? 0.5f : v / 2;
    c.thinAlpha = std::min(v, 1.0f);
}

// A round dot of radius r at (x, y), its strength held to 1.
inline void dot(Canvas& c, float x, float y, float r, std::uint8_t ink, float strength) {
    visuals::dot(c, x, y, r, ink, std::min(strength, 1.0f));
}

// Points of a circle of radius r at the canvas scale: 12 for small ones, at most 192.
inline int circleCount(const Canvas& c, float r) {
    const float n = r * 6.2831855f * c.scale / 3;
    if (!(n >= 9)) return 12;
    if (n < 189) return static_cast<int>(n) + 3;
    return 192;
}

// Pieces of an arc of radius r over a sweep of `sweep` radians: 4 for short ones, at most 192.
inline int arcCount(const Canvas& c, float r, float sweep) {
    const float k = std::fabs(r * sweep) * c.scale / 3;
    if (!(k >= 2)) return 4;
    if (k < 190) return static_cast<int>(k) + 2;
    return 192;
}

// A closed circle of radius r around (x, y).
inline void circle(Canvas& c, float x, float y, float r, std::uint8_t ink, float w, float strength) {
    float points[2 * 192];
    const int n = circleCount(c, r);
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831855f * i / n;
        points[2 * i] = x + r * std::cos(a);
        points[2 * i + 1] = y + r * std::sin(a);
    }
    c.stroke(points, n, ink, true, w, strength, 0, 0, 0);
}

// An open arc of radius r around (x, y) from angle a0 to a1.
inline void arc(Canvas& c, float x, float y, float r, float a0, float a1, std::uint8_t ink, float w, float strength) {
    float points[2 * 193];
    const int n = arcCount(c, r, a1 - a0);
    for (int i = 0; i <= n; ++i) {
        const float a = a0 + (a1 - a0) * i / n;
        points[2 * i] = x + r * std::cos(a);
        points[2 * i + 1] = y + r * std::sin(a);
    }
    c.stroke(points, n + 1, ink, false, w, strength, 0, 0, 0);
}

// One straight line.
inline void line(Canvas& c, float x0, float y0, float x1, float y1, std::uint8_t ink, float w, float strength) {
    const float points[4] = {x0, y0, x1, y1};
    c.stroke(points, 2, ink, false, w, strength, 0, 0, 0);
}

}  // namespace kelvo::display::visuals::line::pen
