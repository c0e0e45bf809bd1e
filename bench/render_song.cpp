// Whole-song renders on one core: the six example songs and a stress song, as times real time, and
// a second set the render was not tuned on: each example with other factory sounds of the same
// Roles at another tempo, and factory Preset demos chained into a song.
// The counter x_realtime is seconds of audio per second of CPU (the render runs on one thread).
// With RENDER_DUMP_DIR set, each render's samples go to DIR/NAME.raw (left and right float blocks
// in turn), so two builds' outputs can be compared byte for byte, and the dense song's block times
// to DIR/dense_block_ms.txt. With RENDER_STOP_SECONDS set, the process ends once that much audio
// has been written, so callgrind can count the instructions of a song's start.
// The dense song also plays as the live host would call it, block by block against the budget.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "files/offline_render.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/project.h"
#include "model/sendfx_names.h"
#include "sound/example_songs.h"
#include "../tests/engine/bench_songs.h"
#include "drafts/preset_demo.h"
#include "model/registry.h"
#include "sound/factory_presets.h"
#include "sound/new_song.h"
#include "sound/preset_apply.h"

namespace {

using namespace kelvo;

// Keeps nothing: the bench measures the engine, not the file writer.
class NullSink final : public AudioSink {
public:
    void open(std::uint32_t, std::uint64_t totalFrames) override { frames_ = totalFrames; }
    void write(const float* left, const float* right, std::uint32_t frames) override {
        benchmark::DoNotOptimize(left[frames - 1] + right[frames - 1]);
        if (dump) {
            std::fwrite(left, sizeof(float), frames, dump);
            std::fwrite(right, sizeof(float), frames, dump);
        }
        written_ += frames;
        if (stopFrames > 0 && written_ >= stopFrames) {
            if (dump) std::fclose(dump);
            std::exit(0);
        }
    }
    std::uint64_t stopFrames = 0;  // ends the process once this many frames were written (0: never)
    std::FILE* dump = nullptr;  // the samples go here as well when set
    void finish() override {}
    std::uint64_t frames() const { return frames_; }

private:
    std::uint64_t frames_ = 0;
    std::uint64_t written_ = 0;
};

using test::denseSong;
using test::stressSong;

// The tempo `bpm` moved by `factor`, rounded, within the tempo row's range.
float movedTempo(float bpm, float factor) {
    const param::Info* row = param::find("bpm");
    return std::clamp(std::round(bpm * factor), row->min, row->max);
}

// Example `index` with each Track whose sound is a factory Preset given the next factory Preset
// of the same kind and Role, and its tempo moved a tenth up (even examples) or down (odd ones).
std::unique_ptr<Project> untunedExample(int index, int& swapped) {
    auto p = makeExample(index);
    const std::span<const preset::Preset> all = preset::factory();
    swapped = 0;
    for (int t = 0; t < p->trackCount; ++t) {
        const Name24& name = p->tracks[std::size_t(t)].presetName;
        const preset::Preset* now = preset::findFactory(std::string(name.data(), strnlen(name.data(), name.size())));
        if (now == nullptr) continue;
        const std::size_t at = std::size_t(now - all.data());
        for (std::size_t k = 1; k < all.size(); ++k) {
            const preset::Preset& other = all[(at + k) % all.size()];
            if (other.kind != now->kind || other.role != now->role) continue;
            swapped += preset::apply(*p, t, other) ? 1 : 0;
            break;
        }
    }
    p->bpm = movedTempo(p->bpm, index % 2 == 0 ? 1.1f : 0.9f);
    return p;
}

// Sixteen factory Presets' demos (every fifteenth of the list), one a Track, each entering as the
// one before it plays its second pass: two or three sound at a time, at 112 BPM.
std::unique_ptr<Project> chainedDemos() {
    auto p = makeProject();
    clearArrangement(*p);
    p->trackCount = kMaxTracks;
    p->bpm = 112;
    const std::span<const preset::Preset> all = preset::factory();
    std::uint32_t start = 0;
    for (int t = 0; t < kMaxTracks; ++t) {
        const preset::Preset& sound = all[std::size_t(t) * 15 % all.size()];
        preset::apply(*p, t, sound);
        const preset::Demo record = preset::demo(sound, 0, compose::Scale::MINOR, p->bpm);
        const int length = std::clamp(int(record.steps), 1, 256);
        std::vector<Step> steps(static_cast<std::size_t>(length));
        for (int n = 0; n < std::clamp(int(record.count), 0, preset::kDemoNotes); ++n) {
            const preset::DemoNote& note = record.notes[std::size_t(n)];
            if (note.step >= length) continue;
            for (Note& slot : steps[note.step].notes) {
                if (slot.velocity != 0) continue;
                slot = Note{.pitch = note.pitch, .velocity = note.velocity, .length = note.length};
                break;
            }
        }
        const int id = addPattern(*p, t, length);
        setSteps(*p, t, id, steps.data(), length);
        addClip(*p, Clip{.track = std::uint8_t(t), .repeats = 1, .pattern = std::uint16_t(id), .start = start,
                         .length = std::uint32_t(2 * length)});
        start += std::uint32_t(length);
    }
    return p;
}

void renderAndCount(benchmark::State& state, const Project& project, const std::string& name) {
    NullSink sink;
    if (const char* dir = std::getenv("RENDER_DUMP_DIR"))
        sink.dump = std::fopen((std::string(dir) + "/" + name + ".raw").c_str(), "w");
    if (const char* stop = std::getenv("RENDER_STOP_SECONDS"))
        sink.stopFrames = std::uint64_t(std::max(0.0, std::atof(stop)) * kRenderRate);
    std::string error;
    double seconds = 0;
    for (auto _ : state) {
        if (!renderSong(project, 1, sink, error, kMaxTailSeconds)) {
            state.SkipWithError(error.c_str());
            return;
        }
        seconds += double(sink.frames()) / kRenderRate;
    }
    if (sink.dump) std::fclose(sink.dump);
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["audio_s"] = double(sink.frames()) / kRenderRate;
}

void BM_RenderExample(benchmark::State& state) {
    const auto project = makeExample(int(state.range(0)));
    renderAndCount(state, *project, "example" + std::to_string(state.range(0)));
}
BENCHMARK(BM_RenderExample)->Name("render_song/example")->DenseRange(0, 5)->Unit(benchmark::kSecond)->Iterations(1);

// The second set: what the render was not tuned on.
void BM_RenderUntunedExample(benchmark::State& state) {
    int swapped = 0;
    const auto project = untunedExample(int(state.range(0)), swapped);
    renderAndCount(state, *project, "untuned" + std::to_string(state.range(0)));
    state.counters["swapped"] = swapped;
}
BENCHMARK(BM_RenderUntunedExample)
    ->Name("render_song/untuned")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

void BM_RenderChainedDemos(benchmark::State& state) {
    const auto project = chainedDemos();
    renderAndCount(state, *project, "demos");
}
BENCHMARK(BM_RenderChainedDemos)->Name("render_song/demos")->Unit(benchmark::kSecond)->Iterations(1);

void BM_RenderStress(benchmark::State& state) {
    const auto project = stressSong();
    renderAndCount(state, *project, "stress");
}
BENCHMARK(BM_RenderStress)->Name("render_song/stress")->Unit(benchmark::kSecond)->Iterations(1);

void BM_RenderDense(benchmark::State& state) {
    const auto project = denseSong();
    renderAndCount(state, *project, "dense");
}
BENCHMARK(BM_RenderDense)->Name("render_song/dense")->Unit(benchmark::kSecond)->Iterations(1);

// Seconds of CPU this thread has used; a block's CPU time leaves out the time the (shared)
// machine gave to other work meanwhile.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void reportBlocks(benchmark::State& state, const char* prefix, std::vector<double> seconds, double budget) {
    std::sort(seconds.begin(), seconds.end());
    const double mean = std::accumulate(seconds.begin(), seconds.end(), 0.0) / double(seconds.size());
    const double p99 = seconds[std::min(seconds.size() - 1, seconds.size() * 99 / 100)];
    const std::string p = prefix;
    state.counters[p + "mean_budget"] = mean / budget;
    state.counters[p + "p99_budget"] = p99 / budget;
    state.counters[p + "worst_budget"] = seconds.back() / budget;
    state.counters[p + "mean_ms"] = mean * 1e3;
    state.counters[p + "p99_ms"] = p99 * 1e3;
    state.counters[p + "worst_ms"] = seconds.back() * 1e3;
}

