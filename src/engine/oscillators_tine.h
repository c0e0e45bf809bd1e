// TINE: a struck metal tine, FM carrier and modulator with two decaying partials.
#pragma once

#include <array>
#include <limits>

#include "engine/oscillator.h"

namespace kelvo {

struct TineState {
    float decay = 1;  // amplitude D of the metal, from 1 at the strike
    // The inputs the partials' increments and fades, and the decay's step, were made for: held
    // values cost no divisions. NaN: none made yet.
    float madeP = std::numeric_limits<float>::quiet_NaN(), madeE2 = madeP, madeE4 = madeP, madeE1 = madeP;
    double madeRate = 0;
    std::array<float, 4> inc{};  // carrier, modulator, partial 1, partial 2: the phases' order
    float fadeM = 0, fade1 = 0, fade2 = 0;
    float decayStep = 1;
};

// Phases 0..3: carrier, modulator, partial 1, partial 2. Render thread only.
float renderTine(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);

}  // namespace kelvo
