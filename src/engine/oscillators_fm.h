// FM: a carrier phase-modulated by one modulator with feedback.
#pragma once

#include <array>
#include <cstdint>

#include "engine/oscillator.h"

namespace kelvo {

// The modulator and carrier run at four times the rate; a 39-tap lowpass brings the carrier back.
inline constexpr int kFmOversampling = 4;
inline constexpr int kFmTaps = 40;  // 39 taps and a zero, so the filter reads whole groups of eight
inline constexpr int kFmDelay = 4;  // frames the filtered carrier is late by (tap 19 of the 4x stream)

struct FmState {
    float y1 = 0, y2 = 0;  // the modulator's last two outputs at the four-times rate
    // The four-times carrier, written twice so the filter reads one unbroken run of kFmTaps.
    std::array<float, 2 * kFmTaps> carrier{};
    std::int32_t at = 0;  // where the newest carrier sample sits
};

// The modulation index before the band limit: b (1.7 E1 + 0.08) (0.65 E3 + 0.35), x Q below 1.
float fmIndex(const OscillatorInput& in);

// Phase 0 is the carrier, phase 1 the modulator. The output is late by kFmDelay frames (SHAPE's
// saw follows the carrier). Render thread only.
float renderFm(FmState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);

}  // namespace kelvo
