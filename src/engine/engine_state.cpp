// Engine state construction: tables, rate-dependent constants and the empty hand-overs, filled once.
#include "engine/engine_state.h"
#include "engine/dsp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "model/arena.h"
#include "model/targets.h"
#include "sound/new_song.h"

namespace kelvo {

namespace {

using dsp::kNaN;

// A NaN would pass through the clamp, so it and both infinities become 48000 first. The result is
// finite and at least 22050, which the divisions by the rate in constructState rely on; 8000 gives
// 22050.
double engineRate(double rate) {
    if (!std::isfinite(rate)) return 48000.0;
    return std::clamp(rate, 22050.0, 192000.0);
}

void fillSine(EngineState& s) {
    for (int i = 0; i < 2048; ++i) s.sine[i] = float(std::sin(2.0 * M_PI * i / 2048.0));
    // One past the end for interpolating reads: the single-precision sine of the single-precision 2 pi.
    s.sine[2048] = std::sin(float(2.0 * M_PI));
}

// Level of partial n (2 and up) in a frame at position c, where 0 is the first frame. In table 0
// the exponent falls from 2.9 to 1.1 as c goes to 1, so partial 2 rises from about 0.13 to 0.47.
double harmonicAmplitude(int table, int n, double c) {
    switch (table) {
        case 0: return 1.0 / std::pow(n, 1.1 + 1.8 * (1.0 - c));
        case 1: return ((n % 2 == 1) ? 1.0 : 0.08 + 0.65 * c) / std::pow(n, 1.1);
        case 2: {
            // A bell over the partials whose centre moves from partial 2 at c = 0 to partial 11 at
            // c = 1.
            const double d = (n - (2.0 + 9.0 * c)) / 2.5;
            return std::exp(-d * d) / std::sqrt(double(n));
        }
        // The cosine factor runs from -0.1 to 1, so a partial can turn slightly negative, which
        // flips its sign.
        default: return (0.55 * std::cos(n * (2.0 * c + 0.5)) + 0.45) / std::pow(n, 1.3);
    }
}

double harmonicPhase(int table, int n, double c) {
    switch (table) {
        case 1: return 0.7 * c * (n % 3);
        case 3: return 0.3 * c * n;
        default: return 0;
    }
}

using WavetableData = decltype(EngineState::wavetables);

void fillWavetables(WavetableData& tables) {
    // Table 2's fundamental is held at 0.6 because its bell would lose it: at c = 1, d is -4 and
    // the level about 1e-7. Table 3's moves with c and is computed per frame.
    constexpr double kG0[kWavetables] = {1.0, 1.0, 0.6, 0.0};
    for (int w = 0; w < kWavetables; ++w) {
        for (int f = 0; f < kWavetableFrames; ++f) {
            const double c = f / 3.0;
            const double g0 = w == 3 ? 0.55 * std::cos(2.0 * c + 0.5) + 0.45 : kG0[w];
            const double phi0 = w == 1 ? 0.7 * c : (w == 3 ? 0.3 * c : 0.0);
            // The partials' amplitudes and phases hold over the cycle: one power each, not one a sample.
            double amplitude[33], phase[33];
            for (int n = 2; n <= 32; ++n) {
                amplitude[n] = harmonicAmplitude(w, n, c);
                phase[n] = harmonicPhase(w, n, c);
            }
            for (int m = 0; m < kWavetableLevels; ++m) {
                // Order is table, frame, level, sample. Each level writes 257 floats, so
                // kWavetableLength must be at least that.
                float* level = &tables[((w * kWavetableFrames + f) * kWavetableLevels + m) * kWavetableLength];
                // Partials halve with each level: 32, 16, 8 and so on. Once top is 1 the partial
                // loop adds nothing and only the fundamental is left.
                const int top = 32 >> m;
                for (int j = 0; j < 256; ++j) {
                    const double x = 2.0 * M_PI * j / 256.0;
                    double v = g0 * std::sin(x + phi0);
                    for (int n = 2; n <= top; ++n) v += amplitude[n] * std::sin(n * x + phase[n]);
                    level[j] = float(0.48 * v);
                }
                // Repeats the first sample, so interpolating from sample 255 to the next needs no
                // wrap.
                level[256] = level[0];
            }
        }
    }
}

// The tables follow from their formulas alone: made once in the process, then copied into each
// engine, where their sines were most of a construction's time.
const WavetableData& wavetableData() {
    // A local static is initialised once even when several threads arrive together. The array is
    // built on the heap, not on the caller's stack, and is only read afterwards.
    static const std::unique_ptr<WavetableData> tables = [] {
        auto t = std::make_unique<WavetableData>();
        t->fill(0);
        fillWavetables(*t);
        return t;
    }();
    return *tables;
}

Telemetry initialTelemetry() {
    Telemetry t{};
    t.sampleRate = 48000;
    t.clipStart.fill(0);
    t.compGain = 1;
    t.limitGain = 1;
    t.songSteps = 16;
    t.loopBegin = 0;
    t.loopEnd = 16;
    t.pendingMarker = -1;
    t.heldMarker = -1;
    t.auditionTrack = -1;
    for (auto& playheads : t.samplePlayheads) playheads.fill(0);
    return t;
}

}  // namespace

void buildSongIndex(const Project& p, SongIndex& index) {
    index = SongIndex{};
    index.songEnd = std::int32_t(songEnd(p));
    for (int t = 0; t < kMaxTracks; ++t) index.clipStart[t] = std::uint16_t(trackClips(p, t).first);
    // Closes the last track's range, so track t's clips can be read as clipStart[t] up to
    // clipStart[t + 1], provided clips are stored grouped in track order.
    index.clipStart[kMaxTracks] = p.clipCount;
    for (int c = 0; c < p.clipCount; ++c) {
        const int pattern = patternIndex(p, p.clips[c].track, p.clips[c].pattern);
        // A pattern that is not found maps to 0, since -1 cast to 16 bits would become the index
        // 65535.
        index.clipPattern[c] = std::uint16_t(pattern < 0 ? 0 : pattern);
    }
    for (int i = 0; i < p.patternCount; ++i) {
        const Range notes = patternNotes(p, p.patterns[i].track, p.patterns[i].id);
        index.patternFirst[i] = std::uint16_t(notes.first);
        index.patternEnd[i] = std::uint16_t(notes.second);
    }
}

// Sets the whole state, rate first because later steps derive from it. Sample pointers are nulled
// without being freed, so a state that already holds samples must go through releaseState before
// this.
void constructState(EngineState& s, double rate) {
    s.rate = engineRate(rate);
    s.sine.fill(0);
    fillSine(s);
    s.wavetables = wavetableData();

    // One-pole step for a 10 ms time constant: at 48000 Hz, 1 - exp(-1/480), about 0.0021 per
    // sample. The fast one takes 1 ms, about 0.021.
    s.paramSmoothing = float(1.0 - std::exp(-1.0 / (0.01 * s.rate)));
    s.fastSmoothing = float(1.0 - std::exp(-1.0 / (0.001 * s.rate)));
    // Factor per sample that reaches exp(-7), about 0.0009 or -61 dB, after 30 ms; at 48000 Hz
    // that is 1440 samples.
    s.stealFade = float(std::exp(-7.0 / (0.03 * s.rate)));

    // Slot 0 gets the new song below; the others are made as Projects are submitted.
    for (SongIndex& index : s.songIndex) index = SongIndex{};
    for (auto& state : s.slotState) state.store(ProjectSlotState::FREE);
    s.activeSlot = 0;

    s.commands.clear(Command{});
    s.recorded.clear(RecordedNote{});
    s.telemetry.reset(initialTelemetry());
    s.flags.store(0);
    s.droppedCommands.store(0);
    s.droppedRecorded = 0;

    constructVoicing(s);
    for (auto& track : s.recordSlots) track.fill(RecordSlot{});
    s.automationPlayback = true;
    for (auto& track : s.touches.track) track.fill(kNaN);
    s.touches.trackMask.fill(0);
    for (auto& track : s.touches.macro) track.fill(kNaN);
    s.touches.bus.fill(kNaN);
    for (auto& slot : s.plans) slot.fill(macros::Plan{});

    for (SampleSlot& ss : s.samples) {
        ss.data = nullptr;
        ss.capacity = 0;
        ss.frames = 0;
        ss.hash = {};
        ss.live.store(SampleSlotState::FREE);
    }
    s.pending = PendingNotes{};
    for (AuditionSlot& slot : s.auditions) {
        slot.audition = EngineAudition{};
        slot.state.store(AuditionSlotState::FREE);
    }
    s.transport = Transport{};
    for (auto& offsets : s.lfoOffset) offsets.fill(0);

    for (auto& design : s.eqDesigns) design = dsp::MasterEqDesign{};
    s.masterEq = dsp::RunningMasterEq{};
    constructMaster(s.master, s.rate);
    constructMeters(s.meters);
    s.call = CallValues{};
    s.sums = FrameSums{};
    constructSendBuses(s.buses, s.rate);
    constructStrips(s.strips, s.rate);
    for (TrackPlayback& p : s.playback) clearPlayback(p);
    s.hasEffectiveTrack.fill(false);
    clearPlayback(s.busPlayback);
    constructModulation(s.modulation);
    // Sixty publishes a second: 800 frames at 48000 Hz, 735 at 44100 Hz.
    s.nextPublishFrame = std::uint64_t(std::floor(s.rate / 60.0));

    // The target table builds itself on first use; build it here, off the render thread.
    automation::targetInfo(0);

    // The project must exist first: the index, the plans and the EQ design below are all made from
    // it.
    makeProject(s.projects.make(0));
    buildSongIndex(s.projects[0], s.songIndex[0]);
    for (int t = 0; t < kMaxTracks; ++t) macros::buildPlan(s.projects[0], t, s.plans[0][t]);
    s.eqDesigns[0] = dsp::designMasterEq(s.projects[0].eq.data(), s.rate);
    dsp::loadMasterEq(s.masterEq, s.eqDesigns[0], true);
    s.laneCursors.fill(-1);
    s.laneSegments.fill(LaneSegment{});
    // Marked READY only once the slot's project, index, plans and EQ design are filled, so whoever
    // sees READY finds them complete.
    s.slotState[0].store(ProjectSlotState::READY);
    s.activeSlot = 0;
}

// Buffers must come from new[]. Nulling the pointer makes a second call harmless, but nothing may
// still be reading the samples when this runs.
void releaseState(EngineState& s) {
    for (SampleSlot& ss : s.samples) {
        delete[] ss.data;
        ss.data = nullptr;
        ss.capacity = 0;
        ss.frames = 0;
    }
}

// Counts a sample's allocated capacity, not the frames in use, and widens before multiplying so a
// large buffer cannot overflow.
std::uint64_t stateHeapBytes(const EngineState& s) {
    std::uint64_t bytes = masterHeapBytes(s.master) + stripMemoryBytes(s.strips) + sendBusMemoryBytes(s.buses);
    for (const SampleSlot& ss : s.samples) bytes += std::uint64_t(ss.capacity) * sizeof(float);
    return bytes;
}

// Length of the current step in frames, which may differ between even and odd steps. During a
// count-in the steps left decide: 16 left gives 0, even; 15 left gives 1, odd.
double stepFrames(const EngineState& s) {
    const Transport& t = s.transport;
    const std::int64_t parityOf = t.countSteps > 0 ? std::int64_t(16) - t.countSteps : t.step;
    // Comparing with 0 also handles negatives, as -1 % 2 is -1 in C++ and so counts as odd.
    return (parityOf % 2 == 0) ? s.call.evenStepFrames : s.call.oddStepFrames;
}

}  // namespace kelvo
