// A test ink target that keeps, per ink, the strongest paint each pixel received, so a test can
// ask where an ink was drawn and how strongly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "display/core/canvas.h"
#include "display/core/ink.h"
#include "ink_grid.h"

namespace kelvo::display::test {

struct DrumInkGrid final : InkGrid {
    using InkGrid::InkGrid;

    // Strongest paint of an ink within a rectangle (x1, y1 exclusive).
    float most(int ink, int x0, int y0, int x1, int y1) const {
        float m = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) m = std::max(m, at(ink, x, y));
        return m;
    }
    float most(int ink) const { return most(ink, 0, 0, width, height); }
    int count(int ink, int x0, int y0, int x1, int y1, float min = 0.05f) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) n += at(ink, x, y) >= min;
        return n;
    }
    int count(int ink, float min = 0.05f) const { return count(ink, 0, 0, width, height, min); }
    // Bounding box of an ink's pixels at or above min: x0, y0, x1, y1 (exclusive); all -1 if none.
    std::array<int, 4> bounds(int ink, float min = 0.05f, int rx0 = 0, int ry0 = 0, int rx1 = 1 << 30,
                              int ry1 = 1 << 30) const {
        std::array<int, 4> b{-1, -1, -1, -1};
        for (int y = std::max(ry0, 0); y < std::min(ry1, height); ++y)
            for (int x = std::max(rx0, 0); x < std::min(rx1, width); ++x)
                if (at(ink, x, y) >= min) {
                    if (b[0] < 0) b = {x, y, x + 1, y + 1};
                    b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
                    b[2] = std::max(b[2], x + 1), b[3] = std::max(b[3], y + 1);
                }
        return b;
    }
    // Sum of every ink's paint, a fingerprint to compare two drawings.
    double total() const {
        double s = 0;
        for (const auto& g : inks)
            for (float v : g) s += v;
        return s;
    }
};

// A canvas at scale 1 onto the grid.
inline void attach(Canvas& canvas, DrumInkGrid& grid, float scale = 1) {
    canvas.target = &grid;
    canvas.scale = scale;
    canvas.widthScale = scale;
}

}  // namespace kelvo::display::test
