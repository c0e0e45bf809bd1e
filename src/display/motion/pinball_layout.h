// The pinball family's bumpers: one per pitch group the track plays, on a gently curved row.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo {
struct Project;
}

namespace kelvo::display::visuals::line {

struct PinballLayout {
    std::int32_t count = 0;  // 1..8 bumpers
    std::array<std::uint8_t, 8> lo{};
    std::array<std::uint8_t, 8> hi{};
    std::array<float, 8> note{};  // group centre plus the transposition, 0..127
    std::array<float, 8> x{};
    std::array<float, 8> y{};
    std::array<float, 8> r{};
};

// Pure function of the track's stored notes (every Pattern) and its transposition.
PinballLayout pinballLayout(const Project* project, unsigned track, float transpose);
// Identifies a layout: the motion keeps the one it was built for.
std::uint32_t layoutSignature(const PinballLayout& layout);

}  // namespace kelvo::display::visuals::line
