// One frame of the SOUND pictures' motion: the shown kind, the values every picture shares
// (engine values, drawbars, phases, note events, the hammer group, the family fade) and the
// restart on a kind change.
#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/motion/bulge_motion.h"
#include "display/motion/drive_sparks.h"
#include "display/motion/forge_motion.h"
#include "display/motion/motion.h"
#include "display/motion/note_heads.h"
#include "display/motion/sound_values.h"
#include "display/motion/swarm_motion_frame.h"
#include "display/motion/voice_motion.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

// Advances the motion state that the sound pictures share by one frame. It first derives the
// targets and the note facts (chord bits, held pitch, voice) from the Track and telemetry. If the
// picture kind is unchanged, it compares those facts with the ones stored last frame to find
// starts, glides and new pitch classes, feeds them to the shared springs and the kind's own scene,
// and finally advances the phases. If the kind has changed, everything is placed on its targets
// instead. Storing the facts after the comparison is what makes each event fire once.
float finite0(float v) { return std::isfinite(v) ? v : 0.0f; }
float wrap01(float v) { return v - std::floor(v); }
int pitchClassOf(float pitch) { return static_cast<int>(std::lround(std::clamp(finite0(pitch), 0.0f, 127.0f))) % 12; }

// Stands in for missing telemetry, so the code below can read its fields without a null check.
const Telemetry& defaultTelemetry() {
    static const Telemetry empty{};
    return empty;
}

// Keeps the main note and the shown heads at least a head apart, four passes.
void separateHeads(VisualMotion& v) {
    Spring* springs[5];
    int n = 0;
    springs[n++] = &v.trolley;
    bool any = false;
    for (VisualMotion::Head& h : v.heads)
        if (h.shown) springs[n++] = &h.hoist, any = true;
    if (!any) return;
    // The gap shrinks with the head scale but not below half size: 0.45833334 is 0.5 * 0.9166667.
    const float gap = v.headScale.value < 0.5f ? 0.45833334f : std::min(v.headScale.value, 1.0f) * 0.9166667f;
    // Pushing one pair apart can close the next gap or change the order, so every pass sorts
    // again. At full scale, 3.0 and 3.4 move to about 2.742 and 3.658.
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && springs[j]->value < springs[j - 1]->value; --j)
                std::swap(springs[j], springs[j - 1]);
        for (int i = 0; i + 1 < n; ++i) {
            Spring& lo = *springs[i];
            Spring& hi = *springs[i + 1];
            const float shortfall = gap - (hi.value - lo.value);
            if (shortfall > 0) {
                lo.value -= shortfall / 2;
                hi.value += shortfall / 2;
                // A shared velocity keeps the two from running into each other again on the next
                // step.
                const float mean = (lo.velocity + hi.velocity) / 2;
                lo.velocity = hi.velocity = mean;
            }
        }
    }
}

// The lead pitch the ANALOG families follow: it jumps on a note start, glides within a voice
// and settles where it is once the voice is silent.
void stepLead(VisualMotion& v, const Telemetry& tm, const Track& track, int t, float dt, bool audible, bool start,
              int stage) {
    const SpringCoefficients glide = springCoefficients(dt, 0.11f, 0.72f);
    // Stage 4 still moves the lead, whereas the held pitch in updateVisual ends with stage 3.
    if (!(audible && stage >= 1 && stage <= 4)) {
        springStep(v.softLead.pitch, v.softLead.pitch.value, glide);
        return;
    }
    const float hz = tm.voiceFrequencies[t];
    const float p = std::isfinite(hz) && hz > 1 ? 69 + 12 * std::log2(hz / 440)
                                                : static_cast<float>(std::clamp(tm.voicePitches[t], 0, 127));
    const float q = std::clamp(p + clampLo(track.transpose, -48, 48), 0.0f, 127.0f);
    if (start) v.softLead.pitch = Spring{q, 0};
    else springStep(v.softLead.pitch, q, glide);
}

