// The arranger's board: Clips laid on the Song timeline, one row per Track.
#pragma once

#include <cstdint>
#include <utility>

#include "model/project.h"

namespace kelvo::board {

// The free stretch [from, to) of a Track around a Song step: {step, step} inside a Clip,
// {0, 1048576} for a Track without Clips or outside 0..15.
std::pair<std::uint32_t, std::uint32_t> gapAt(const Project& project, int track, std::uint32_t step);

}  // namespace kelvo::board
