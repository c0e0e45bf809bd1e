// WAVETABLE: the contour atlas of four tables, read with phase warp and band-limited levels.
#pragma once

#include "engine/oscillator.h"

namespace kelvo {

// The bank: 4 tables x 4 positions x 6 levels x 257 floats, as the state construction fills it.
// Phase 0 is the table phase, phase 1 the warp modulator. Render thread only.
float renderWavetable(const OscillatorInput& in, const float* sine, const float* bank, float* phases, float& side);

}  // namespace kelvo
