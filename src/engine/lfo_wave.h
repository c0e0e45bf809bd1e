// The LFO shapes, shared by the engine's voices and the screen so both draw the same wave.
#pragma once

#include <cstdint>

namespace kelvo {

// Value -1..1 of shape 0 sine, 1 triangle, 2 saw down, 3 saw up, 4 square, 5 sample-and-hold,
// 6 smooth random (any other shape reads as sine) at a phase counted in cycles. The random shapes
// hash the cycle number with the seed, so a seed gives the same sequence on every run.
float lfoWave(int shape, std::uint32_t seed, double phase);

}  // namespace kelvo
