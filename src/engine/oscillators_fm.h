// FM: a carrier phase-modulated by one modulator with feedback.
#pragma once

#include "engine/oscillator.h"

namespace kelvo {

struct FmState {
    float y1 = 0, y2 = 0;  // the modulator's last two outputs
};

// Phase 0 is the carrier, phase 1 the modulator. Render thread only.
float renderFm(FmState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);

}  // namespace kelvo
