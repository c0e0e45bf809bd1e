// The unit of the screen's motion: an exactly stepped damped spring, and the shared smoothing rules.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kelvo::display {

// A damped spring; springStep keeps it finite.
struct Spring {
    float value = 0;     // position, in the unit of what it animates
    float velocity = 0;  // units per second
};

// Advances the spring toward target over dt seconds as an exact damped harmonic oscillator, so
// the motion is the same at any frame rate. period: undamped period in seconds (at least 0.02);
// damping: ratio 0.2..4, where every ratio from 1 up moves critically damped. A gap of 1 s or
// more (or a broken spring) lands it on the target.
void springStep(Spring& spring, float target, float dt, float period, float damping);

// The coefficients of one springStep for a period, damping and dt, for callers that step many
// springs alike.
struct SpringCoefficients {
    float dt = 0;
    float omega = 0;
    float zeta = 1;
    float omegaD = 0;
    float decay = 1;  // exp(-zeta omega dt) or exp(-omega dt)
    float cosine = 1;
    float sine = 0;
    bool underdamped = false;
};
SpringCoefficients springCoefficients(float dt, float period, float damping);
void springStep(Spring& spring, float target, const SpringCoefficients& c);

// An array with every element v, for default member values.
template <std::size_t N>
constexpr std::array<float, N> filledArray(float v) {
    std::array<float, N> a{};
    for (float& x : a) x = v;
    return a;
}

// 0 for negative or non-finite values, else at most 1.
inline float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }
// v clamped to lo..hi; a non-finite v gives the fallback.
inline float clampOr(float v, float lo, float hi, float fallback) {
    if (!std::isfinite(v)) return fallback;
    return v < lo ? lo : (v > hi ? hi : v);
}
// v clamped to lo..hi; a non-finite v gives lo.
inline float clampLo(float v, float lo, float hi) { return clampOr(v, lo, hi, lo); }
inline float smoothstep01(float x) {
    const float u = clamp01(x);
    return u * u * (3 - 2 * u);
}
// Keeps v inside lo..hi softly, bending over a width w.
inline float softLimit(float v, float lo, float hi, float w) {
    if (v < lo) return lo - w * std::tanh((lo - v) / w);
    if (v > hi) return hi + w * std::tanh((v - hi) / w);
    return v;
}

// One smoothing step: on a reset the target, with dt 0 the value, else an exponential approach
// with separate rise and fall times that snaps within `snap`.
float smoothToward(float value, float target, float dt, float rise, float fall, bool reset, float snap = 0.0001f);

}  // namespace kelvo::display