// The ANALOG families' own scenes, after the family weights have moved.
struct AnalogInput {
    const State* state;
    const Telemetry* tm;
    const Track* track;
    int t;
    float dt;
    bool audible, start, glide;
    int stage, pitch;  // pitch -1: no note sounds
    float shownPitch, velocity;
};

// The lead has to move before the particles, which are emitted at its new pitch. With no held
// note, the bulges use the shown pitch.
void stepAnalogScenes(VisualMotion& v, const AnalogInput& in) {
    const float pitch = in.pitch >= 0 ? static_cast<float>(in.pitch) : std::clamp(finite0(in.shownPitch), 0.0f, 127.0f);
    updateBulges(v, *in.state, *in.tm, *in.track, in.audible, in.start, in.dt, pitch, in.velocity);
    stepLead(v, *in.tm, *in.track, in.t, in.dt, in.audible, in.start, in.stage);
    // Sparks: a fresh note throws them as old as the voice (capped by the emitter), a glide at 0.
    const float a0 = in.start ? std::clamp(finite0(in.tm->voiceSeconds[in.t]), 0.0f, 9.0f) : 0.0f;
    // A glide throws its sparks with three quarters of the velocity of a fresh note.
    const float w = in.start ? in.velocity : 0.75f * in.velocity;
    const float A = std::isfinite(in.track->attack) && in.track->attack > 0 ? std::min(in.track->attack, 10.0f) : 0.0f;
    // Softness ramps over attacks from 0.02 to 0.15 s; 0.085 s gives 0.5.
    const float soft = smoothstep01(std::clamp((A - 0.02f) / 0.13f, 0.0f, 1.0f));
    updateParticles(v, in.glide || in.start, in.dt, a0, w, v.softLead.pitch.value, soft);
}

}  // namespace

