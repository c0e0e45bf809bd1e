// Costs of one screen frame: the signature of a still screen, a skipped render, a full redraw
// with its tile hashes, a 2x render and the COMPOSE page's scope.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "display/core/display.h"
#include "display/core/signature.h"
#include "display/pages/compose_page.h"
#include "engine/telemetry.h"
#include "model/arena.h"
#include "sound/new_song.h"

namespace {

using namespace kelvo;
using namespace kelvo::display;

struct Song {
    std::unique_ptr<Project> project = makeProject();
    std::unique_ptr<Telemetry> telemetry = std::make_unique<Telemetry>();
    Song() {
        for (int track = 1; track < 4; ++track) {
            const int id = firstPattern(*project, track);
            for (int step = 0; step < 16; step += 2) {
                Step s = stepAt(*project, track, id, step);
                s.notes[0].pitch = static_cast<std::uint8_t>(48 + track * 5 + step);
                s.notes[0].velocity = 100;
                setStep(*project, track, id, step, s);
            }
        }
        telemetry->frames = 1000;
        for (int i = 0; i < 120; ++i) telemetry->trackTraces[1][i] = (i % 17) / 17.0f - 0.5f;
    }
    State state(int page) const {
        State s;
        s.project = project.get();
        s.telemetry = telemetry.get();
        s.track = 1;
        s.page = static_cast<std::uint8_t>(page);
        return s;
    }
};

void BM_SignatureOfEachPage(benchmark::State& bench) {
    Song song;
    auto motion = std::make_unique<MotionSnapshot>();
    State s = song.state(static_cast<int>(bench.range(0)));
    s.motion = motion.get();
    for (auto _ : bench) benchmark::DoNotOptimize(pictureSignature(s));
}
BENCHMARK(BM_SignatureOfEachPage)->DenseRange(0, 5);

// The SOUND page's signature for each picture kind, mid-note, with the motion of that kind.
void BM_SoundSignatureOfEachKind(benchmark::State& bench) {
    Song song;
    song.project->tracks[1].engine = static_cast<std::uint8_t>(bench.range(0));
    song.telemetry->envelopeStages[1] = 2;
    song.telemetry->envelopeVoices[1] = 1;
    song.telemetry->envelopes[1] = 0.7f;
    song.telemetry->voicePitches[1] = 60;
    auto display = std::make_unique<Display>();
    State s = song.state(0);
    for (int i = 0; i < 30; ++i) {
        s.clock += 1.0 / 60;
        display->updateMotion(s);
    }
    s.motion = &display->motion();
    for (auto _ : bench) benchmark::DoNotOptimize(pictureSignature(s));
}
BENCHMARK(BM_SoundSignatureOfEachKind)->DenseRange(0, 9);

// A full redraw of a moving SOUND picture: TINE bells and the MACHINE forge.
void BM_RenderSoundPicture(benchmark::State& bench) {
    Song song;
    song.project->tracks[1].engine = static_cast<std::uint8_t>(bench.range(0));
    song.telemetry->envelopeStages[1] = 2;
    song.telemetry->envelopeVoices[1] = 1;
    song.telemetry->envelopes[1] = 0.7f;
    song.telemetry->voicePitches[1] = 60;
    song.telemetry->frames = 0;  // the Track's own engine values
    auto display = std::make_unique<Display>();
    State s = song.state(0);
    for (auto _ : bench) {
        s.clock += 1.0 / 60;
        benchmark::DoNotOptimize(display->render(s));
    }
}
BENCHMARK(BM_RenderSoundPicture)->Arg(2)->Arg(7);

void BM_RenderStillScreen(benchmark::State& bench) {
    Song song;
    auto display = std::make_unique<Display>();
    State s = song.state(0);
    display->render(s);
    for (auto _ : bench) {
        s.clock += 1.0 / 60;
        benchmark::DoNotOptimize(display->render(s));
    }
}
BENCHMARK(BM_RenderStillScreen);

void BM_RenderChangedFrame(benchmark::State& bench) {
    Song song;
    auto display = std::make_unique<Display>();
    State s = song.state(static_cast<int>(bench.range(0)));
    float level = 0;
    for (auto _ : bench) {
        level = level > 0.9f ? 0.0f : level + 0.01f;
        song.project->tracks[1].engineParams[0] = level;
        song.project->tracks[1].sustain = level;
        song.project->tracks[1].level = level;
        benchmark::DoNotOptimize(display->render(s));
    }
}
BENCHMARK(BM_RenderChangedFrame)->Arg(0)->Arg(1)->Arg(5);

void BM_RenderScaledTwice(benchmark::State& bench) {
    Song song;
    auto display = std::make_unique<Display>();
    std::vector<std::uint8_t> buffer(kScreenBytes * 4);
    State s = song.state(1);
    float sustain = 0;
    for (auto _ : bench) {
        sustain = sustain > 0.9f ? 0.0f : sustain + 0.01f;
        song.project->tracks[1].sustain = sustain;
        benchmark::DoNotOptimize(display->renderScaled(s, buffer.data(), 2));
    }
}
BENCHMARK(BM_RenderScaledTwice);

void BM_ComposeScope(benchmark::State& bench) {
    Song song;
    auto display = std::make_unique<Display>();
    auto compose = std::make_unique<ComposeSnapshot>();
    compose->track = 1;
    compose->trackMask = 0b1110;
    compose->key = 0;
    compose->scale = 0x0AB5;
    State s = song.state(0);
    s.compose = compose.get();
    for (auto _ : bench) {
        s.clock += 1.0 / 60;
        benchmark::DoNotOptimize(display->render(s));
    }
}
BENCHMARK(BM_ComposeScope);

}  // namespace
