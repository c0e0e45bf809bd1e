// Pages written as PNG files beside the test program, for a person to open and look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/png.h"

namespace kelvo::display::test {

// <build>/display_pages: the test program lives in <build>/bin.
inline std::filesystem::path pageFolder() {
    const std::filesystem::path folder =
        std::filesystem::path(TARVEL_EXE).parent_path().parent_path() / "display_pages";
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes an RGBA canvas of width x height as pageFolder()/name in RGB; the pixels not black.
inline int writeRgbaPage(const std::string& name, const std::vector<std::uint8_t>& rgba, int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    int lit = 0;
    for (int i = 0; i < width * height; ++i) {
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rgba[i * 4 + k];
        lit += rgba[i * 4] + rgba[i * 4 + 1] + rgba[i * 4 + 2] > 0;
    }
    const std::filesystem::path path = pageFolder() / name;
    analysis::writePng(path.string(), width, height, rgb);
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
    return lit;
}

}  // namespace kelvo::display::test
