// The screen's per-frame motion step: the clock, resets, the envelope follower, meters and trail.
#include "display/motion/motion.h"

#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/pages/page_drawer.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

// Advances the screen's motion by one frame, from telemetry and track settings to smoothed values.
// updateMotion derives the time step and decides on a reset, then finds audibility, envelope stage
// and voice, and moves a dot along the envelope picture while levels, pitch and cutoff follow
// their targets. The results stay in motion_ for the next frame. The previous track, pad, time,
// voice and stage are compared during the step and stored at its end, and the drum, visual and
// effects updates run once the shared values are ready.
const Telemetry& defaultTelemetry() {
    static const Telemetry empty{};
    return empty;
}

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The ENV picture's segments, mapped to 0..1 of its 426-unit strip.
struct EnvelopeGeometry {
    float attack = 0.001f;  // s
    float decay5 = 0.05f;   // five decay times, s
    float release = 0.01f;  // s
    float attackEnd = 0;
    float decayEnd = 0;
    float sustainEnd = 0;
};

EnvelopeGeometry envelopeGeometry(const State& state, const Track& track) {
    EnvelopeGeometry g;
    g.attack = clampOr(track.attack, 0.001f, 5, 0.001f);
    // Decay takes the value locked on the step, if there is one, so the picture follows it; attack
    // and release come straight from the track.
    const float decay = stepLockValue(state, LockedValue::DECAY, track.decay);
    g.decay5 = std::isfinite(decay) && decay >= 0.01f ? 5 * std::min(decay, 5.0f) : 0.05f;
    g.release = clampOr(track.release, 0.01f, 8, 0.01f);
    const float total = g.attack + g.decay5 + g.release;
    g.attackEnd = (24 + 270 * g.attack / total) / 426;
    g.decayEnd = g.attackEnd + (24 + 270 * g.decay5 / total) / 426;
    g.sustainEnd = g.decayEnd + 0.1971831f;
    return g;
}

// The cutoff moves in the logarithm so that octaves take equal time.
float smoothCutoff(float cutoff, float target, float dt, bool reset) {
    if (reset) return target;
    // Written as a negation so that a NaN step also leaves the cutoff unchanged.
    if (!(dt > 0)) return cutoff;
    const float from = std::log(std::max(finiteOr(cutoff, 20), 20.0f));
    const float to = std::log(target);
    const float next = smoothToward(from, to, dt, 0.045f, 0.09f, false);
    const float hz = std::exp(next);
    // Snaps onto the target once close, since an exponential approach would otherwise never quite
    // land.
    return std::fabs(hz - target) < 0.05f ? target : hz;
}

}  // namespace

// Runs the mixer tests first (mute, solo, level), then the signal tests. Without a project the
// mixer tests are skipped, and without telemetry nothing counts as audible. On a drum track both
// the track and the shown pad must pass.
bool soundAudible(const State& state) {
    if (!state.telemetry) return false;
    const Telemetry& tm = *state.telemetry;
    const int t = clampTrack(state.track);
    if (state.project) {
        const Track& own = state.project->tracks[t];
        if (own.mute) return false;
        bool anySolo = false;
        for (const Track& other : state.project->tracks) anySolo = anySolo || other.solo;
        if (anySolo && !own.solo) return false;
        if (!(std::isfinite(own.level) && own.level > 0)) return false;
    }
    // Stage 0 alone does not mean silence: the track still counts as audible while its peak is
    // above 0.0005.
    if (tm.envelopeStages[t] == 0) {
        const float peak = tm.peaks[t];
        if (!(std::isfinite(peak) && peak >= 0 && std::min(peak, 1.0f) > 0.0005f)) return false;
    }
    if (!shownIsDrums(state)) return true;
    const int p = clampPad(state.pad);
    if (state.project) {
        const float level = state.project->tracks[t].drumLevel[p];
        if (!(std::isfinite(level) && level > 0)) return false;
    }
    const float env = tm.drumEnvelopes[t][p];
    return std::isfinite(env) && env >= 0 && std::min(env, 1.0f) > 0.00001f;
}

