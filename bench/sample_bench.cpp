// Costs of the import chain's steps on one second of audio: hashing, resampling, pitch detection.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/pitch.h"
#include "audio/sample.h"

namespace {

// Feeds a 440 Hz sine at half scale to the hash, the resampler, the pitch detector and the whole
// import process, each timed alone. The signal is made before each loop, so its cost stays out of
// the results.
std::vector<float> sine(double hz, double rate, std::size_t n) {
    std::vector<float> out(n);
    // The phase comes from the index in double, so no rounding error builds up along the signal.
    for (std::size_t i = 0; i < n; ++i) out[i] = 0.5f * float(std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

void BM_HashPcm(benchmark::State& state) {
    const std::vector<float> x = sine(440, 48000, 48000);
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::sample::hashPcm(x.data(), x.size()));
    // Four bytes a float: 192,000 bytes an iteration.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(x.size() * 4));
}
BENCHMARK(BM_HashPcm);

void BM_Resample44100(benchmark::State& state) {
    // 44100 samples at 44100 Hz last one second, like the 48000 used at 48 kHz.
    const std::vector<float> x = sine(440, 44100, 44100);
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::sample::resample(x.data(), x.size(), 44100, 48000));
}
BENCHMARK(BM_Resample44100)->Unit(benchmark::kMillisecond);

void BM_DetectPitch(benchmark::State& state) {
    const std::vector<float> x = sine(440, 48000, 48000);
    // A period here is 48000 / 440, about 109.09 samples, so not a whole number.
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::sample::detectPitch(x.data(), x.size(), 48000));
}
BENCHMARK(BM_DetectPitch)->Unit(benchmark::kMillisecond);

void BM_ProcessImport(benchmark::State& state) {
    const std::vector<float> x = sine(440, 44100, 44100);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvo::sample::process(x.data(), x.size(), 44100, kelvo::sample::ProcessOptions{}));
    }
}
BENCHMARK(BM_ProcessImport)->Unit(benchmark::kMillisecond);

}  // namespace
