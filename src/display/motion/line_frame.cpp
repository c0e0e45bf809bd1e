// Building the SOUND line frame from the State's Track, Project, Telemetry and motion.
#include <algorithm>
#include <cmath>

#include "display/motion/motion.h"
#include "display/motion/song_lookahead.h"
#include "display/pictures/line_visuals.h"
#include "engine/lfo_wave.h"
#include "engine/telemetry.h"
#include "model/names.h"

namespace kelvo::display::visuals::line {
namespace {

using display::trackNoteRange;

const Telemetry& defaultTelemetry() {
    static const Telemetry empty{};
    return empty;
}

float clampRange(float v, float lo, float hi) { return clampLo(v, lo, hi); }

// Live SWARM springs, or the still flock on the sounding pitch.
void swarmBlock(LineFrame& f, const MotionSnapshot* m, bool live) {
    SwarmInput& w = f.swarm;
    if (!live) {
        // All four voices share one pitch, which keeps the flock in a single place.
        w.pitch.fill(clampLo(f.pitch + f.transpose, 0, 140));
        w.stir = clamp01(f.visibility);
        w.flow = std::fmod(clampLo(f.air, 0, 100000) * 0.9f, 402.12387f);
        w.rate = 0.9f * w.stir;
        return;
    }
    const VisualMotion& v = m->visual;
    // Live values are clamped one by one, so an overshooting or broken spring cannot leave the
    // range the picture draws.
    for (int i = 0; i < 4; ++i) {
        w.pitch[i] = clampLo(v.swarmPitch[i].value, 0, 140);
        w.pitchVelocity[i] = clampLo(v.swarmPitch[i].velocity, -2000, 2000);
        w.weight[i] = clamp01(v.swarmWeight[i].value);
        w.macros[i] = clamp01(v.swarmMacros[i].value);
    }
    w.lobes = clampLo(v.swarmLobes.value, 1, 4);
    for (int i = 0; i < 3; ++i) {
        w.centres[i] = {clampLo(v.swarmX[i].value, -200, 700), clampLo(v.swarmY[i].value, -200, 500),
                        clampLo(v.swarmZ[i].value, -300, 300)};
        w.drift[i] = {clampLo(v.swarmX[i].velocity, -2000, 2000), clampLo(v.swarmY[i].velocity, -2000, 2000)};
    }
    // Borrowed from the motion, so the snapshot must outlive the frame.
    w.birds = v.swarmBirds.data();
    w.calm = clamp01(v.swarmCalm);
    w.sinceStrike = clampLo(v.swarmSinceStrike, 0, 9);
    w.stir = clamp01(v.swarmStir.value);
    w.flow = clampLo(v.swarmFlow, 0, 410);
    w.rate = clampLo(v.swarmRate, 0, 4);
    w.fold = clampLo(v.swarmFold, 0, 1);
    w.breath = clampLo(v.swarmBreath, 0, 7);
    w.beat = clamp01(v.swarmBeat);
}

// The sweep range, the lead's pitch on it and the sounding notes of the ANALOG families.
void analogBlock(LineFrame& f, const State& state, const Track& track, const Telemetry& tm, bool live, bool sounding,
                 bool heard) {
    // Relies on f.track, and further down on the voice pitch, live cutoff, transpose and note
    // fields, so frame() calls this after setting them.
    const int t = static_cast<int>(f.track);
    const Sweep s = sweep(track);
    pitchRange(state.project, t, track, s, f.rangeLow, f.rangeHigh);
    f.sweepArc = clamp01(s.arc);
    f.sweepOnCutoff = s.onCutoff ? 1 : 0;
    if (live) {
        f.rocket = &state.motion->visual.rocket;
        f.arcade = &state.motion->visual.arcade;
        for (int i = 0; i < 4; ++i) f.arcLand[i] = clampLo(state.motion->visual.arcLand[i], 0, 127);
    }
    if (f.voicePitch >= 0) {
        // When the sweep moves the cutoff, its frequency is placed on the pitch scale, so 880 Hz
        // lands on 81; otherwise the bent voice pitch is used. liveCutoff is at least 20, which
        // keeps the logarithm valid.
        f.rangePitch = f.sweepOnCutoff ? 69 + 12 * std::log2(f.liveCutoff / 440)
                                       : f.voicePitch + clampLo(tm.voiceBends[t], -96, 96);
    }
    f.drive = std::max(clamp01(track.drive), clamp01(track.filterDrive));
    const int n = heard ? std::min<int>(tm.noteCount[t], 6) : 0;
    if (n > 0) {
        f.noteCount = n;
        for (int i = 0; i < n; ++i)
            f.notes[i] = {clampLo(f.transpose + tm.notePitches[t][i], 0, 127), clamp01(tm.noteLevels[t][i]),
                          clamp01(tm.noteVelocities[t][i]), clampLo(tm.noteSeconds[t][i], 0, 9)};
    } else if (sounding) {
        f.noteCount = 1;
        f.notes[0] = {clampLo(f.transpose + static_cast<float>(tm.voicePitches[t]), 0, 127),
                      clamp01(f.envelope * f.noteVelocity), f.noteVelocity, f.noteAge};
    }
    if (sounding) {
        const float hz = tm.voiceFrequencies[t];
        // The first note takes the voice's measured frequency plus bend, so it slides with the
        // sound instead of sitting on a whole note number. A negative result keeps the pitch set
        // above.
        if (std::isfinite(hz) && hz > 1) {
            const float y = clampLo(69 + 12 * std::log2(hz / 440) + tm.voiceBends[t], -96, 96);
            if (y >= 0) f.notes[0].pitch = std::min(y, 127.0f);
        }
    }
}

// The nearest bell to a pitch: distance 0 inside its group; the lowest bell among equals.
int nearestBell(const BellSet& set, int pitch) {
    pitch = std::clamp(pitch, 0, 127);
    // An empty set returns 0, which is still a valid index into the five bells.
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < set.count; ++i) {
        const int d = pitch < set.lo[i] ? set.lo[i] - pitch : (pitch > set.hi[i] ? pitch - set.hi[i] : 0);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

// Lays the bells out from the track's set first, then adds movement from one source: the motion if
// it belongs to this picture, otherwise the sounding notes in the telemetry.
void tineBlock(LineFrame& f, const State& state, const Track& track, const Telemetry& tm, const MotionSnapshot* m,
               bool heard) {
    const int t = static_cast<int>(f.track);
    const BellSet set = bellSet(state.project, static_cast<unsigned>(t), track);
    f.bellCount = std::clamp(set.count, 0, 5);
    for (int i = 0; i < 5; ++i) {
        f.bells[i].x = set.x[i];
        f.bells[i].size = set.size[i];
        f.bells[i].pitch = set.pitch[i];
        f.bells[i].y = set.rail;
    }
    if (m && m->visual.kind == 2) {
        // The motion still describes another set of bells, so its values would land on the wrong
        // ones; the plain layout stays.
        if (m->visual.bellSet != bellSignature(set)) return;
        const VisualMotion& v = m->visual;
        const float rail = clampLo(v.bellRail.value, 0, 240);
        for (int i = 0; i < 5; ++i) {
            LineFrame::Bell& b = f.bells[i];
            b.y = rail;
            b.x = clampLo(v.bells[i].x.value, 0, 480);
            b.size = clampLo(v.bells[i].size.value, 0, 90);
            b.age = clampLo(v.bells[i].age, 0, 9);
            b.velocity = clamp01(v.bells[i].velocity);
            b.ring = f.visibility * clamp01(v.bells[i].ring);
            // A bell beyond the current count is still drawn while its size exceeds 0.3, so a
            // removed bell can shrink away instead of vanishing.
            if (b.size > 0.3f && f.bellCount <= i) f.bellCount = i + 1;
        }
        return;
    }
    if (!heard) return;
    const int n = std::min<int>(tm.noteCount[t], 6);
    for (int j = 0; j < n; ++j) {
        LineFrame::Bell& b = f.bells[nearestBell(set, tm.notePitches[t][j])];
        const float seconds = clampLo(tm.noteSeconds[t][j], 0, 9);
        // Several notes may share a bell. It takes age and velocity from the most recent note but
        // ring from the loudest, as two separate choices.
        if (b.age > seconds) {
            b.age = seconds;
            b.velocity = clamp01(tm.noteVelocities[t][j]);
        }
        b.ring = std::max(b.ring, clamp01(tm.noteLevels[t][j]));
    }
    // With no listed notes, a voice in stages 1 to 4 still rings its nearest bell.
    if (n == 0 && f.envelopeStage >= 1 && f.envelopeStage <= 4) {
        LineFrame::Bell& b = f.bells[nearestBell(set, tm.voicePitches[t])];
        b.age = f.noteAge;
        b.velocity = f.noteVelocity;
        b.ring = clamp01(f.noteVelocity * tm.envelopes[t]);
    }
}

// The film's mark spacing from the sounding pitch, or the middle of the track's notes.
void riftWave(LineFrame& f, const State& state, const Track& track, const Telemetry& tm, bool sounding) {
    const int t = static_cast<int>(f.track);
    float z;
    if (sounding) {
        z = std::clamp(static_cast<float>(tm.voicePitches[t]), 0.0f, 127.0f) + clampLo(tm.voiceBends[t], -48, 48);
    } else {
        // Starting values outside 0..127 let the first real note set both ends; greatest staying
        // at -1 means no note was found.
        int least = 128, greatest = -1;
        if (state.project) {
            const Project& p = *state.project;
            const auto [first, last] = trackNoteRange(p, t);
            for (int i = first; i < last; ++i) {
                // Notes with velocity 0 do not widen the range.
                if (p.notes[i].note.velocity == 0) continue;
                least = std::min<int>(least, p.notes[i].note.pitch);
                greatest = std::max<int>(greatest, p.notes[i].note.pitch);
            }
        }
        // Notes from 48 to 72 give 60, the same middle used when the track has none.
        const float middle = greatest < 0 ? 60.0f : (least + greatest) / 2.0f;
        const float tr = std::isfinite(track.transpose) ? std::round(track.transpose) : 0.0f;
        z = clampLo(middle + tr, 0, 127);
    }
    // Spacing shrinks by 0.62 per octave: 24 at pitch 60, about 14.9 at 72 and 38.7 at 48, held
    // within 7..64. A negative or broken pitch takes the widest spacing.
    f.wave = std::isfinite(z) && z >= 0 ? std::clamp(24 * std::pow(0.62f, (std::min(z, 127.0f) - 60) / 12), 7.0f, 64.0f)
                                        : 64.0f;
}

void wavetableNotes(LineFrame& f, const Telemetry& tm, bool heard, bool sounding) {
    const int t = static_cast<int>(f.track);
    // Changes the frame's own transpose, not a copy. note, bend and the forge positions were
    // computed earlier from the unrounded value.
    f.transpose = std::round(f.transpose);
    f.sampleRate = clampLo(tm.sampleRate, 8000, 384000);
    const int n = heard ? std::min<int>(tm.noteCount[t], 6) : 0;
    for (int i = 0; i < n; ++i)
        f.waveNotes[i] = {f.transpose + tm.notePitches[t][i], clamp01(tm.noteLevels[t][i]),
                          clampLo(tm.noteSeconds[t][i], 0, 9), clamp01(tm.noteVelocities[t][i])};
    f.waveNoteCount = n;
    if (n > 0 && sounding && std::clamp(tm.voicePitches[t], 0, 127) == f.waveNotes[0].pitch)
        f.waveNotes[0].pitch = clampLo(f.waveNotes[0].pitch + clampLo(tm.voiceBends[t], -48, 48), 0, 127);
    // No listed notes but a sounding voice: that voice becomes the only wave note.
    if (n == 0 && sounding) {
        f.waveNotes[0] = {clampLo(f.transpose + tm.voicePitches[t], 0, 127), clamp01(tm.envelopes[t] * f.noteVelocity),
                          f.noteAge, f.noteVelocity};
        f.waveNoteCount = 1;
    }
}

// Still heads from the sounding chord groups.
void heads(LineFrame& f, const Telemetry& tm, int t, int pc) {
    // At most four groups are shown, which is the number of heads copied in the live case too.
    const NoteGroups g = soundingNotes(tm, t, pc);
    for (int i = 0; i < std::min(g.count, 4); ++i) {
        LineFrame::Head& h = f.heads[i];
        h.lo = g.lo[i];
        h.hi = g.hi[i];
        // Each head hangs over the middle of its group, so 2 to 5 gives 3.5. Target, hoist and
        // drop positions agree, which leaves nothing in motion.
        h.x = h.hoist = h.dropX = (g.lo[i] + g.hi[i]) / 2.0f;
        // Held groups sit at lift 0, released ones at 1.
        h.lift = h.dropFrom = g.held[i] ? 0.0f : 1.0f;
        h.age = g.age[i];
        h.velocity = g.level[i];
        h.gone = 0;
        h.on = h.shown = 1;
        h.held = g.held[i];
    }
    if (g.count == 0) {
        f.headScale = 1;
        return;
    }
    int closest = 12;
    for (int i = 0; i < std::min(g.count, 4); ++i) {
        closest = std::min({closest, std::abs(g.hi[i] - pc), std::abs(g.lo[i] - pc)});
        for (int j = 0; j < std::min(g.count, 4); ++j)
            if (j != i && g.lo[j] > g.hi[i] && g.lo[j] - g.hi[i] <= closest) closest = g.lo[j] - g.hi[i];
    }
    // Heads shrink when neighbours are close: a gap of 1 gives 20 / 36, about 0.56, while a gap of
    // 2 already reaches full size.
    f.headScale = std::clamp((24 * static_cast<float>(closest) - 4) / 36, 0.5f, 1.0f);
}

// Still mouths from the loudest pitch classes.
void mouths(LineFrame& f) {
    float loudest = 0;
    for (float l : f.pitchLevels) loudest = std::max(loudest, l);
    auto opening = [](float level) {
        // The power lifts quiet levels: 0.2 becomes 0.48 and opens about 0.6. From roughly 0.42
        // the mouth is fully open.
        const float v = std::min(1.0f, 2.4f * level);
        return std::isfinite(v) && v > 0 ? std::pow(v, 0.7f) : 0.0f;
    };
    const int pc = static_cast<int>(std::lround(f.pitch)) % 12;
    // A mono track sings with one mouth whatever pitch classes ring on; the loudest level opens
    // it.
    if (f.mono) {
        LineFrame::Mouth& mo = f.mouths[0];
        mo.jaw = mo.lips = mo.corner = opening(loudest);
        mo.sounding = loudest > 0.002f ? 1 : 0;
        mo.age = f.noteAge;
        mo.velocity = f.noteVelocity;
        mo.pitch = f.pitch;
    } else {
        // The order in which mouths are filled, loudest class first. It is not left to right in
        // index, so slot 0 gets the strongest class and slot 3 the weakest of five.
        static constexpr int kSlots[5] = {0, 2, 1, 4, 3};
        std::array<bool, 12> taken{};
        // Classes under 12% of the loudest are left out; the fixed minimum keeps near silence from
        // opening mouths.
        const float floor = std::max(0.12f * loudest, 0.002f);
        for (int slot : kSlots) {
            int c = -1;
            // Picks the loudest class not yet taken; on a tie the lower one stays, as the
            // comparison is strict.
            for (int k = 0; k < 12; ++k)
                if (!taken[k] && f.pitchLevels[k] > floor && (c < 0 || f.pitchLevels[k] > f.pitchLevels[c])) c = k;
            // The classes are taken in falling order, so once none passes the floor the remaining
            // slots stay closed.
            if (c < 0) break;
            taken[c] = true;
            LineFrame::Mouth& mo = f.mouths[slot];
            mo.presence = 1;
            mo.jaw = mo.lips = mo.corner = opening(f.pitchLevels[c]);
            mo.sounding = 1;
            // Only the class of the current pitch has a known note age; the others get 9, the
            // oldest age, so they do not look newly struck.
            mo.age = c == pc ? f.noteAge : 9.0f;
            mo.velocity = f.noteVelocity;
            // Puts the class into the octave of the current pitch: with pitch 64, class 7 becomes
            // 67.
            mo.pitch = 12 * std::floor(f.pitch / 12) + c;
        }
    }
    // Slot 0 has level 1 even in silence, so one mouth keeps its place; in mono the other four
    // stay at 0 and take no room.
    float pitches[5], levels[5] = {1, 0, 0, 0, 0}, x[5];
    for (int i = 0; i < 5; ++i) {
        pitches[i] = f.mouths[i].pitch;
        if (!f.mono && i > 0) levels[i] = clamp01(f.mouths[i].presence);
    }
    spreadFigures(pitches, levels, x);
    for (int i = 0; i < 5; ++i) f.mouths[i].place = x[i];
}

}  // namespace

// Builds a complete frame in layers: static values from the track, then the motion snapshot or,
// without one, the telemetry, and last the block for the picture kind. Later layers overwrite
// earlier ones, and the blocks read pitch, cutoff, visibility and note fields set before them, so
// the order matters. The result holds pointers into the project, motion and telemetry, so it must
// not outlive them.
LineFrame frame(const State& state) {
    LineFrame f;
    const int t = clampTrack(state.track);
    const Track& track = shownTrack(state);
    const int k = pictureKind(track);
    // True when the picture chosen for the track is not the one of its engine; drawbars, mode and
    // oscillator level then stop following the track's own settings.
    const bool scene = k != track.engine;
    const MotionSnapshot* m = state.motion;
    // The picture's own springs are valid only while the motion runs the same kind. During a
    // change the shared values such as pitch and envelope still come from m, but the picture's
    // parts use their still forms.
    const bool live = m && m->visual.kind == k;
    const Telemetry* tp = state.telemetry;
    // tm can be read without a null check, but tp is still tested wherever empty telemetry must
    // not pass for a real sound.
    const Telemetry& tm = tp ? *tp : defaultTelemetry();
    const bool audible = soundAudible(state);
    const int stage = tp ? tm.envelopeStages[t] : 0;
    // Stricter than audible: the voice must also be in envelope stages 1 to 4.
    const bool sounding = audible && tp && stage >= 1 && stage <= 4;

    // Static values from the Track.
    for (int i = 0; i < 4; ++i) f.macros[i] = clamp01(track.engineParams[i]);
    f.mode = !scene && track.analogMode == 1 ? 1.0f : 0.0f;
    f.oscB = scene ? 0.5f : clamp01(track.oscBLevel);
    f.scene = scene ? 1 : 0;
    if (scene) {
        // Ratio of tone to fundamental, from 1 to 16; 2 applies when nothing better is known.
        float r = 2;
        if (live) {
            const float reach = m->visual.reach.value;
            r = std::isfinite(reach) && reach >= 1 ? std::min(reach, 16.0f) : 1.0f;
        } else if (audible && tp) {
            const float b = tm.voiceBends[t];
            // Bend in semitones to a frequency factor, 12 giving 2. A broken bend, or one under
            // -96, takes the factor for -96, which is 1/256.
            const float factor = std::isfinite(b) && b >= -96 ? std::exp2(std::min(b, 96.0f) / 12) : 1.0f / 256;
            const float den = tm.voiceFrequencies[t] * factor;
            const float tone = tm.toneFrequencies[t];
            // The denominator must exceed 1 before dividing; otherwise the ratio keeps its
            // default.
            if (std::isfinite(den) && den > 1 && tone > 0) r = clampOr(tone / den, 1, 16, 1);
        }
        f.tilt = harmonicTilt(r);
        const float p = f.tilt;
        // Levels fall as a power of the harmonic ratio, with 2 to the -2p standing for ratio 4.
        // For p = 1 the bars after the first two are 0.67, 0.5, 0.33, 0.25, 0.2 and 0.17.
        f.bars = {0,
                  1,
                  std::pow(1.5f, -p),
                  std::pow(2.0f, -p),
                  std::pow(3.0f, -p),
                  std::pow(2.0f, -2 * p),
                  std::pow(5.0f, -p),
                  std::pow(6.0f, -p)};
        for (float& b : f.bars) b = clamp01(b);
    } else {
        f.bars = organDrawbars(track, f.macros.data());
    }
    f.attack = clampLo(track.attack, 0, 10);
    f.decay = clampLo(track.decay, 0, 10);
    f.sustain = clamp01(track.sustain);
    f.release = clampLo(track.release, 0, 10);
    f.send1 = clamp01(track.send1);
    f.send2 = clamp01(track.send2);
    // trackCutoff keeps the track's setting, while cutoff is replaced by the motion's smoothed
    // value below.
    f.trackCutoff = f.cutoff = clampLo(track.cutoff, 20, 20000);
    f.resonance = clamp01(track.resonance);
    f.noise = clamp01(track.noiseMix);
    f.filterType = track.filterType;
    f.percModel = track.percModel;
    f.transpose = clampLo(track.transpose, -48, 48);
    f.drawbarCustom = track.drawbarCustom != 0 && !scene ? 1 : 0;
    f.project = state.project;
    f.track = static_cast<std::uint32_t>(t);

    if (state.project) {
        const SendEffect& bus = state.project->sends[0];
        const float bpm = clampLo(state.project->bpm, 20, 400);
        if (bus.type == 0) f.delayFeedback = clamp01(bus.delay.feedback);
        // A synced delay divides a quarter of a beat by the cycles per step: at 120 bpm with 0.5
        // cycles that is 0.125 / 0.5 = 0.25 s, and the 0.01 minimum prevents division by zero. A
        // free time is in beats, so 0.75 at 120 bpm gives 0.375 s.
        const float seconds = bus.delay.sync != 0
                                  ? (60 / bpm) * 0.25f / std::max(syncCyclesPerStep(bus.delay.sync), 0.01f)
                                  : clampLo(bus.delay.time, 0, 8) * 60 / bpm;
        f.delayTime = clampLo(seconds, 0.02f, 4);
    }

    // Family: the classifier's one-hot choice, replaced below by the motion's springs when live.
    {
        const float mean = meanPitch(state.project, t);
        const Density d = trackDensity(state);
        const int family = chooseFamily(track, 255u, mean, d.density, d.meanLength);
        f.families.fill(0);
        // One family at full weight, so a still picture shows a single choice; live springs can
        // blend several.
        f.families[static_cast<std::size_t>(std::clamp(family, 0, 9))] = 1;
    }

    if (m) {
        f.visibility = clamp01(m->visibility);
        f.peak = clampLo(m->peaks[t], 0, 4);
        f.cutoff = clampLo(m->cutoff, 20, 20000);
        f.envelope = clamp01(m->envelopeLevel);
        // Energy does not drop below half the envelope, so a held note with low measured energy
        // keeps the picture moving.
        f.energy = std::max(clamp01(m->energy), 0.5f * f.envelope);
        for (int i = 0; i < 12; ++i) f.pitchLevels[i] = clamp01(m->pitchLevels[i]);
        if (live) {
            const VisualMotion& v = m->visual;
            for (int i = 0; i < 4; ++i) f.macros[i] = clamp01(v.macros[i].value);
            f.mode = clamp01(v.mode.value);
            f.oscB = clamp01(v.oscB.value);
            for (int i = 0; i < 8; ++i) f.bars[i] = clamp01(v.bars[i].value);
            f.resonance = clamp01(v.resonance.value);
            f.noise = clamp01(v.noise.value);
            f.rotorA = clamp01(v.rotorA);
            f.rotorB = clamp01(v.rotorB);
            f.master = clamp01(v.master);
            f.beat = clamp01(v.beat);
            f.carrier = clamp01(v.carrier);
            f.horn = clamp01(v.horn);
            f.air = clampLo(v.air, 0, 100000);
            f.rotor = clampLo(v.rotor.value, 0, 8);
            f.changeVelocity = clamp01(v.changeVelocity);
            // The age means something only after a change was recorded; without one it is set to
            // 9, long past.
            f.change = f.changeVelocity > 0 ? clampLo(v.change, 0, 9) : 9.0f;
            for (int i = 0; i < 4; ++i) {
                f.puffAge[i] = clampLo(v.puffAge[i], 0, 9);
                f.puffVelocity[i] = f.visibility * clamp01(v.puffVelocity[i]);
                f.puffPitch[i] = static_cast<std::uint8_t>(v.puffPitch[i] % 12);
            }
            for (int i = 0; i < 10; ++i) f.families[i] = clamp01(v.families[i].value);
            f.crank = clamp01(v.crank);
            f.hammer = clampRange(v.hammer.value, -1, 12);
            f.trolley = clampRange(v.trolley.value, -1, 12);
            f.lift = clampRange(v.lift.value, -0.5f, 1.5f);
            f.pinball = &v.pin;
            f.tankSwell = clampRange(v.tankSwell.value, -0.4f, 0.5f);
            f.tankFlash = clamp01(v.tankFlash);
            f.tankFill = clamp01(v.tankFill);
            for (int i = 0; i < 16; ++i) {
                const VisualMotion::Bulge& b = v.bulges[i];
                f.bulgeAge[i] = clampLo(b.age, 0, 1000000);
                // Kind 0 marks an empty slot; a zero velocity hides whatever the slot still holds.
                f.bulgeVelocity[i] = b.kind != 0 ? clamp01(b.velocity) : 0.0f;
                f.bulgeTravel[i] = clampLo(b.travel, 0.05f, 4);
                f.bulgeGate[i] = clampLo(b.gate, 0, 1000000);
                f.bulgeLongness[i] = clamp01(b.longness);
                f.bulgeEnvStart[i] = clampLo(b.envStart, 0, 60);
                f.bulgeCut[i] = clampLo(b.cut, 0, 1000000);
                f.bulgeBranch[i] = b.branch;
                f.bulgeKind[i] = b.kind;
            }
            f.note = clampLo(v.softLead.pitch.value, 0, 127);
            f.dropFrom = clampLo(v.dropFrom, -1, 1.5f);
            f.dropX = clampLo(v.dropX, -1, 12);
            for (int i = 0; i < 12; ++i) f.sink[i] = clamp01(v.sink[i]);
            for (int i = 0; i < 4; ++i) {
                const VisualMotion::Head& h = v.heads[i];
                LineFrame::Head& o = f.heads[i];
                o.x = clampLo(h.x.value, -1, 12);
                o.hoist = clampLo(h.hoist.value, -1, 12);
                o.dropX = clampLo(h.dropX, -1, 12);
                o.lift = clampLo(h.lift.value, -0.5f, 1.5f);
                o.age = clampLo(h.age, 0, 9);
                o.velocity = f.visibility * clamp01(h.velocity);
                o.dropFrom = clampLo(h.dropFrom, 0, 1.5f);
                o.gone = clamp01(h.gone);
                o.lo = std::min<std::uint8_t>(h.lo, 11);
                // hi is limited to 11 first and then raised to lo, so a group cannot come out
                // reversed.
                o.hi = std::max(std::min<std::uint8_t>(h.hi, 11), o.lo);
                o.on = h.on, o.shown = h.shown, o.held = h.held;
            }
            f.headScale = clampLo(v.headScale.value, 0.5f, 1);
            for (int i = 0; i < 5; ++i) {
                const VisualMotion::Mouth& mo = v.mouths[i];
                LineFrame::Mouth& o = f.mouths[i];
                o.presence = clampLo(mo.presence.value, 0, 1.6f);
                o.jaw = clampLo(mo.jaw.value, 0, 1.8f);
                o.lips = clampLo(mo.lips.value, 0, 1.8f);
                o.corner = clampLo(mo.corner.value, 0, 1.8f);
                o.age = clampLo(mo.age, 0, 9);
                o.velocity = clamp01(mo.velocity);
                o.pitch = std::max<float>(mo.pitch, 0);
                o.place = clampLo(mo.place.value, 12, 468);
                o.sounding = mo.sounding ? 1 : 0;
            }
            f.vowelMod = clampLo(v.vowelMod.value, -1, 1);
            f.quiver = clampLo(v.quiver, 0, 1);
            f.bendSemis = clampLo(v.bend, -96, 96);
            f.particles = v.particles.data();
            // These buffers belong to picture 8 alone; the other kinds leave the frame's defaults
            // in place.
            if (k == 8) {
                f.marks = v.marks.data();
                f.markWaves = v.markWaves.data();
                f.markCount = std::min<int>(v.markCount, 40);
                f.fed = clampLo(v.fed, -10000000, 10000000);
                f.end = clampLo(v.end, -10000000, 10000000);
                f.reel = clampLo(v.reel, -1000000, 1000000);
                f.cut = clampLo(v.cut, 0, 9);
                f.strike = clamp01(v.strike);
                f.sharp = clamp01(v.sharp);
                f.wave = clampLo(v.wave, 4, 80);
                f.pieces = v.pieces.data();
            }
            // Replaces the macros copied above with the modulated ones. The sum is clamped, so 0.9
            // plus 0.3 stays at 1.
            if (k == 4) {
                for (int i = 0; i < 4; ++i)
                    f.macros[i] = clamp01(v.macros[i].value + clampLo(v.macroMod[i].value, -1, 1));
                f.haze = clamp01(v.haze);
            }
        } else {
            // Motion exists but for another picture: the rotors take the fraction of the shared
            // phase, so 3.25 gives 0.25, and air keeps the whole count.
            const float a = clampLo(m->phase, 0, 100000);
            f.air = a;
            f.rotorA = f.rotorB = f.master = f.carrier = a - std::floor(a);
        }
    } else if (audible && tp) {
        f.visibility = 1;
        const float s = tm.voiceSeconds[t];
        // Without any motion the phase follows the note's first 0.2 s, from 0.05 to 0.25, and then
        // stands still.
        const float phase = 0.05f + (std::isfinite(s) && s >= 0 ? std::min(s, 0.2f) : 0.0f);
        f.rotorA = f.rotorB = f.master = f.carrier = f.air = phase;
        f.envelope = clamp01(tm.envelopes[t]);
        f.energy = std::max(clamp01(tm.peaks[t]), 0.5f * f.envelope);
        f.peak = clampLo(tm.peaks[t], 0, 4);
        for (int i = 0; i < 12; ++i) f.pitchLevels[i] = clamp01(tm.pitchEnergies[t][i]);
    }

    if (sounding) {
        const float hz = tm.voiceFrequencies[t];
        // Prefers the measured frequency; otherwise the note number plus the track's transpose is
        // used.
        const float p = std::isfinite(hz) && hz > 1 ? 69 + 12 * std::log2(hz / 440)
                                                    : f.transpose + static_cast<float>(tm.voicePitches[t]);
        f.voicePitch = clampLo(p, 0, 127);
    }

    // Pan with the LFOs that move it.
    {
        float s = clampLo(track.pan, -1, 1);
        float swing = 0;
        const bool lfoLive = audible && tp;
        struct Lfo {
            std::uint8_t target, shape;
            float depth;
            std::uint32_t seed;
            double position;
        };
        // The track number goes into both seeds with a different offset, so the two LFOs of a
        // track get different seeds, and so do different tracks.
        const Lfo lfos[2] = {
            {track.lfoTarget, track.lfoShape, track.lfoDepth, static_cast<std::uint32_t>(t + 0x1234),
             tm.lfoPositions[t][0]},
            {track.lfo2Target, track.lfo2Shape, track.lfo2Depth, static_cast<std::uint32_t>(t + 0x5678),
             tm.lfoPositions[t][1]},
        };
        for (const Lfo& l : lfos) {
            // Only LFOs aimed at target 3 move the pan.
            if (l.target != 3) continue;
            const float d = clamp01(l.depth);
            // Depth counts toward the swing even in silence, so the possible width shows while the
            // pan itself rests at its base.
            swing += d;
            if (lfoLive && d > 0 && std::isfinite(l.position)) {
                const float w = lfoWave(l.shape, l.seed, l.position);
                if (std::isfinite(w)) s += d * w;
            }
        }
        f.pan = clampLo(s, -1, 1);
        f.panBase = clampLo(track.pan, -1, 1);
        f.panSwing = std::min(1.0f, swing);
        // Fades in between a swing of 0.02 and 0.12, with 0.07 giving half, instead of switching
        // on abruptly.
        f.panSwingGate = smoothstep01((f.panSwing - 0.02f) / 0.099999994f);
    }

    // Follows the filter's actual cutoff while the track sounds and falls back to the smoothed
    // setting otherwise. analogBlock reads it, so it must be set first.
    f.liveCutoff = f.cutoff;
    if (audible && tp && tm.filterCutoffs[t] > 0) f.liveCutoff = clampOr(tm.filterCutoffs[t], 20, 20000, 20);

    // A track that is no longer heard fades with the picture's visibility. The note fields are
    // then left alone, so no strike is shown.
    if (!audible) {
        f.energy *= f.visibility;
        f.envelope *= f.visibility;
        f.peak *= f.visibility;
    } else if (sounding && std::isfinite(tm.voiceSeconds[t]) && tm.voiceSeconds[t] >= 0) {
        f.noteAge = std::min(tm.voiceSeconds[t], 9.0f);
        f.noteVelocity = clamp01(tm.voiceVelocities[t]);
        f.envelopeStage = static_cast<std::uint8_t>(stage);
    }

    {
        float top = 0;
        for (float l : f.pitchLevels) top = std::max(top, l);
        // Guards the division by top; at or below this level the tone count keeps its default.
        if (top > 0.002f) {
            float count = 0;
            // A soft count of sounding classes: each adds 0 up to 12% of the loudest and 1 from
            // 35%, so 23.5% adds 0.5 and the total does not jump as notes fade.
            for (float l : f.pitchLevels) count += smoothstep01((l / top - 0.12f) / 0.22999999f);
            f.toneCount = count;
        }
    }

    {
        float size = 0.55f;
        if (m) {
            const float p = m->pitch;
            // Size doubles every 24 semitones from 0.55 at pitch 60, so 84 gives 1.1. It is held
            // between 0.2475 and 1.21; a broken pitch counts as 0 and gets the smallest size.
            const float g = std::isfinite(p) && p >= 0 ? std::exp2((std::min(p, 127.0f) - 60) / 24) : 0.17677669f;
            size = g < 0.45f ? 0.2475f : std::min(g, 2.2f) * 0.55f;
        }
        f.sizeA = size * f.visibility;
        const float w = 2.5f * f.macros[1] + 0.5f;
        // Mode blends from the macro's factor w to plain sizeA: with the macro at 0.5, w is 1.75,
        // and at mode 1 the macro has no effect.
        f.sizeB = f.sizeA * (w + f.mode * (1 - w));
    }

    if (tp) f.trace = tm.trackTraces[t].data();

    if (m) {
        f.pitch = clampLo(m->pitch, 0, 127);
        f.pitchClass = static_cast<int>(std::lround(f.pitch)) % 12;
    } else if (audible && tp) {
        f.pitch = std::clamp(static_cast<float>(tm.voicePitches[t]), 0.0f, 127.0f);
        f.pitchClass = static_cast<int>(std::lround(f.pitch)) % 12;
    }

    const PitchBands bands = pitchBands(state.project, t);
    f.bandCount = bands.count;
    f.bandLow = bands.low;
    f.bandHigh = bands.high;
    // Finds the band nearest the voice: distance 0 inside a band, otherwise steps to its closer
    // edge, with the first band winning a tie.
    if (f.voicePitch >= 0) {
        const int v = std::clamp(tm.voicePitches[t], 0, 127);
        int best = 0, bestDistance = 1 << 30;
        for (int i = 0; i < bands.count; ++i) {
            const int d = v < bands.low[i] ? bands.low[i] - v : (v > bands.high[i] ? v - bands.high[i] : 0);
            if (d < bestDistance) best = i, bestDistance = d;
        }
        f.band = best;
    }
    // A still picture has no bulge history, so a note younger than 0.4 s gets one bulge, placed on
    // the band found above.
    if (!live && f.noteAge < 0.4f && f.band >= 0) {
        f.bulgeAge[0] = f.noteAge;
        f.bulgeVelocity[0] = f.noteVelocity;
        f.bulgeTravel[0] = 1;
        f.bulgeBranch[0] = static_cast<std::uint8_t>(f.band);
        f.bulgeKind[0] = 3;
    }
    if (!live) f.note = clampLo((f.voicePitch >= 0 ? f.voicePitch : f.pitch) + f.transpose, 0, 127);

    const float fine = std::isfinite(track.fine) ? std::clamp(track.fine, -100.0f, 100.0f) * 0.01f : -1.0f;
    // Removes the fixed tuning, so only the played bend remains: 7.5 with transpose 7 and fine 0.2
    // leaves 0.3.
    if (sounding) f.bend = clampLo(tm.voiceBends[t] - f.transpose - fine, -4, 4);

    // Still forge values, with hammer and trolley together on the tuned pitch; the live block
    // below replaces them.
    f.forgeHammer = f.forgeTrolley = clampLo(f.pitch + f.transpose + fine, 0, 140);
    f.blow = f.noteAge;
    // Same attack fade as in updateForge, so a still strike is as strong as a live one: attack
    // 0.19 halves it.
    f.blowVelocity = f.noteVelocity * (1 - clamp01((f.attack - 0.04f) / 0.3f));
    f.press = f.envelopeStage >= 1 && f.envelopeStage <= 4 && f.visibility > 0 && f.macros[1] > 0.02f ? 1.0f : 0.0f;

    if (k == 7 && m && m->visual.kind == 7) {
        const VisualMotion::ForgeMotion& fm = m->visual.forge;
        f.forgeHammer = clampLo(m->visual.hammer.value, 0, 140);
        f.forgeTrolley = clampLo(m->visual.trolley.value, -20, 160);
        f.blow = clampLo(fm.blow, 0, 9);
        f.blowVelocity = clamp01(fm.blowVelocity);
        f.grind = clamp01(fm.grind);
        f.screech = clamp01(fm.screech);
        f.press = clampLo(fm.press.value, -0.5f, 1.5f);
        f.blows = fm.blows;
        for (int i = 0; i < 16; ++i) {
            f.burstAge[i] = clampLo(fm.burstAge[i], 0, 9);
            // Levels are stored as bytes, so 255 becomes 1 again.
            f.burstLevel[i] = fm.burstLevel[i] / 255.0f;
            f.burstSeed[i] = fm.burstSeed[i];
        }
    }

    // The blocks run this late because they read values settled above, such as pitch, liveCutoff,
    // noteAge and visibility.
    if (k == 5) swarmBlock(f, m, live);
    if (k == 0) analogBlock(f, state, track, tm, live, sounding, audible && tp);
    if (k == 2) tineBlock(f, state, track, tm, m, audible && tp);
    if (k == 8 && !live) riftWave(f, state, track, tm, sounding);
    if (k == 4) wavetableNotes(f, tm, audible && tp, sounding);

    if (!live) {
        const int pc = static_cast<int>(std::lround(f.pitch)) % 12;
        // Without springs, hammer, trolley and drop all rest on the pitch class, on the same 0..11
        // scale the heads use.
        f.hammer = f.trolley = f.dropX = static_cast<float>(pc);
        f.lift = f.dropFrom = f.envelopeStage >= 1 && f.envelopeStage <= 3 ? 0.0f : 1.0f;
        if (k == 0 && audible && tp) heads(f, tm, t, pc);
    }
    f.mono = track.voiceMode == 1 || track.voiceMode == 2 || track.polyphony < 2 ? 1 : 0;
    // The first mouth is present at least fully, even while its spring is still below 1; overshoot
    // above 1 is kept.
    f.mouths[0].presence = std::max(f.mouths[0].presence, 1.0f);
    // Needs mono and the pitch, levels and note fields, so it comes last.
    if (k == 6 && !live) mouths(f);
    return f;
}

}  // namespace kelvo::display::visuals::line
