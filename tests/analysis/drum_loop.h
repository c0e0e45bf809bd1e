// A synthetic 4/4 drum loop for the grid and comparison tests: kick on 1 and 3, snare on 2 and 4,
// closed hats on the eighths, optionally a held chord.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "analysis/audio.h"

namespace kelvo::test {

struct DrumLoop {
    double bpm = 124;
    double downbeat = 0.3;  // s, the first kick
    int bars = 8;
    double tail = 0.5;  // s of silence after the last bar
    bool chord = true;  // an A minor triad under the drums, for pitch content
};

inline analysis::Audio drumLoop(const DrumLoop& loop) {
    constexpr double kPi = std::numbers::pi;
    const double beat = 60.0 / loop.bpm;
    const double seconds = loop.downbeat + loop.bars * 4 * beat + loop.tail;
    const auto n = static_cast<std::size_t>(seconds * analysis::kAnalysisRate);
    analysis::Audio a;
    a.left.assign(n, 0.0f);
    std::uint32_t state = 2024;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    };
    auto add = [&](double at, double length, auto&& voice) {
        const auto first = static_cast<std::size_t>(std::llround(at * analysis::kAnalysisRate));
        const auto count = static_cast<std::size_t>(length * analysis::kAnalysisRate);
        for (std::size_t i = 0; i < count && first + i < n; ++i)
            a.left[first + i] += static_cast<float>(voice(static_cast<double>(i) / analysis::kAnalysisRate));
    };
    auto kick = [&](double t) {
        const double phase = 2 * kPi * (50 * t + 70 * (1 - std::exp(-t * 30)) / 30);
        return 0.8 * std::exp(-t * 9) * std::sin(phase);
    };
    auto snare = [&](double t) { return std::exp(-t * 22) * (0.35 * noise() + 0.25 * std::sin(2 * kPi * 190 * t)); };
    double previous = 0;
    auto hat = [&](double t) {
        const double white = noise();
        const double high = white - previous;  // first difference: mostly above 6 kHz
        previous = white;
        return 0.08 * std::exp(-t * 70) * high;
    };
    for (int b = 0; b < loop.bars; ++b) {
        const double bar = loop.downbeat + b * 4 * beat;
        for (int q = 0; q < 4; ++q) {
            if (q % 2 == 0) add(bar + q * beat, 0.4, kick);
            else add(bar + q * beat, 0.25, snare);
        }
        for (int e = 0; e < 8; ++e) add(bar + e * beat / 2, 0.06, hat);
    }
    if (loop.chord)
        add(loop.downbeat, loop.bars * 4 * beat, [&](double t) {
            const double swell = std::min(t / 0.05, 1.0);
            return swell * 0.06 *
                   (std::sin(2 * kPi * 220 * t) + std::sin(2 * kPi * 261.63 * t) + std::sin(2 * kPi * 329.63 * t));
        });
    a.right = a.left;
    return a;
}

}  // namespace kelvo::test
