// The RIFT film: it feeds with the sound's level and attack, is printed with marks spaced by the
// sounding pitch, and is cut at the blade on new notes, engine cuts, re-attacks and every piece
// length, each cut throwing a piece of film.
#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/motion/motion.h"
#include "display/motion/rift_path.h"
#include "display/motion/song_lookahead.h"
#include "display/pictures/film_strip.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

using Piece = VisualMotion::Piece;

constexpr float kPi = 3.14159265f;

// Pitch 60 prints a mark every 24 px, each octave up 0.62 times as far apart.
float markSpacing(float pitch) {
    // The negated test also catches NaN, which would pass through the clamp below.
    if (!(pitch >= 0)) return 64;
    // Pitch 72 gives 24 * 0.62 = 14.88; pitch 96 would give about 5.7 and is held at 7.
    return std::clamp(24 * std::pow(0.62f, (std::min(pitch, 127.0f) - 60) / 12), 7.0f, 64.0f);
}

// The marks form a ring of 40 in which a new mark replaces the oldest. The mark takes v.wave as
// its spacing, so v.wave must be set before the call.
void printMark(VisualMotion& v, float at) {
    v.marks[v.markNext % 40] = at;
    v.markWaves[v.markNext % 40] = v.wave;
    v.markNext = static_cast<std::uint8_t>((v.markNext + 1) % 40);
    v.markCount = static_cast<std::uint8_t>(std::min(v.markCount + 1, 40));
}

const Telemetry& noTelemetry() {
    static const Telemetry empty{};
    return empty;
}

}  // namespace

