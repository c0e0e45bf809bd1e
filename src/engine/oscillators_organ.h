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
    double horn = 0, drum = 0;  // rotor phases in cycles
    float clickSlow = 1, clickFast = 1;
    float rotorFor = -1;  // ROTOR e3 the horn speed below was made for (a held knob costs no pow)
    double rotorHz = 0;
    // The increment P the tonewheels' steps and band-edge fades were made for: a held pitch costs
    // no divisions. NaN: none made yet.
    float wheelsFor = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 8> wheelStep{}, wheelFade{};
    // The rate and horn speed the rotor's steps and the clicks' decays were made for: held ones
    // cost no divisions. A rate of 0: none made yet. (Apart, so the two are not read as a pair
    // made up on the stack.)
    double stepsRate = 0, hornStep = 0;
    double stepsHz = 0, drumStep = 0;
    float clickSlowKeep = 0, clickFastKeep = 0;
    // The E1 and E2 the preset drawbars' levels were made for: held ones cost no products. NaN:
    // none made yet.
    float levelsE1 = std::numeric_limits<float>::quiet_NaN(), levelsE2 = levelsE1;
    std::array<float, 8> levels{};
};

// The horn's speed in Hz for ROTOR e3: still below 0.01, else 0.55 + 6.3 e3^1.7 (the drum turns at 0.83 of it).
double organRotorHz(float e3);

// Phases 0..7 are the tonewheels 16' .. 1 1/3'. Render thread only.
float renderOrgan(OrganState& state, const OrganSettings& settings, const OscillatorInput& in, const float* sine,
                  float* phases, std::uint32_t& noise, float& side);

}  // namespace kelvo
