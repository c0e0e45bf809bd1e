// One idea written by the composer, as a knob turn re-makes it: a band over every Track of a Clip.
#include <benchmark/benchmark.h>

#include <memory>

#include "drafts/compose.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "sound/new_song.h"

namespace {

// A Drums Track and five melodic Tracks, each with a loop of `steps` Steps holding a few notes.
std::unique_ptr<kelvo::Project> band(int steps) {
    auto p = kelvo::makeProject();
    kelvo::clearArrangement(*p);
    p->trackCount = 6;
    for (int t = 0; t < 6; ++t) {
        p->tracks[std::size_t(t)] = kelvo::defaultTrack(t == 0 ? kelvo::TrackKind::DRUMS : kelvo::TrackKind::MELODIC);
        const int pattern = kelvo::addLoop(*p, t, steps, 0, 0);
        for (int s = 0; s < steps; s += 4) {
            kelvo::Note n;
            n.pitch = std::uint8_t(t == 0 ? 0 : 36 + 7 * t + s % 5);
            n.velocity = 100;
            n.length = 512;
            kelvo::setNote(*p, t, pattern, s, 0, n);
        }
    }
    return p;
}

void BM_MakeBand(benchmark::State& state) {
    const int steps = int(state.range(0));
    auto source = band(steps);
    auto destination = std::make_unique<kelvo::Project>();
    auto options = std::make_unique<kelvo::compose::SmartOptions>();
    options->scope.kind = 3;
    options->scope.track = 0;
    options->scope.pattern = 0;
    options->scope.trackMask = 0x3F;
    options->amount = 0.8f;
    for (auto _ : state) {
        const kelvo::compose::SmartResult r = kelvo::compose::make(*source, *destination, *options);
        benchmark::DoNotOptimize(r.events);
        ++options->seed;
    }
}
BENCHMARK(BM_MakeBand)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
