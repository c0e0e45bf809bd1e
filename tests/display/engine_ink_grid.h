// A test ink target keeping, per ink, the strongest coverage times strength each pixel received.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/canvas.h"
#include "display/ink.h"

namespace kelvo::display::test {

struct EngineInkGrid final : InkTarget {
    std::array<std::vector<float>, kInkCount> ink;
    std::array<int, kInkCount> flushes{};

    EngineInkGrid(int w = 480, int h = 240) {
        width = w;
        height = h;
        clipX1 = w;
        clipY1 = h;
        for (auto& g : ink) g.assign(static_cast<std::size_t>(w) * h, 0.0f);
    }

    void span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t i, float strength) override {
        ASSERT_GE(y, clipY0);
        ASSERT_LT(y, clipY1);
        ASSERT_GE(x0, clipX0);
        ASSERT_LE(x1, clipX1);
        ASSERT_LT(i, kInkCount);
        ASSERT_TRUE(std::isfinite(strength));
        ASSERT_GE(strength, 0.0f);
        ASSERT_LE(strength, 1.0f);
        for (int x = x0; x < x1; ++x) {
            float& cell = ink[i][static_cast<std::size_t>(y) * width + x];
            cell = std::max(cell, coverage[x - x0] / 4096.0f * strength);
        }
    }

    float at(int i, int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return ink[i][static_cast<std::size_t>(y) * width + x];
    }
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
        for (float v : ink[i]) n += v >= min;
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
