// The Song board's content key (everything its picture depends on, folded into 64 bits), the
// playhead line kept out of it, and the rectangle the board's hints point at.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/board_geometry.h"

namespace kelvo::app {

// One mixing step of the key; values narrower than 64 bits carry their byte width in the top byte.
std::uint64_t mixKey(std::uint64_t key, std::uint64_t value);
std::uint64_t mixKey8(std::uint64_t key, std::uint8_t value);
std::uint64_t mixKey16(std::uint64_t key, std::uint16_t value);
std::uint64_t mixKey32(std::uint64_t key, std::uint32_t value);
std::uint64_t mixKeyReal(std::uint64_t key, double value);

// Folds a byte range into a running key: four lanes for 64 bytes or more, then words, then a
// tail tagged with its length. Shared with the piano roll.
std::uint64_t mixContentKey(std::uint64_t key, const void* bytes, std::size_t count);

// The key of what the board would draw now.
std::uint64_t boardContentKey(const BoardGeometry& board, bool firstResponder);

// The playhead line from the ruler's top to the content's bottom, 1.5 points wide; empty
// without a playhead.
shell::Rect playheadLine(BoardGeometry& board);
// After geometry: the playhead's x, or -1 without one.
double qaPlayheadX(BoardGeometry& board);

// Where a hint about the board points: the selected time, the picked Marker, the selected
// Clips, the open Clip, else a point at the middle of the rows' top.
shell::Rect boardHintRect(BoardGeometry& board);

}  // namespace kelvo::app
