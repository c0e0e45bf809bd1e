// ORGAN: eight drawbars of tonewheels, a rotor with horn and drum, and key click.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "engine/oscillator.h"

namespace kelvo {

struct OrganSettings {
    bool custom = false;              // drawbarCustom
    std::array<float, 8> drawbars{};  // 16' .. 1 1/3', used when custom
    std::uint64_t frames = 0;         // the transport's frames, so every voice's rotor turns together
};

struct OrganState {
    bool started = false;
    double horn = 0, drum = 0;  // rotor phases in cycles, stepped as a pair
    // The horn's sine and the horn's and drum's cosines at the phases above, read as they were
    // stepped: the next sample's wheels need not wait on that read.
    std::array<float, 4> rotorSines{};
    float clickSlow = 1, clickFast = 1;
    // The ROTOR e3 and rate the rotor's speed, depth and steps and the clicks' decays were made
    // for: held ones cost no pow and no divisions. NaN: none made yet.
    float rotorFor = std::numeric_limits<float>::quiet_NaN();
    double stepsRate = 0;
    double rotorHz = 0;
    std::array<double, 2> rotorStep{};  // the horn's and the drum's
    float depth = 0;
    float clickSlowKeep = 0, clickFastKeep = 0;
    // The increment P the tonewheels' steps, band-edge fades and vibrato depths were made for (at
    // the rotor above): a held pitch costs no divisions. NaN: none made yet.
    float wheelsFor = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 8> wheelStep{}, wheelFade{};
    std::array<float, 8> wheelSwing{};  // 0 for the three lowest wheels, which take no vibrato
    // The E1 and E2 the preset drawbars' levels were made for: held ones cost no products. NaN:
    // none made yet.
    float levelsE1 = std::numeric_limits<float>::quiet_NaN(), levelsE2 = levelsE1;
    std::array<float, 8> levels{};
    // Each preset wheel's gain, its level x fade (x Q from 5 1/3' on), made with the values above.
    std::array<float, 8> gains{};
    // E1, E2, ROTOR and Q of the last making of the values above (E4, the click, is not one of
    // their inputs): with the pitch and the rate held, one test passes them all by.
    std::array<float, 4> madeFor{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
};

// The horn's speed in Hz for ROTOR e3: still below 0.01, else 0.55 + 6.3 e3^1.7 (the drum turns at 0.83 of it).
double organRotorHz(float e3);

// Phases 0..7 are the tonewheels 16' .. 1 1/3'. Render thread only.
float renderOrgan(OrganState& state, const OrganSettings& settings, const OscillatorInput& in, const float* sine,
                  float* phases, std::uint32_t& noise, float& side);
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
float renderOrgan(OrganState& state, const OrganSettings& settings, const OscillatorInput& in, const float* sine,
                  float* phases, std::uint32_t& noise, float& side, bool encoded);

}  // namespace kelvo
