// The LFO shapes.
#include "engine/lfo_wave.h"

#include <cmath>

namespace kelvo {

namespace {

// The random value of one cycle, -1..1 (below 1).
float cycleValue(std::uint32_t seed, std::int64_t cycle) {
    std::uint32_t u = seed ^ std::uint32_t(std::uint64_t(cycle) * 0x9E3779B1ull);
    u ^= u >> 16;
    u *= 0x7FEB352Du;
    u ^= u >> 15;
    u *= 0x846CA68Bu;
    return float((u >> 8) ^ (u >> 24)) * 0x1p-23f - 1.0f;
}

}  // namespace

float lfoWave(int shape, std::uint32_t seed, double phase) {
    // A phase the cycle count cannot hold would make the conversion undefined; it reads as 0.
    if (!std::isfinite(phase) || std::fabs(phase) > 0x1p52) phase = 0;
    const double n = std::floor(phase);
    float x = float(phase - n);
    if (x >= 1.0f) x = 0.0f;  // rounding of a phase just below a whole cycle
    const auto cycle = std::int64_t(n);
    const bool known = shape >= 0 && shape <= int(LfoShape::SMOOTH_RANDOM);
    switch (known ? LfoShape(shape) : LfoShape::SINE) {
        case LfoShape::TRIANGLE: return 1.0f - 4.0f * std::fabs(x - 0.5f);
        case LfoShape::SAW_DOWN: return 1.0f - 2.0f * x;
        case LfoShape::SAW_UP: return 2.0f * x - 1.0f;
        case LfoShape::SQUARE: return x < 0.5f ? 1.0f : -1.0f;
        case LfoShape::SAMPLE_AND_HOLD: return cycleValue(seed, cycle);
        case LfoShape::SMOOTH_RANDOM: {
            const float a = cycleValue(seed, cycle);
            const float b = cycleValue(seed, cycle + 1);
            return a + x * x * (3.0f - 2.0f * x) * (b - a);
        }
        case LfoShape::SINE: break;
    }
    return std::sin(2.0f * float(M_PI) * x);
}

}  // namespace kelvo
