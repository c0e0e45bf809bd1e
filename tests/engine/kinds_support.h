// Helpers for the engine-kind kernel tests: the engine's sine table and inputs at a pitch.
#pragma once

#include <array>
#include <cmath>

#include "engine/oscillator.h"

namespace kelvo::test {

// The engine's table: sin(2 pi i / 2048) in single precision, one entry past the cycle.
inline const std::array<float, 2049>& sineTable() {
    static const std::array<float, 2049> table = [] {
        std::array<float, 2049> t{};
        for (int i = 0; i < 2048; ++i) t[std::size_t(i)] = std::sin(6.2831853f * float(i) / 2048.0f);
        t[2048] = std::sin(6.2831853f);
        return t;
    }();
    return table;
}

// The voice frame's inputs for a note at `hz`: P, the brightness limit and Q = 1.
inline OscillatorInput inputAt(float hz, std::array<float, 4> engine, double rate = 48000) {
    OscillatorInput in{};
    in.engine = engine;
    in.frequency = hz;
    in.rate = rate;
    in.increment = std::min(float(hz / rate), 0.45f);
    const float p = in.increment;
    in.brightness = std::clamp((0.42f - p) / (10 * p + 0.08f), 0.0f, 1.0f);
    in.velocityBrightness = 1;
    in.velocity = 1;
    return in;
}

}  // namespace kelvo::test
