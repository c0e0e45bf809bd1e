// Cost of the echo canceller on one second of microphone input, with and without a far signal
// (it runs inside the input device's callback, so it must stay far below real time).
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/echo_canceller.h"

namespace {

std::vector<float> noise(std::size_t n, uint32_t seed) {
    std::vector<float> out(n);
    for (float& x : out) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = float(seed >> 8) / 16777216.0f - 0.5f;
    }
    return out;
}

void BM_EchoCancellerSecond(benchmark::State& state) {
    const bool farActive = state.range(0) != 0;
    kelvo::dsp::EchoCanceller canceller({.rate = 48000, .tail = 0.25, .delay = 0.02, .level = -12});
    std::vector<float> near = noise(48000, 1);
    const std::vector<float> far = farActive ? noise(48000, 2) : std::vector<float>(48000, 0.0f);
    std::vector<float> out(48000);
    for (auto _ : state) {
        for (std::size_t at = 0; at < near.size(); at += 480)
            canceller.process(near.data() + at, far.data() + at, out.data() + at, 480);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EchoCancellerSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
