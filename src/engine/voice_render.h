// The per-sample voice frame: envelopes, LFOs, glide, the engine kind's oscillator, the output stage.
#pragma once

#include <array>

#include "model/project.h"

namespace kelvo {

// Output gain of each engine kind after its oscillator.
inline constexpr std::array<float, kSynthKindCount> kEngineGain = {
    0.7f,    // ANALOG
    0.595f,  // FM
    0.42f,   // TINE
    0.91f,   // ORGAN
    0.7f,    // WAVETABLE
    0.945f,  // SWARM
    0.42f,   // VOICE
    1.4f,    // MACHINE
    1.12f,   // RIFT
    0.9f,    // PERC
    1.0f,    // SAMPLER
};
static_assert(kEngineGain.size() == std::size_t(SynthKind::SAMPLER) + 1, "one gain per engine kind");

// sat(x) = x (x^2 + 27) / (9 x^2 + 27), the voices' soft saturation.
inline float voiceSat(float x) { return x * (x * x + 27.0f) / (9.0f * x * x + 27.0f); }

}  // namespace kelvo
