// The visual motion frame: shared sound values, phases, note events, the hammer group and families.
#include "display/visual_motion_frame.h"

#include <algorithm>
#include <cmath>

#include "display/display.h"
#include "display/note_heads.h"
#include "display/sound_values.h"
#include "display/swarm_motion_frame.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

// Advances the values behind the SOUND pictures by one frame, from the track's settings and the
// engine's telemetry. visualMotionFrame first derives targets and the current notes, then takes
// one of two paths: a changed picture kind puts everything on target and returns, while an
// unchanged kind detects note events, steps springs and finally turns the phases. Chord, pitch and
// voice from the previous frame stay in the VisualMotion for that detection, so they may be
// overwritten only after the comparisons.
constexpr int kTine = 2, kWavetable = 4, kSwarm = 5, kMachine = 7;

// Stands in when the state has no telemetry, so the rest of the frame can read through one
// reference without null checks. It is static because the reference outlives the call.
const Telemetry& emptyTelemetry() {
    static const Telemetry empty{};
    return empty;
}

// Handles negative phases too: -0.25 becomes 0.75. A non-finite phase restarts at 0 instead of
// staying broken in later frames.
float wrap01(float v) {
    const float f = v - std::floor(v);
    return std::isfinite(f) ? f : 0.0f;
}

Spring still(float v) { return Spring{std::isfinite(v) ? v : 0.0f, 0}; }

// A release of 0.5 gives 0.75; from 0.875 upwards the limit of 1.2 holds.
float releasePeriod(const Track& track) { return clampOr(1.2f * track.release + 0.15f, 0.15f, 1.2f, 0.15f); }

// Pushes the trolley and the shown heads apart so that neighbours keep a gap.
void separate(VisualMotion& v) {
    // Room for the trolley and four heads; more shown heads would overrun it.
    Spring* springs[5];
    int n = 0;
    springs[n++] = &v.trolley;
    for (VisualMotion::Head& h : v.heads)
        if (h.shown) springs[n++] = &h.hoist;
    if (n < 2) return;
    const float scale = v.headScale.value;
    // The gap shrinks with the head scale, but not below the value for scale 0.5: 0.5 * 0.9166667
    // = 0.4583.
    const float gap = scale < 0.5f ? 0.45833334f : std::min(scale, 1.0f) * 0.9166667f;
    // Moving one pair can push it into the next, so the sweep repeats, with a fresh sort each
    // time. Crowded rows may still be slightly short of the gap after four rounds.
    for (int pass = 0; pass < 4; ++pass) {
        // Insertion sort of the pointers; the springs themselves stay where they are.
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && springs[j]->value < springs[j - 1]->value; --j) std::swap(springs[j], springs[j - 1]);
        for (int i = 0; i + 1 < n; ++i) {
            Spring& lo = *springs[i];
            Spring& hi = *springs[i + 1];
            const float shortfall = gap - (hi.value - lo.value);
            if (!(shortfall > 0)) continue;
            // Both give way equally: with a gap of 0.917, values 3.0 and 3.5 become about 2.79 and
            // 3.71.
            lo.value -= shortfall / 2;
            hi.value += shortfall / 2;
            // A common velocity stops the pair from running straight back into each other on the
            // next step.
            const float mean = (lo.velocity + hi.velocity) / 2;
            lo.velocity = hi.velocity = mean;
        }
    }
}

}  // namespace

