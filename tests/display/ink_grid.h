// A test ink target that keeps, per ink, the strongest coverage times strength each pixel received.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "display/core/canvas.h"
#include "display/core/ink.h"

namespace kelvo::display::test {

// Records painted spans as one float grid per ink, so a test can ask how strongly an ink reached a
// pixel or box. Each span is checked against the clip and value ranges before it is stored, and
// the queries then read the grids. A failed ASSERT leaves only span, not the calling test, so
// drawing goes on with that span missing or cut short.
struct InkGrid : InkTarget {
    std::array<std::vector<float>, kInkCount> inks;  // coverage times strength, 0..1
    int spans = 0;

    InkGrid(int w = 480, int h = 240) {
        width = w;
        height = h;
        clipX1 = w;
        clipY1 = h;
        for (auto& g : inks) g.assign(static_cast<std::size_t>(w) * h, 0.0f);
    }

    void span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) override {
        ++spans;
        ASSERT_GE(y, clipY0);
        ASSERT_LT(y, clipY1);
        ASSERT_GE(x0, clipX0);
        ASSERT_LE(x1, clipX1);
        ASSERT_LT(x0, x1);
        ASSERT_TRUE(std::isfinite(strength));
        ASSERT_GE(strength, 0.0f);
        ASSERT_LE(strength, 1.0f);
        ASSERT_LT(ink, kInkCount);
        auto& g = inks[ink];
        for (int x = x0; x < x1; ++x) {
            ASSERT_LE(coverage[x - x0], kFullCoverage);
            float& cell = g[static_cast<std::size_t>(y) * width + x];
            // Overlaps keep the maximum instead of adding up: 0.3 painted over 0.5 leaves 0.5.
            cell = std::max(cell, strength * coverage[x - x0] / kFullCoverage);
        }
    }

    float at(int ink, int x, int y) const {
        // Pixels off the grid read as 0, so boxes may overhang its edges; the ink number is not
        // checked.
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return inks[ink][static_cast<std::size_t>(y) * width + x];
    }
    // Strongest value of an ink in the box x0..x1, y0..y1 (inclusive).
    float peak(int ink, int x0, int y0, int x1, int y1) const {
        float m = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) m = std::max(m, at(ink, x, y));
        return m;
    }
    int lit(int ink, int x0, int y0, int x1, int y1, float min = 0.05f) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += at(ink, x, y) >= min;
        return n;
    }
    int lit(int ink) const { return lit(ink, 0, 0, width - 1, height - 1); }
};

// A canvas at scale 1 over the grid.
inline Canvas canvasOn(InkTarget& target) {
    Canvas c;
    // Only the address is kept, so the target must outlive the canvas.
    c.target = &target;
    return c;
}

}  // namespace kelvo::display::test
