// The eight Pads' hits, rings and peaks of a Drums track, and the shown Pad's Locked values.
#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/motion/motion.h"
#include "display/pages/page_drawer.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

// Copies the shown track's pad telemetry into ages, velocities, rings and peaks, then moves four
// macro values toward the shown pad's pitch, decay, tone and level. padPitch and padDecay supply
// the first two targets and prefer a lock on the shown step to the track's own setting. Results
// stay in motion_ between frames, so updateDrums works from its previous values and the elapsed
// dt.
constexpr int kPitchTarget = 11;
constexpr int kDecayTarget = 17;

float finite0(float v) { return std::isfinite(v) ? v : 0.0f; }

// The first Lock on `target` of the shown Pad's Note, scanning up to the first free slot.
bool padLock(const State& state, int target, float& value) {
    if (!state.project || !state.lockMode || !shownIsDrums(state)) return false;
    const Step step = shownStep(state);
    const Note& note = step.notes[clampPad(state.pad)];
    for (const Lock& lock : note.locks) {
        // Target 0 ends the list, so stored targets sit one above the wanted index: pitch target
        // 11 is stored as 12.
        if (lock.target == 0) return false;
        if (lock.target == target + 1) {
            value = lock.value / 65535.0f;
            return true;
        }
    }
    return false;
}

}  // namespace

float padPitch(const State& state) {
    float v = 0;
    // The 0..1 lock spreads over -24..24 and rounds to hundredths, so 0.75 gives 12.
    if (padLock(state, kPitchTarget, v)) return std::round((v * 48 - 24) * 100) / 100;
    return shownTrack(state).drumPitch[clampPad(state.pad)];
}

float padDecay(const State& state) {
    float v = 0;
    if (padLock(state, kDecayTarget, v)) return v;
    return shownTrack(state).drumDecay[clampPad(state.pad)];
}

void Display::updateDrums(const State& state, float dt) {
    static const Telemetry empty{};
    const Telemetry& tm = state.telemetry ? *state.telemetry : empty;
    const int t = clampTrack(state.track);
    DrumMotion& d = motion_.drums;
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t voice = tm.drumVoices[t][i];
        const float env = voice == 0 ? 0.0f : clamp01(tm.drumEnvelopes[t][i]);
        const float peak = clamp01(tm.drumPeaks[t][i]);
        const float reported = clampOr(tm.drumSeconds[t][i], 0, 9, 0);
        if (voice == 0) {
            d.age[i] = std::min(clampOr(d.age[i], 0, 9, 9) + std::max(dt, 0.0f), 9.0f);
        } else {
            // A changed voice id marks a new hit, and so does a reported time that runs backwards,
            // which catches a retrigger under the same id.
            if (voice != d.voice[i] || reported < d.age[i]) {
                d.velocity[i] = clamp01(tm.drumVelocities[t][i]);
                d.ring[i] = env;
            }
            d.age[i] = reported;
        }
        d.voice[i] = voice;
        // The negated test also takes a NaN dt; the peak may then rise but does not decay.
        if (!(dt > 0)) {
            d.peak[i] = std::max(peak, finite0(d.peak[i]));
        } else {
            // Rings rise fast and fall slowly. The exponential step keeps the speed independent of
            // frame rate: falling over 16 ms covers about 18% of the gap.
            const float ringTau = env > d.ring[i] ? 0.01f : 0.08f;
            d.ring[i] += (env - d.ring[i]) * (1 - std::exp(-dt / ringTau));
            if (std::fabs(d.ring[i] - env) < 0.002f || !std::isfinite(d.ring[i])) d.ring[i] = env;
            if (peak > d.peak[i] || !std::isfinite(d.peak[i])) {
                d.peak[i] = peak;
            } else {
                d.peak[i] += (peak - d.peak[i]) * (1 - std::exp(-dt / 0.16f));
                if (std::fabs(d.peak[i] - peak) < 0.002f) d.peak[i] = peak;
            }
        }
        if (d.peak[i] < 0.0001f) d.peak[i] = 0;
    }

    const Track& track = shownTrack(state);
    const int p = clampPad(state.pad);
    const float targets[4] = {clampOr(padPitch(state), -24, 24, -24), clamp01(padDecay(state)),
                              clamp01(track.drumTone[p]), clamp01(track.drumLevel[p])};
    VisualMotion& v = motion_.visual;
    // Kind 254 marks macros that already hold pad values. Coming from another picture, the springs
    // start at rest on the targets instead of sliding over from unrelated values.
    if (v.kind == 254) {
        const SpringCoefficients c = springCoefficients(dt, 0.32f, 0.86f);
        for (int k = 0; k < 4; ++k) springStep(v.macros[k], targets[k], c);
    } else {
        for (int k = 0; k < 4; ++k) v.macros[k] = Spring{targets[k], 0};
        v.kind = 254;
    }
}

}  // namespace kelvo::display
