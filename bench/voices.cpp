// One 128-frame render of 64 held voices of one engine kind at 48 kHz, the voice frame's full load.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/voice_filter.h"
#include "model/arena.h"

namespace {

// Measures voice cost at two levels: a whole engine holding 64 notes, and the filter step alone on
// hand-built runs. The first goes through a Project and note-ons as a player would, while the
// second fills the filter's input directly and calls it without an engine. Both report
// voice-frames per second, so their rates can be set side by side.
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
    // 16 tracks with 4 notes each make the 64 voices, within the polyphony of 8. Pitches run from
    // 40 (track 0, k 0) to 76 (track 15, k 3), and no note is ever released.
    for (int t = 0; t < 16; ++t)
        for (int k = 0; k < 4; ++k) engine->noteOn(t, 40 + 7 * k + t, 100);
    std::vector<float> left(kBlock), right(kBlock);
    // One render outside the timing takes the cost of the first block after the note-ons.
    engine->render(left.data(), right.data(), kBlock);
    for (auto _ : state) {
        engine->render(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock * 64);
}
// Engine kinds ANALOG, FM, TINE, ORGAN, WAVETABLE; filter LADDER (0) and LOWPASS (1).
BENCHMARK(BM_SixtyFourVoices)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}});

// The ladders of twelve voices' full runs side by side, four lanes wide (arg 0) or eight (arg 1).
void BM_TwelveLadders(benchmark::State& state) {
    const bool wide = state.range(0) != 0;
    // Returns before any wide call, so eight-lane code never runs on a machine that lacks it.
    if (wide && !kelvo::wideFilterLanes()) {
        state.SkipWithError("no eight-lane registers here");
        return;
    }
    constexpr int kLanes = kelvo::kFilterLanes, kFrames = kelvo::kFilterRunFrames;
    std::vector<kelvo::Voice> voices(kLanes);
    // Each lane owns 2 * kFrames floats, mid first and then side: lane 1 has its mid at 2 *
    // kFrames and its side at 3 * kFrames. The runs keep raw pointers into this buffer and into
    // voices, so neither may be resized later.
    std::vector<float> out(2 * kLanes * kFrames);
    auto runs = std::make_unique<std::array<kelvo::FilterRun, kLanes>>();
    std::array<kelvo::FilterRun*, kLanes> group{};
    for (int l = 0; l < kLanes; ++l) {
        kelvo::Voice& v = voices[std::size_t(l)];
        v.active = true;
        kelvo::FilterRun& run = (*runs)[std::size_t(l)];
        run.voice = &v;
        run.mid = out.data() + 2 * l * kFrames;
        run.side = run.mid + kFrames;
        run.fed = kFrames;
        run.ladder = true;
        // Each lane gets its own coefficient: lane 0 has g = 0.2 and G = 0.2 / 1.2, about 0.167.
        const float g = 0.2f + 0.02f * float(l);
        run.coefs[0] = {.G = g / (1 + g),
                        .K = 3,
                        .norm = 0.8f,
                        .out = 1.2f,
                        .W = {0.01f, 0.05f, 0.2f, 0.6f},
                        .A1 = 0,
                        .A2 = 0,
                        .A3 = 0,
                        .svfK = 0};
        for (int k = 0; k < kFrames; ++k) {
            // A pattern of 13 frames between -0.25 and about 0.21, shifted by lane: lane 0 starts
            // at -0.25, then about 0.019.
            const float x = 0.5f * float((k * 7 + l) % 13) / 13 - 0.25f;
            const kelvo::FrameFeed f{.mid = x,
                                     .side = 0.5f * x,
                                     .amp = 0.5f,
                                     .scale = 1,
                                     .click = 0,
                                     .gain = 1,
                                     .pan = 0,
                                     .fade = 0,
                                     .clicks = false};
            run.put(k, f, 0);
        }
        group[std::size_t(l)] = &run;
    }
    for (auto _ : state) {
        kelvo::filterRuns(group.data(), kLanes, wide);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kLanes * kFrames);
}
BENCHMARK(BM_TwelveLadders)->Arg(0)->Arg(1);

}  // namespace