// Runs in two ways: the same kind as last frame continues, another one restarts. A dt of 0 still
// handles events and springs but leaves the phases alone.
void Display::updateVisual(const State& state, float dt, bool audible) {
    using namespace visuals::line;
    const Track& track = shownTrack(state);
    const int t = clampTrack(state.track);
    const int k = pictureKind(track);
    const Telemetry& tm = state.telemetry ? *state.telemetry : defaultTelemetry();
    VisualMotion& v = motion_.visual;
    const MotionSnapshot& m = motion_;
    const bool own = k == track.engine;
    float e[4];
    for (int i = 0; i < 4; ++i) e[i] = clamp01(track.engineParams[i]);

    // Reach: how far the voice's dominant tone lies above its pitch.
    float r = -1;
    if (audible && !own) {
        const float bend = std::isfinite(tm.voiceBends[t]) ? std::clamp(tm.voiceBends[t], -96.0f, 96.0f) : -96.0f;
        const float f = tm.voiceFrequencies[t] * std::exp2(bend / 12);
        const float tone = tm.toneFrequencies[t];
        if (std::isfinite(tone) && std::isfinite(f) && f > 1) r = tone > 0 ? std::clamp(tone / f, 1.0f, 16.0f) : -1.0f;
    }
    if (v.kind != k) v.reach = Spring{r > 0 ? r : 2.0f, 0};
    else if (r > 0) springStep(v.reach, r, dt, 0.25f, 1);

    std::array<float, 8> bars{};
    float oscBTarget = 0.5f, modeTarget = 0;
    if (own) {
        bars = organDrawbars(track, e);
        oscBTarget = clamp01(track.oscBLevel);
        modeTarget = track.analogMode == 1 ? 1.0f : 0.0f;
    } else {
        // When the picture is not the engine's own, the bars are made up from the measured
        // brightness. A tilt of 1 gives 1, 0.67, 0.5, 0.33, 0.25, 0.2 and 0.17 from the second bar
        // on; a negative tilt would exceed 1 and is capped.
        const float p = harmonicTilt(v.reach.value);
        bars = {0,
                1,
                std::pow(1.5f, -p),
                std::pow(2.0f, -p),
                std::pow(3.0f, -p),
                std::pow(4.0f, -p),
                std::pow(5.0f, -p),
                std::pow(6.0f, -p)};
        for (float& b : bars) b = std::isfinite(b) ? std::min(b, 1.0f) : 0.0f;
    }
    // Seconds of silence, up to 60. The rotor runs on until this reaches 0.8.
    v.quiet = audible ? 0.0f : std::min(clampOr(v.quiet, 0, 60, 60) + dt, 60.0f);
    // In turns per second: below 0.01 the rotor stands still, just above it turns at about 0.55,
    // and at 1 it reaches 6.85.
    const float rotorSpeed = e[2] < 0.01f ? 0.0f : std::pow(e[2], 1.7f) * 6.3f + 0.55f;

    const int stage = tm.envelopeStages[t];
    std::uint16_t chord = 0;
    if (audible) {
        float top = 0;
        float energy[12];
        for (int j = 0; j < 12; ++j) top = std::max(top, energy[j] = clamp01(tm.pitchEnergies[t][j]));
        if (top > 0.002f) {
            // A pitch class sounds if it exceeds 12% of the strongest one, so with a top of 0.5 it
            // needs more than 0.06. The floor of 0.002 keeps near-silence from setting bits.
            const float threshold = std::max(0.12f * top, 0.002f);
            for (int j = 0; j < 12; ++j)
                if (energy[j] > threshold) chord = static_cast<std::uint16_t>(chord | (1u << j));
        }
    }
    const int P = audible && stage >= 1 && stage <= 3 ? std::clamp(tm.voicePitches[t], 0, 127) : -1;
    const std::uint32_t voice = tm.envelopeVoices[t];
    const float mean = meanPitch(state.project, t);
    const Density density = trackDensity(state);

    if (v.kind == k) {
        // A glide is a new pitch within the same voice; a start is a new voice number in stage 1
        // to 3. The two exclude each other, and both need the values stored last frame.
        const bool glide = P >= 0 && v.pitch >= 0 && P != v.pitch && voice == v.voice;
        const bool newClass = (chord & ~v.chord) != 0;
        const bool start = audible && voice != v.voice && stage >= 1 && stage <= 3;
        const float vel = clamp01(tm.voiceVelocities[t]);
        const float step = std::max(dt, 0.0f);
        v.change = std::min(clampOr(v.change, 0, 9, 9) + step, 9.0f);
        if (newClass || glide) {
            v.change = 0;
            v.changeVelocity = vel;
        }
        for (float& age : v.puffAge) age = std::min(clampOr(age, 0, 9, 9) + step, 9.0f);
        if (newClass || glide || start) {
            // A ring of four landing points: the next event overwrites the oldest. All ages have
            // been advanced already, so the new slot begins at exactly 0.
            const int i = v.puffNext % 4;
            const float hz = tm.voiceFrequencies[t];
            const float bend = std::isfinite(tm.voiceBends[t]) ? std::clamp(tm.voiceBends[t], -96.0f, 96.0f) : -96.0f;
            float q;
            if (std::isfinite(hz) && hz > 1) q = 69 + 12 * std::log2(hz / 440) + bend;
            else
                q = (P >= 0 ? static_cast<float>(P) : std::round(std::clamp(finite0(m.pitch), 0.0f, 127.0f))) +
                    clampLo(track.transpose, -48, 48);
            v.arcLand[i] = clampLo(q, 0, 127);
            v.puffAge[i] = 0;
            v.puffVelocity[i] = vel;
            // Without a held pitch this takes the hammer's pitch class from before this frame's
            // update.
            v.puffPitch[i] = static_cast<std::uint8_t>(P >= 0 ? P % 12 : v.hammerPc);
            v.puffNext = static_cast<std::uint8_t>((i + 1) % 4);
        }

        if (k == 7) {
            // The forge carries the sounding pitch on the hammer instead of the hammer group.
            updateForge(v, m, ForgeInput{&track, &tm, t, dt, audible, start, vel});
            v.chord = chord;
            v.pitch = static_cast<std::int16_t>(P);
            v.voice = voice;
        } else {
            // Hammer group.
            if (P >= 0) v.hammerPc = static_cast<std::uint8_t>(P % 12);
            if (start) {
                // The drop's origin must be read before the hammer jumps to the new pitch class
                // and the lift is cleared.
                v.dropFrom = v.lift.value;
                v.dropX = v.hammer.value;
                v.hammer = Spring{static_cast<float>(v.hammerPc), 0};
                v.lift = Spring{};
            }
            std::uint16_t struck = 0;
            // Heads live as long as their family is chosen or still fading out, and are cleared
            // after that.
            const bool heads = k == 0 && (v.familyOn == 1 || v.families[1].value > 0);
            if (heads) {
                struck = updateHeads(v, tm, t, track, audible, start, dt);
            } else {
                v.heads = {};
                v.headScale = Spring{1, 0};
            }
            struck = static_cast<std::uint16_t>(struck | (chord & ~v.chord));
            if (start && P >= 0) struck = static_cast<std::uint16_t>(struck | (1u << (P % 12)));
            for (int j = 0; j < 12; ++j) {
                float& sink = v.sink[j];
                sink = clamp01(sink);
                // Each strike covers 12% of the remaining way at full velocity, so 0.5 becomes
                // 0.56 and repeated strikes can't pass 1. Recovery is 0.05 a second at full
                // visibility.
                if (struck & (1u << j)) sink += (1 - sink) * vel * 0.12f;
                sink = std::max(sink - dt * m.visibility * 0.05f, 0.0f);
            }
            v.chord = chord;
            v.pitch = static_cast<std::int16_t>(P);
            v.voice = voice;
            springStep(v.hammer, v.hammerPc, dt, 0.07f, 0.9f);
            // The trolley chases the hammer's already stepped value, so it trails behind it. The
            // heads are separated only after this step, because the trolley takes part in that.
            springStep(v.trolley, v.hammer.value, dt, 0.13f, 0.6f);
            if (heads) separateHeads(v);
            // A longer release lifts the hammer more slowly: 0.5 s gives 0.75, and from 0.875 s on
            // the limit of 1.2 holds.
            const float liftPeriod = std::clamp(1.2f * clampLo(track.release, 0, 10) + 0.15f, 0.15f, 1.2f);
            springStep(v.lift, !audible || stage < 1 || stage > 3 ? 1.0f : 0.0f, dt, liftPeriod, 1);

            const int family = chooseFamily(track, v.familyOn, mean, density.density, density.meanLength);
            v.familyOn = static_cast<std::uint8_t>(std::clamp(family, 0, 9));
            const SpringCoefficients fade = springCoefficients(dt, 0.55f, 1);
            for (int j = 0; j < 10; ++j) springStep(v.families[j], j == v.familyOn ? 1.0f : 0.0f, fade);
            if (k == 0) {
                stepAnalogScenes(
                    v, AnalogInput{&state, &tm, &track, t, dt, audible, start, glide, stage, P, m.pitch, vel});
                // The rocket and the arcade play on while their family fades out, and start afresh
                // when it returns.
                if (v.familyOn == 6 || v.families[6].value > 0) updateRocket(state, dt, audible, start);
                else v.rocket = VisualMotion::Rocket{};
                if (v.familyOn == 9 || v.families[9].value > 0) updateArcade(state, dt, audible, start);
                else v.arcade = VisualMotion::Arcade{};
            }
        }

        if (k == 4) {
            for (int i = 0; i < 4; ++i) {
                float offset = 0;
                // The offset is shown only while the effective parameter equals the knob exactly.
                // With knob 0.6 and live value 0.45 the offset is 0.15, and the macro spring then
                // aims at 0.45.
                if (audible && stage != 0 && e[i] == clamp01(tm.effectiveEngineParams[t][i]))
                    offset = e[i] - clamp01(tm.engineValues[t][i]);
                springStep(v.macroMod[i], offset, dt, 0.35f, 1);
                e[i] -= offset;
            }
        }
        if (k == 6) updateMouths(v, VoiceInput{&track, &tm, t, dt, audible, start, glide}, e);
        const SpringCoefficients follow = springCoefficients(dt, 0.32f, 0.86f);
        for (int i = 0; i < 4; ++i) springStep(v.macros[i], e[i], follow);
        if (k == 2) updateBells(state, dt, audible, false);
        // A set of 0 means the table is not built yet, so the first call resets it. Once the
        // family has faded out the table is cleared, and a later return starts afresh.
        if (k == 0 && (v.familyOn == 5 || v.families[5].value > 0)) updatePinball(state, dt, audible, v.pin.set == 0);
        else if (v.pin.set != 0) v.pin = VisualMotion::Pinball{};
        if (k == 8) updateRift(state, dt, audible, false);

        springStep(v.mode, modeTarget, dt, 0.4f, 0.82f);
        springStep(v.oscB, oscBTarget, dt, 0.32f, 0.9f);
        for (int i = 0; i < 8; ++i) springStep(v.bars[i], bars[i], follow);
        springStep(v.resonance, clamp01(track.resonance), follow);
        springStep(v.noise, clamp01(track.noiseMix), follow);
        springStep(v.rotor, v.quiet < 0.8f ? rotorSpeed : 0.0f, dt, 1.25f, 1);
        // The spring must not turn negative, or the horn phase would run backwards.
        if (v.rotor.value < 0) v.rotor = Spring{};
        if (k == 5)
            stepSwarmFrame(motion_, track, tm, t, SwarmFrameInput{dt, audible, chord, P, newClass || glide || start});
        // Written this way round so that a NaN dt also stops here and can't spoil the phases.
        if (!(dt > 0)) return;

        // Phases.
        const float x = m.envelopeLevel * 0.7f + 0.3f;
        const float h = std::exp2((m.pitch - 60) / 24);
        // Turns per second by pitch: 0.55 at 60 and 1.1 at 84, held between 0.2475 and 1.21, then
        // scaled by visibility.
        const float y = m.visibility * (h < 0.45f ? 0.2475f : std::min(h, 2.2f) * 0.55f);
        // Blends from the macro's ratio, 0.5 to 3, at mode 0 to exactly 1 at mode 1, so both
        // rotors then turn alike.
        const float ratio = (v.macros[1].value * 2.5f + 0.5f) + v.mode.value * (0.5f - v.macros[1].value * 2.5f);
        const float gate = v.oscB.value > 0.02f ? 1.0f : 0.0f;
        v.rotorA = wrap01(v.rotorA + dt * x * y);
        v.rotorB = wrap01(v.rotorB + dt * gate * ratio * x * y);
        v.master = wrap01(v.master + dt * 0.45f * x * y);
        v.beat = wrap01(v.beat + dt * m.visibility * v.macros[2].value * 0.7f);
        v.carrier = wrap01(v.carrier + dt * 0.6f * x * y);
        v.horn = wrap01(v.horn + dt * v.rotor.value);
        v.air += dt * m.visibility;
        // Wrapping keeps the running time small enough for a float to still register short steps.
        if (v.air > 990) v.air -= 990;
        if (k == 4) {
            // Macro and offset add up to the knob's value again. Squaring makes a depth of 0.5
            // drift at a quarter of the full speed.
            const float d = clamp01(v.macros[3].value + v.macroMod[3].value);
            v.haze = wrap01(v.haze + dt * x * m.visibility * 0.9f * d * d);
        }
        return;
    }

    // Restart: the new picture starts on its targets, nothing animates across the change.
    for (int i = 0; i < 4; ++i) v.macros[i] = Spring{e[i], 0};
    v.mode = Spring{modeTarget, 0};
    v.oscB = Spring{oscBTarget, 0};
    for (int i = 0; i < 8; ++i) v.bars[i] = Spring{finite0(bars[i]), 0};
    v.resonance = Spring{clamp01(track.resonance), 0};
    v.noise = Spring{clamp01(track.noiseMix), 0};
    v.rotor = Spring{};
    v.rotorA = v.rotorB = v.master = v.beat = v.carrier = v.horn = v.air = 0;
    v.change = 9;
    v.changeVelocity = 0;
    // 9 is the cap for ages, so every slot reads as long past and no old event plays in the new
    // picture.
    v.puffAge.fill(9);
    v.puffVelocity.fill(0);
    v.puffPitch.fill(0);
    // Taking over the current facts keeps a note that already sounds from being seen as a start on
    // the next frame.
    v.chord = chord;
    v.pitch = static_cast<std::int16_t>(P);
    v.voice = voice;
    v.kind = static_cast<std::uint8_t>(k);
    // 255 lies outside the family range 0 to 9, so no previous family goes into the choice.
    const int family = chooseFamily(track, 255u, mean, density.density, density.meanLength);
    v.familyOn = static_cast<std::uint8_t>(std::clamp(family, 0, 9));
    for (int j = 0; j < 10; ++j) v.families[j] = Spring{j == v.familyOn ? 1.0f : 0.0f, 0};
    v.hammerPc = static_cast<std::uint8_t>(P >= 0 ? P % 12 : pitchClassOf(m.pitch));
    v.hammer = v.trolley = Spring{static_cast<float>(v.hammerPc), 0};
    v.lift = Spring{P >= 0 ? 0.0f : 1.0f, 0};
    v.dropFrom = v.lift.value;
    v.dropX = v.hammerPc;
    v.sink.fill(0);
    v.heads = {};
    v.headScale = Spring{1, 0};
    // Zero dt and no start: the heads take their state from the sounding voices without a strike.
    if (k == 0 && v.familyOn == 1) updateHeads(v, tm, t, track, audible, false, 0);
    const VisualMotion fresh{};
    v.crank = fresh.crank;
    v.crankSpeed = 0;
    v.transport = -1;
    v.bulges = fresh.bulges;
    v.tankSwell = Spring{};
    v.tankFlash = v.tankFill = v.tankLong = v.tankLongTarget = 0;
    v.sincePop = 9;
    v.pops = v.gurgles = 0;
    v.arcLand.fill(std::clamp(finite0(m.pitch), 0.0f, 127.0f));
    v.pin = fresh.pin;
    v.softLead.pitch =
        Spring{clampLo(std::clamp(finite0(m.pitch), 0.0f, 127.0f) + clampLo(track.transpose, -48, 48), 0, 127), 0};
    // A voice younger than 50 ms counts as starting with the picture and gets its bulge now, since
    // the next frame will see it as known. The negated test also accepts a NaN age.
    if (k == 0 && P >= 0 && !(tm.voiceSeconds[t] >= 0.05f))
        updateBulges(v, state, tm, track, audible, true, 0, static_cast<float>(P), clamp01(tm.voiceVelocities[t]));
    v.mouths = fresh.mouths;
    for (VisualMotion::Mouth& mo : v.mouths) mo.place = Spring{240, 0};
    v.mouths[0].presence = Spring{1, 0};
    v.particles = fresh.particles;
    v.bend = std::isfinite(tm.voiceBends[t]) ? std::clamp(tm.voiceBends[t], -96.0f, 96.0f) : -96.0f;
    v.rocket = fresh.rocket;
    v.macroMod = {};
    v.haze = 0;
    // The kinds' own restarts come last, with the shared values above already in place, and with a
    // dt of 0 where they take one.
    if (k == 2) updateBells(state, 0, audible, true);
    if (k == 7) restartForge(v, m, ForgeInput{&track, &tm, t, 0, audible, false, 0});
    if (k == 8) updateRift(state, 0, audible, true);
    if (k == 0 && v.familyOn == 5) updatePinball(state, 0, audible, true);
    if (k == 5) restartSwarmFrame(motion_, track, tm, t, audible, chord, e);
}

}  // namespace kelvo::display
