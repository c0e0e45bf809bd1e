// A test ink target keeping, per ink, the strongest coverage times strength each pixel received.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/core/ink.h"
#include "ink_grid.h"

namespace kelvo::display::test {

struct EngineInkGrid final : InkGrid {
    using InkGrid::InkGrid;

    // Strongest value of ink i within r pixels of (x, y).
    float near(int i, float x, float y, int r = 1) const {
        float best = 0;
        const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
        for (int yy = cy - r; yy <= cy + r; ++yy)
            for (int xx = cx - r; xx <= cx + r; ++xx) best = std::max(best, at(i, xx, yy));
        return best;
    }
    int covered(int i, float min = 0.01f) const {
        int n = 0;
        for (float v : inks[i]) n += v >= min;
        return n;
    }
};

// Canvases are 22 KB: heap them.
inline std::unique_ptr<Canvas> canvasFor(InkTarget& target) {
    auto c = std::make_unique<Canvas>();
    c->target = &target;
    return c;
}

}  // namespace kelvo::display::test