// The dense song played from step 0 in 256-frame calls, each call timed: mean, p99 and worst
// block as a share of the 5.33 ms a block lasts at 48 kHz (1.0 is the whole budget), by the
// thread's CPU time (cpu_) and by the wall clock (wall_).
void BM_DenseBlocks(benchmark::State& state) {
    constexpr std::uint32_t kBlock = 256;
    constexpr double kBudget = double(kBlock) / kRenderRate;
    const auto project = denseSong();
    std::vector<double> cpu, wall;
    const char* dir = std::getenv("RENDER_DUMP_DIR");
    std::FILE* dump = dir ? std::fopen((std::string(dir) + "/dense_blocks.raw").c_str(), "w") : nullptr;
    for (auto _ : state) {
        auto engine = std::make_unique<Engine>(double(kRenderRate));
        if (!engine->submitProject(*project)) {
            state.SkipWithError("project refused");
            return;
        }
        engine->playFrom(0);
        std::vector<float> left(kBlock), right(kBlock);
        const std::uint64_t blocks = 16ull * kRenderRate / kBlock;  // the song's 16 s
        cpu.reserve(blocks);
        wall.reserve(blocks);
        for (std::uint64_t b = 0; b < blocks; ++b) {
            const double cpuStart = threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            engine->render(left.data(), right.data(), kBlock);
            const auto end = std::chrono::steady_clock::now();
            cpu.push_back(threadSeconds() - cpuStart);
            benchmark::DoNotOptimize(left[kBlock - 1] + right[kBlock - 1]);
            if (dump) {
                std::fwrite(left.data(), sizeof(float), kBlock, dump);
                std::fwrite(right.data(), sizeof(float), kBlock, dump);
            }
            wall.push_back(std::chrono::duration<double>(end - start).count());
        }
    }
    if (dump) {
        std::fclose(dump);
        std::FILE* times = std::fopen((std::string(dir) + "/dense_block_ms.txt").c_str(), "w");
        for (double c : cpu) std::fprintf(times, "%.6f\n", c * 1e3);
        std::fclose(times);
    }
    state.counters["blocks"] = double(cpu.size());
    reportBlocks(state, "cpu_", cpu, kBudget);
    reportBlocks(state, "wall_", wall, kBudget);
}
BENCHMARK(BM_DenseBlocks)->Name("render_song/dense_blocks")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
