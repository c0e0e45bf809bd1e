// Costs of measuring recordings: analyze on 10 s of music-like audio, the resampler, the FFT.
// Whole files against other tools: bench/analysis_peers.sh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/audio.h"
#include "analysis/features.h"
#include "analysis/spectral.h"

namespace {

// Makes a repeatable stereo signal of two steady tones and short noise bursts. The sample count is
// cut to a whole number, and time is always counted at 48 kHz, whatever rate a caller later claims
// for the samples.
kelvo::analysis::Audio tones(double seconds) {
    kelvo::analysis::Audio a;
    const auto n = static_cast<std::size_t>(seconds * 48000);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        // Unsigned overflow wraps, so the noise is the same on every run. The seed moves on
        // outside the bursts too, so one burst does not repeat the last.
        seed = seed * 1664525u + 1013904223u;
        // A burst fills the first 480 samples of each half second. The top 24 bits of the seed,
        // divided by 2^23 and less 1, lie from -1 up to just under 1.
        const double click = std::fmod(t, 0.5) < 0.01 ? (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) : 0.0;
        // The three parts add up to at most 0.6 in size, so the signal stays clear of full scale.
        const double v = 0.2 * std::sin(2 * std::numbers::pi * 220 * t) +
                         0.1 * std::sin(2 * std::numbers::pi * 330 * t) + 0.3 * click;
        a.left.push_back(static_cast<float>(v));
        a.right.push_back(static_cast<float>(0.9 * v));
    }
    return a;
}

void BM_Analyze10s(benchmark::State& state) {
    const kelvo::analysis::Audio a = tones(10);
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::analysis::analyze(a, 120, {}));
}
BENCHMARK(BM_Analyze10s)->Unit(benchmark::kMillisecond);

// What a beat grid is fitted from (the spectrogram's and the listening spans' measure).
void BM_AnalyzeGrid10s(benchmark::State& state) {
    const kelvo::analysis::Audio a = tones(10);
    for (auto _ : state)
        benchmark::DoNotOptimize(kelvo::analysis::analyze(a, 120, {}, kelvo::analysis::AnalysisScope::grid));
}
BENCHMARK(BM_AnalyzeGrid10s)->Unit(benchmark::kMillisecond);

void BM_Resample44100OneSecond(benchmark::State& state) {
    // 0.91875 s at 48 kHz gives 44,100 samples, which is one second once they are read as 44.1
    // kHz.
    const std::vector<float> in = tones(44100.0 / 48000.0).left;
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::analysis::resample(in, 44100, 48000));
}
BENCHMARK(BM_Resample44100OneSecond)->Unit(benchmark::kMillisecond);

void BM_Fft2048(benchmark::State& state) {
    std::vector<kelvo::analysis::Complex> data(2048, 0.5);
    for (auto _ : state) {
        kelvo::analysis::fft(data, false);
        benchmark::DoNotOptimize(data.data());
    }
}
BENCHMARK(BM_Fft2048);

}  // namespace
