// Synthetic takes for the phrase tests: sung-like tones with fades, vibrato and glides, noise.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace kelvo::phrase::test {

enum class Wave { SINE, SAW };

inline double hzOf(double midi) { return 440.0 * std::exp2((midi - 69) / 12); }
inline double gainOf(double db) { return std::pow(10.0, db / 20); }

// A continuous voice: pitch and amplitude as functions of time; amplitude 0 is silence.
inline std::vector<float> voice(double seconds, const std::function<double(double)>& midiAt,
                                const std::function<double(double)>& ampAt, Wave wave = Wave::SINE) {
    const auto n = static_cast<std::size_t>(seconds * 48000);
    std::vector<float> out(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000;
        const double amp = ampAt(t);
        const double hz = hzOf(midiAt(t));
        phase += 2 * std::numbers::pi * hz / 48000;
        if (phase > 2 * std::numbers::pi) phase -= 2 * std::numbers::pi;
        if (amp <= 0) continue;
        double x = 0;
        if (wave == Wave::SINE) {
            x = std::sin(phase);
        } else {
            // Band-limited sawtooth up to 10 kHz.
            for (int k = 1; k * hz < 10000 && k <= 40; ++k) x += std::sin(k * phase) / k;
            x *= 2 / std::numbers::pi;
        }
        out[i] = static_cast<float>(amp * x);
    }
    return out;
}

struct Tone {
    double start = 0;
    double end = 0;
    double midi = 60;
    double db = -6;
    double vibratoHz = 0;
    double vibratoCents = 0;  // depth, peak
};

// Separate tones, each with a 10 ms rise and a 20 ms fall.
inline std::vector<float> tones(const std::vector<Tone>& list, double seconds, Wave wave = Wave::SINE) {
    auto find = [&](double t) -> const Tone* {
        for (const Tone& tone : list)
            if (t >= tone.start && t < tone.end) return &tone;
        return nullptr;
    };
    auto midiAt = [&](double t) {
        const Tone* tone = find(t);
        if (tone == nullptr) return 60.0;
        return tone->midi + tone->vibratoCents / 100 * std::sin(2 * std::numbers::pi * tone->vibratoHz * (t - tone->start));
    };
    auto ampAt = [&](double t) {
        const Tone* tone = find(t);
        if (tone == nullptr) return 0.0;
        const double rise = std::min(1.0, (t - tone->start) / 0.01);
        const double fall = std::min(1.0, (tone->end - t) / 0.02);
        return gainOf(tone->db) * std::min(rise, fall);
    };
    return voice(seconds, midiAt, ampAt, wave);
}

// White noise from a fixed seed, at a level (dB of its peak).
inline void addNoise(std::vector<float>& samples, double db, std::uint32_t seed = 1) {
    const double gain = gainOf(db);
    std::uint32_t state = seed;
    for (float& x : samples) {
        state = state * 1664525u + 1013904223u;
        x += static_cast<float>(gain * ((state >> 8) / 8388608.0 - 1.0));
    }
}

}  // namespace kelvo::phrase::test
