// ANALOG: two coupled oscillators with a sine-to-square shape morph, DUAL or hard SYNC.
#pragma once

#include <cstdint>

#include "engine/oscillator.h"
#include "model/project.h"

namespace kelvo {

struct AnalogSettings {
    AnalogMode mode = AnalogMode::DUAL;
    float levelB = 1;   // oscBLevel
    float shapeB = -1;  // oscBShape; negative follows 1 - E1
};

// The shape morph at phase a with increment d: sine (c = 0), triangle, saw, square (c = 1).
float analogShape(const float* sine, float a, float d, float c);

// SYNC's slave ratio 1..8, held so that ratio x P stays at most 0.4.
float analogSyncRatio(float increment, float e2, float velocityBrightness);

// Phases 0 and 1 are oscillators A and B. Render thread only.
float renderAnalog(const AnalogSettings& settings, const OscillatorInput& in, const float* sine, float* phases,
                   float& side);

}  // namespace kelvo
