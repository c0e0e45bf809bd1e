// A test ink target that keeps the largest coverage each pixel received and checks every span.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/core/ink.h"

namespace kelvo::display::test {

struct Recorder final : InkTarget {
    std::vector<std::uint16_t> grid;
    int spans = 0;
    std::uint8_t lastInk = 255;
    float lastStrength = -1.0f;

    Recorder(int w, int h) : grid(static_cast<std::size_t>(w) * h, 0) {
        width = w;
        height = h;
        clipX1 = w;
        clipY1 = h;
    }

    void span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) override {
        ++spans;
        lastInk = ink;
        lastStrength = strength;
        // A writer must keep every span inside the clip: RgbTarget trusts it.
        ASSERT_GE(y, clipY0);
        ASSERT_LT(y, clipY1);
        ASSERT_GE(x0, clipX0);
        ASSERT_LE(x1, clipX1);
        ASSERT_LT(x0, x1);
        ASSERT_GE(strength, 0.0f);
        ASSERT_LE(strength, 1.0f);
        for (int x = x0; x < x1; ++x) {
            ASSERT_LE(coverage[x - x0], 4096);
            std::uint16_t& cell = grid[static_cast<std::size_t>(y) * width + x];
            if (coverage[x - x0] > cell) cell = coverage[x - x0];
        }
    }

    int at(int x, int y) const { return grid[static_cast<std::size_t>(y) * width + x]; }

    int covered() const {
        int n = 0;
        for (std::uint16_t v : grid) n += v != 0;
        return n;
    }
};

}  // namespace kelvo::display::test
