// The TINE picture's bells: grouping a track's pitches into bells, their box, and the signature.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"

namespace kelvo::display::visuals::line {

// The TINE picture draws its rail.
inline constexpr bool TineRail = true;

// Up to five bells in ascending pitch, left to right; entries from count on are 0.
struct BellSet {
    std::int32_t count = 0;  // 1..5 once built
    std::array<std::uint8_t, 5> lo{};
    std::array<std::uint8_t, 5> hi{};
    std::array<float, 5> pitch{};  // centre pitch, transposition included
    std::array<float, 5> x{};      // centre x, pixels
    std::array<float, 5> size{};   // pixels
    float rail = 102;              // y of the rail
};

struct BellBox {
    float left = 0, top = 0, width = 0, height = 0;
};

// The bells of `track` transposed by the shown Track; a null Project or a track above 15 gives
// one bell at 60.
BellSet bellSet(const Project* project, unsigned track, const Track& shown);
inline BellSet bellSet(const Project& project, int track, const Track& shown) {
    return bellSet(&project, static_cast<unsigned>(track), shown);
}
BellBox bellBox(const BellSet& set);
// 32-bit FNV-1a of the grouping (count and each bell's lo and hi).
std::uint32_t bellSignature(const BellSet& set);

}  // namespace kelvo::display::visuals::line