// Positions on the film are measured in fed length: v.fed is the film now at the gate, v.fed - run
// the film at the blade and v.end the free end. A mark keeps its number while v.fed grows. The
// steps depend on their order: feed, print, detect cuts, then cut.
void Display::updateRift(const State& state, float dt, bool audible, bool reset) {
    using visuals::line::cellHash;
    VisualMotion& v = motion_.visual;
    const MotionSnapshot& m = motion_;
    const Track& track = shownTrack(state);
    const int t = clampTrack(state.track);
    const Telemetry& tm = state.telemetry ? *state.telemetry : noTelemetry();
    const visuals::line::RiftPath& path = visuals::line::riftPath();
    const float gate = path.gateArc, blade = path.bladeArc, run = blade - gate;
    const std::uint32_t voice = tm.envelopeVoices[t];
    const Telemetry::RiftCut& engineCut = tm.riftCuts[t];
    const int stage = audible ? tm.envelopeStages[t] : 0;
    const bool sounding = audible && stage >= 1 && stage <= 4;
    const float m1 = clamp01(v.macros[1].value), m2 = clamp01(v.macros[2].value), m3 = clamp01(v.macros[3].value);
    const float pieceLength = 9 + 33 * (1 - m2);

    // Beyond an asked reset, this recovers from a state that is not finite or far outside the
    // range the rebasing below keeps.
    if (reset || !std::isfinite(v.fed) || !std::isfinite(v.end) || std::fabs(v.fed) > 1000000) {
        // The strip as a still picture: marks spaced by the middle of the track's notes.
        int least = 128, greatest = -1;
        if (state.project) {
            const Project& p = *state.project;
            const auto [first, last] = trackNoteRange(p, t);
            for (int i = first; i < last; ++i) {
                if (p.notes[i].note.velocity == 0) continue;
                least = std::min<int>(least, p.notes[i].note.pitch);
                greatest = std::max<int>(greatest, p.notes[i].note.pitch);
            }
        }
        const float middle = greatest < 0 ? 60.0f : (least + greatest) / 2.0f;
        const float shift =
            std::isfinite(track.transpose) ? std::clamp(std::round(track.transpose), -48.0f, 48.0f) : 0.0f;
        v.wave = markSpacing(std::clamp(middle + shift, 0.0f, 127.0f));
        v.fed = v.reel = 0;
        v.markNext = v.markCount = 0;
        v.marks.fill(0);
        v.markWaves.fill(0);
        // Printing runs from the oldest mark to the one at 0, so the newest is written last and
        // the ring stays in order.
        for (int n = 39; n >= 0; --n)
            if (n * v.wave < run + 60) printMark(v, -n * v.wave);
        v.printed = 0;
        // Leaves 8 px of film past the blade, as v.fed is 0 here.
        v.end = gate - blade - 8;
        v.pieces.fill(Piece{});
        v.filmSpeed = Spring{};
        v.strike = 0;
        v.sharp = 1;
        // Taking over the present count and voice keeps earlier cuts and a note already running
        // from causing a cut right after the reset.
        v.cuts = engineCut.count;
        v.cutVoice = voice;
        v.pieceSerial = 0;
        v.cut = v.sinceCut = 9;
    }

    const float step = std::max(dt, 0.0f);
    v.cut = std::min(clampOr(v.cut, 0, 9, 9) + step, 9.0f);
    v.sinceCut = std::min(clampOr(v.sinceCut, 0, 9, 9) + step, 9.0f);

    for (Piece& p : v.pieces) {
        if (!p.live) continue;
        p.age += dt;
        p.x += dt * p.vx;
        // 410 is half of 820, the exact fall for constant acceleration. It needs the old p.vy, so
        // the speed is updated after the position.
        p.y += dt * p.vy + 410 * dt * dt;
        p.vy += 820 * dt;
        p.angle += dt * p.spin;
        // The negated comparison also clears a piece whose age or life is NaN.
        if (!(p.age < p.life) || p.y > 190 || p.x > 520 || !std::isfinite(p.x) || !std::isfinite(p.y)) p = Piece{};
    }

    // The sound: its level and the lowest sounding pitch.
    float level = 0, pitch = -1, bend = 0;
    if (sounding) {
        level = m.visibility * clamp01(std::max(m.envelopeLevel, m.energy));
        const int count = std::min<int>(tm.noteCount[t], 6);
        // Very young notes count even while their level is still near zero, so the pitch is known
        // from the start of an attack.
        for (int i = 0; i < count; ++i)
            if (tm.noteLevels[t][i] > 0.01f || tm.noteSeconds[t][i] < 0.05f)
                pitch = pitch < 0 ? tm.notePitches[t][i] : std::min<float>(pitch, tm.notePitches[t][i]);
        if (pitch < 0) pitch = static_cast<float>(std::clamp(tm.voicePitches[t], 0, 127));
        bend = std::isfinite(tm.voiceBends[t]) ? std::clamp(tm.voiceBends[t], -48.0f, 48.0f) : -48.0f;
    }

    // Speed: a sharp attack runs the film fast, a high MATTER and long pieces slower.
    const float attack = std::isfinite(track.attack) && track.attack >= 0 ? std::min(track.attack, 10.0f) : 0.0f;
    // F is 1 for attacks up to 0.01 s and falls to 0 at 0.3 s. It makes `a`, the least wait
    // between reported cuts, run from 0.11 s to 0.9 s.
    const float F = 1 - smoothstep01((attack - 0.01f) / 0.29f);
    const float a = 0.9f - 0.79f * F;
    // The feed is tied to the piece length and the lower of two cut rates. With F = 1, m1 = 0 and
    // pieceLength 42, E is about 110, so 140 * F sets the target instead.
    const float E = 0.65f * pieceLength * std::min(1 / (((1 - m1) * 0.23f + 0.024f) * 0.975f), 1 / a);
    springStep(v.filmSpeed, level * std::max(E, 140 * F), dt, 0.3f, 1);
    if (v.filmSpeed.value < 0) v.filmSpeed = Spring{};

    const float fed = step * v.filmSpeed.value;
    v.fed += fed;
    v.reel += fed / 37;
    if (v.reel > 1000) v.reel = std::fmod(v.reel, 2 * kPi);
    // Near 200000 neighbouring floats are 1/64 apart, and small feeds would be lost as the number
    // grew. A value of 200100 gives G = 190080 and goes on from 10020.
    if (v.fed > 200000) {
        // Rebased by whole multiples of 440 so nothing on screen moves.
        const float G = std::floor((v.fed - 10000) / 440) * 440;
        // Everything measured along the film has to shift by the same G, or distances such as
        // v.fed - v.printed would jump.
        v.fed -= G;
        v.end -= G;
        v.printed -= G;
        for (float& mark : v.marks) mark -= G;
        for (Piece& p : v.pieces) p.seed -= G;
    }

    // Marks.
    const bool newNote = audible && stage >= 1 && stage <= 3 && voice != v.cutVoice;
    if (pitch >= 0) {
        const float tear = engineCut.tear;
        // One unit of tear shifts the spacing by an octave; the shift stays within 48 semitones
        // either way.
        const float tearShift = std::isfinite(tear) && tear >= -4 ? 12 * std::min(tear, 4.0f) : -48.0f;
        v.wave = markSpacing(pitch + bend + tearShift);
        if (newNote || std::fabs(pitch - v.note) >= 0.5f) {
            // A change within 4 px of the last mark prints no second one; the newest mark, one
            // slot behind markNext, takes the new spacing instead.
            if (v.fed - v.printed > 4) {
                printMark(v, v.fed);
                v.printed = v.fed;
            } else if (v.markCount > 0) {
                v.markWaves[(v.markNext + 39) % 40] = v.wave;
            }
            v.note = pitch;
        }
    }
    // Marks missed within a frame are printed at their exact places, whatever the frame rate: with
    // wave 24, printed 20 and fed 100 they fall at 44, 68 and 92. More than 40 would only
    // overwrite each other.
    for (int n = 0; n < 40 && v.wave <= v.fed - v.printed; ++n) {
        v.printed += v.wave;
        printMark(v, v.printed);
    }
    // Skips what is left after 40 marks but keeps the rhythm, leaving less than one spacing open.
    if (v.wave <= v.fed - v.printed) v.printed = v.fed - std::fmod(v.fed - v.printed, v.wave);

    // Cut detection: the engine's own reports, or a level gate when the picture stands in.
    const bool engineCutSeen = audible && engineCut.count != v.cuts && voice == v.cutVoice;
    bool levelCut = false;
    if (pictureKind(track) == track.engine) {
        v.cuts = engineCut.count;
        // The voice is taken over only while sounding, so one that changed in silence still counts
        // as new when it is heard.
        if (sounding) v.cutVoice = voice;
    } else {
        const float K = sounding ? clampLo(tm.peaks[t], 0, 4) : 0.0f;
        if (reset) {
            v.gateHigh = v.gateLow = K;
            v.gateArmed = false;
        } else if (!sounding) {
            v.gateHigh = v.gateLow = 0;
            v.gateArmed = false;
        } else {
            v.gateHigh = std::max(v.gateHigh, K);
            // The gate arms once the peak drops below 0.6 of its highest, then follows the lowest
            // value. From a high of 0.5 it arms under 0.3; if the low is 0.2, a rise above 0.33 is
            // a cut.
            if (!v.gateArmed && K < 0.6f * v.gateHigh) {
                v.gateArmed = true;
                v.gateLow = K;
            }
            if (v.gateArmed) {
                v.gateLow = std::min(v.gateLow, K);
                levelCut = K > 0.04f && K > 1.6f * v.gateLow + 0.01f && voice == v.cutVoice;
            }
            if (newNote || levelCut) {
                // Starting again from the present peak keeps one rise from cutting twice.
                v.gateArmed = false;
                v.gateHigh = v.gateLow = K;
            }
        }
        // The engine's count is followed here too, so switching to its own picture does not show
        // old cuts as a new one.
        v.cuts = engineCut.count;
        if (sounding) v.cutVoice = voice;
    }
    const bool reported = pictureKind(track) == track.engine ? engineCutSeen : levelCut;

    // Cut decision.
    const float B = v.fed - run;
    // J is the film hanging past the blade. Cuts by note or report need more than 1.5 px of it.
    const float J = B - v.end;
    float strength = -1, sharpness = 0;
    // The first case that fits wins: a new note with a sharp attack, then a reported cut, then
    // plain length. Only the reported cut has to wait `a` seconds since the last one.
    if (newNote && F > 0.3f && J > 1.5f) {
        strength = F * clamp01(tm.voiceVelocities[t]);
        sharpness = F;
    } else if (reported && v.sinceCut >= a && J > 1.5f) {
        strength = std::min(1.1f * m2 + 0.25f + 1.5f * m1 * m1, 1.0f) * std::max(level, 0.35f);
        sharpness = 0.85f * F + 0.15f;
    } else if (J >= pieceLength) {
        strength = 0.45f * level;  // while it runs the film is cut into pieces of about V
        sharpness = 0.85f * F + 0.15f;
    }
    if (!(strength >= 0)) return;

    Piece* slot = nullptr;
    for (Piece& p : v.pieces)
        if (!p.live) {
            slot = &p;
            break;
        }
    // With all slots in use, the piece that has spent the largest share of its life gives way; a
    // life of zero counts as spent.
    if (!slot) {
        float most = -1;
        for (Piece& p : v.pieces) {
            const float spent = p.life > 0 ? p.age / p.life : 1e9f;
            if (spent > most) most = spent, slot = &p;
        }
    }
    Piece& p = *slot;
    p = Piece{};
    const float length = std::min(J, pieceLength + 2);
    p.length = std::max(length, 1.0f);
    p.x = 376 + length / 2;
    p.y = 112;
    p.seed = B;
    // The marks on the piece: the nearest to the cut, and the spacing to the next one.
    float first = length + 1;
    // Without a mark on the piece, `first` stays at length + 1, just beyond its end.
    bool found = false;
    for (int i = 0; i < v.markCount; ++i) {
        // The distance runs from the cut towards the free end; it is negative for marks that have
        // not reached the blade.
        const float d = B - v.marks[i];
        if (d >= 0 && d <= length && (!found || d < first)) first = d, found = true;
    }
    p.first = first;
    float next = -1;
    for (int i = 0; i < v.markCount; ++i) {
        const float d = B - v.marks[i];
        // Marks less than 0.5 px beyond the first are passed over, so the spacing does not
        // collapse. With B = 100 and marks at 95 and 80, first is 5 and the spacing 15.
        if (d >= first + 0.5f && (next < 0 || d < next)) next = d;
    }
    p.wave = next >= 0 ? next - first : v.wave;
    p.life = 0.5f;
    p.angle = 0;
    p.strength = strength;
    p.live = true;
    const std::uint32_t n = v.pieceSerial;
    const float r1 = cellHash(n, 0x9e3817f0u), r2 = cellHash(n, 0x9e38b627u);
    const float r3 = cellHash(n, 0x9e39545eu), r4 = cellHash(n, 0x9e39f295u);
    // Negative angles point up, as y grows downward: from -0.27 rad at m3 = 0 to -1.37 rad at m3 =
    // 1.
    const float heading = -0.15f - (1.1f * m3 + 0.12f);
    const float speed = (270 * sharpness * strength + 110) * (0.3f * r1 + 0.85f);
    p.vx = speed * std::cos(heading) + 0.25f * v.filmSpeed.value + 90 * m2 * (r2 - 0.5f);
    p.vy = speed * std::sin(heading) + 140 * m2 * (r3 - 0.5f);
    p.spin = (16 * m2 + 1) * (r4 - 0.5f) * (0.6f * strength + 0.4f);
    const float z = engineCut.speed;
    // Speeds near zero are left out because of the division. A speed of 2 gives a stretch of about
    // 0.73, a speed of 0.5 about 1.37.
    if (std::isfinite(z) && std::fabs(z) > 0.01f) {
        p.stretch = std::clamp(std::pow(1 / std::fabs(z), 0.45f), 0.55f, 2.0f);
        p.flip = z < 0.55f ? kPi : 0.0f;
    }
    ++v.pieceSerial;
    // The free end is now at the blade, so J starts again from zero.
    v.end = B;
    v.cut = v.sinceCut = 0;
    v.strike = strength;
    v.sharp = sharpness;
}

}  // namespace kelvo::display
