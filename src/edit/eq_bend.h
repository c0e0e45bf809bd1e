// The master EQ graph's drag: the dragged band follows the pointer, its neighbours bend along.
#pragma once

namespace kelvo::workspace {

inline constexpr int kEqBands = 10;  // 31 Hz .. 16 kHz

// Writes the ten gains (dB) that dragging band 0..9 from start to gain gives: neighbours follow
// in a raised-cosine falloff of reach 4 that stops at locked bands. A band outside 0..9 or a
// non-finite gain writes nothing.
void bendEq(float* out, const float* start, const bool* locked, int band, float gain);

}  // namespace kelvo::workspace
