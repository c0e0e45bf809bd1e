// What the voice frame hands an engine kind's oscillator, and the helpers every oscillator uses.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace kelvo {

// One frame's inputs to an oscillator, after the voice frame's control update, smoothing,
// timbre envelope and LFO offsets.
struct OscillatorInput {
    std::array<float, 4> engine{};  // working engine values E1..E4, 0..1
    float increment = 0;            // P: cycles per sample, at most 0.45
    float brightness = 1;           // b: brightness limit 0..1
    float velocityBrightness = 1;   // Q
    float frequency = 0;            // Hz, with unison ratio and pitch factor
    float velocity = 1;
    double rate = 48000;
};

namespace osc {

// The engine's 2,049-entry sine table read at a phase in cycles, with linear interpolation.
inline float sine(const float* table, float phase) {
    const float x = (phase - std::floor(phase)) * 2048.0f;
    const auto i = std::uint32_t(x) & 2047u;
    const float f = x - float(i);
    return table[i] + f * (table[i + 1] - table[i]);
}

// phase - floor(phase), with the floor taken as known for a phase in -1..2: the same subtraction
// of the same whole number (phase + 0 is phase there, but turns a -0 into the +0 the floor gives).
template <typename T>
inline T wrap(T phase) {
    if (phase >= T(0) && phase < T(1)) return phase + T(0);
    if (phase >= T(1) && phase < T(2)) return phase - T(1);
    if (phase >= T(-1) && phase < T(0)) return phase - T(-1);
    return phase - std::floor(phase);
}

// sine() for a phase most often within -1..2, where wrap() needs no floor.
inline float sineOfPhase(const float* table, float phase) {
    const float x = wrap(phase) * 2048.0f;
    const auto i = std::uint32_t(x) & 2047u;
    const float f = x - float(i);
    return table[i] + f * (table[i + 1] - table[i]);
}

// The two-sample band-limiting correction at a wave's edge.
inline float polyBlep(float t, float dt) {
    if (dt <= 0) return 0;
    if (t < dt) {
        const float u = t / dt;
        return 2 * u - u * u - 1;
    }
    if (t > 1 - dt) {
        const float u = (t - 1) / dt;
        return u * u + 2 * u + 1;
    }
    return 0;
}

// std::isfinite(x) && x != 0 in one compare: the magnitude's bits within 1 .. the largest float's.
inline bool finiteNonZero(float x) { return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) - 1u < 0x7f7fffffu; }

// A phase after one step, wrapped to 0..1 (a result of exactly 1 becomes 0).
inline float advance(float phase, float increment) {
    phase += increment;
    if (phase >= 1.0f) phase -= std::floor(phase);
    return phase >= 1.0f ? 0.0f : phase;
}

// Whether a value made from `b` may stand for one made from `a`: equal to the bit (a -0 is not a
// 0) and not NaN, so an input never seen yet (NaN) never matches. Equal to the bit is the same
// bits, which an integer compare tests in fewer steps than a float compare and two sign tests.
inline bool same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) && !std::isnan(a);
}

// The voices' white noise: steps the state and returns a sample in -1..1.
inline float white(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return float(s >> 8) * 0x1p-23f - 1.0f;
}

}  // namespace osc
}  // namespace kelvo
