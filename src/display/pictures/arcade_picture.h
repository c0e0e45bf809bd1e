// The arcade ANALOG family: a pixel-art shooter on a grid of 90 x 30 cells over a scrolling star
// field. Coming notes fly in as enemies, the ship on the left shoots them as their notes start.
#pragma once

#include <array>
#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

inline constexpr int kArcadeColumns = 90;
inline constexpr int kArcadeRows = 30;

// The scene composed into cells before it is drawn: each cell's summed brightness and the ink of
// its strongest contribution.
struct ArcadeGrid {
    std::array<std::uint8_t, kArcadeColumns * kArcadeRows> bright{};
    std::array<std::uint8_t, kArcadeColumns * kArcadeRows> top{};
    std::array<std::uint8_t, kArcadeColumns * kArcadeRows> ink{};
    void plot(int column, int row, int strength, std::uint8_t k);
    void stamp(int column, int row, std::uint8_t k);
};

// Composes the scene of the frame (a fresh scene when the frame has none) into the grid.
void composeArcade(ArcadeGrid& grid, const LineFrame& frame);
void drawArcadeFamily(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
