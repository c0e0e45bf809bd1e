// A test ink target that keeps, per ink, the strongest paint each pixel received, so a test can
// ask where an ink was drawn and how strongly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "display/canvas.h"
#include "display/ink.h"

namespace kelvo::display::test {

struct DrumInkGrid final : InkTarget {
    std::array<std::vector<float>, kInkCount> paint;  // coverage times strength, 0..1
    int spans = 0;

    DrumInkGrid(int w = 480, int h = 240) {
        width = w;
        height = h;
        clipX1 = w;
        clipY1 = h;
        for (auto& g : paint) g.assign(static_cast<std::size_t>(w) * h, 0.0f);
    }

    void span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) override {
        ++spans;
        ASSERT_GE(y, clipY0);
        ASSERT_LT(y, clipY1);
        ASSERT_GE(x0, clipX0);
        ASSERT_LE(x1, clipX1);
        ASSERT_LT(x0, x1);
        ASSERT_LT(ink, kInkCount);
        ASSERT_GE(strength, 0.0f);
        ASSERT_LE(strength, 1.0f);
        for (int x = x0; x < x1; ++x) {
            ASSERT_LE(coverage[x - x0], kFullCoverage);
            float& cell = paint[ink][static_cast<std::size_t>(y) * width + x];
            cell = std::max(cell, coverage[x - x0] / 4096.0f * strength);
        }
    }

    float at(int ink, int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return paint[ink][static_cast<std::size_t>(y) * width + x];
    }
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
        for (const auto& g : paint)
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
