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
