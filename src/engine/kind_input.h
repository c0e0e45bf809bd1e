// The oscillator input as the engine-kind kernels take it: every value finite and in its range.
#pragma once

#include "engine/dsp.h"
#include "engine/oscillator.h"

namespace kelvo {

// The voice frame writes the input a value at a time just before the call, and a wide read of
// values just stored waits for all the stores to land: each value is read on its own.
inline float readAlone(const float& x) { return *static_cast<const volatile float*>(&x); }

// One bad value from the frame (a NaN engine value, an infinite frequency) must not turn a
// resonator or a phase into NaN for the rest of the voice; NaN reads as the lower bound.
inline OscillatorInput boundedInput(const OscillatorInput& raw) {
    OscillatorInput in;
    for (std::size_t k = 0; k < in.engine.size(); ++k) in.engine[k] = dsp::bounded(readAlone(raw.engine[k]), 0, 1);
    in.increment = dsp::bounded(readAlone(raw.increment), 0, 0.45f);
    in.brightness = dsp::bounded(readAlone(raw.brightness), 0, 1);
    in.velocityBrightness = dsp::bounded(readAlone(raw.velocityBrightness), 0, 1);
    in.frequency = dsp::bounded(readAlone(raw.frequency), 0, 1e6f);
    in.velocity = dsp::bounded(readAlone(raw.velocity), 0, 1);
    in.rate = dsp::coreRate(raw.rate);
    return in;
}

}  // namespace kelvo
