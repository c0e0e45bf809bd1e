// Value shaping shared by the line pictures: every input they read may be out of range or not
// finite, and these keep it from reaching the canvas as such.
#pragma once

#include <algorithm>
#include <cmath>

namespace kelvo::display::visuals::line {

inline constexpr float kPi = 3.14159265f;

// 0..1; below 0 and not finite (+infinity too) count as 0.
inline float unit(float v) { return std::isfinite(v) && v > 0 ? std::min(v, 1.0f) : 0.0f; }

// The smoothstep of unit(v).
inline float smooth(float v) {
    const float u = unit(v);
    return u * u * (3 - 2 * u);
}

// v held to lo..hi; `otherwise` when v is not finite.
inline float within(float v, float lo, float hi, float otherwise) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : otherwise;
}

// A wave at phase g in 0..1: sine, triangle, saw and square blended by sigma in 0..3 (SHAPE).
inline float blendedWave(float sigma, float g) {
    const auto W = [](int k, float x) {
        switch (k) {
            case 0: return -std::cos(2 * kPi * x);
            case 1: return 1 - 4 * std::fabs(x - 0.5f);
            case 2: return 2 * x - 1;
            default: return x > 0.25f && x < 0.75f ? 1.0f : -1.0f;
        }
    };
    const int k = std::min(static_cast<int>(sigma), 2);
    return W(k, g) + (sigma - static_cast<float>(k)) * (W(k + 1, g) - W(k, g));
}

}  // namespace kelvo::display::visuals::line
