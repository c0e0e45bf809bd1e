// One 128-frame render of 64 held voices of one engine kind at 48 kHz, the voice frame's full load.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "model/arena.h"

namespace {

constexpr int kBlock = 128;

void BM_SixtyFourVoices(benchmark::State& state) {
    auto engine = std::make_unique<kelvo::Engine>(48000);
    auto song = std::make_unique<kelvo::Project>();
    song->trackCount = 16;
    for (kelvo::Track& t : song->tracks) {
        t.engine = std::uint8_t(state.range(0));
        t.polyphony = 8;
        t.lfoDepth = 0.3f;
        t.filterType = std::uint8_t(state.range(1));
    }
    engine->submitProject(*song);
    for (int t = 0; t < 16; ++t)
        for (int k = 0; k < 4; ++k) engine->noteOn(t, 40 + 7 * k + t, 100);
    std::vector<float> left(kBlock), right(kBlock);
    engine->render(left.data(), right.data(), kBlock);
    for (auto _ : state) {
        engine->render(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock * 64);
}
// Engine kinds ANALOG, FM, TINE, ORGAN, WAVETABLE; filter LADDER (0) and LOWPASS (1).
BENCHMARK(BM_SixtyFourVoices)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

}  // namespace
