// Costs of the phrase reader: a 60 s take read into notes, the timbre measures and the ranking.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "drafts/phrase.h"

namespace {

// A take of notes 0.35 s long every 0.5 s, a little breathy.
std::vector<float> take(double seconds) {
    // A 60 s take comes to 60 x 48000 = 2,880,000 samples.
    const auto n = static_cast<std::size_t>(seconds * 48000);
    std::vector<float> samples(n);
    std::uint32_t seed = 1;
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        const int note = static_cast<int>(t / 0.5);
        const double within = t - note * 0.5;
        // Steps of 5 modulo 12 reach all twelve semitones from -9 to +2 around 440 Hz: note 0
        // gives about 261.6 Hz, note 1 about 349.2 Hz.
        const double hz = 440.0 * std::exp2(((note * 5) % 12 - 9) / 12.0);
        // Adding up the phase keeps the sine continuous when hz changes between notes.
        phase += 2 * std::numbers::pi * hz / 48000;
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed map to -1 up to just under 1, then shrink to a hundredth;
        // this noise also fills the gaps between notes.
        const double breath = (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.01;
        const double amp = within < 0.35 ? 0.3 * std::min(1.0, within / 0.02) : 0.0;
        samples[i] = static_cast<float>(amp * (std::sin(phase) + 0.3 * std::sin(2 * phase)) + breath);
    }
    return samples;
}

void BM_Analyze60s(benchmark::State& state) {
    const std::vector<float> samples = take(60);
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::phrase::analyze(samples, {}));
}
BENCHMARK(BM_Analyze60s)->Unit(benchmark::kMillisecond);

void BM_Suggest(benchmark::State& state) {
    const std::vector<float> samples = take(60);
    // Analysed once ahead of the loop, so only suggest is timed.
    const kelvo::phrase::Analysis analysis = kelvo::phrase::analyze(samples, {});
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::phrase::suggest(samples, analysis, 0));
}
BENCHMARK(BM_Suggest)->Unit(benchmark::kMillisecond);

}  // namespace
