// Points and rectangles of the instrument shell (hints, tips, overlays), free of Qt. Views work
// with y growing downwards; the placement rules of floating panels read in y-up screen terms,
// and `flipped` is the one conversion between the two.
#pragma once

#include <algorithm>
#include <cmath>

namespace kelvo::app::shell {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // No area: a zero-size rectangle still has a place.
    bool empty() const { return !(width > 0) || !(height > 0); }
    // The rectangle that stands for "the whole of the anchor".
    bool isZero() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
    bool containsRect(const Rect& r) const {
        return !empty() && r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
    }
    // Rectangles without area meet nothing.
    bool intersects(const Rect& r) const {
        return !empty() && !r.empty() && x < r.right() && r.x < right() && y < r.bottom() && r.y < bottom();
    }
    Rect inset(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    Rect intersected(const Rect& r) const {
        const double l = std::max(x, r.x), t = std::max(y, r.y);
        const double rr = std::min(right(), r.right()), b = std::min(bottom(), r.bottom());
        if (rr <= l || b <= t) return {};
        return {l, t, rr - l, b - t};
    }
    // Grown outward to whole points.
    Rect roundedOut() const {
        const double l = std::floor(x), t = std::floor(y);
        return {l, t, std::ceil(right()) - l, std::ceil(bottom()) - t};
    }
    bool operator==(const Rect&) const = default;
};

// A rectangle mirrored within a space `spaceHeight` tall: y-down to y-up and back again.
inline Rect flipped(const Rect& r, double spaceHeight) {
    return {r.x, spaceHeight - r.y - r.height, r.width, r.height};
}
inline Point flipped(Point p, double spaceHeight) { return {p.x, spaceHeight - p.y}; }

// A coordinate placed at `wanted`, kept between `start` and `end − size`, never below `start`.
inline double clampInto(double wanted, double size, double start, double end) {
    const double hi = std::max(start, end - size);
    return wanted < start ? start : std::min(wanted, hi);
}

// Seconds of a monotonic clock; tests give their own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// The process's steady clock.
Clock& steadyClock();

}  // namespace kelvo::app::shell
