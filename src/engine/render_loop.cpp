// The render frame loop: the command drain, per-call values, then every frame through the engine.
#include <cmath>

#include "engine/engine.h"
#include "engine/engine_state.h"
#include "engine/master_stage.h"
#include "engine/meters.h"
#include "engine/playback_modulation.h"
#include "engine/track_strip.h"

namespace kelvo {

namespace {

constexpr unsigned kControlInterval = 32;

void prepareCall(EngineState& s) {
    const Project& p = s.project();
    const Transport& t = s.transport;
    CallValues& call = s.call;
    const int count = activeTrackCount(p);
    bool anySolo = false;
    for (int track = 0; track < count; ++track) anySolo = anySolo || p.tracks[track].solo;
    for (int track = 0; track < kMaxTracks; ++track) {
        const Track& tr = s.playingTrack(track);
        const bool audition = t.auditionRunning && t.auditionTrack == track;
        const bool silenced = tr.mute || (anySolo && !tr.solo);
        if (track >= count || (silenced && !audition)) call.blockGain[track] = 0;
        else call.blockGain[track] = tr.trim == 0 ? tr.level : tr.level * std::pow(10.0f, tr.trim / 20.0f);
        const double angle = (tr.pan + 1.0) * M_PI / 4.0;
        call.panLeft[track] = float(std::cos(angle));
        call.panRight[track] = float(std::sin(angle));
        // A zero attack would divide by zero; it means an instant attack.
        call.timbreAttackStep[track] = tr.timbreAttack > 0 ? float(1.0 / (s.rate * tr.timbreAttack)) : 1.0f;
        call.timbreDecayFactor[track] = float(std::exp(-1.0 / (s.rate * tr.timbreDecay)));
        call.timbreReleaseFactor[track] = float(std::exp(-7.0 / (s.rate * tr.timbreRelease)));
    }
    prepareTrackStrips(s);
    call.secondsPerStep = 60.0 / p.bpm / 4.0;
    prepareMasterStage(s);
    const double stepFramesStraight = s.rate * 60.0 / p.bpm / 4.0;
    call.evenStepFrames = 2.0 * p.swing * stepFramesStraight;
    call.oddStepFrames = 2.0 * (1.0 - p.swing) * stepFramesStraight;
    call.tickDecay = float(std::exp(-1.0 / (s.rate * 0.0015)));
}

void renderVoices(EngineState& s) {
    FrameSums& sums = s.sums;
    for (Voice& v : s.voices) {
        if (!v.active) continue;
        float mid = 0, side = 0;
        renderVoice(s, v, mid, side);
        const int track = v.track & (kMaxTracks - 1);
        sums.mid[track] += mid;
        sums.side[track] += side;
        if (v.padVoice && v.pad >= 0 && v.pad < kPadCount) {
            sums.pad[track][v.pad] += mid;
            sums.padTracks |= std::uint32_t(1) << track;
        }
    }
}

}  // namespace

void Engine::render(float* left, float* right, std::uint32_t frames) {
    if (left == nullptr || right == nullptr) return;
    EngineState& s = *state_;
    drainCommands(s);
    evaluateModulation(s);
    prepareCall(s);
    const auto publishInterval = std::uint64_t(std::floor(s.rate / 60.0));
    for (std::uint32_t i = 0; i < frames; ++i) {
        advanceTransport(s);
        monoGateEnds(s);
        auditionFrame(s);
        modulationFrame(s);
        if (i % kControlInterval == 0) controlFrame(s, i);
        lfoPhaseDrift(s);
        s.sums.clear();
        renderVoices(s);
        for (int track = 0; track < kMaxTracks; ++track) trackStripFrame(s, track);
        meterFrame(s);
        masterStageFrame(s, left[i], right[i]);
        advanceStepPhase(s);
        ++s.transport.frames;
        if (s.transport.frames >= s.nextPublishFrame) {
            publishTelemetry(s);
            s.nextPublishFrame = s.transport.frames + publishInterval;
        }
    }
    publishTelemetry(s);
}

}  // namespace kelvo
