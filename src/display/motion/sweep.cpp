// The sweep analysis of a Track's sound and the pitch range of its notes.
#include "display/motion/sweep.h"

#include <algorithm>
#include <cmath>

#include "display/motion/motion_core.h"
#include "display/motion/song_lookahead.h"
#include "model/names.h"

namespace kelvo::display::visuals::line {
namespace {

// Plays one note of a Track through its envelopes and retriggered LFOs in 200 steps of 0.04 s,
// giving a pitch curve and a cutoff curve, both in semitones. Each curve is reduced to its
// extremes, its reversals and the time to half its excursion. Long, slow, wide sweeps with few
// reversals score high, and the better curve fills the result. The range function then turns that
// result into a vertical pitch span, adding the track's own notes when pitch leads, because pitch
// curves are offsets while cutoff curves are absolute.
constexpr int kSamples = 200;
constexpr float kStep = 0.04f;  // s between samples
constexpr float kTwoPi = 6.2831855f;

float s01(float u) { return smoothstep01(u); }

struct Lfo {
    bool active = false;
    bool slow = false;
    float depth = 0, rate = 0, phase = 0;
    int shape = 0, target = 0;
};

// A synced rate is turned into cycles per second at a fixed 8 steps a second, so the project's
// tempo plays no part. Without retrigger the LFO stays inactive and can't be slow either.
Lfo lfoOf(std::uint8_t retrigger, std::uint8_t sync, float rate, float depth, float phase, std::uint8_t shape,
          std::uint8_t target) {
    Lfo l;
    l.active = retrigger != 0;
    l.depth = clampLo(depth, 0, 1);
    l.rate = sync != 0 ? syncCyclesPerStep(sync) * 8 : clampLo(rate, 0, 100);
    if (!std::isfinite(l.rate)) l.rate = 0;
    l.phase = clampLo(phase, 0, 1);
    l.shape = shape;
    l.target = target;
    l.slow = l.active && l.depth > 0.01f && l.rate < 1.1f;
    return l;
}

float wave(int shape, float m) {
    switch (shape) {
        case 0: return std::sin(kTwoPi * m);
        case 1: return 1 - 4 * std::fabs(m - 0.5f);
        case 2: return 1 - 2 * m;
        case 3: return 2 * m - 1;
        case 4: return m < 0.5f ? 1.0f : -1.0f;
        default: return 0;
    }
}

struct Measure {
    bool any = false;
    float first = 0, least = 0, greatest = 0, last = 0;
    int changes = 0;
    float halfTime = 0;
};

// Only audible samples count. The reference follows the running extreme, and a reversal needs more
// than 1.5 semitones back from it: after a rise from 60 to 72, 70.6 changes nothing but 70 counts
// as one change. The first movement is not a change.
Measure measure(const float* curve, const bool* audible) {
    Measure m;
    float reference = 0;
    int direction = 0;  // 0 none, 1 up, -1 down
    for (int i = 0; i < kSamples; ++i) {
        if (!audible[i]) continue;
        const float v = curve[i];
        if (!m.any) {
            m.any = true;
            m.first = m.least = m.greatest = v;
            reference = v;
        }
        m.least = std::min(m.least, v);
        m.greatest = std::max(m.greatest, v);
        m.last = v;
        if (v < reference - 1.5f && direction != -1) {
            if (direction == 1) ++m.changes;
            direction = -1;
            reference = v;
        } else if (v > reference + 1.5f && direction != 1) {
            if (direction == -1) ++m.changes;
            direction = 1;
            reference = v;
        } else if ((direction == 1 && v > reference) || (direction == -1 && v < reference)) {
            reference = v;
        }
    }
    if (!m.any) return m;
    // The excursion is measured from the first audible value to the farther extreme; a tie takes
    // the lower one. With first 60, least 58 and greatest 72, half time is reached at 66.
    const float extreme = m.greatest - m.first > m.first - m.least ? m.greatest : m.least;
    const float half = std::fabs(extreme - m.first) / 2;
    int k = 0;
    for (int i = 0; i < kSamples; ++i) {
        if (!audible[i]) continue;
        if (std::fabs(curve[i] - m.first) >= half) {
            m.halfTime = k * kStep;
            break;
        }
        // Counts audible samples only, so time starts at the first of them and silent gaps add
        // nothing.
        ++k;
    }
    return m;
}

}  // namespace

Sweep sweep(const Track& tr) {
    const float attack = clampLo(tr.attack, 0.0005f, 10);
    const float decay = clampLo(tr.decay, 0.005f, 10);
    const float sustain = clampLo(tr.sustain, 0, 1);
    const float fAttack = clampLo(tr.filterAttack, 0.0005f, 10);
    const float fDecay = clampLo(tr.filterDecay, 0.005f, 10);
    const float fSustain = clampLo(tr.filterSustain, 0, 1);
    const float filterEnv =
        std::isfinite(tr.filterEnv) && tr.filterEnv >= -1 ? std::min(tr.filterEnv, 1.0f) * 48 : -48.0f;
    // Converts Hz to a note number, 440 Hz being 69. The fallback is the note number of 20 Hz, the
    // bottom of the range.
    const float cutoffPitch = std::isfinite(tr.cutoff) && tr.cutoff >= 20
                                  ? 69 + 12 * std::log2(std::min(tr.cutoff, 20000.0f) / 440)
                                  : 15.48682f;
    const float pitchAmount = clampLo(tr.pitchEnvAmount, -48, 48);
    const float pitchTime = clampLo(tr.pitchEnvTime, 0.001f, 10);
    const float noise = clampLo(tr.noiseMix, 0, 1), osc = clampLo(tr.oscLevel, 0, 1);
    const Lfo lfos[2] = {
        lfoOf(tr.lfoRetrigger, tr.lfoSync, tr.lfoRate, tr.lfoDepth, tr.lfoPhase, tr.lfoShape, tr.lfoTarget),
        lfoOf(tr.lfo2Retrigger, tr.lfo2Sync, tr.lfo2Rate, tr.lfo2Depth, tr.lfo2Phase, tr.lfo2Shape, tr.lfo2Target),
    };

    float pitch[kSamples], cutoff[kSamples];
    bool audible[kSamples];
    Sweep s;
    for (int i = 0; i < kSamples; ++i) {
        const float t = i * kStep;
        float a = t < attack ? t / attack : sustain + (1 - sustain) * std::exp(-(t - attack) / decay);
        float e;
        // Without its own ADSR the filter follows the amplitude's attack, at most 30 ms, and its
        // decay; the factor 3 leaves about 5% after one decay time.
        if (tr.filterAdsr == 0) {
            const float fa = std::min(attack, 0.03f);
            e = t < fa ? t / fa : std::exp(-3 * (t - fa) / decay);
        } else {
            e = t < fAttack ? t / fAttack : fSustain + (1 - fSustain) * std::exp(-3 * (t - fAttack) / fDecay);
        }
        float p = pitchAmount * std::exp(-t / pitchTime);
        float c = cutoffPitch + filterEnv * e;
        for (const Lfo& l : lfos) {
            if (!l.active) continue;
            const float phase = l.phase + t * l.rate;
            const float w = wave(l.shape, phase - std::floor(phase));
            // Amplitude modulation works at any rate because it decides which samples are audible;
            // pitch and cutoff take slow LFOs only. Squared depth makes half depth swing pitch by
            // 3 semitones, not 6.
            if (l.target == 2) a *= 1 - (w / 2 + 0.5f) * l.depth;
            else if (l.target == 1 && l.slow) p += l.depth * l.depth * w * 12;
            else if (l.target == 0 && l.slow) c += w * l.depth * 24;
        }
        pitch[i] = p;
        cutoff[i] = std::clamp(c, 15.5f, 135.0f);
        // The first 0.15 s are left out, so a short attack blip can't pass for a sweep.
        audible[i] = a >= 0.1f && t >= 0.15f;
        if (a >= 0.1f) s.length = t;
    }

    const Measure mp = measure(pitch, audible);
    const Measure mc = measure(cutoff, audible);
    const float lengthScore = s01((s.length - 0.5f) / 0.35f);
    const float share = clamp01(noise / (noise + osc * 0.5f + 0.001f));
    // Up to one reversal is a sweep, two weaken it and more rule it out as a wobble.
    auto turn = [](int changes) { return changes <= 1 ? 1.0f : (changes == 2 ? 0.4f : 0.0f); };
    auto score = [&](const Measure& m, float range) {
        if (!m.any) return 0.0f;
        return lengthScore * s01((m.halfTime - 0.24f) / 0.06f) * turn(m.changes) * range;
    };
    const float pitchScore = score(mp, s01((mp.greatest - mp.least - 5) / 5));
    // The more noise in the mix, the smaller the cutoff range that counts: the ramp is 26 to 36
    // semitones without noise and about 13 to 22 with noise alone.
    const float lo = 26 - 13 * share, hi = 36 - 14 * share;
    const float cutoffScore = score(mc, s01((mc.greatest - mc.least - lo) / (hi - lo)));
    s.onCutoff = cutoffScore > pitchScore;
    s.strength = std::max(pitchScore, cutoffScore);
    const Measure& lead = s.onCutoff ? mc : mp;
    s.start = lead.first;
    s.end = lead.last;
    s.low = lead.least;
    s.high = lead.greatest;
    s.rise = lead.halfTime;
    const float range = s.high - s.low;
    // Measures how far the peak stands above both ends. Start 60, end 66, low 60, high 70 gives
    // (0.4 - 0.3) * 4 = 0.4, eased to about 0.35.
    float arc = range > 1 ? s01(((s.high - std::max(s.start, s.end)) / range - 0.3f) * 4) : 0.0f;
    for (const Lfo& l : lfos)
        if (l.target == 3 && l.slow && (l.shape == 2 || l.shape == 3))
            arc = std::max(arc, s01((l.depth - 0.3f) / 0.3f));
    s.arc = arc;
    return s;
}

// A drop of 30% of the range is the foot of the ramp and 60% its top. The divisor is at least 1,
// so a flat curve can't divide by zero.
float sweepFall(const Sweep& s) { return s01(((s.start - s.end) / std::max(s.high - s.low, 1.0f) - 0.3f) / 0.3f); }

void pitchRange(const Project* project, int trackIndex, const Track& track, const Sweep& s, float& low, float& high) {
    if (s.onCutoff) {
        low = s.low;
        high = s.high;
    } else {
        int least = 128, greatest = -1;
        if (project && trackIndex >= 0 && trackIndex <= 15) {
            const auto [first, last] = display::trackNoteRange(*project, trackIndex);
            for (int i = first; i < last; ++i) {
                const PatternNote& pn = project->notes[i];
                if (pn.note.velocity == 0) continue;
                least = std::min<int>(least, pn.note.pitch);
                greatest = std::max<int>(greatest, pn.note.pitch);
            }
        }
        // With no audible note in the track, 60 stands in.
        if (greatest < 0) least = greatest = 60;
        const float transpose = clampLo(track.transpose, -48, 48);
        low = s.low + transpose + static_cast<float>(least);
        high = s.high + transpose + static_cast<float>(greatest);
    }
    if (high - low < 12) {
        const float mid = (low + high) / 2;
        low = mid - 6;
        high = mid + 6;
    }
    const float e = high - low;
    const float fall = sweepFall(s);
    // Falling or arcing sweeps get more room below. For 60 to 72 with fall 1, the result is 57 to
    // 73.08.
    low -= e * (std::max(fall, s.arc) * 0.22f + 0.03f);
    high += e * (fall * 0.06f + 0.03f);
}

}  // namespace kelvo::display::visuals::line