void Display::updateMotion(const State& state) {
    double clock = state.clock;
    if (!std::isfinite(clock) || clock < 0) clock = 0;
    if (clock > 1e9) clock = 1e9;
    const int t = clampTrack(state.track);
    const double gap = clock - motionTime_;
    // A negative motionTime_ never counts as continuous, so nothing is carried over from it.
    const bool continuous = motionTime_ >= 0 && gap >= 0 && gap <= 1;
    // A gap between 0.1 and 1 second is no reset, but the step is capped: after 0.5 seconds the
    // motion advances by 0.1.
    const bool reset = t != motionTrack_ || state.pad != motionPad_ || clock < motionTime_ || gap > 1;
    const float dt = reset ? 0.0f : static_cast<float>(std::clamp(gap, 0.0, 0.1));

    const Telemetry& tm = state.telemetry ? *state.telemetry : defaultTelemetry();
    const Track& track = shownTrack(state);
    const bool drums = shownIsDrums(state);
    const int p = clampPad(state.pad);
    const EnvelopeGeometry g = envelopeGeometry(state, track);

    const bool audible = soundAudible(state);
    const float level = audible ? clamp01(drums ? tm.drumEnvelopes[t][p] : tm.envelopes[t]) : 0.0f;
    float cutoffTarget = clampOr(stepLockValue(state, LockedValue::CUTOFF, track.cutoff), 20, 20000, 20);
    // The cutoff reported by the engine replaces the setting while sound is audible; zero or less
    // means there is none to use.
    if (audible && tm.filterCutoffs[t] > 0) cutoffTarget = clampOr(tm.filterCutoffs[t], 20, 20000, 20);
    int stage = 0;
    // Drums are always treated as decaying, since the pad envelope supplies a level and no stage.
    // Other stages are capped at 4, the release.
    if (audible) stage = drums ? 2 : std::min<int>(tm.envelopeStages[t], 4);
    std::uint32_t voice = motionVoice_;
    if (stage != 0) {
        voice = drums ? tm.drumVoices[t][p] : tm.envelopeVoices[t];
        // Voice 0 carries no identity, so the previous voice is kept and no false voice change is
        // seen below.
        if (voice == 0) voice = motionVoice_;
    }
    const float sustain = clampOr(track.sustain, 0, 1, 0);
    // Stages that set no target leave the dot where it is.
    float targetX = reset ? 0.0f : motion_.envelopeX;
    switch (stage) {
        case 1: targetX = level * g.attackEnd; break;
        case 2: {
            // Solves level = sustain + (1 - sustain) * exp(-5k) for k, the part of the decay
            // already passed. With sustain 0.5 and level 0.75, k is about 0.14. The small floors
            // prevent division by zero at full sustain and the logarithm of zero once the level
            // reaches sustain, where k is clamped to 1.
            const float k = clampOr(
                std::log(std::max((level - sustain) / std::max(1 - sustain, 0.000001f), 0.000001f)) / -5, 0, 1, 0);
            targetX = g.attackEnd + (g.decayEnd - g.attackEnd) * k;
            break;
        }
        case 3: targetX = (g.decayEnd + g.sustainEnd) / 2; break;
        default: break;
    }

    MotionSnapshot& m = motion_;
    // Saves what may survive before the snapshot is cleared. Reverb history outlives a track or
    // pad change if time ran on, while drum motion survives only a pad change on the same drum
    // track.
    if (reset) {
        const std::array<float, 8> history = m.reverbHistory;
        const float historyClock = m.reverbHistoryClock;
        const DrumMotion drumState = m.drums;
        m = MotionSnapshot{};
        if (continuous) {
            m.reverbHistory = history;
            m.reverbHistoryClock = historyClock;
        }
        if (drums && t == motionTrack_ && continuous) m.drums = drumState;
        m.cutoff = cutoffTarget;
        m.lfoPhase = clamp01(tm.lfoPhases[t]);
        m.envelopeX = targetX;
        m.envelopeLevel = level;
        m.visibility = audible ? 1.0f : 0.0f;
        // Taking over the voice here keeps the voice-change branch below from firing on a reset
        // frame.
        motionVoice_ = voice;
        motionStage_ = static_cast<std::uint8_t>(stage);
    }

    // Voice change and release start.
    if (stage != 0 && voice != motionVoice_) {
        // A new voice starts again from the left edge, with its level taken at once instead of
        // eased from the old note.
        m.envelopeX = 0;
        m.envelopeLevel = level;
        m.releaseStartX = 0;
        m.releaseStartLevel = 0;
    }
    if (stage == 4) {
        const bool continues = voice == motionVoice_ && !reset;
        const float releaseSeconds = clampOr(tm.releaseSeconds[t], 0, 20, 0);
        // The starting point is chosen only on the first release frame and then held, so the dot
        // moves along a steady path.
        if (!(continues && motionStage_ == 4)) {
            if (continues && motionStage_ == 3) {
                m.releaseStartX = g.sustainEnd;
            } else if (continues) {
                m.releaseStartX = m.envelopeX;
            } else {
                // With no earlier frame of this voice to go by, the dot's place is rebuilt from
                // how long the note was held. With attack 0.1 and five decays 0.5, a voice aged
                // 0.6 that is 0.25 into its release was held 0.35, which is halfway through the
                // decay.
                const float held = std::max(clampOr(tm.voiceSeconds[t], 0, 100000, 0) - releaseSeconds, 0.0f);
                if (held < g.attack) m.releaseStartX = g.attackEnd * held / g.attack;
                else if (held < g.attack + g.decay5)
                    m.releaseStartX = g.attackEnd + (g.decayEnd - g.attackEnd) * (held - g.attack) / g.decay5;
                else m.releaseStartX = g.sustainEnd;
            }
            // The cap at 0.95 leaves the dot some way to travel before the right edge.
            m.releaseStartX = clampOr(m.releaseStartX, 0, 0.95f, 0);
            m.releaseStartLevel = clamp01(tm.releaseLevels[t]);
        }
        const float q = clamp01(releaseSeconds / g.release);
        targetX = m.releaseStartX + (1 - m.releaseStartX) * q;
    }
    // After the envelope ends, the dot runs on to the right edge while the picture fades. The
    // visibility read here is still the previous frame's, or the one set by the reset.
    if (stage == 0 && m.visibility > 0) targetX = 1;

    // Smoothed values.
    m.envelopeLevel = smoothToward(m.envelopeLevel, level, dt, 0.015f, 0.14f, reset);
    float energy = 0;
    if (audible) {
        const float peak = drums ? tm.drumPeaks[t][p] : tm.peaks[t];
        // The root makes quiet sound visible: a peak of 0.01 gives 0.2, and 0.25 or more gives 1.
        energy = std::isfinite(peak) && peak > 0 ? std::sqrt(std::min(4 * peak, 1.0f)) : 0.0f;
    }
    m.energy = smoothToward(m.energy, energy, dt, 0.018f, 0.19f, reset);
    m.visibility = smoothToward(m.visibility, audible ? 1.0f : 0.0f, dt, 0.015f, 0.1f, reset);
    const bool melodic = audible && !drums;
    for (int k = 0; k < 12; ++k)
        m.pitchLevels[k] =
            smoothToward(m.pitchLevels[k], melodic ? clamp01(tm.pitchEnergies[t][k]) : 0.0f, dt, 0.012f, 0.085f, reset);
    // Pitch is left alone when nothing melodic sounds, so it stays on the last note while the
    // pitch levels sink to 0.
    if (melodic)
        m.pitch = smoothToward(m.pitch, std::clamp(static_cast<float>(tm.voicePitches[t]), 0.0f, 127.0f), dt, 0.07f,
                               0.07f, reset);
    for (int k = 0; k < 16; ++k)
        m.peaks[k] = smoothToward(m.peaks[k], clampOr(tm.peaks[k], 0, 4, 0), dt, 0.015f, 0.16f, reset);
    m.masterPeak = smoothToward(m.masterPeak, clampOr(tm.masterPeak, 0, 4, 0), dt, 0.015f, 0.16f, reset);
    m.delayPeak = smoothToward(m.delayPeak, clampOr(tm.delayPeak, 0, 1, 0), dt, 0.015f, 0.22f, reset);
    m.reverbPeak = smoothToward(m.reverbPeak, clampOr(tm.reverbPeak, 0, 1, 0), dt, 0.015f, 0.28f, reset);

    // The dot runs at most 2.8 picture widths per second.
    if (reset) m.envelopeX = targetX;
    else m.envelopeX += std::clamp(targetX - m.envelopeX, -2.8f * dt, 2.8f * dt);
    m.cutoff = smoothCutoff(m.cutoff, cutoffTarget, dt, reset);
    if (audible) m.lfoPhase = clamp01(tm.lfoPhases[t]);

    if (m.visibility > 0) {
        const float mix = std::max(m.energy, m.envelopeLevel);
        // The rate doubles every 24 semitones: pitch 72 gives 1, 96 gives 2 and 48 gives 0.5,
        // within the limits.
        const float rate = drums ? 1.0f : std::clamp(std::exp2((m.pitch - 72) / 24), 0.4f, 2.5f);
        // Even a silent mix keeps a quarter of the speed until visibility runs out. The phase is
        // not wrapped here and grows until a reset.
        m.phase += dt * rate * (0.25f + 0.75f * mix) * m.visibility;
    }

    if (dt > 0) {
        m.reverbHistoryClock += dt;
        // The threshold sits just under 1/30 so that rounding does not delay an entry, and the max
        // below stops the remainder from going negative. A step of 0.1 can add three entries with
        // the same peak.
        while (m.reverbHistoryClock >= 0.0333323f) {
            // Runs from the end, because shifting forward would copy the newest entry into every
            // slot.
            for (int i = 7; i > 0; --i) m.reverbHistory[i] = m.reverbHistory[i - 1];
            m.reverbHistory[0] = m.reverbPeak;
            m.reverbHistoryClock = std::max(m.reverbHistoryClock - 1.0f / 30, 0.0f);
        }
        // Compacts the trail in place: kept never passes i, so no unread point is overwritten and
        // the order stays oldest first.
        int kept = 0;
        for (int i = 0; i < m.trailCount; ++i) {
            MotionPoint point = m.trail[i];
            point.age += dt;
            if (point.age < 0.4f) m.trail[kept++] = point;
        }
        for (int i = kept; i < m.trailCount; ++i) m.trail[i] = MotionPoint{};
        m.trailCount = kept;
        if (audible || m.envelopeLevel > 0.002f) {
            // A full trail drops its oldest point to make room, so the write below stays within
            // the 12 slots.
            if (m.trailCount == 12) {
                for (int i = 0; i < 11; ++i) m.trail[i] = m.trail[i + 1];
                m.trailCount = 11;
            }
            // Must follow the smoothing above, since the point records this frame's dot, level and
            // cutoff.
            m.trail[m.trailCount++] = MotionPoint{m.envelopeX, m.envelopeLevel, m.cutoff, 0, voice};
        }
    }

    if (drums) updateDrums(state, dt);
    else updateVisual(state, dt, audible);
    if (state.page == kPageFx && state.fx) {
        // After a long gap or a clock that ran back, dt is 0, which would hold the effects picture
        // at its old values; a whole second lets it catch up. A track or pad change alone still
        // passes 0.
        const float dt2 = (gap > 1 || clock < motionTime_) ? 1.0f : dt;
        if (state.fx->master) updateMaster(state, dt2);
        else updateSend(state, dt2);
    }

    motionTrack_ = t;
    motionPad_ = state.pad;
    motionTime_ = clock;
    motionVoice_ = voice;
    motionStage_ = static_cast<std::uint8_t>(stage);
}

}  // namespace kelvo::display
