// A test ink target that keeps, per ink, the strongest alpha each pixel received, and helpers
// to draw a page picture on it at picture scale 1.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/core/ink.h"

namespace kelvo::display::test {

struct InkRecorder final : InkTarget {
    std::array<std::vector<float>, kInkCount> alpha;

    InkRecorder(int w = 480, int h = 240) {
        width = w;
        height = h;
        clipX1 = w;
        clipY1 = h;
        for (auto& a : alpha) a.assign(static_cast<std::size_t>(w) * h, 0.0f);
    }

    void span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) override {
        ASSERT_GE(y, clipY0);
        ASSERT_LT(y, clipY1);
        ASSERT_GE(x0, clipX0);
        ASSERT_LE(x1, clipX1);
        ASSERT_LT(ink, kInkCount);
        ASSERT_TRUE(std::isfinite(strength));
        for (int x = x0; x < x1; ++x) {
            const float a = std::min(strength * coverage[x - x0] / 4096.0f, 1.0f);
            float& cell = alpha[ink][static_cast<std::size_t>(y) * width + x];
            cell = std::max(cell, a);
        }
    }

    // The pixel containing picture point (x, y).
    float at(int ink, float x, float y) const {
        const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
        if (px < 0 || py < 0 || px >= width || py >= height) return 0;
        return alpha[ink][static_cast<std::size_t>(py) * width + px];
    }
    // The strongest alpha of an ink within r pixels of (x, y).
    float near(int ink, float x, float y, float r = 1.5f) const {
        float best = 0;
        for (int py = static_cast<int>(std::floor(y - r)); py <= static_cast<int>(std::floor(y + r)); ++py)
            for (int px = static_cast<int>(std::floor(x - r)); px <= static_cast<int>(std::floor(x + r)); ++px)
                if (px >= 0 && py >= 0 && px < width && py < height)
                    best = std::max(best, alpha[ink][static_cast<std::size_t>(py) * width + px]);
        return best;
    }
    // Pixels an ink touched with more than `above`, in a rectangle (whole picture by default).
    int count(int ink, float above = 0.02f, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) const {
        if (x1 < 0) x1 = width;
        if (y1 < 0) y1 = height;
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
                n += alpha[ink][static_cast<std::size_t>(y) * width + x] > above;
        return n;
    }
    float strongest(int ink) const { return *std::max_element(alpha[ink].begin(), alpha[ink].end()); }
};

// A Canvas at picture scale 1 over a recorder, heaped (it is large).
inline std::unique_ptr<Canvas> canvasOver(InkTarget& target, float scale = 1) {
    auto c = std::make_unique<Canvas>();
    c->target = &target;
    c->scale = scale;
    c->widthScale = scale;
    return c;
}

}  // namespace kelvo::display::test
