// One 128-frame block of each send-effect core at 48 kHz, with a running noise input.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/hall_reverb.h"
#include "engine/plate_reverb.h"
#include "engine/send_delay.h"
#include "engine/shimmer_reverb.h"
#include "engine/tape_echo.h"

namespace {

// Runs each effect core over the same block of stereo noise and reports frames per second. Each
// benchmark builds its core on the heap and hands it, with its values and a small lambda, to a
// shared loop that owns the buffers. At 48 kHz a block lasts about 2.67 ms, the time to compare a
// result with.
constexpr std::uint32_t kBlock = 128;

// Input and output buffers for one block. The fixed seed gives every core the same noise, drawn in
// turn for left and right so the channels differ; the outputs start at zero.
struct Block {
    std::vector<float> inL, inR, outL, outR;
    Block() : inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock) {
        kelvo::dsp::Xorshift random{0x5eed};
        for (std::uint32_t i = 0; i < kBlock; ++i) {
            inL[i] = 0.3f * random.bipolar();
            inR[i] = 0.3f * random.bipolar();
        }
    }
};

template <class Core, class Values, class Run>
void runBlocks(benchmark::State& state, Core& core, const Values& values, Run run) {
    Block b;
    // The core keeps its state between iterations while the input block repeats. There is no
    // warm-up, so the first blocks of a new core count too.
    for (auto _ : state) {
        run(core, values, b);
        benchmark::DoNotOptimize(b.outL.data());
        // Makes the compiler treat memory as read and changed, so the writes to outR must happen
        // as well and no block's work can be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_SendDelay(benchmark::State& state) {
    auto core = std::make_unique<kelvo::DelayCore>(48000);
    // The lambda hides the core's own process signature from runBlocks: the two echo cores take an
    // extra 120 after the values, the reverbs do not.
    runBlocks(state, *core, kelvo::DelayValues{}, [](auto& c, const auto& v, Block& b) {
        c.process(v, 120, b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), kBlock);
    });
}

void BM_TapeEcho(benchmark::State& state) {
    auto core = std::make_unique<kelvo::TapeEchoCore>(48000);
    kelvo::TapeValues values{};
    values.heads = 6;  // all three heads and the spring: the dearest setting
    runBlocks(state, *core, values, [](auto& c, const auto& v, Block& b) {
        c.process(v, 120, b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), kBlock);
    });
}

void BM_HallReverb(benchmark::State& state) {
    auto core = std::make_unique<kelvo::HallCore>(48000);
    runBlocks(state, *core, kelvo::HallValues{}, [](auto& c, const auto& v, Block& b) {
        c.process(v, b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), kBlock);
    });
}

void BM_PlateReverb(benchmark::State& state) {
    auto core = std::make_unique<kelvo::PlateCore>(48000);
    runBlocks(state, *core, kelvo::PlateValues{}, [](auto& c, const auto& v, Block& b) {
        c.process(v, b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), kBlock);
    });
}

void BM_ShimmerReverb(benchmark::State& state) {
    auto core = std::make_unique<kelvo::ShimmerCore>(48000);
    runBlocks(state, *core, kelvo::ShimmerValues{}, [](auto& c, const auto& v, Block& b) {
        c.process(v, b.inL.data(), b.inR.data(), b.outL.data(), b.outR.data(), kBlock);
    });
}

}  // namespace

BENCHMARK(BM_SendDelay);
BENCHMARK(BM_TapeEcho);
BENCHMARK(BM_HallReverb);
BENCHMARK(BM_PlateReverb);
BENCHMARK(BM_ShimmerReverb);
