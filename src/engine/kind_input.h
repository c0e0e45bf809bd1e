// The oscillator input as the engine-kind kernels take it: every value finite and in its range.
#pragma once

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/oscillator.h"
#include "engine/oscillator_lanes.h"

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

// A kind that keeps its bounded E1..E4 and Q (`knobs` and what follows them) for the raw ones they
// were made from (`knobsFor`, `qFor`, and `knobsMade`, which holds osc::kMadeMark once made).

// Whether the raw E1..E4 (one compare: they arrive as one store) and Q hold the bits the values
// were made for.
template <class State>
[[gnu::always_inline]] inline bool knobsHeld(const State& st, const OscillatorInput& raw) {
    const dsp::FourInts held =
        (dsp::FourInts)dsp::load4(raw.engine.data()) == (dsp::FourInts)dsp::load4(st.knobsFor.data());
    return (_mm_movemask_ps(__m128(held)) == 0xf) & dsp::sameBits(readAlone(raw.velocityBrightness), st.qFor) &
           (st.knobsMade == osc::kMadeMark);
}

// E1..E4 and Q bounded as boundedInput bounds them, for the factors that follow them.
struct BoundedKnobs {
    dsp::Four engine;
    float velocityBrightness;
};

// The knobs made again: E1..E4 (read as one: the frame writes them as one) and Q bounded, and kept
// with the raw values.
template <class State>
[[gnu::always_inline]] inline BoundedKnobs makeBoundedKnobs(State& st, const OscillatorInput& raw) {
    const dsp::Four rawEngine = dsp::load4(raw.engine.data());
    const float rawQ = readAlone(raw.velocityBrightness);
    const dsp::Four engine = osc::unitBounded4(rawEngine);
    const float velocityBrightness = dsp::bounded(rawQ, 0, 1);
    dsp::store4(st.knobsFor.data(), rawEngine);
    st.qFor = rawQ;
    st.knobsMade = osc::kMadeMark;
    dsp::store4(st.knobs.data(), engine);
    return {engine, velocityBrightness};
}

}  // namespace kelvo
