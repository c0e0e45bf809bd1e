// One 128-frame block of the track insert kernels and the master chain kernels at 48 kHz.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/limiter.h"
#include "engine/master_dynamics.h"
#include "engine/master_eq.h"
#include "engine/master_stage.h"
#include "engine/mod_fx.h"
#include "engine/performance_effects.h"
#include "engine/room.h"
#include "engine/time_effects.h"
#include "engine/vinyl.h"

namespace {

// At 48 kHz a block lasts about 2.67 ms, the real time against which a result can be read.
constexpr int kBlock = 128;

// The frame function changes both samples through references. Effect state belongs to the caller
// and carries over from block to block, so delays and filters keep running instead of starting
// cold.
template <class Frame>
void runBlocks(benchmark::State& state, Frame frame) {
    // The fixed seed gives each effect the same noise, so their times can be compared.
    kelvo::dsp::Xorshift random{0x5eed};
    std::array<float, kBlock> in{};
    for (float& x : in) x = 0.3f * random.bipolar();
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kBlock; ++i) {
            // Copies keep the input unchanged for the next block. The right channel is the left
            // turned over, so the dry signal adds up to zero.
            float l = in[i], r = -in[i];
            frame(l, r);
            // Both outputs go into the sum, so the work for neither channel can be optimised away.
            sum += l + r;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_ModFx(benchmark::State& state) {
    auto fx = std::make_unique<kelvo::dsp::ModFx>();
    kelvo::dsp::modFxPrepare(*fx, 48000);
    // Type and mix are set after modFxPrepare, so nothing it does can overwrite them.
    fx->type = static_cast<std::uint8_t>(state.range(0));
    fx->mix = 0.5f;
    runBlocks(state, [&](float& l, float& r) { kelvo::dsp::modFxFrame(*fx, l, r); });
}

void BM_Vinyl(benchmark::State& state) {
    auto v = std::make_unique<kelvo::dsp::Vinyl>();
    kelvo::dsp::vinylPrepare(*v, 48000);
    v->crackle = 0.5f;
    runBlocks(state, [&](float& l, float& r) { kelvo::dsp::vinylFrame(*v, l, r, 1.0f); });
}

void BM_Room(benchmark::State& state) {
    auto room = std::make_unique<kelvo::dsp::Room>();
    kelvo::dsp::roomPrepare(*room, 48000);
    room->mix = 0.3f;
    runBlocks(state, [&](float& l, float& r) { kelvo::dsp::roomFrame(*room, l, r); });
}

void BM_MasterEq(benchmark::State& state) {
    const float gains[10] = {1, 0.9f, 0.3f, 0, 0, 0, 0, 0, 0.3f, 0.5f};
    kelvo::dsp::RunningMasterEq eq;
    // The bands are designed once, before timing, so the loop measures only the filtering;
    // BM_MasterEqDesign measures the design.
    kelvo::dsp::loadMasterEq(eq, kelvo::dsp::designMasterEq(gains, 48000), true);
    runBlocks(state, [&](float& l, float& r) { kelvo::dsp::masterEqFrame(eq, l, r); });
}

void BM_MasterEqDesign(benchmark::State& state) {
    const float gains[10] = {1, 0.9f, 0.3f, 0, -0.5f, 0, 0, 0, 0.3f, 0.5f};
    // No audio passes here: one iteration is one whole design, so the time is not per block as in
    // the other benchmarks.
    for (auto _ : state) benchmark::DoNotOptimize(kelvo::dsp::designMasterEq(gains, 48000));
}

void BM_Limiter(benchmark::State& state) {
    kelvo::dsp::Limiter lim;
    lim.prepare(48000);
    runBlocks(state, [&](float& l, float& r) { kelvo::dsp::limiterFrame(lim, l, r, 0.25f); });
}

void BM_TimeEffects(benchmark::State& state) {
    auto fx = std::make_unique<kelvo::MasterTimeEffects>(48000);
    runBlocks(state, [&](float& l, float& r) { fx->frame(l, r, 0.5f, 0.3f, 0.0f, 120); });
}

void BM_MasterDynamics(benchmark::State& state) {
    kelvo::Compressor comp;
    comp.prepare(48000);
    kelvo::DcBlocker dc;
    // Each stage works on the result of the one before: saturation on each channel alone, then the
    // compressor and the DC blocker on the pair.
    runBlocks(state, [&](float& l, float& r) {
        l = kelvo::saturate(l, 0.5f);
        r = kelvo::saturate(r, 0.5f);
        comp.frame(l, r, 0.6f);
        dc.frame(l, r);
    });
}

void BM_PerformanceEffects(benchmark::State& state) {
    kelvo::MasterCrush crush;
    crush.prepare(48000);
    kelvo::SweepFilter lowpass, highpass;
    lowpass.prepare(48000, false);
    highpass.prepare(48000, true);
    kelvo::Gate gate;
    // Counts frames across blocks, so the gate's position runs on instead of starting again every
    // 128 frames.
    int frame = 0;
    runBlocks(state, [&](float& l, float& r) {
        // True on frames 16, 32, 48 and so on, which is 8 times in a block of 128, so the cost of
        // redesign is spread over the block in that proportion.
        const bool redesign = ++frame % 16 == 0;
        crush.frame(0.4f, redesign, l, r);
        lowpass.frame(0.6f, redesign, l, r);
        highpass.frame(0.2f, redesign, l, r);
        // The position counts in units of 6000 frames, 0.125 s at 48 kHz: frame 3000 gives 0.5.
        // Dividing by 6000.0 keeps the fraction that integer division would drop.
        gate.frame(0.5f, frame / 6000.0, 6000, 48000, l, r);
    });
}

// The whole master stage per frame with every master effect playing.
void BM_MasterStageAllEffects(benchmark::State& state) {
    auto engine = std::make_unique<kelvo::Engine>(48000);
    kelvo::EngineState& s = engine->state();
    // The lanes must be changed in the project of the active slot, not just in any slot.
    kelvo::Project& p = s.projects[s.activeSlot];
    for (int e = 0; e < kelvo::kPerformanceEffectTotal; ++e) {
        kelvo::AutomationLane& lane = p.lanes[kelvo::kPerformanceLaneFirst + e];
        lane.enabled = true;
        // Targets count from 1 while effects count from 0, so effect 0 gets target 1.
        lane.target = static_cast<std::uint8_t>(e + 1);
        lane.count = 1;
    }
    const float values[kelvo::kPerformanceEffectTotal] = {0.4f, 0.3f, 0.6f, 0,    0,    0.7f,
                                                          0.6f, 0.5f, 0.5f, 0.4f, 0.8f, 0.5f};
    for (int e = 0; e < kelvo::kPerformanceEffectTotal; ++e) s.busPlayback.performance[e] = values[e];
    // Runs once, after the lanes and values are in place, so it works from the finished set-up and
    // stays out of the measured time.
    kelvo::prepareMasterStage(s);
    runBlocks(state, [&](float& l, float& r) {
        // The dry sums are refreshed on each frame, before the call, so they match the l and r
        // passed with them.
        s.sums.dryLeft = l;
        s.sums.dryRight = r;
        kelvo::masterStageFrame(s, l, r);
    });
}

}  // namespace

// Both ends count, so types 1, 2, 3 and 4 are each measured.
BENCHMARK(BM_ModFx)->DenseRange(1, 4);
BENCHMARK(BM_Vinyl);
BENCHMARK(BM_Room);
BENCHMARK(BM_MasterEq);
BENCHMARK(BM_MasterEqDesign);
BENCHMARK(BM_Limiter);
BENCHMARK(BM_TimeEffects);
BENCHMARK(BM_MasterDynamics);
BENCHMARK(BM_PerformanceEffects);
BENCHMARK(BM_MasterStageAllEffects);
