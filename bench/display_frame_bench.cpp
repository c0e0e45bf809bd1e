// Costs of one screen frame: the signature of a still screen, a skipped render, a full redraw
// with its tile hashes, a 2x render and the COMPOSE page's scope. share_of_60Hz_frame is the
// time of one iteration over a 60 Hz frame (16.7 ms): a moving SOUND picture, motion, signature
// and redraw together, should stay under 0.05 of it, and one picture alone drawn over the whole
// screen under 0.15.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "display/core/canvas.h"
#include "display/core/display.h"
#include "display/core/ink.h"
#include "display/core/signature.h"
#include "display/core/surface.h"
#include "display/motion/pinball_solvers.h"
#include "display/pages/compose_page.h"
#include "display/pictures/line_visuals.h"
#include "display/pictures/rift_picture.h"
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

benchmark::Counter shareOfFrame() {
    return benchmark::Counter(1.0 / 60, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A full redraw of a moving SOUND picture: TINE bells, VOICE mouths, the MACHINE forge, the RIFT
// film. A chord sounds, so the VOICE picture shows three mouths breathing; the RIFT film runs and
// is cut into flying pieces.
void BM_RenderSoundPicture(benchmark::State& bench) {
    Song song;
    song.project->tracks[1].engine = static_cast<std::uint8_t>(bench.range(0));
    song.project->tracks[1].engineParams = {0.8f, 0.6f, 0.7f, 0.7f};
    song.telemetry->envelopeStages[1] = 2;
    song.telemetry->envelopeVoices[1] = 1;
    song.telemetry->envelopes[1] = 0.7f;
    song.telemetry->peaks[1] = 0.6f;
    song.telemetry->voicePitches[1] = 60;
    song.telemetry->voiceVelocities[1] = 0.9f;
    for (int c : {0, 4, 7}) song.telemetry->pitchEnergies[1][c] = 0.8f;
    song.telemetry->noteCount[1] = 1;
    song.telemetry->notePitches[1][0] = 60;
    song.telemetry->noteLevels[1][0] = 0.7f;
    song.telemetry->frames = 0;  // the Track's own engine values
    auto display = std::make_unique<Display>();
    State s = song.state(0);
    for (auto _ : bench) {
        s.clock += 1.0 / 60;
        song.telemetry->voiceSeconds[1] += 1.0f / 60;
        benchmark::DoNotOptimize(display->render(s));
    }
    bench.counters["share_of_60Hz_frame"] = shareOfFrame();
}
BENCHMARK(BM_RenderSoundPicture)->Arg(2)->Arg(6)->Arg(7)->Arg(8);

// A full redraw of an ANALOG family fixed by the Track's scene (1 PRISM, 2 PILE DRIVER, 3 PUMP JACK,
// 4 PINBALL, 5 ROCKET, 6 TESLA COIL, 7 LEAD ORGAN, 17 ARCADE) while the song plays: the pump jack's
// bulges are scheduled from the coming notes, the pinball's balls are dropped ahead of them, the
// rocket flies to the chord's height, the arcade's enemies fly in ahead of them.
void BM_RenderAnalogFamily(benchmark::State& bench) {
    Song song;
    Track& track = song.project->tracks[1];
    track.engine = 0;
    track.scene = static_cast<std::uint8_t>(bench.range(0));
    track.engineParams = {0.8f, 0.6f, 0.7f, 0.7f};
    track.noiseMix = 0.2f;
    Telemetry& tm = *song.telemetry;
    tm.playing = true;
    tm.loopBegin = 0;
    tm.loopEnd = 16;
    tm.envelopeStages[1] = 2;
    tm.envelopeVoices[1] = 1;
    tm.envelopes[1] = 0.7f;
    tm.peaks[1] = 0.6f;
    tm.voicePitches[1] = 60;
    tm.voiceVelocities[1] = 0.9f;
    for (int c : {0, 4, 7}) tm.pitchEnergies[1][c] = 0.8f;
    tm.noteCount[1] = 1;
    tm.notePitches[1][0] = 60;
    tm.noteLevels[1][0] = 0.7f;
    auto display = std::make_unique<Display>();
    State s = song.state(0);
    double at = 0;
    std::uint32_t voice = 1;
    int frame = 0;
    for (auto _ : bench) {
        s.clock += 1.0 / 60;
        at += 1.0 / 60 / 0.125;
        tm.transportStep = at;
        tm.step = static_cast<int>(at) % 16;
        tm.stepPhase = at - static_cast<int>(at);
        if (++frame % 30 == 0) tm.envelopeVoices[1] = ++voice;  // a new note twice a second
        tm.voiceSeconds[1] += 1.0f / 60;
        benchmark::DoNotOptimize(display->render(s));
    }
    bench.counters["share_of_60Hz_frame"] = shareOfFrame();
}
BENCHMARK(BM_RenderAnalogFamily)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(17);

// The pinball's costliest frame: a table of eight bumpers rebuilt while four coming chords strike
// every bumper, so each bumper of the first plans a drop and its flight on. Argument 1 crowds the
// table with eight large bumpers, where many drops find no clear path.
void BM_PinballWorstFrame(benchmark::State& bench) {
    Song song;
    Project& p = *song.project;
    const int id = firstPattern(p, 1);
    for (int step = 0; step < 16; ++step) setStep(p, 1, id, step, Step{});
    const int low = bench.range(0) == 1 ? 36 : 40;
    const int spacing = bench.range(0) == 1 ? 1 : 5;
    for (int step = 2; step < 16; step += 3) {
        Step s{};
        for (int j = 0; j < 8; ++j) {
            s.notes[j].pitch = static_cast<std::uint8_t>(low + spacing * j);
            s.notes[j].velocity = 100;
            s.notes[j].length = 48;
        }
        setStep(p, 1, id, step, s);
    }
    Track& track = p.tracks[1];
    track.engine = 0;
    track.scene = 4;
    track.polyphony = 8;
    Telemetry& tm = *song.telemetry;
    tm.playing = true;
    tm.loopBegin = 0;
    tm.loopEnd = 16;
    tm.transportStep = 0.5;
    tm.stepPhase = 0.5;
    auto display = std::make_unique<Display>();
    State s = song.state(2);
    for (auto _ : bench) display->updatePinball(s, 0, true, true);
    bench.counters["share_of_60Hz_frame"] = shareOfFrame();
}
BENCHMARK(BM_PinballWorstFrame)->Arg(0)->Arg(1);

// The first searches of one frame over a table where every drop fails: a small bumper under a
// large one, struck by all four coming onsets on eight notes. Argument 0 searches each drop to
// its end; argument 1 spends the frame's budget and leaves the rest for later frames.
void BM_PinballFailingDrops(benchmark::State& bench) {
    PinballTable t;
    t.layout.count = 2;
    t.layout.x = {240, 240};
    t.layout.y = {80, 170};
    t.layout.r = {60, 12};
    t.gravity = pinballGravity(120);
    const PinballAim floor{0, kFloorY, 0.35f, 0};
    const bool bounded = bench.range(0) == 1;
    int failed = 0;
    for (auto _ : bench) {
        int budget = bounded ? kDropBudget : 1 << 30;
        for (int drop = 0; drop < 32 && budget > 0; ++drop) {
            DropProgress progress{0, budget};
            failed += !solveDrop(t, 1, false, 1, floor, progress).ok;
            budget = progress.budget;
        }
    }
    benchmark::DoNotOptimize(failed);
    bench.counters["share_of_60Hz_frame"] = shareOfFrame();
}
BENCHMARK(BM_PinballFailingDrops)->Arg(0)->Arg(1);

// One engine picture alone, drawn over the whole 480 x 240 screen from a line frame of a busy
// moment (half a second into a chord), without the page around it.
void BM_DrawSoundPicture(benchmark::State& bench) {
    Song song;
    Track& track = song.project->tracks[1];
    track.engine = static_cast<std::uint8_t>(bench.range(0));
    track.engineParams = {0.8f, 0.6f, 0.7f, 0.7f};
    Telemetry& tm = *song.telemetry;
    tm.envelopeStages[1] = 2;
    tm.envelopeVoices[1] = 1;
    tm.envelopes[1] = 0.7f;
    tm.peaks[1] = 0.6f;
    tm.voicePitches[1] = 60;
    tm.voiceVelocities[1] = 0.9f;
    for (int c : {0, 4, 7}) tm.pitchEnergies[1][c] = 0.8f;
    tm.noteCount[1] = 1;
    tm.notePitches[1][0] = 60;
    tm.noteLevels[1][0] = 0.7f;
    auto display = std::make_unique<Display>();
    State s = song.state(0);
    for (int i = 0; i < 30; ++i) {
        s.clock += 1.0 / 60;
        tm.voiceSeconds[1] += 1.0f / 60;
        display->updateMotion(s);
    }
    s.motion = &display->motion();
    const visuals::line::LineFrame f = visuals::line::frame(s);
    std::vector<std::uint8_t> pixels(kScreenBytes);
    Surface surface = screenSurface(pixels.data(), 1);
    GrayTarget target(surface);
    auto canvas = std::make_unique<Canvas>();
    canvas->target = &target;
    for (auto _ : bench) {
        visuals::line::drawEngine(*canvas, f, track.engine);
        benchmark::DoNotOptimize(pixels.data());
    }
    bench.counters["share_of_60Hz_frame"] = shareOfFrame();
}
BENCHMARK(BM_DrawSoundPicture)->Arg(6)->Arg(7)->Arg(8);

// The RIFT film drawn when its torn front has run far past the blade: the work is that of the
// visible strip, not of the whole run.
void BM_RiftFilmFarPastTheBlade(benchmark::State& bench) {
    using namespace kelvo::display::visuals::line;
    std::vector<std::uint8_t> pixels(kScreenBytes);
    Surface surface = screenSurface(pixels.data(), 1);
    GrayTarget target(surface);
    auto canvas = std::make_unique<Canvas>();
    canvas->target = &target;
    LineFrame f;
    f.macros = {1, 1, 0.5f, 0.5f};
    f.visibility = 1;
    f.energy = 0.6f;
    f.fed = static_cast<float>(bench.range(0));
    f.end = -static_cast<float>(bench.range(0));
    for (auto _ : bench) {
        drawRift(*canvas, f);
        benchmark::DoNotOptimize(pixels.data());
    }
    bench.counters["share_of_60Hz_frame"] = shareOfFrame();
}
BENCHMARK(BM_RiftFilmFarPastTheBlade)->Arg(0)->Arg(10000000);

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
