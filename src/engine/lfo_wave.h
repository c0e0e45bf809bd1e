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

// float(std::sin(a)) and float(std::tan(a)) to the bit, at a fraction of their cost: the LFO's free
// sine and the filters' tangents round a double to a float, and a double within 2^-40 of std's
// rounds to the same float unless the two straddle a float's midpoint. Where a result lies that
// near one, or `a` leaves -8..8, std's function makes it.
float sineAsFloat(double a);
float tangentAsFloat(double a);

}  // namespace kelvo
