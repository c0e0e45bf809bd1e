// Pages written as PNG files beside the test program, for a person to open and look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/png.h"
#include "display/core/canvas.h"
#include "display/core/ink.h"

namespace kelvo::display::test {

// <build>/display_pages: the test program lives in <build>/bin.
inline std::filesystem::path pageFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "display_pages";
    std::filesystem::create_directories(folder);
    return folder;
}

// A colour page at twice the screen's size for one picture to draw on, written as
// pageFolder()/name in RGB; write() answers how many pixels are not black.
struct ColourPage {
    static constexpr int kScale = 2, kWidth = 480 * kScale, kHeight = 240 * kScale, kPixels = kWidth * kHeight;

    std::vector<std::uint8_t> rgba = std::vector<std::uint8_t>(static_cast<std::size_t>(kPixels) * 4, 0);
    RgbTarget target{rgba.data(), kWidth, kHeight, kWidth * 4, ScreenInk::COLOUR};
    Canvas canvas;

    ColourPage() {
        canvas.target = &target;
        canvas.scale = kScale;
        canvas.widthScale = kScale;
    }
    ColourPage(const ColourPage&) = delete;
    ColourPage& operator=(const ColourPage&) = delete;

    int write(const std::string& name) const {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kPixels) * 3);
        int lit = 0;
        for (int i = 0; i < kPixels; ++i) {
            for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rgba[i * 4 + k];
            lit += rgba[i * 4] + rgba[i * 4 + 1] + rgba[i * 4 + 2] > 0;
        }
        const std::filesystem::path path = pageFolder() / name;
        analysis::writePng(path.string(), kWidth, kHeight, rgb);
        EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
        return lit;
    }
};

}  // namespace kelvo::display::test
