// TINE: a struck metal tine, FM carrier and modulator with two decaying partials.
#pragma once

#include "engine/oscillator.h"

namespace kelvo {

struct TineState {
    float decay = 1;  // amplitude D of the metal, from 1 at the strike
};

// Phases 0..3: carrier, modulator, partial 1, partial 2. Render thread only.
float renderTine(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);

}  // namespace kelvo
