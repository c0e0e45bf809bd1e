// The oscillator input as the engine-kind kernels take it: every value finite and in its range.
#pragma once

#include "engine/dsp.h"
#include "engine/oscillator.h"

namespace kelvo {

// One bad value from the frame (a NaN engine value, an infinite frequency) must not turn a
// resonator or a phase into NaN for the rest of the voice; NaN reads as the lower bound.
inline OscillatorInput boundedInput(const OscillatorInput& raw) {
    OscillatorInput in = raw;
    for (float& e : in.engine) e = dsp::bounded(e, 0, 1);
    in.increment = dsp::bounded(raw.increment, 0, 0.45f);
    in.brightness = dsp::bounded(raw.brightness, 0, 1);
    in.velocityBrightness = dsp::bounded(raw.velocityBrightness, 0, 1);
    in.frequency = dsp::bounded(raw.frequency, 0, 1e6f);
    in.velocity = dsp::bounded(raw.velocity, 0, 1);
    in.rate = dsp::coreRate(raw.rate);
    return in;
}

}  // namespace kelvo
