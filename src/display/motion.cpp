// The animation step and the shown-value resolvers, in the smallest form the renderer needs.
#include "display/motion.h"

#include <algorithm>
#include <cmath>

#include "display/display.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Moves a value towards a target with a time constant; the step stays bounded for any input.
float follow(float value, float target, float dt, float seconds) {
    // The exponential makes the movement depend on elapsed time and not on the frame rate: a step
    // as long as the time constant covers about 63% of the distance, and a step of 0 covers none.
    const float a = 1.0f - std::exp(-dt / seconds);
    const float goal = finiteOr(target, 0);
    const float next = finiteOr(value + (goal - value) * a, 0);
    // Settle exactly, so a still screen stops changing its signature.
    return std::fabs(next - goal) < 1e-4f ? goal : next;
}

}  // namespace

// Checks from the cheapest reason for silence to the last: no telemetry, mute or zero level,
// another track's solo, and finally the envelope.
bool soundAudible(const State& state) {
    if (!state.telemetry) return false;
    const Track& t = shownTrack(state);
    if (t.mute || !(std::isfinite(t.level) && t.level > 0)) return false;
    if (state.project) {
        bool anySolo = false;
        // Solo is a property of the whole project: one soloed track silences the tracks that are
        // not soloed themselves.
        for (const Track& other : state.project->tracks) anySolo = anySolo || other.solo;
        if (anySolo && !t.solo) return false;
    }
    const Telemetry& tm = *state.telemetry;
    const int ti = clampTrack(state.track);
    // A drum track is judged by the shown pad alone, so another ringing pad does not count.
    if (shownIsDrums(state)) return finiteOr(tm.drumEnvelopes[ti][clampPad(state.pad)], 0) > 0;
    return tm.envelopeStages[ti] != 0;
}

float padPitch(const State& state) { return shownTrack(state).drumPitch[clampPad(state.pad)]; }
float padDecay(const State& state) { return shownTrack(state).drumDecay[clampPad(state.pad)]; }

// Gathers the raw project values; masterShape limits them afterwards and relies on this slot
// order, with the EQ bands in 5 to 14.
MasterValues masterValues(const Project& project, const Telemetry* telemetry) {
    MasterValues m;
    m.values[0] = project.master;
    m.values[1] = project.compAmount;
    m.values[2] = project.compRelease;
    m.values[3] = project.saturation;
    m.values[4] = project.limiterCeiling;
    for (int i = 0; i < 10; ++i) m.values[5 + i] = project.eq[i];
    m.peak = telemetry ? telemetry->masterPeak : 0.0f;
    return m;
}

MasterValues masterShape(const MasterValues& v) {
    MasterValues m = v;
    // Non-finite input takes the lower bound, because std::clamp would let NaN through.
    auto clamp = [](float x, float a, float b) { return std::isfinite(x) ? std::clamp(x, a, b) : a; };
    m.values[0] = clamp(v.values[0], 0, 1);
    m.values[1] = clamp(v.values[1], 0, 1);
    m.values[2] = clamp(v.values[2], 0.02f, 1.5f);
    m.values[3] = clamp(v.values[3], 0, 1);
    m.values[4] = clamp(v.values[4], 0, 1);
    for (int i = 5; i < 15; ++i) m.values[i] = clamp(v.values[i], -12, 12);
    m.peak = clamp(v.peak, 0, 1);
    return m;
}

// Moves the smoothed values one step towards the engine's report. Inaudible sound gets targets of
// 0 for level, visibility and energy, so the picture fades instead of vanishing.
void Display::updateMotion(const State& state) {
    const double clock = std::isfinite(state.clock) ? state.clock : 0.0;
    const int track = clampTrack(state.track);
    const int pad = clampPad(state.pad);
    double dt = clock - motionTime_;
    // Another track or pad, a clock that ran backwards or a gap of more than 1 s makes the old
    // state meaningless, so the whole snapshot starts afresh.
    const bool restart = track != motionTrack_ || pad != motionPad_ || dt < 0 || dt > 1;
    if (restart) {
        motion_ = MotionSnapshot{};
        dt = 0;
    }
    // Gaps between 0.1 and 1 s do not restart but advance by 0.1 s at most: a frame after 0.5 s
    // moves the animation by 0.1 s.
    const float step = static_cast<float>(std::clamp(dt, 0.0, 0.1));
    // Stored on a restart as well; otherwise the next call would see the same difference and
    // restart again.
    motionTime_ = clock;
    motionTrack_ = track;
    motionPad_ = pad;

    static const Telemetry empty{};
    const Telemetry& tm = state.telemetry ? *state.telemetry : empty;
    const bool audible = soundAudible(state);
    motion_.envelopeLevel = follow(motion_.envelopeLevel, audible ? tm.envelopes[track] : 0.0f, step, 0.03f);
    motion_.visibility = follow(motion_.visibility, audible ? 1.0f : 0.0f, step, 0.12f);
    motion_.energy = follow(motion_.energy, audible ? std::min(finiteOr(tm.peaks[track], 0), 1.0f) : 0.0f, step, 0.08f);
    motion_.cutoff = follow(motion_.cutoff, tm.filterCutoffs[track], step, 0.05f);
    for (int i = 0; i < 16; ++i) motion_.peaks[i] = follow(motion_.peaks[i], tm.peaks[i], step, 0.08f);
    motion_.masterPeak = follow(motion_.masterPeak, tm.masterPeak, step, 0.08f);
    motion_.delayPeak = follow(motion_.delayPeak, tm.delayPeak, step, 0.08f);
    motion_.reverbPeak = follow(motion_.reverbPeak, tm.reverbPeak, step, 0.08f);
    for (int i = 0; i < 8; ++i) {
        DrumMotion& d = motion_.drums[i];
        d.peak = follow(d.peak, tm.drumPeaks[track][i], step, 0.08f);
        d.age = std::min(d.age + step, 9.0f);
    }
    // Voice and stage are discrete numbers, so they are copied without smoothing.
    motionVoice_ = tm.envelopeVoices[track];
    motionStage_ = tm.envelopeStages[track];
}

}  // namespace kelvo::display
