// The oscillator input as the engine-kind kernels take it: every value finite and in its range.
#pragma once

#include "engine/dsp.h"
#include "engine/oscillator.h"

namespace kelvo {

// The voice frame writes the input a value at a time just before the call, and a wide read of
// values just stored waits for all the stores to land: each value is read on its own.
inline float readAlone(const float& x) { return *static_cast<const volatile float*>(&x); }

// The values a kernel reads besides its engine values and the rate: boundedInput reads only those,
// and leaves the others at OscillatorInput's defaults.
namespace reads {
inline constexpr unsigned kIncrement = 1, kBrightness = 2, kVelocityBrightness = 4, kFrequency = 8, kVelocity = 16;
inline constexpr unsigned kAll = kIncrement | kBrightness | kVelocityBrightness | kFrequency | kVelocity;
}  // namespace reads

// One bad value from the frame (a NaN engine value, an infinite frequency) must not turn a
// resonator or a phase into NaN for the rest of the voice; NaN reads as the lower bound.
template <unsigned Reads = reads::kAll>
inline OscillatorInput boundedInput(const OscillatorInput& raw) {
    OscillatorInput in;
    for (std::size_t k = 0; k < in.engine.size(); ++k) in.engine[k] = dsp::bounded(readAlone(raw.engine[k]), 0, 1);
    if constexpr ((Reads & reads::kIncrement) != 0) in.increment = dsp::bounded(readAlone(raw.increment), 0, 0.45f);
    if constexpr ((Reads & reads::kBrightness) != 0) in.brightness = dsp::bounded(readAlone(raw.brightness), 0, 1);
    if constexpr ((Reads & reads::kVelocityBrightness) != 0)
        in.velocityBrightness = dsp::bounded(readAlone(raw.velocityBrightness), 0, 1);
    if constexpr ((Reads & reads::kFrequency) != 0) in.frequency = dsp::bounded(readAlone(raw.frequency), 0, 1e6f);
    if constexpr ((Reads & reads::kVelocity) != 0) in.velocity = dsp::bounded(readAlone(raw.velocity), 0, 1);
    in.rate = dsp::coreRate(raw.rate);
    return in;
}

// The rate of a bounded input as a float: a core rate already, which dsp::coreRate leaves as it is.
inline float boundedRate(const OscillatorInput& in) { return static_cast<float>(in.rate); }

}  // namespace kelvo
