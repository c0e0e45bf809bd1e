// Costs of the playback modulation in the render loop: an unautomated Project against one whose
// every Lane plays, with touches and time-following Macros.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "edit/lane_points.h"
#include "engine/engine.h"
#include "model/arena.h"
#include "model/project.h"
#include "model/registry.h"
#include "model/targets.h"
#include "sound/macros.h"

namespace {

// Times 256-frame renders of a playing engine for two Projects that share one pattern and clip, so
// the difference between the results is the price of modulation. The plain song goes to the engine
// as built here; the other gets breakpoints in its lanes, a macro on track 0 and a touch on each
// track. Both go through the same run function, which builds the engine and starts playback before
// timing begins.
std::unique_ptr<kelvo::Project> song() {
    auto p = std::make_unique<kelvo::Project>();
    const int id = kelvo::addPattern(*p, 0, 16);
    kelvo::Clip clip{};
    clip.repeats = 1;
    clip.pattern = static_cast<std::uint16_t>(id);
    clip.length = 256;
    kelvo::addClip(*p, clip);
    return p;
}

// Writes 64 points at times 0, 4, ... 252. As 37 is odd, i * 37 % 64 visits each of 0 to 63 once,
// so the values jump about but cover 0 to 1 fully: 0, 37/63, 10/63 and so on. The target is stored
// one higher than the index passed in.
void lane(kelvo::Project& p, int index, int target) {
    std::vector<double> times, values;
    for (int i = 0; i < 64; ++i) {
        times.push_back(i * 4.0);
        values.push_back((i * 37 % 64) / 63.0);
    }
    kelvo::automation::setBreakpoints(p, index, times.data(), values.data(), static_cast<int>(times.size()));
    p.lanes[index].target = static_cast<std::uint8_t>(target + 1);
}

std::unique_ptr<kelvo::Project> automated() {
    auto p = song();
    constexpr int kTargets[8] = {0, 4, 6, 7, 12, 20, 33, 176};
    std::string message;
    for (int k = 0; k < kelvo::kMaxTracks; ++k) {
        if (k == 0) {
            const int m = kelvo::macros::add(*p, 0, "SWEEP", false, 0.5f, message);
            kelvo::macros::map(*p, 0, m, *kelvo::param::find("cutoff"), 0, 1.0f, NAN, 0, 1, message);
        }
        // Slot 7 takes 176 on track 0 alone, the track with the macro; the other tracks use 5
        // there.
        for (int slot = 0; slot < 8; ++slot) lane(*p, k * 8 + slot, k == 0 || slot < 7 ? kTargets[slot] : 5);
    }
    for (int slot = 0; slot < 8; ++slot) lane(*p, 144 + slot, 64 + slot);
    for (int slot = 0; slot < 12; ++slot) {
        lane(*p, 152 + slot, 0);
        p->lanes[152 + slot].target = static_cast<std::uint8_t>(slot + 1);
    }
    return p;
}

void run(benchmark::State& state, const kelvo::Project& project, bool touches) {
    auto engine = std::make_unique<kelvo::Engine>(48000);
    engine->submitProject(project);
    if (touches)
        for (int k = 0; k < kelvo::kMaxTracks; ++k) engine->setTouch(k, 13, 0.5f, true);
    engine->setPlaying(true);
    std::vector<float> left(256), right(256);
    // One engine serves all iterations, so its state carries on from block to block.
    for (auto _ : state) {
        engine->render(left.data(), right.data(), 256);
        benchmark::DoNotOptimize(left.data());
    }
    // Items are frames: items per second divided by 48000 gives times real time.
    state.SetItemsProcessed(state.iterations() * 256);
}

// The temporary Project lives until the full expression ends, so the reference run holds stays
// valid throughout.
void BM_Render256Unautomated(benchmark::State& state) { run(state, *song(), false); }
BENCHMARK(BM_Render256Unautomated);

void BM_Render256EveryLaneAndTouch(benchmark::State& state) { run(state, *automated(), true); }
BENCHMARK(BM_Render256EveryLaneAndTouch);

}  // namespace
