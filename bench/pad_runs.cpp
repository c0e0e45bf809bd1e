// A Pad voice's drum voice over the voice frame's runs of 32 frames, one model at a time, with the
// Pad's filters (arg 1) or without; held long enough that a hit never ends inside the timing.
#include <benchmark/benchmark.h>

#include <array>

#include "engine/drum_voice.h"

namespace {

using namespace kelvo;

constexpr int kRun = 32, kRuns = 150;

DrumFrame hitOf(const benchmark::State& state) {
    DrumFrame f{};
    f.model = std::uint8_t(state.range(0));
    f.decay = 1;
    f.snap = 0.7f;
    f.drive = 0.3f;
    if (state.range(1) != 0) {
        f.highpassHz = 40;
        f.lowpassHz = 9000;
    }
    return f;
}

void BM_PadRun(benchmark::State& state) {
    const DrumFrame f = hitOf(state);
    DrumVoice dv;
    std::array<double, kRun> stepPhase{};
    for (int k = 0; k < kRun; ++k) stepPhase[std::size_t(k)] = k / 6000.0;
    const PadRun in{.level = 0.8f, .pan = 0.2f, .velocity = 0.9f, .endTime = 1e9, .stepPhase = stepPhase.data()};
    std::array<float, kRun> mid{}, side{};
    for (auto _ : state) {
        setUpDrum(dv, f);
        const PadRunKernel kernel = padRunKernelFor(dv);
        for (int r = 0; r < kRuns; ++r) {
            benchmark::DoNotOptimize(kernel(dv, in, 0, kRun, mid.data(), side.data()));
            benchmark::DoNotOptimize(mid.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kRun * kRuns);
}
BENCHMARK(BM_PadRun)->ArgsProduct({benchmark::CreateDenseRange(0, kDrumModelCount - 1, 1), {0, 1}});

}  // namespace
