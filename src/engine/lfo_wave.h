// The LFO shapes, shared by the engine's voices and the screen so both draw the same wave.
#pragma once

#include <cstdint>

namespace kelvo {

// The stored `lfo_shape` option numbers.
enum class LfoShape : std::uint8_t {
    SINE = 0,
    TRIANGLE = 1,
    SAW_DOWN = 2,
    SAW_UP = 3,
    SQUARE = 4,
    SAMPLE_AND_HOLD = 5,
    SMOOTH_RANDOM = 6,
};

// Value -1..1 of `shape` (any number outside the options reads as sine) at a phase counted in
// cycles. The random shapes hash the cycle number with the seed, so a seed gives the same
// sequence on every run.
float lfoWave(int shape, std::uint32_t seed, double phase);

}  // namespace kelvo
