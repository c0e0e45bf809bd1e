// The SWARM engine: three detuned sines shaped by a colony of smoothed noise.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "engine/oscillator.h"

namespace kelvo {

// What the voice frame passes: OscillatorInput (E1 SWARM, E2 AM, E3 FM, E4 DETUNE, P, b) and the
// voice's noise state. No Track field is read. The frame's Q < 1 blend reads `previousPhase`.
struct SwarmState {
    float fastNoise = 0;           // q1, follows the white noise at 0.12 E1 + 0.003
    float slowNoise = 0;           // q2, wanders at 0.001 per sample
    std::array<float, 3> phase{};  // cycles 0..1
    float previousPhase = 0;       // oscillator 1's phase one sample back
    // The raw E1..E4 and b the factors below were made for (none before knobsMade holds its
    // mark), and the factors of the sample that follow them alone, as the sample groups its
    // products.
    std::array<float, 4> knobsFor{};
    float brightnessFor = 0;
    std::uint32_t knobsMade = 0;     // osc::kMadeMark once made
    float fastStep = 0;              // 0.12 E1 + 0.003
    float narrow = 0, wide = 0;      // 1 - d and 1 + d, d = 0.026 E4 + 3e-4
    float drag = 0, noiseLevel = 0;  // 0.2 E1 and 0.6 E1
    float sineLevel = 0, rough = 0;  // 1 - 0.7 E2 and 2 E2
    float bend = 0;                  // b E3
    // The raw P the steps below were made for at those factors (none before stepsMade holds
    // osc::kMadeMark; new factors drop it), and the steps: the bounded P, P (1 - d), 0.2 E1 P and
    // oscillator 3's increment.
    float pFor = 0;
    std::uint32_t stepsMade = 0;
    float p = 0, narrowP = 0, dragP = 0, inc3 = 0;
};
static_assert(std::is_trivially_copyable_v<SwarmState>);  // voices are copied bytewise for unison

void resetSwarm(SwarmState& st);
// Render thread only. Returns the mid sample; SWARM has no side signal (side = 0).
float renderSwarm(SwarmState& st, const OscillatorInput& in, const float* sineTable, std::uint32_t& noise, float& side);
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
float renderSwarm(SwarmState& st, const OscillatorInput& in, const float* sineTable, std::uint32_t& noise, float& side,
                  bool encoded);

}  // namespace kelvo
