// Per-sample costs of the ANALOG and FM oscillators at C6, where their edges and feedback are
// band-limited: ANALOG saw (DUAL), hard SYNC sine and saw, FM with no, half and full FEEDBACK;
// and of ORGAN with its rotor turning.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/oscillators_analog.h"
#include "engine/oscillators_fm.h"
#include "engine/oscillators_organ.h"

namespace {

using namespace kelvo;

constexpr int kFrames = 4800;

const std::array<float, 2049>& table() {
    static const std::array<float, 2049> t = [] {
        std::array<float, 2049> s{};
        for (int i = 0; i < 2049; ++i) s[std::size_t(i)] = std::sin(6.2831853f * float(i % 2048) / 2048.0f);
        return s;
    }();
    return t;
}

OscillatorInput inputAt(float hz, std::array<float, 4> engine) {
    OscillatorInput in{};
    in.engine = engine;
    in.frequency = hz;
    in.increment = hz / 48000.0f;
    in.brightness = std::clamp((0.42f - in.increment) / (10 * in.increment + 0.08f), 0.0f, 1.0f);
    return in;
}

constexpr float kC6 = 1046.5f;

// range(0): 0 DUAL saw, 1 SYNC sine, 2 SYNC saw, 3 DUAL with B and width (the songs' way), 4 the same
// with a quiet B, whose width reads A a little further on.
// range(1): 1 keeps what the held inputs make in an AnalogState, as the voices do.
void BM_Analog(benchmark::State& state) {
    const int variant = int(state.range(0));
    const bool kept = state.range(1) != 0;
    AnalogState analog;
    const bool sync = variant == 1 || variant == 2;
    const float levelB = variant == 3 ? 0.7f : variant == 4 ? 0.2f : 0.0f;
    const AnalogSettings settings{.mode = sync ? AnalogMode::SYNC : AnalogMode::DUAL, .levelB = levelB, .shapeB = -1};
    const float e1 = variant == 1 ? 0.0f : variant >= 3 ? 0.45f : 2.0f / 3.0f;
    const OscillatorInput in = inputAt(kC6, {e1, 0.6f, variant >= 3 ? 0.3f : 0.0f, variant >= 3 ? 0.5f : 0.0f});
    float phases[2] = {};
    for (auto _ : state) {
        float side = 0, sum = 0;
        if (kept)
            for (int k = 0; k < kFrames; ++k) sum += renderAnalog(analog, settings, in, table().data(), phases, side);
        else
            for (int k = 0; k < kFrames; ++k) sum += renderAnalog(settings, in, table().data(), phases, side);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Analog)->ArgsProduct({benchmark::CreateDenseRange(0, 4, 1), {0, 1}});

// range(0): FEEDBACK in percent.
void BM_Fm(benchmark::State& state) {
    const OscillatorInput in = inputAt(kC6, {1, 0.25f, 0.5f, float(state.range(0)) / 100.0f});
    FmState st{};
    float phases[2] = {};
    for (auto _ : state) {
        float side = 0, sum = 0;
        for (int k = 0; k < kFrames; ++k) sum += renderFm(st, in, table().data(), phases, side);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Fm)->Arg(0)->Arg(50)->Arg(100);

// range(0): 0 the preset drawbars, 1 custom ones. A C4 with the rotor at a mid speed and some click.
void BM_Organ(benchmark::State& state) {
    OrganSettings settings{.custom = state.range(0) == 1, .drawbars = {0.8f, 0.8f, 0.6f, 0, 0.5f, 0, 0.3f, 0.2f}};
    OscillatorInput in = inputAt(261.6f, {0.6f, 0.4f, 0.5f, 0.3f});
    OrganState st{};
    float phases[8] = {};
    std::uint32_t noise = 1;
    for (auto _ : state) {
        float side = 0, sum = 0;
        for (int k = 0; k < kFrames; ++k) {
            sum += renderOrgan(st, settings, in, table().data(), phases, noise, side);
            ++settings.frames;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Organ)->Arg(0)->Arg(1);

}  // namespace
