// The ANALOG family classifier: how well each of the ten line-art families fits a Track's sound.
#include <algorithm>
#include <cmath>

#include "display/motion/motion_core.h"
#include "display/motion/sound_values.h"
#include "display/motion/sweep.h"
#include "model/names.h"

namespace kelvo::display::visuals::line {
namespace {

// Smoothstep ramp from a (0) to b (1); falls when b lies below a.
float R(float x, float a, float b) {
    // With b below a both differences change sign, so the ramp falls: R(x, 54, 47) is 0 at 54, 0.5
    // at 50.5 and 1 at 47. The two ends must differ, since their distance is the divisor.
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
// Complement of R: full up to a, gone from b on. In the products below it acts as a soft "at most"
// condition.
float N(float x, float a, float b) { return 1 - R(x, a, b); }

// The Track's values clamped to their ranges; a negative or broken value is the bottom.
struct Sound {
    float attack, decay, release, filterDecay;
    float sustain, filterSustain, resonance, subLevel, click, noiseMix, lfoDepth, lfo2Depth, drive, filterDrive,
        unisonDetune;
    float filterEnv, cutoff, monoBelow, transpose, pitchEnvAmount, width, lfoRate, lfo2Rate, pitchEnvTime;
    int voiceMode, polyphony, unison, filterType, analogMode;
    bool filterAdsr;
    int lfoShape, lfoTarget, lfoSync, lfo2Shape, lfo2Target, lfo2Sync;
};

Sound soundOf(const Track& t) {
    Sound s;
    s.attack = clampLo(t.attack, 0, 10);
    s.decay = clampLo(t.decay, 0, 10);
    s.release = clampLo(t.release, 0, 10);
    s.filterDecay = clampLo(t.filterDecay, 0, 10);
    s.sustain = clamp01(t.sustain);
    s.filterSustain = clamp01(t.filterSustain);
    s.resonance = clamp01(t.resonance);
    s.subLevel = clamp01(t.subLevel);
    s.click = clamp01(t.click);
    s.noiseMix = clamp01(t.noiseMix);
    s.lfoDepth = clamp01(t.lfoDepth);
    s.lfo2Depth = clamp01(t.lfo2Depth);
    s.drive = clamp01(t.drive);
    s.filterDrive = clamp01(t.filterDrive);
    s.unisonDetune = clamp01(t.unisonDetune);
    s.filterEnv = clampLo(t.filterEnv, -1, 1);
    s.cutoff = clampLo(t.cutoff, 20, 20000);
    s.monoBelow = clampLo(t.monoBelow, 0, 20000);
    s.transpose = clampLo(t.transpose, -48, 48);
    s.pitchEnvAmount = clampLo(t.pitchEnvAmount, -48, 48);
    s.width = clampLo(t.width, 0, 2);
    s.lfoRate = clampLo(t.lfoRate, 0, 100);
    s.lfo2Rate = clampLo(t.lfo2Rate, 0, 100);
    // Only a non-finite time is replaced here; unlike the other times it gets no range limit, and
    // the ramp that reads it clamps the result.
    s.pitchEnvTime = std::isfinite(t.pitchEnvTime) ? t.pitchEnvTime : 0.0f;
    s.voiceMode = t.voiceMode;
    s.polyphony = t.polyphony;
    s.unison = t.unison;
    s.filterType = t.filterType;
    s.analogMode = t.analogMode;
    s.filterAdsr = t.filterAdsr != 0;
    s.lfoShape = t.lfoShape;
    s.lfoTarget = t.lfoTarget;
    s.lfoSync = t.lfoSync;
    s.lfo2Shape = t.lfo2Shape;
    s.lfo2Target = t.lfo2Target;
    s.lfo2Sync = t.lfo2Sync;
    return s;
}

// The limit differs by caller: lowVoice passes 3, so a two-voice sound counts as mono there, while
// bass passes 2 and needs a single voice.
bool mono(const Sound& s, int polyphonyBelow) {
    return s.voiceMode == 1 || s.voiceMode == 2 || s.polyphony < polyphonyBelow;
}

// Takes the strongest single sign of a low voice instead of adding them, so several weak hints do
// not build up to a strong one. A negative p means no notes and skips the pitch test.
float lowVoice(const Sound& s, float p) {
    float v = mono(s, 3) ? 0.85f : 0.0f;
    v = std::max({v, 0.9f * R(s.subLevel, 0.08f, 0.20f), 0.9f * R(s.click, 0.08f, 0.20f),
                  R(s.pitchEnvAmount, 1.5f, 3.0f), R(s.transpose, -4, -10), R(s.monoBelow, 25, 60)});
    if (p >= 0) v = std::max(v, R(p, 54, 47));
    return v;
}

// Most low signs count only for a mono sound, but a transpose of -15 and below counts by itself.
// Brightness then scales the result down: transpose -18 gives 0.5, a cutoff of 3750 halves that
// again to 0.25.
float bass(const Sound& s, float p) {
    float low = 0;
    if (mono(s, 2)) {
        low = std::max({R(s.monoBelow, 25, 60), R(s.transpose, -5, -11), 0.8f * R(s.subLevel, 0.10f, 0.25f),
                        0.75f * N(s.width, 0.05f, 0.20f)});
        if (p >= 0) low = std::max(low, R(p, 55, 45));
    }
    low = std::max(low, R(s.transpose, -15, -21));
    float bright = std::max(R(s.cutoff, 3000, 4500), R(s.transpose, 5, 11));
    if (p >= 0) bright = std::max(bright, R(p, 62, 70));
    return low * (1 - bright);
}

// Four separate routes lead to a high score. Within a route the conditions multiply, so one that
// fails cancels that route, and the best route wins.
float pinball(const Sound& s, float d, float L) {
    const float click = N(s.attack, 0.0034f, 0.0046f) * N(s.sustain, 0.36f, 0.41f) * N(s.decay, 0.45f, 0.60f);
    const float blip = N(s.sustain, 0.5f, 0.6f) * (s.filterAdsr ? 1.0f : 0.0f) * R(s.filterEnv, 0.03f, 0.08f) *
                       N(s.filterDecay, 0.25f, 0.35f) * N(s.filterSustain, 0.35f, 0.50f) * N(s.attack, 0.006f, 0.010f) *
                       N(s.decay, 0.65f, 0.80f);
    // Synced and free LFOs are judged on different scales: cycles per step against the rate
    // itself.
    const float rate = s.lfoSync != 0 ? R(syncCyclesPerStep(s.lfoSync), 0.3f, 0.5f) : R(s.lfoRate, 3, 5);
    const float gate = s.lfoShape == 4 && s.lfoTarget == 2 ? 1.0f : 0.0f;
    const float gated = N(s.attack, 0.01f, 0.03f) * gate * R(s.lfoDepth, 0.6f, 0.85f) * rate;
    float busy = 0;
    // A negative density means no notes, which leaves this route at 0.
    if (d >= 0)
        busy = R(d, 0.3f, 0.5f) * N(L, 1.2f, 2.5f) * N(s.attack, 0.006f, 0.012f) * N(s.sustain, 0.45f, 0.60f) *
               N(s.decay, 0.7f, 1.0f);
    return std::max({click, blip, gated, busy});
}

float steppedPitch(int shape, int target, int sync, float rate, float depth) {
    if ((shape != 4 && shape != 5) || target != 1) return 0;
    // A free rate is converted at an eighth of a second per step, so rate 6.4 becomes 0.8 cycles,
    // halfway up the ramp, and rate 8 reaches the top.
    const float perStep = sync != 0 ? syncCyclesPerStep(sync) : rate * 0.125f;
    return R(depth, 0.30f, 0.45f) * R(perStep, 0.6f, 1.0f);
}

float discharge(const Sound& s) {
    float v = 0;
    if (s.analogMode == 1) v = std::max(R(s.cutoff, 2500, 4500), R(s.resonance, 0.35f, 0.50f));
    // Noise weakens the drive and resonance evidence below, and a mix of 0.9 or more removes it;
    // the other routes ignore it.
    const float clean = N(s.noiseMix, 0.5f, 0.9f);
    v = std::max(v, clean * std::max(R(s.drive, 0.25f, 0.35f), R(s.filterDrive, 0.45f, 0.55f)));
    const bool passBand = s.filterType == 2 || s.filterType == 3;
    // Filter types 2 and 3 need far less resonance: 0.43 already scores half, where the other
    // types need 0.86.
    v = std::max(v, clean * (passBand ? R(s.resonance, 0.38f, 0.48f) : R(s.resonance, 0.80f, 0.92f)));
    v = std::max(v, R(s.pitchEnvAmount, 14, 22) * N(s.pitchEnvTime, 0.12f, 0.30f));
    v = std::max({v, steppedPitch(s.lfoShape, s.lfoTarget, s.lfoSync, s.lfoRate, s.lfoDepth),
                  steppedPitch(s.lfo2Shape, s.lfo2Target, s.lfo2Sync, s.lfo2Rate, s.lfo2Depth)});
    const float u = s.unison > 2 ? 1.0f : 0.0f;
    v = std::max(v, u * R(s.unisonDetune, 0.3f, 0.4f) * R(s.cutoff, 2500, 4500) *
                        N(static_cast<float>(s.polyphony), 4.5f, 6.5f));
    // A slow attack overrules all the evidence above: from 0.20 on the score is 0.
    return N(s.attack, 0.06f, 0.20f) * v;
}

float leadOrgan(const Sound& s) {
    float monoFactor = 0;
    if (s.polyphony < 2 || s.voiceMode == 1 || s.voiceMode == 2) monoFactor = 1;
    else if (s.polyphony == 2) monoFactor = 0.85f;
    else if (s.polyphony <= 4) monoFactor = R(s.attack, 0.01f, 0.02f);
    const float unisonFactor = s.unison < 3 ? 1.0f : (s.unison == 3 ? 0.3f : 0.0f);
    const float sync = s.analogMode == 1 ? N(s.cutoff, 2500, 4500) : 1.0f;
    // One failing factor brings the whole product to 0. A softer attack adds up to 0.15 to the
    // sustain, so sustain 0.6 with attack 0.025 reaches the full 0.75.
    return monoFactor * N(s.attack, 0.12f, 0.25f) * R(s.sustain + 0.15f * R(s.attack, 0.006f, 0.025f), 0.6f, 0.75f) *
           N(s.release, 0.7f, 1.4f) * N(s.resonance, 0.5f, 0.7f) * N(s.drive, 0.12f, 0.30f) *
           N(s.filterDrive, 0.10f, 0.25f) * unisonFactor * sync * R(s.cutoff, 150, 300) * N(s.noiseMix, 0.4f, 0.7f);
}

// Broken note figures count as "no notes".
float figure(float v) { return std::isfinite(v) ? v : -1.0f; }

}  // namespace

float dischargeScore(const Track& track) { return discharge(soundOf(track)); }
float bassScore(const Track& track, float meanPitch) { return bass(soundOf(track), figure(meanPitch)); }
float pinballScore(const Track& track, float density, float meanLength) {
    // A broken mean length counts as 0, the shortest possible, whereas a broken density counts as
    // no notes and closes the route that would use the length.
    return pinball(soundOf(track), figure(density), std::isfinite(meanLength) ? meanLength : 0.0f);
}
float lowVoiceScore(const Track& track, float meanPitch) { return lowVoice(soundOf(track), figure(meanPitch)); }
float leadOrganScore(const Track& track) { return leadOrgan(soundOf(track)); }

// Deals out a budget of 1 in a fixed order: 7, 6, 1, 4, 5, 8, then 2 and 3 for held sounds.
// Earlier families shrink what later ones can get, so reordering the steps changes the result.
// Family 0 is filled last from the strongest of the others.
void familyWeights(const Track& track, float w[10], float meanPitch, float density, float meanLength) {
    const Sound s = soundOf(track);
    const float p = figure(meanPitch), d = figure(density), L = std::isfinite(meanLength) ? meanLength : 0.0f;
    const float A = R(s.attack, 0.1f, 0.2f);
    const float LD = (1 - A) * R(s.decay, 0.45f, 0.52f) * N(s.sustain, 0.15f, 0.22f);
    const float low = lowVoice(s, p);
    for (int i = 0; i < 10; ++i) w[i] = 0;
    w[7] = DischargeFamily ? clamp01(discharge(s)) : 0.0f;
    w[6] = SweepFamily ? (1 - w[7]) * clamp01(sweep(track).strength) : 0.0f;
    // With w[7] at 0.5 and a sweep strength of 0.4, w[6] becomes 0.2 and 0.3 remains for the
    // families below.
    float rest = 1 - w[7] - w[6];
    const float perc = (1 - A) * N(s.attack, 0.03f, 0.08f) * N(s.sustain, 0.36f, 0.41f) * N(s.decay, 0.38f, 0.44f);
    // A very fast attack withdraws this weight unless the voice is low. With attack under 0.0034
    // and low at 0 the factor is 0, which leaves the sound to w[5]; with low at 1 the full perc
    // stays.
    w[1] = rest * clamp01(perc * (1 - (1 - low) * N(s.attack, 0.0034f, 0.0046f)));
    rest -= w[1];
    // Needs real notes and at most four voices; p is negative without notes.
    const float lowDark = p >= 0 && s.polyphony <= 4 ? N(s.cutoff, 3000, 4500) * R(p, 46, 40) : 0.0f;
    w[4] = rest * clamp01(std::max(bass(s, p), (1 - LD) * (1 - A) * lowDark));
    rest -= w[4];
    // Capped by the rest instead of scaled by it, so a score of 0.4 stays 0.4 while at least that
    // much is left.
    w[5] = std::min(clamp01((1 - A) * pinball(s, d, L) * (1 - low)), rest);
    rest -= w[5];
    w[8] = clamp01(leadOrgan(s)) * rest;
    // w[1] can be left out of this sum because it is 0 wherever A or LD is not: it needs an attack
    // below 0.08 and a decay below 0.44, while A starts at attack 0.1 and LD at decay 0.45.
    const float held = 1 - (w[4] + w[5] + w[6] + w[7] + w[8]);
    w[2] = A * held;
    w[3] = LD * held;
    w[9] = 0;
    float top = 0;
    for (int i = 1; i <= 8; ++i) top = std::max(top, w[i]);
    // One minus the strongest weight, not the remainder: two families at 0.5 each still leave w[0]
    // at 0.5, so the ten weights can add up to more than 1.
    w[0] = 1 - top;
}

}  // namespace kelvo::display::visuals::line
