// TINE: a struck metal tine, FM carrier and modulator with two decaying partials.
#pragma once

#include <array>
#include <limits>

#include "engine/oscillator.h"

namespace kelvo {

struct TineState {
    float decay = 1;  // amplitude D of the metal, from 1 at the strike
    // The E1..E4, P, b and rate the values below were made for: held ones cost no divisions (the
    // increments and fades follow P, E2 and E4, the decay's step E1 and the rate). NaN: none made yet.
    std::array<float, 4> madeEngine{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    float madeP = std::numeric_limits<float>::quiet_NaN(), madeB = madeP;
    double madeRate = 0;
    std::array<float, 4> inc{};  // carrier, modulator, partial 1, partial 2: the phases' order
    float fadeM = 0, fade1 = 0, fade2 = 0;
    float decayStep = 1;
    // 0.25 b (1.2 E3 + 0.05), the carrier's modulation depth; 0.25 E1 x fadeM, the modulator's
    // level; 0.09 E4 and 0.06 E4, the partials' levels.
    float depthC = 0, levelM = 0, level1 = 0, level2 = 0;
    float depthC2048 = 0;  // 2048 x depthC, for the carrier's read in table units
};

// Phases 0..3: carrier, modulator, partial 1, partial 2. Render thread only.
float renderTine(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);

}  // namespace kelvo
