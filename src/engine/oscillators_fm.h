// FM: a carrier phase-modulated by one modulator with feedback.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "engine/oscillator.h"

namespace kelvo {

// The modulator and carrier run at twice the rate; a 25-tap lowpass brings the carrier back.
inline constexpr int kFmOversampling = 2;
inline constexpr int kFmTaps = 28;  // 25 taps and three zeros, so the filter reads whole groups of four
inline constexpr int kFmDelay = 6;  // frames the filtered carrier is late by (tap 12 of the 2x stream)

// Kaiser-windowed sinc (beta 6) at 20.2 kHz for the 96 kHz stream: 25 taps, oldest first after
// three zeros, unity at DC; 0.4 dB down at 15 kHz, 19 dB at 24 kHz and 69 dB or more from 28 kHz,
// so nothing that would fold back below 20 kHz gets through.
inline constexpr std::array<float, kFmTaps> kFmOldestFirst = {
    0.0f,
    0.0f,
    0.0f,
    -4.94402239e-05f,
    0.00121812876f,
    0.00176107344f,
    -0.00368787578f,
    -0.00913257976f,
    0.00308311832f,
    0.0255673162f,
    0.0119859774f,
    -0.049168527f,
    -0.0650141307f,
    0.0710156605f,
    0.302451797f,
    0.419938963f,
    0.302451797f,
    0.0710156605f,
    -0.0650141307f,
    -0.049168527f,
    0.0119859774f,
    0.0255673162f,
    0.00308311832f,
    -0.00913257976f,
    -0.00368787578f,
    0.00176107344f,
    0.00121812876f,
    -4.94402239e-05f,
};

struct FmState {
    // The modulator's last four outputs at the twice rate: their sum spans the two frames the
    // feedback averages over at the plain rate.
    float y1 = 0, y2 = 0, y3 = 0, y4 = 0;
    // The twice-rate carrier, written twice so the filter reads one unbroken run of kFmTaps.
    std::array<float, 2 * kFmTaps> carrier{};
    std::int32_t at = 0;  // where the newest carrier sample sits
    // The increment and ratio the index limit was made for: held ones cost no divisions. NaN:
    // none made yet.
    float limitP = std::numeric_limits<float>::quiet_NaN(), limitRatio = limitP;
    float limit = 0;
};

// The modulation index before the band limit: b (1.7 E1 + 0.08) (0.65 E3 + 0.35), x Q below 1.
float fmIndex(const OscillatorInput& in);

// Phase 0 is the carrier, phase 1 the modulator. The output is late by kFmDelay frames (SHAPE's
// saw follows the carrier). Render thread only.
float renderFm(FmState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);

}  // namespace kelvo
