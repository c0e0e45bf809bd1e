// Per-sample costs of the engine-kind kernels: one voice of SWARM, VOICE, MACHINE, RIFT, TINE, FM (with
// and without feedback), ORGAN, every drum model and the sampler straight and time-stretched (its
// grain search included).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/drum_voice.h"
#include "engine/engine_machine.h"
#include "engine/engine_rift.h"
#include "engine/engine_state.h"
#include "engine/engine_swarm.h"
#include "engine/engine_voice.h"
#include "engine/oscillators_fm.h"
#include "engine/oscillators_organ.h"
#include "engine/oscillators_tine.h"
#include "engine/sampler.h"

namespace {

using namespace kelvo;

// One sine cycle, built on the first call and then shared by the kernels measured here.
const std::array<float, 2049>& table() {
    static const std::array<float, 2049> t = [] {
        std::array<float, 2049> s{};
        // Entry 2048 wraps to index 0 and repeats the first value, so a reader that blends entries
        // i and i + 1 needs no wrap at i = 2047.
        for (int i = 0; i < 2049; ++i) s[std::size_t(i)] = std::sin(6.2831853f * float(i % 2048) / 2048.0f);
        return s;
    }();
    return t;
}

// Frequency and increment must describe the same pitch: 220 / 48000 is about 0.00458 of a cycle
// per sample, or some 218 samples per cycle.
OscillatorInput input() {
    OscillatorInput in{};
    in.engine = {0.6f, 0.4f, 0.7f, 0.5f};
    in.frequency = 220;
    in.increment = 220.0f / 48000;
    in.brightness = 1;
    return in;
}

// The kernel is a template argument, so the call is direct and can be inlined. Only kernels with
// exactly this signature fit; Tine, Fm, Organ and the sampler take other arguments and have loops
// of their own.
template <typename State, float (*Render)(State&, const OscillatorInput&, const float*, std::uint32_t&, float&)>
void BM_Kind(benchmark::State& state) {
    // The state lives outside the timed loop, so one voice plays on across iterations instead of
    // starting again.
    auto st = std::make_unique<State>();
    const OscillatorInput in = input();
    std::uint32_t noise = 1;
    for (auto _ : state) {
        float side = 0, sum = 0;
        for (int k = 0; k < 4800; ++k) sum += Render(*st, in, table().data(), noise, side);
        // Using the sum keeps the compiler from dropping the rendering as dead work.
        benchmark::DoNotOptimize(sum);
    }
    // An item is one sample. At 48 kHz one voice needs 48,000 items a second, so a rate of 4.8
    // million means it takes about 1% of real time.
    state.SetItemsProcessed(state.iterations() * 4800);
}
BENCHMARK(BM_Kind<SwarmState, renderSwarm>)->Name("Swarm");
BENCHMARK(BM_Kind<VoiceEngineState, renderVoiceEngine>)->Name("VoiceEngine");
BENCHMARK(BM_Kind<MachineState, renderMachine>)->Name("Machine");
BENCHMARK(BM_Kind<RiftState, renderRift>)->Name("Rift");

void BM_Tine(benchmark::State& state) {
    TineState st;
    const OscillatorInput in = input();
    // The phases are kept between calls, as the state is, so the waves run on unbroken from one
    // iteration to the next.
    std::array<float, 4> phases{};
    for (auto _ : state) {
        float side = 0, sum = 0;
        for (int k = 0; k < 4800; ++k) sum += renderTine(st, in, table().data(), phases.data(), side);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4800);
}
BENCHMARK(BM_Tine)->Name("Tine");

void BM_Fm(benchmark::State& state) {
    FmState st;
    OscillatorInput in = input();
    in.engine[3] = float(state.range(0)) * 0.25f;  // FEEDBACK 0 or 0.5
    in.velocityBrightness = 0.9f;
    std::array<float, 4> phases{};
    for (auto _ : state) {
        float side = 0, sum = 0;
        for (int k = 0; k < 4800; ++k) sum += renderFm(st, in, table().data(), phases.data(), side);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4800);
}
BENCHMARK(BM_Fm)->Name("Fm")->Arg(0)->Arg(2);

void BM_Organ(benchmark::State& state) {
    OrganState st;
    OscillatorInput in = input();
    std::array<float, 8> phases{};
    std::uint32_t noise = 1;
    for (auto _ : state) {
        float side = 0, sum = 0;
        // Default settings are made afresh for each sample, so no setting moves on during the run.
        for (int k = 0; k < 4800; ++k)
            sum += renderOrgan(st, OrganSettings{}, in, table().data(), phases.data(), noise, side);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4800);
}
BENCHMARK(BM_Organ)->Name("Organ");

void BM_Drum(benchmark::State& state) {
    DrumFrame f{};
    f.model = std::uint8_t(state.range(0));
    f.decay = 1;
    f.drive = 0.5f;
    DrumVoice dv;
    for (auto _ : state) {
        // Each iteration strikes the drum again and renders its first 4800 samples, 0.1 s at 48
        // kHz, so the time covers the start of a hit and not a tail that has died away. The set-up
        // cost is included.
        setUpDrum(dv, f);
        float sum = 0;
        for (int k = 0; k < 4800; ++k) sum += renderDrum(dv);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4800);
}
// DenseRange includes both ends, hence the - 1: the last model is the count less one.
BENCHMARK(BM_Drum)->DenseRange(0, kDrumModelCount - 1);

void BM_Sampler(benchmark::State& state) {
    // Ten seconds at 48 kHz. The slot receives only a pointer into this vector, so it must neither
    // be resized nor go away while the sampler runs.
    std::vector<float> data(480000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * std::sin(float(i) * 0.05f);
    auto slots = std::make_unique<std::array<SampleSlot, kSampleSlots>>();
    std::array<std::uint8_t, 32> hash{};
    // The slot and the sampler's input get the same 32 bytes. The slot's data, sizes and hash are
    // filled in before its live flag turns to PUBLISHED.
    hash.fill(7);
    (*slots)[0].data = data.data();
    (*slots)[0].capacity = (*slots)[0].frames = std::uint32_t(data.size());
    (*slots)[0].hash = hash;
    (*slots)[0].live.store(SampleSlotState::PUBLISHED);
    SamplerInput sin{};
    sin.slots = slots->data();
    sin.hash = &hash;
    sin.mode = SampleMode::KEYS;
    // As a MIDI note, 57 is 220 Hz, the frequency that input() sets.
    sin.root = 57;
    // Argument 0 plays at normal speed; argument 1 plays at 1.5, the time-stretched case.
    sin.speed = state.range(0) == 0 ? 1.0f : 1.5f;
    OscillatorInput in = input();
    in.engine = {0, 0.5f, 0.2f, 1};
    SamplerState st;
    for (auto _ : state) {
        float side = 0, sum = 0;
        for (int k = 0; k < 4800; ++k) sum += renderSampler(st, in, sin, side);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4800);
}
BENCHMARK(BM_Sampler)->Arg(0)->Arg(1);

}  // namespace
