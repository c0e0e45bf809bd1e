// The VOICE mouths' motion: pitch classes claim mouths, the springs open them with their
// loudness, the mouths spread by pitch and breathe puffs and waves toward their neighbours.
#include "display/motion/voice_motion.h"

#include <algorithm>
#include <cmath>

#include "display/motion/pitch_bands.h"
#include "display/pictures/film_strip.h"
#include "display/pictures/mouth_shape.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

using Mouth = VisualMotion::Mouth;
using Particle = VisualMotion::Particle;

constexpr int kOrder[5] = {0, 2, 1, 4, 3};  // the order free mouths are claimed in

// The springs are chained: the jaw follows the loudness, the lips follow the jaw and the corners
// follow the lips. Each reads the value just stepped, so the order of the three calls sets the lag
// between them.
void openSprings(Mouth& mo, float level, float dt) {
    const float opened = 2.4f * level;
    // The opening is full from a level of about 0.42 up; a level of 0.25 gives 0.6, and the power
    // lifts that to about 0.70. A negative or non-finite level closes the mouth, so pow never gets
    // a negative base.
    const float jaw = std::isfinite(opened) && opened >= 0 ? std::pow(std::min(opened, 1.0f), 0.7f) : 0.0f;
    springStep(mo.jaw, jaw, dt, 0.13f, 0.5f);
    springStep(mo.lips, mo.jaw.value, dt, 0.2f, 0.36f);
    springStep(mo.corner, mo.lips.value, dt, 0.3f, 0.42f);
}

}  // namespace

// Repeatable draw: n is the running emission count and k picks a separate draw for the same
// particle, so size, length and life do not move together.
float particleDraw(std::uint32_t n, int k) {
    return visuals::line::cellHash(n, 0x9E3779B9u + static_cast<std::uint32_t>(k) * 0x9E37u);
}

