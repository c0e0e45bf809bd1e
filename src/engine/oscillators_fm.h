// FM: a carrier phase-modulated by one modulator with feedback.
#pragma once

#include "engine/oscillator.h"

namespace kelvo {

struct FmState {
    float y1 = 0, y2 = 0;  // the modulator's last two outputs
};

// The modulation index before the band limit: b (1.7 E1 + 0.08) (0.65 E3 + 0.35), x Q below 1.
float fmIndex(const OscillatorInput& in);

// Phase 0 is the carrier, phase 1 the modulator. Render thread only.
float renderFm(FmState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);

}  // namespace kelvo