void visualMotionFrame(Display& display, MotionSnapshot& m, const State& state, float dt, bool audible) {
    VisualMotion& v = m.visual;
    // The negated test also turns a NaN step into 0. The cap below keeps a long stall from
    // becoming one huge step.
    if (!(dt > 0)) dt = 0;
    dt = std::min(dt, 0.1f);
    const Track& track = shownTrack(state);
    const int t = clampTrack(state.track);
    const Telemetry& tm = state.telemetry ? *state.telemetry : emptyTelemetry();
    const int k = pictureKind(track);
    const bool foreign = k != track.engine;
    float e[4];
    // A local copy, since the wavetable branch shifts these targets before the macro springs use
    // them.
    for (int i = 0; i < 4; ++i) e[i] = clamp01(track.engineParams[i]);
    const int stage = tm.envelopeStages[t];
    const bool sounding = stage >= 1 && stage <= 3;
    const float bend = clampOr(tm.voiceBends[t], -96, 96, -96);

    // How far the tone sits above the voice, for a picture shown for another engine.
    float reachTarget = -1;
    if (audible && foreign) {
        const float f = tm.voiceFrequencies[t] * std::exp2(bend / 12);
        const float tone = tm.toneFrequencies[t];
        if (std::isfinite(tone) && f > 1)
            reachTarget = tone > 0 && std::isfinite(f) ? std::clamp(tone / f, 1.0f, 16.0f) : -1.0f;
    }
    // A new kind starts on the reading, or on 2 without one; later, frames without a reading leave
    // the spring untouched. This has to run before v.kind is updated in the restart.
    if (v.kind != k) v.reach = Spring{reachTarget > 0 ? reachTarget : 2.0f, 0};
    else if (reachTarget > 0) springStep(v.reach, reachTarget, dt, 0.25f, 1);

    std::array<float, 8> bars{};
    float oscBTarget = 0.5f, modeTarget = 0;
    if (!foreign) {
        bars = visuals::line::organDrawbars(track, e);
        oscBTarget = clamp01(track.oscBLevel);
        modeTarget = track.analogMode == 1 ? 1.0f : 0.0f;
    } else {
        // Without drawbars of its own, the sound gets levels that fall as n^-tilt, relative to bar
        // 1. At a tilt of 1, harmonic 2 shows 0.5 and harmonic 4 shows 0.25.
        const float tilt = visuals::line::harmonicTilt(v.reach.value);
        constexpr float kHarmonics[8] = {0, 1, 1.5f, 2, 3, 4, 5, 6};
        bars[0] = 0;
        bars[1] = 1;
        for (int i = 2; i < 8; ++i) {
            const float b = std::pow(kHarmonics[i], -tilt);
            bars[i] = std::isfinite(b) ? std::min(b, 1.0f) : 0.0f;
        }
    }
    for (float& b : bars) b = std::isfinite(b) ? b : 0.0f;

    // Time since the sound was last audible; the rotor below keeps its speed until this reaches
    // 0.8.
    v.quiet = audible ? 0.0f : std::min(v.quiet + dt, 60.0f);
    // Jumps from standstill to at least 0.55 once the setting reaches 0.01, and ends at 6.85 for a
    // setting of 1.
    const float rotorTarget = e[2] < 0.01f ? 0.0f : std::pow(e[2], 1.7f) * 6.3f + 0.55f;

    // Note state of this frame.
    std::uint16_t chord = 0;
    if (audible) {
        float energy[12], top = 0;
        for (int j = 0; j < 12; ++j) {
            energy[j] = clamp01(tm.pitchEnergies[t][j]);
            top = std::max(top, energy[j]);
        }
        if (top > 0.002f) {
            // A pitch class joins the chord above 12 percent of the strongest one: with a top of
            // 0.5, it needs more than 0.06.
            const float threshold = std::max(0.12f * top, 0.002f);
            for (int j = 0; j < 12; ++j)
                if (energy[j] > threshold) chord = static_cast<std::uint16_t>(chord | (1u << j));
        }
    }
    // -1 means that no note is sounding; later code tests for it before taking the pitch class.
    const int pitch = audible && sounding ? std::clamp<int>(tm.voicePitches[t], 0, 127) : -1;
    const std::uint32_t voice = tm.envelopeVoices[t];
    const float vel = clamp01(tm.voiceVelocities[t]);
    const float snapshotPitch = clampOr(m.pitch, 0, 127, 0);

    if (v.kind != k) {
        // Restart: every shared value on its target, the per-kind state at rest.
        for (int i = 0; i < 4; ++i) v.macros[i] = still(e[i]);
        v.mode = still(modeTarget);
        v.oscB = still(oscBTarget);
        for (int i = 0; i < 8; ++i) v.bars[i] = still(bars[i]);
        v.resonance = still(clamp01(track.resonance));
        v.noise = still(clamp01(track.noiseMix));
        v.rotor = Spring{};
        v.rotorA = v.rotorB = v.master = v.beat = v.carrier = v.horn = v.air = 0;
        // Ages stop counting at 9, so this value stands for an event long past.
        v.change = 9;
        v.changeVelocity = 0;
        v.puffAge.fill(9);
        v.puffVelocity.fill(0);
        v.puffPitch.fill(0);
        // Storing the notes already sounding keeps the next frame from reporting them as new.
        v.chord = chord;
        v.pitch = static_cast<std::int16_t>(pitch);
        v.voice = voice;
        v.kind = static_cast<std::uint8_t>(k);

        const visuals::line::Density d = visuals::line::trackDensity(state);
        const float mean = visuals::line::meanPitch(state.project, t);
        // 255 says that no family is current, so the choice is not held to an earlier one.
        v.familyOn = static_cast<std::uint8_t>(
            std::clamp(visuals::line::chooseFamily(track, 255u, mean, d.density, d.meanLength), 0, 9));
        for (int j = 0; j < 10; ++j) v.families[j] = Spring{j == v.familyOn ? 1.0f : 0.0f, 0};

        v.hammerPc = static_cast<std::uint8_t>(pitch >= 0 ? pitch % 12 : static_cast<int>(std::lround(snapshotPitch)) % 12);
        v.hammer = v.trolley = Spring{static_cast<float>(v.hammerPc), 0};
        // 0 is the hammer down on a sounding note, 1 is fully raised.
        v.lift = Spring{pitch >= 0 ? 0.0f : 1.0f, 0};
        v.dropFrom = v.lift.value;
        v.dropX = v.hammerPc;
        v.sink.fill(0);
        for (VisualMotion::Head& h : v.heads) h = VisualMotion::Head{};
        v.headScale = Spring{1, 0};
        if (k == 0 && v.familyOn == 1) updateHeads(v, tm, t, track, audible, false, 0);

        v.crank = 0.3f;
        v.crankSpeed = 0;
        v.transport = -1;
        for (VisualMotion::Bulge& b : v.bulges) b = VisualMotion::Bulge{};
        v.tankSwell = Spring{};
        v.tankFlash = v.tankFill = v.tankLong = v.tankLongTarget = 0;
        v.sincePop = 9;
        v.pops = v.gurgles = 0;
        v.arcLand.fill(snapshotPitch);
        v.pin = VisualMotion::Pinball{};
        v.softLead.pitch = Spring{clampOr(snapshotPitch + clampOr(track.transpose, -48, 48, -48), 0, 127, 0), 0};

        for (VisualMotion::Mouth& mouth : v.mouths) mouth = VisualMotion::Mouth{};
        for (VisualMotion::Mouth& mouth : v.mouths) mouth.place = Spring{240, 0};
        v.mouths[0].presence = Spring{1, 0};
        for (VisualMotion::Particle& p : v.particles) p = VisualMotion::Particle{};
        v.bend = bend;

        v.rocket = VisualMotion::Rocket{};
        for (Spring& s : v.macroMod) s = Spring{};
        v.haze = 0;

        // A zero step with the restart flag set; the continuing path passes dt and false.
        if (k == kTine) display.updateBells(state, 0, audible, true);
        if (k == kSwarm) restartSwarmFrame(m, track, tm, t, audible, chord, e);
        return;
    }

    // Continuing: note detection.
    const bool glide = pitch >= 0 && v.pitch >= 0 && pitch != v.pitch && voice == v.voice;
    // Only bits absent last frame count: going from C alone to C and E reports E.
    const bool newClass = (chord & ~v.chord) != 0;
    const bool noteStart = audible && voice != v.voice && sounding;
    v.change = std::min(v.change + dt, 9.0f);
    // A restrike that adds no pitch class is not a change, though it still sends a puff below.
    if (newClass || glide) {
        v.change = 0;
        v.changeVelocity = vel;
    }
    for (float& age : v.puffAge) age = std::min(age + dt, 9.0f);
    const bool event = newClass || glide || noteStart;
    if (event) {
        // Four slots used in turn, so a fifth event replaces the oldest.
        const int i = v.puffNext % 4;
        const float f = tm.voiceFrequencies[t];
        float q;
        // Converts frequency to a fractional MIDI pitch: 440 gives 69 and 880 gives 81, before the
        // bend. The test above keeps zero and invalid frequencies out of the logarithm.
        if (std::isfinite(f) && f > 1) q = 69 + 12 * std::log2(f / 440) + bend;
        else q = (pitch >= 0 ? static_cast<float>(pitch) : std::round(snapshotPitch)) + clampOr(track.transpose, -48, 48, -48);
        v.arcLand[i] = clampOr(q, 0, 127, 0);
        v.puffAge[i] = 0;
        v.puffVelocity[i] = vel;
        v.puffPitch[i] = static_cast<std::uint8_t>(pitch >= 0 ? pitch % 12 : v.hammerPc);
        v.puffNext = static_cast<std::uint8_t>((i + 1) % 4);
    }

    // This kind skips the hammer and family steps, but must still store the notes for the next
    // comparison.
    if (k == kMachine) {
        v.chord = chord;
        v.pitch = static_cast<std::int16_t>(pitch);
        v.voice = voice;
    } else {
        // The hammer group.
        if (pitch >= 0) v.hammerPc = static_cast<std::uint8_t>(pitch % 12);
        if (noteStart) {
            // Saves where the hammer was before it is placed on the new note; swapping these lines
            // would lose the starting point of the drop.
            v.dropFrom = v.lift.value;
            v.dropX = v.hammer.value;
            v.hammer = Spring{static_cast<float>(v.hammerPc), 0};
            v.lift = Spring{};
        }
        std::uint16_t struck = 0;
        // Heads keep running while family 1 is still fading out after another was chosen.
        const bool heads = k == 0 && (v.familyOn == 1 || v.families[1].value > 0);
        if (heads) {
            struck = updateHeads(v, tm, t, track, audible, noteStart, dt);
        } else {
            for (VisualMotion::Head& h : v.heads) h = VisualMotion::Head{};
            v.headScale = Spring{1, 0};
        }
        std::uint16_t K = static_cast<std::uint16_t>(struck | (chord & ~v.chord));
        if (noteStart && pitch >= 0) K = static_cast<std::uint16_t>(K | (1u << (pitch % 12)));
        for (int j = 0; j < 12; ++j) {
            // Each strike closes 12 percent of the remaining distance to 1 at full velocity: 0,
            // 0.12, 0.2256. It therefore never passes 1.
            if (K & (1u << j)) v.sink[j] += (1 - v.sink[j]) * vel * 0.12f;
            v.sink[j] = std::max(v.sink[j] - dt * m.visibility * 0.05f, 0.0f);
        }
        // Safe to overwrite only here, after the strike mask has used the old chord.
        v.chord = chord;
        v.pitch = static_cast<std::int16_t>(pitch);
        v.voice = voice;
        springStep(v.hammer, v.hammerPc, dt, 0.07f, 0.9f);
        // Chases the hammer's value from this frame, so the hammer is stepped first. The
        // separation follows both, or the springs would close the gap again.
        springStep(v.trolley, v.hammer.value, dt, 0.13f, 0.6f);
        if (heads) separate(v);
        springStep(v.lift, !audible || !sounding ? 1.0f : 0.0f, dt, releasePeriod(track), 1);

        const visuals::line::Density d = visuals::line::trackDensity(state);
        const float mean = visuals::line::meanPitch(state.project, t);
        v.familyOn = static_cast<std::uint8_t>(
            std::clamp(visuals::line::chooseFamily(track, v.familyOn, mean, d.density, d.meanLength), 0, 9));
        // One set of coefficients serves all ten springs, since they share step and period.
        const SpringCoefficients fc = springCoefficients(dt, 0.55f, 1);
        for (int j = 0; j < 10; ++j) springStep(v.families[j], j == v.familyOn ? 1.0f : 0.0f, fc);

        if (k == kWavetable) {
            const SpringCoefficients mc = springCoefficients(dt, 0.35f, 1);
            for (int i = 0; i < 4; ++i) {
                // Splits a setting into the engine's live value and the distance to it. With a
                // setting of 0.6 and a live value of 0.8, the offset is -0.2 and the macro target
                // becomes 0.8. If the effective parameter differs from the setting, the offset
                // stays 0.
                float offset = 0;
                if (audible && stage != 0 && e[i] == clamp01(tm.effectiveEngineParams[t][i]))
                    offset = e[i] - clamp01(tm.engineValues[t][i]);
                springStep(v.macroMod[i], offset, mc);
                e[i] -= offset;
            }
        }
    }

    const SpringCoefficients shared = springCoefficients(dt, 0.32f, 0.86f);
    for (int i = 0; i < 4; ++i) springStep(v.macros[i], e[i], shared);
    if (k == kTine) display.updateBells(state, dt, audible, false);
    if (v.pin.set != 0) v.pin = VisualMotion::Pinball{};

    springStep(v.mode, modeTarget, dt, 0.4f, 0.82f);
    springStep(v.oscB, oscBTarget, dt, 0.32f, 0.9f);
    for (int i = 0; i < 8; ++i) springStep(v.bars[i], bars[i], shared);
    springStep(v.resonance, clamp01(track.resonance), shared);
    springStep(v.noise, clamp01(track.noiseMix), shared);
    springStep(v.rotor, v.quiet < 0.8f ? rotorTarget : 0.0f, dt, 1.25f, 1);
    // Stops the horn from turning backwards.
    if (v.rotor.value < 0) v.rotor = Spring{};

    if (k == kSwarm) stepSwarmFrame(m, track, tm, t, SwarmFrameInput{dt, audible, chord, pitch, event});
    // The phases need a real step; the springs above have already been handled.
    if (!(dt > 0)) return;

    // Phases.
    const float X = m.envelopeLevel * 0.7f + 0.3f;
    // Speed doubles every two octaves: pitch 60 gives 1, pitch 84 gives 2. The next line holds it
    // between 0.45 and 2.2 before applying the 0.55.
    const float h = std::exp2((m.pitch - 60) / 24);
    const float Y = m.visibility * (h < 0.45f ? 0.2475f : std::min(h, 2.2f) * 0.55f);
    // In mode 0 the ratio runs from 0.5 to 3 with the second macro; in mode 1 the macro terms
    // cancel and leave exactly 1.
    const float ratio = (v.macros[1].value * 2.5f + 0.5f) + v.mode.value * (0.5f - v.macros[1].value * 2.5f);
    const float gate = v.oscB.value > 0.02f ? 1.0f : 0.0f;
    v.rotorA = wrap01(v.rotorA + dt * X * Y);
    v.rotorB = wrap01(v.rotorB + dt * gate * ratio * X * Y);
    v.master = wrap01(v.master + dt * 0.45f * X * Y);
    v.beat = wrap01(v.beat + dt * m.visibility * v.macros[2].value * 0.7f);
    v.carrier = wrap01(v.carrier + dt * 0.6f * X * Y);
    v.horn = wrap01(v.horn + dt * v.rotor.value);
    v.air += dt * m.visibility;
    if (!std::isfinite(v.air)) v.air = 0;
    // Subtracts instead of resetting, which bounds the clock but keeps its fraction.
    if (v.air > 990) v.air -= 990;
    if (k == kWavetable) {
        // Adding the offset back gives the setting without modulation. Squaring it makes a depth
        // of 0.5 move the haze at a quarter of full speed.
        const float depth = clamp01(v.macros[3].value + v.macroMod[3].value);
        v.haze = wrap01(v.haze + dt * X * m.visibility * 0.9f * depth * depth);
    }
}

}  // namespace kelvo::display