// Advances all mouths by one frame. Sounding flags are settled first, since the jaw springs,
// presence, places and emission follow from them in that order. Emission also needs the stepped
// places, because a mouth's room depends on where its neighbours stand now. The caller's e is
// changed: e[1] may lose its modulated part.
void updateMouths(VisualMotion& v, const VoiceInput& in, float e[4]) {
    const Track& track = *in.track;
    const Telemetry& tm = *in.telemetry;
    const int t = in.slot;
    const float dt = in.dt;
    const bool audible = in.audible;
    const int stage = tm.envelopeStages[t];
    const bool poly = track.polyphony > 1 && track.voiceMode != 1 && track.voiceMode != 2;

    float E[12];
    float M = 0;
    for (int j = 0; j < 12; ++j) M = std::max(M, E[j] = clamp01(tm.pitchEnergies[t][j]));
    // Silence makes M zero and leaves active empty, so no mouth counts as sounding and the levels
    // drop to 0, whatever energies are still reported.
    if (!audible) M = 0;
    bool active[12] = {};
    if (poly && audible)
        for (int j = 0; j < 12; ++j) active[j] = E[j] > std::max(0.12f * M, 0.002f);
    // The pitch splits into class and octave base: 64 gives class 4 and base 60.
    const int pv = std::clamp(tm.voicePitches[t], 0, 127);
    const int pc = pv % 12, octave = 12 * (pv / 12);
    const float y = clampLo(tm.voiceSeconds[t], 0, 9);
    const float vel = clamp01(tm.voiceVelocities[t]);
    const float loud = std::max(vel, 0.5f);
    const float B = clamp01(v.macros[0].value);

    // The part of VOWEL the voice's modulation takes away.
    float offset = 0;
    // Only when e[1] is exactly the effective parameter is the modulation split off. With 0.3
    // effective and an engine value of 0.5, the offset is -0.2, e[1] becomes 0.5 and the spring
    // heads for -0.2. Otherwise e[1] stays and the spring returns to 0.
    if (audible && stage != 0 && e[1] == clamp01(tm.effectiveEngineParams[t][1]))
        offset = e[1] - clamp01(tm.engineValues[t][1]);
    e[1] -= offset;
    springStep(v.vowelMod, offset, dt, 0.08f, 0.5f);

    float aged[5];
    // The copy must be taken before any claim or note start rewrites an age: further down, an age
    // below its copy is what marks a mouth as struck this frame.
    for (int k = 0; k < 5; ++k) aged[k] = v.mouths[k].age = std::min(clampOr(v.mouths[k].age, 0, 9, 9) + dt, 9.0f);

    float level0 = 0;
    if (poly) {
        // A silent mouth keeps its pitch class until it has faded, so a class that comes back in
        // that time gets the same mouth again.
        for (Mouth& mo : v.mouths) mo.sounding = mo.pc >= 0 && mo.pc <= 11 && active[mo.pc];
        for (int j = 0; j < 12; ++j) {
            if (!active[j]) continue;
            bool held = false;
            for (const Mouth& mo : v.mouths) held |= mo.sounding && mo.pc == j;
            if (held) continue;
            Mouth* free = nullptr;
            for (int k : kOrder)
                if (!v.mouths[k].sounding) {
                    // A mouth that is still closing can be claimed too. Its springs are left
                    // alone, so it opens and moves on from where it is.
                    free = &v.mouths[k];
                    break;
                }
            if (!free) continue;  // a sixth class is not shown
            free->pc = static_cast<std::int8_t>(j);
            free->sounding = true;
            // Only the voice's own pitch has a known age and velocity. Other classes count as
            // struck now, at no less than half velocity, in the voice's octave: with pitch 64,
            // class 2 becomes 62. The cap matters in the top octave, where 120 + 11 would pass
            // 127.
            if (j == pc && stage >= 1 && stage <= 3) {
                free->age = y;
                free->velocity = vel;
                free->pitch = static_cast<std::int8_t>(pv);
            } else {
                free->age = 0;
                free->velocity = loud;
                free->pitch = static_cast<std::int8_t>(std::min(octave + j, 127));
            }
        }
        // A repeated note finds its class already held and is skipped by the claim loop, so its
        // new strike is entered here.
        if (in.noteStart)
            for (Mouth& mo : v.mouths)
                if (mo.sounding && mo.pc == pc) {
                    mo.age = y;
                    mo.velocity = vel;
                    mo.pitch = static_cast<std::int8_t>(pv);
                }
        const Mouth& first = v.mouths[0];
        if (first.sounding) level0 = E[std::clamp<int>(first.pc, 0, 11)];
    } else {
        Mouth& first = v.mouths[0];
        first.sounding = M > 0.002f;
        if (in.noteStart) {
            first.age = y;
            first.velocity = vel;
            first.pitch = static_cast<std::int8_t>(pv);
            first.pc = static_cast<std::int8_t>(pc);
        } else if (in.glide) {
            // A glide counts as a softer strike. With neither a note start nor a glide, the pitch
            // and class stay as they were.
            first.age = 0;
            first.velocity = 0.7f * vel;
            first.pitch = static_cast<std::int8_t>(pv);
            first.pc = static_cast<std::int8_t>(pc);
        }
        for (int k = 1; k < 5; ++k) v.mouths[k].sounding = false;
        level0 = M > 0.002f ? M : 0.0f;
    }

    // Mouth 0 never fades.
    {
        Mouth& mo = v.mouths[0];
        openSprings(mo, level0, dt);
        if (mo.presence.value >= 1) springStep(mo.presence, 1, dt, 0.42f, 1);
        else springStep(mo.presence, 1, dt, 0.3f, 0.42f);
        if (mo.presence.value < 0) mo.presence = Spring{};
    }
    for (int k = 1; k < 5; ++k) {
        Mouth& mo = v.mouths[k];
        const float level = poly && mo.sounding ? E[std::clamp<int>(mo.pc, 0, 11)] : 0.0f;
        openSprings(mo, level, dt);
        // Presence starts to fall only once the note is over and both jaw and lips have nearly
        // closed.
        const bool stays = mo.sounding || mo.jaw.value > 0.04f || mo.lips.value > 0.04f;
        const float target = stays ? 1.0f : 0.0f;
        if (mo.presence.value < target) springStep(mo.presence, target, dt, 0.3f, 0.42f);
        else springStep(mo.presence, target, dt, 0.42f, 1);
        if (mo.presence.value < 0) mo.presence = Spring{};
        if (mo.presence.value <= 0 && !stays) mo.pc = -1;
    }

    // Places by pitch; a mouth that only now shows up starts at its place.
    {
        float pitches[5], weights[5], x[5];
        for (int k = 0; k < 5; ++k) {
            pitches[k] = v.mouths[k].pitch;
            // Presence serves as weight, so the places shift gradually as mouths come and go.
            // Outside poly mode only mouth 0 counts.
            weights[k] = k == 0 ? 1.0f : (poly ? clamp01(v.mouths[k].presence.value) : 0.0f);
        }
        visuals::line::spreadFigures(pitches, weights, x);
        springStep(v.mouths[0].place, x[0], dt, 0.24f, 0.9f);
        for (int k = 1; k < 5; ++k) {
            Mouth& mo = v.mouths[k];
            if (!poly || mo.presence.value < 0.02f) mo.place = Spring{x[k], 0};
            else springStep(mo.place, x[k], dt, 0.24f, 0.9f);
        }
    }

    if (dt > 0)
        for (Particle& p : v.particles) {
            // The particle array is shared; other kinds are left to their own motions. Only the
            // age advances here: x stays at the starting point, and vx holds the whole signed
            // distance to cover, not a speed.
            if (p.kind != 4 && p.kind != 1) continue;
            p.age += dt;
            if (p.age >= p.life || !std::isfinite(p.x) || std::fabs(p.x) > 2000) p = Particle{};
        }

    float presenceSum = 0;
    if (poly)
        for (int k = 1; k < 5; ++k) presenceSum += clamp01(v.mouths[k].presence.value);
    // Mouths shrink as more show: 58 alone, about 46.8 with one full neighbour, about 29.6 with
    // four.
    const float u = 58 / (1 + 0.24f * std::max(presenceSum, 0.0f));
    const bool big = B > 0.5f;
    const float rowBase = big ? 8.0f : 9.0f, rowSpread = big ? 6.0f : 4.0f, rowCap = big ? 5.0f : 3.0f;
    const std::array<float, 4> knobs = {clamp01(e[0]), clamp01(e[1]), clamp01(e[2]), clamp01(e[3])};

    for (int k = 0; k < 5; ++k) {
        Mouth& mo = v.mouths[k];
        const bool on = mo.sounding && mo.presence.value > 0.5f && (poly || k == 0);
        const float phi = on ? B * clamp01(mo.jaw.value) : 0.0f;
        if (!std::isfinite(mo.flow) || !std::isfinite(mo.credit)) mo.flow = mo.credit = 0;
        if (dt > 0) {
            const float tau = phi > mo.flow ? 0.12f : 0.08f;
            // The exponential step makes the smoothing independent of frame rate: about 63 % of
            // the gap closes in tau seconds, however they are divided.
            mo.flow += (phi - mo.flow) * (1 - std::exp(-dt / tau));
            if (phi == 0 && mo.flow < 0.002f) mo.flow = 0;
        }
        if (!on || !(dt > 0)) {
            // Dropping the owed breath keeps a mouth from releasing a leftover particle the moment
            // it sounds again.
            mo.credit = 0;
            continue;
        }
        // The shape is computed from this frame's springs so that particles start at the lips'
        // edge. The 1.8 limit leaves room for springs that overshoot 1.
        visuals::line::LineFrame::Mouth shown;
        shown.presence = mo.presence.value;
        shown.jaw = clampLo(mo.jaw.value, 0, 1.8f);
        shown.lips = clampLo(mo.lips.value, 0, 1.8f);
        shown.corner = clampLo(mo.corner.value, 0, 1.8f);
        shown.age = mo.age;
        shown.velocity = mo.velocity;
        shown.pitch = mo.pitch;
        shown.place = std::isfinite(mo.place.value) ? mo.place.value : 240.0f;
        shown.sounding = 1;
        const visuals::line::MouthShape shape = visuals::line::mouthShape(knobs, shown, v.vowelMod.value, 0, 0, u);
        const float x0 = shape.x, w = shape.halfWidth;
        // Room toward a side, short of the next mouth that shows.
        const auto reach = [&](float side) {
            // The picture's usable width runs from 12 to 468. A neighbour 100 away with u at 40
            // leaves 100 - 46 = 54. The result can be negative, so callers clamp it at 0.
            float room = side > 0 ? 468 - x0 : x0 - 12;
            for (int j = 0; j < 5; ++j) {
                if (j == k || (j > 0 && !(v.mouths[j].presence.value > 0.3f))) continue;
                const float d = side * (v.mouths[j].place.value - x0);
                if (d > 0) room = std::min(room, d - 1.15f * u);
            }
            return room;
        };

        // At full flow 30 particles are owed per second, one every second frame at 60 frames per
        // second. The cap of 2 limits the burst after a long frame.
        mo.credit = std::min(mo.credit + 30 * dt * mo.flow, 2.0f);
        while (mo.credit >= 1) {
            mo.credit -= 1;
            const std::uint32_t n = v.emitted;
            const float side = (n & 1u) ? 1.0f : -1.0f;
            const float length = std::min(std::max(reach(side) - 1.05f * w, 0.0f),
                                          u * (1.9f * mo.flow + 0.9f) * (0.4f * particleDraw(n, 2) + 0.8f));
            if (length >= 0.25f * u) {
                Particle& p = particleSlot(v);
                p = Particle{};
                p.x = x0 + 1.05f * side * w;
                p.y = rowBase + std::min(rowCap, rowSpread * particleDraw(n, 1));
                p.vx = side * length;
                p.life = 0.08f * particleDraw(n, 4) + 0.2f;
                p.size = (0.35f * B + 0.25f) * u * (0.6f * particleDraw(n, 5) + 0.7f);
                p.strength = 0.2f * B + 0.8f;
                p.kind = 4;
            }
            // Counted even when there was no room, since the count's lowest bit picks the side: a
            // blocked side would otherwise be tried again and again.
            ++v.emitted;
        }

        if (mo.age < aged[k] - 0.0001f && B > 0.02f)
            for (float side : {-1.0f, 1.0f})
                for (int wave = 0; wave < 2; ++wave) {
                    const std::uint32_t n = v.emitted;
                    const float length = std::min(
                        std::max(reach(side) - 1.05f * w, 0.0f),
                        (1.4f * B + 1.6f) * u * (0.4f * mo.velocity + 0.6f) * (0.2f * particleDraw(n, 3) + 0.9f));
                    // Leaves only the wave loop, so the other side still gets its try.
                    if (!(length >= 0.3f * u)) break;
                    Particle& p = particleSlot(v);
                    p = Particle{};
                    p.x = x0 + 1.05f * side * w;
                    p.y = wave == 0 ? 10.0f : 11.0f;
                    p.vx = side * length;
                    p.life = 0.06f * particleDraw(n, 6) + 0.36f;
                    p.size = (0.5f * B + 0.6f) * u;
                    p.strength = std::min((0.3f * B + 0.7f) * mo.velocity, 1.0f);
                    p.kind = 1;
                    ++v.emitted;
                }
    }

    // Quiver from fast bends and vowel movement.
    const float bend = std::isfinite(tm.voiceBends[t]) ? std::clamp(tm.voiceBends[t], -96.0f, 96.0f) : -96.0f;
    // A note start may jump to a new bend, which must not read as a fast movement. The bend is
    // stored regardless, so the next frame measures from the new value.
    const float speed = dt > 0 && audible && !in.noteStart ? std::fabs(bend - v.bend) / dt : 0.0f;
    v.bend = bend;
    // A bend speed of 3 per second gives 0.5 and a vowel velocity of 5 adds 0.3, in all 0.8. Vowel
    // movement alone reaches at most 0.6.
    const float target =
        audible ? std::min(std::min(speed / 6, 1.0f) + 0.6f * std::min(std::fabs(v.vowelMod.velocity) / 10, 1.0f), 1.0f)
                : 0.0f;
    if (dt > 0) {
        const float tau = target > v.quiver ? 0.04f : 0.18f;
        v.quiver += (target - v.quiver) * (1 - std::exp(-dt / tau));
        if (!std::isfinite(v.quiver)) v.quiver = 0;
        if (target == 0 && v.quiver < 0.003f) v.quiver = 0;
    }
}

// Gives the first free slot, or else the particle that has used up the largest share of its life:
// 0.10 of 0.20 s goes before 0.12 of 0.36 s. The slot may still hold old values of any kind, so
// the caller must reset it.
Particle& particleSlot(VisualMotion& v) {
    int best = 0;
    float most = -1;
    for (int i = 0; i < 48; ++i) {
        const Particle& p = v.particles[i];
        if (p.kind == 0) return v.particles[i];
        const float spent = p.life > 0 ? p.age / p.life : 1e9f;
        if (spent > most) most = spent, best = i;
    }
    return v.particles[best];
}

}  // namespace kelvo::display
