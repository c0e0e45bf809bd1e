// The frame pipeline's tile bookkeeping: 16 x 16 tile hashes and the dirty rectangles they give.
#pragma once

#include <cstdint>

#include "display/core/state.h"

namespace kelvo::display {

// FNV-1a of the tile's 16 rows of 8 bytes in a 480 x 240 picture, folded to 32 bits.
std::uint32_t tileHash(const std::uint8_t* pixels, int row, int column);

// Hashes every tile of the picture into hashes (30 x 15, row by row). With compare, each tile row
// whose hashes changed gives one rectangle from its first to its last changed tile, merged into
// the rectangle above when that has the same columns; without, every tile counts as changed.
// Writes at most 15 rectangles and returns their count.
int updateTiles(const std::uint8_t* pixels, std::uint32_t* hashes, bool compare, Rect* dirty);

}  // namespace kelvo::display
