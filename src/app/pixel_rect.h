// A layout rectangle in points as the widget frame Qt takes: each edge rounds to the nearest whole
// point (halves away from zero), so neighbouring cells that share an edge share it in pixels too.
#pragma once

#include <QRect>

#include <cmath>

#include "app/hint_geometry.h"

namespace kelvo::app {

inline QRect pixelRect(double x, double y, double width, double height) {
    const long left = std::lround(x), top = std::lround(y);
    return QRect(int(left), int(top), int(std::lround(x + width) - left), int(std::lround(y + height) - top));
}

inline QRect pixelRect(const shell::Rect& r) { return pixelRect(r.x, r.y, r.width, r.height); }

}  // namespace kelvo::app
