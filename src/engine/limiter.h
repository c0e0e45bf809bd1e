// The master's look-ahead peak limiter.
#pragma once

#include <array>
#include <cstdint>

namespace kelvo::dsp {

struct Limiter {
    static constexpr int kRing = 512;
    std::array<float, kRing> left{}, right{}, peak{};
    std::int32_t writeIndex = 0;
    std::int32_t lookAhead = 72;  // frames, 8..511
    float gain = 1;
    float release = 0.9997396f;  // per-frame factor of an 80 ms recovery
    float heldMax = 0;
    std::int32_t heldAge = 0;  // frames

    // Look-ahead floor(1.5 ms × rate) limited to 8..511; release exp(-1 / (0.08 rate)).
    void prepare(double rate);
};

// Render thread only. The output is late by lookAhead - 1 frames and never beyond ±ceiling.
void limiterFrame(Limiter& limiter, float& left, float& right, float ceiling);

// Nothing audible is still inside the look-ahead window (the held maximum covers every sample
// waiting to leave).
inline bool holdsNothing(const Limiter& limiter) { return limiter.heldMax < 1e-7f; }

}  // namespace kelvo::dsp
