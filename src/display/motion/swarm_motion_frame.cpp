// The flock follows the sounding pitches, breathes and flows, and is struck by notes.
#include "display/motion/swarm_motion_frame.h"

#include <algorithm>
#include <cmath>

#include "display/motion/note_heads.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

using visuals::line::SwarmInput;
using visuals::line::SwarmShape;

// Drives the flock from the music, one display frame at a time. restartSwarmFrame puts springs,
// phases and birds straight into a settled state; stepSwarmFrame then advances them: springs
// follow the chord and macros, phases flow, a note event pushes anchors and birds, and
// fixed-length steps of updateSwarm move the birds. Both get their geometry through
// swarmFrameShape, and all state lives in the VisualMotion. Once everything is still, bird
// stepping stops until something moves again.
constexpr float kFlowPeriod = 402.12387f;  // 128 pi: the flock repeats with the flow phase
constexpr float kStep = 0.008333334f;      // birds move at 120 steps per second
constexpr int kMaxSteps = 24;

// Keeps a phase in one turn, also for negative input: -0.25 becomes 0.75. Non-finite values
// restart at 0.
float frac(float v) {
    const float f = v - std::floor(v);
    return std::isfinite(f) ? f : 0.0f;
}

// Reads the springs and not their targets, so the flock's height glides along with the pitches.
float meanHeight(const VisualMotion& v) {
    std::array<float, 4> p{}, w{};
    for (int k = 0; k < 4; ++k) {
        p[k] = v.swarmPitch[k].value;
        w[k] = v.swarmWeight[k].value;
    }
    return visuals::line::swarmHeight(p, w);
}

void macroValues(const VisualMotion& v, float M[4]) {
    for (int i = 0; i < 4; ++i) M[i] = clamp01(v.swarmMacros[i].value);
}

void placeAtRest(VisualMotion& v, const SwarmShape& s) {
    for (std::uint32_t n = 0; n < v.swarmBirds.size(); ++n) {
        float x, y, z, flutter;
        visuals::line::birdPosition(s, visuals::line::birdTraits(n, s.macros[0]), x, y, z, flutter);
        v.swarmBirds[n] = {x, y, 0, 0};
    }
}

// Lands the spring on its target once it is close and slow.
void snap(Spring& s, float target, float within, float slow) {
    // A spring only creeps toward its target, while the rest test in stepSwarmFrame compares for
    // exact equality; without this landing the flock might not come to rest.
    if (std::fabs(s.value - target) < within && std::fabs(s.velocity) < slow) s = Spring{target, 0};
}

}  // namespace

// Anchor positions and velocities come from the springs, so pushes from a note show up in both the
// place and the banking of the flock.
SwarmShape swarmFrameShape(const VisualMotion& v) {
    SwarmInput in;
    for (int k = 0; k < 4; ++k) {
        in.pitch[k] = v.swarmPitch[k].value;
        in.pitchVelocity[k] = v.swarmPitch[k].velocity;
        in.weight[k] = v.swarmWeight[k].value;
    }
    in.lobes = v.swarmLobes.value;
    in.stir = v.swarmStir.value;
    in.flow = v.swarmFlow;
    in.rate = v.swarmRate;
    in.fold = v.swarmFold;
    in.breath = v.swarmBreath;
    in.beat = v.swarmBeat;
    for (int i = 0; i < 3; ++i) {
        in.centres[i] = {v.swarmX[i].value, v.swarmY[i].value, v.swarmZ[i].value};
        in.drift[i] = {v.swarmX[i].velocity, v.swarmY[i].velocity};
    }
    float M[4];
    macroValues(v, M);
    return visuals::line::swarmShape(in, M, v.swarmCalm);
}

void stepSwarmFrame(MotionSnapshot& m, const Track& track, const Telemetry& tm, int t, const SwarmFrameInput& in) {
    VisualMotion& v = m.visual;
    const float dt = in.dt > 0 ? in.dt : 0.0f;

    // In silence, or when no pitch is found, the last targets and count stay, so the flock holds
    // its form instead of dropping.
    if (in.audible) {
        float q[4];
        const int n = chordPitches(tm, t, in.chord, q, track.transpose);
        if (n > 0) {
            // Spare lobes repeat the last pitch: three notes 60, 64, 67 fill the targets as 60,
            // 64, 67, 67, while the fourth weight falls to 0.
            for (int k = 0; k < 4; ++k) v.swarmTarget[k] = q[std::min(k, n - 1)];
            v.swarmCount = static_cast<std::uint8_t>(n);
        }
    }
    for (int k = 0; k < 4; ++k) {
        springStep(v.swarmPitch[k], v.swarmTarget[k], dt, 0.55f, 1);
        springStep(v.swarmWeight[k], v.swarmCount > k ? 1.0f : 0.0f, dt, 0.8f, 1);
    }
    springStep(v.swarmLobes, v.swarmCount, dt, 0.9f, 1);

    // Despite its name the value rises with visible activity: energy 0.3 and envelope 0.4 at full
    // visibility give 1.8 * 0.3 = 0.54.
    const float calmTarget = clamp01(m.visibility) * clamp01(1.8f * std::max(m.energy, 0.5f * m.envelopeLevel));
    if (dt > 0) {
        // The exponential makes the smoothing independent of the frame rate.
        v.swarmCalm += (1 - std::exp(-dt / 0.4f)) * (calmTarget - v.swarmCalm);
        // Lands on the target exactly, since the rest test wants a true 0; the negated comparison
        // also replaces a NaN.
        if (!(std::fabs(v.swarmCalm - calmTarget) >= 0.0001f)) v.swarmCalm = calmTarget;
    }
    for (int i = 0; i < 4; ++i) {
        const float target = clamp01(v.macros[i].value);
        springStep(v.swarmMacros[i], target, dt, 1.1f, 1);
        snap(v.swarmMacros[i], target, 0.001f, 0.01f);
    }
    const float stirTarget = in.audible ? 1.0f : 0.0f;
    springStep(v.swarmStir, stirTarget, dt, stirTarget > v.swarmStir.value ? 0.6f : 2.2f, 1);
    // Stops an undershoot from running the flow backwards and gives the rest test an exact 0.
    if (v.swarmStir.value < 0) v.swarmStir = Spring{};

    float M[4];
    macroValues(v, M);
    const float stir = v.swarmStir.value;
    v.swarmRate = 0;
    if (dt > 0) {
        // The rate doubles per 36 semitones within 0.6..1.6; pitch 72 gives about 1.26.
        const float pitchFactor = clampOr(std::exp2((m.pitch - 60) / 36), 0.6f, 1.6f, 1);
        const float rate =
            (0.6f * M[0] + 0.55f) * stir * (0.1f * m.envelopeLevel + 0.04f + 1.6f * 0.66f * v.swarmCalm) * pitchFactor;
        v.swarmRate = std::isfinite(rate) ? rate : 0.0f;
        // Rates on the flow phase are multiples of 1/64, so after 128 pi each has made whole turns
        // and the wrap is invisible.
        float flow = std::fmod(v.swarmFlow + dt * v.swarmRate, kFlowPeriod);
        if (flow < 0) flow += kFlowPeriod;
        v.swarmFlow = std::isfinite(flow) ? flow : 0.0f;
        v.swarmFold = frac(v.swarmFold + dt * v.swarmRate * (0.16f * M[0] + 0.08f));
        const float breath = std::fmod(
            v.swarmBreath + dt * stir * (0.85f * v.swarmCalm + 0.15f) * (0.5f * M[0] + 0.25f) * 6.2831855f, 6.2831855f);
        v.swarmBreath = std::isfinite(breath) && breath >= 0 ? breath : 0.0f;
        const float f0 = tm.voiceFrequencies[t];
        const float bend = tm.voiceBends[t];
        // Bend is in semitones, 12 to the octave. The fallback 1/256 equals the factor at -96, the
        // lowest bend accepted.
        const float factor = std::isfinite(bend) && bend >= -96 ? std::exp2(std::min(bend, 96.0f) / 12) : 1.0f / 256;
        const float f = (std::isfinite(f0) && f0 > 1 ? std::min(f0, 1e6f) : 261.6f) * factor;
        const float y = (0.026f * M[3] + 0.0003f) * f;
        // The fraction stays below 1, so high notes cannot spin the pair faster than 0.045 turns
        // per second. With DETUNE 0.5 and 440 Hz, y is 5.85 and the fraction about 0.92.
        v.swarmBeat = frac(v.swarmBeat + dt * stir * 0.045f * y / (y + 0.5f));
    }
    const std::array<float, 9> anchors =
        visuals::line::swarmAnchors(v.swarmFlow, meanHeight(v), M[2], M[3], v.swarmBeat, stir);

    v.swarmSinceNote = std::min(v.swarmSinceNote + dt, 9.0f);
    v.swarmSinceStrike = std::min(v.swarmSinceStrike + dt, 9.0f);
    const float level = in.audible ? clampOr(tm.peaks[t], 0, 4, 0) : 0.0f;

    if (in.event) {
        // The slot just before puffNext, with wrap. The strike's place and power must share an
        // index with puffAge and puffVelocity, which the bird loop reads together.
        const int j = (v.puffNext + 3) % 4;
        // Events less than 0.05 s after the previous one count as the same attack and get no
        // strike.
        if (v.swarmSinceNote < 0.05f) {
            v.swarmPower[j] = 0;
        } else {
            const float vel = clamp01(tm.voiceVelocities[t]);
            // Compares the level with its smoothed past, so only a jump counts: 0.31 against 0.2
            // gives (0.11 - 0.02) / 0.18 = 0.5.
            const float rise = clamp01((level - v.swarmLevel - 0.02f) / 0.18f);
            const float attack = std::isfinite(track.attack) && track.attack > 0 ? std::min(track.attack, 10.0f) : 0.0f;
            // Slow attacks weaken the strike: none is lost up to 0.01 s, half at 0.08 s, and from
            // 0.15 s on s is 0.
            const float ramp = clamp01((attack - 0.01f) / 0.14f);
            const float s = (0.6f + 0.4f * smoothstep01(rise)) * (1 - smoothstep01(ramp));
            // Must be decided before the mean velocity takes in this note. A note of ordinary
            // loudness soon after another, without a pause, only nudges the flock.
            const bool quietFollowUp =
                v.swarmSilence <= 0.25f && vel <= v.swarmMeanVelocity + 0.1f && v.swarmSinceNote < 1.2f;
            const bool strike = !quietFollowUp && v.swarmSinceStrike >= 0.45f && s > 0.5f;
            v.swarmMeanVelocity += 0.3f * (vel - v.swarmMeanVelocity);
            // A note that does not strike still sends out a ring, at 0.3 of the power.
            v.swarmPower[j] = s * (strike ? 1.0f : 0.3f);

            const float s2 = 0.75f * s;
            if (strike) {
                for (int i = 0; i < 3; ++i) {
                    const float si = i == 0 ? s : s2;
                    v.swarmY[i].velocity -= (25 * vel + 10) * si;
                    const float push = si * (20 * vel + 8);
                    // The sideways push goes against the present drift, so a strike visibly turns
                    // the flock.
                    v.swarmX[i].velocity += v.swarmX[i].velocity > 0 ? -push : push;
                    v.swarmZ[i].velocity += (i == 1 ? 12.0f : -12.0f) * vel * si;
                }
            } else {
                for (int i = 0; i < 3; ++i) v.swarmY[i].velocity -= (6 * vel + 3) * (i == 0 ? s : s2);
            }

            // Built after the pushes above, so orbit height already reflects the new anchor speed.
            const SwarmShape shape = swarmFrameShape(v);
            int lobe = -1;
            if (in.pitch >= 0) {
                const float transpose = clampOr(track.transpose, -48, 48, -48);
                const int lobes = std::max(1, std::min<int>(v.swarmCount, 4));
                for (int k = 0; k < lobes; ++k) {
                    // Targets include the transpose, so it is taken off before comparing with the
                    // event's pitch.
                    const float pc = std::round(v.swarmTarget[k] - transpose);
                    // Beyond this range the conversion to int could overflow.
                    if (!std::isfinite(pc) || std::fabs(pc) > 1e6f) continue;
                    // Compares pitch classes across octaves; adding 12 corrects C++'s negative
                    // remainder, so -3 becomes 9. Without a break, the last matching lobe wins.
                    if (((static_cast<int>(pc) % 12) + 12) % 12 == in.pitch % 12) lobe = k;
                }
            }
            float sx = shape.anchorX[0], sy = shape.anchorY[0];
            if (lobe >= 0) {
                sx += shape.lobeOffset[lobe];
                sy += shape.lobeHeight[lobe];
            }
            sy -= 0.35f * shape.orbitHeight[0];
            v.swarmStrike[j] = {sx, sy};

            if (strike) {
                const float kick = 320 * s * vel;
                for (VisualMotion::SwarmBird& b : v.swarmBirds) {
                    const float dx = b.x - sx, dy = b.y - sy;
                    const float r = std::sqrt(dx * dx + dy * dy) + 0.5f;
                    // An immediate outward kick that fades with distance: at r = 50 it is down to
                    // about 0.37 of its strength. The travelling ring from updateSwarm reaches the
                    // birds separately.
                    const float push = std::exp(-r * r / 2500) * kick / r;
                    if (!std::isfinite(push)) continue;
                    b.vx += dx * push;
                    b.vy += dy * push;
                }
                v.swarmSinceStrike = 0;
                ++v.swarmStrikes;
            }
            // Wakes the birds even if the anchors are otherwise still.
            v.swarmResting = false;
            ++v.swarmSteps;
        }
        v.swarmSinceNote = 0;
    }

    // Updated after the event block on purpose: a new note must see the silence that came before
    // it. The smoothed level below follows the same order.
    v.swarmSilence = in.audible ? 0.0f : std::min(v.swarmSilence + dt, 9.0f);
    if (dt > 0) {
        v.swarmLevel += (1 - std::exp(-4 * dt)) * (level - v.swarmLevel);
        if (!(v.swarmLevel >= 0.00001f)) v.swarmLevel = 0;
    }

    // The anchor springs run after the event, so this frame's pushes take effect at once and are
    // then pulled back.
    for (int i = 0; i < 3; ++i) {
        springStep(v.swarmX[i], anchors[i], dt, 1.2f, 0.6f);
        springStep(v.swarmY[i], anchors[3 + i], dt, 0.7f, 0.85f);
        springStep(v.swarmZ[i], anchors[6 + i], dt, 1.0f, 0.7f);
        snap(v.swarmX[i], anchors[i], 0.01f, 0.02f);
        snap(v.swarmY[i], anchors[3 + i], 0.01f, 0.02f);
        snap(v.swarmZ[i], anchors[6 + i], 0.01f, 0.02f);
    }

    bool rest = v.swarmStir.value == 0 && v.swarmLobes.velocity == 0 && v.swarmCalm == 0;
    for (int i = 0; i < 3 && rest; ++i)
        rest = v.swarmX[i].value == anchors[i] && v.swarmY[i].value == anchors[3 + i] &&
               v.swarmZ[i].value == anchors[6 + i] && v.swarmX[i].velocity == 0 && v.swarmY[i].velocity == 0 &&
               v.swarmZ[i].velocity == 0;
    // A puff counts as finished once it has no power or is 1.2 s old, the same age at which the
    // bird loop drops its front.
    for (int k = 0; k < 4 && rest; ++k)
        rest = v.swarmPitch[k].velocity == 0 && v.swarmWeight[k].velocity == 0 && v.macros[k].velocity == 0 &&
               v.swarmMacros[k].velocity == 0 && (v.puffVelocity[k] * v.swarmPower[k] <= 0 || v.puffAge[k] >= 1.2f);

    // Returning before the clock advances means no backlog of steps builds up while the flock
    // rests.
    if (!(dt > 0) || (rest && v.swarmResting)) return;
    const SwarmShape shape = swarmFrameShape(v);
    v.swarmClock += dt;
    int steps = 0;
    bool settled = false;
    // Fixed steps make the bird physics independent of the display rate; the remainder stays in
    // the clock for the next frame.
    while (v.swarmClock >= kStep && steps < kMaxSteps) {
        v.swarmClock -= kStep;
        SwarmStrike strikes[4];
        int count = 0;
        for (int k = 0; k < 4; ++k) {
            // The time still left in the clock is taken off, giving the front's age at this step
            // and not at the end of the frame. Successive steps thus move the front on without
            // gaps or repeated hits.
            const float age = v.puffAge[k] - v.swarmClock;
            if (v.puffVelocity[k] > 0 && age >= 0 && age < 1.2f)
                strikes[count++] = {v.swarmStrike[k][0], v.swarmStrike[k][1], age, v.puffVelocity[k] * v.swarmPower[k]};
        }
        settled =
            !updateSwarm(v.swarmBirds.data(), static_cast<int>(v.swarmBirds.size()), shape, strikes, count, kStep);
        ++v.swarmSteps;
        ++steps;
    }
    // Gives up the remaining backlog after 24 steps, or 0.2 s, so one long frame does not slow
    // those after it.
    if (steps == kMaxSteps) v.swarmClock = 0;
    // Settled counts only if a step ran in this frame. Placing the birds exactly removes the small
    // error updateSwarm tolerates before stepping stops.
    if (rest && steps > 0 && settled) {
        placeAtRest(v, shape);
        v.swarmResting = true;
        v.swarmClock = 0;
    }
}

// Sets springs on their targets with no velocity, so a restart shows no glide from the previous
// state.
void restartSwarmFrame(MotionSnapshot& m, const Track& track, const Telemetry& tm, int t, bool audible,
                       std::uint16_t chord, const float e[4]) {
    VisualMotion& v = m.visual;
    float q[4];
    int n = audible ? chordPitches(tm, t, chord, q, track.transpose) : 0;
    if (n <= 0) {
        // Without a chord, one lobe at the motion's current pitch stands in; the transpose is
        // added here to match what chordPitches was given.
        q[0] = clampOr(m.pitch, 0, 127, 0) + clampOr(track.transpose, -48, 48, -48);
        n = 1;
    }
    for (int k = 0; k < 4; ++k) {
        v.swarmTarget[k] = q[std::min(k, n - 1)];
        v.swarmPitch[k] = Spring{v.swarmTarget[k], 0};
        v.swarmWeight[k] = Spring{k < n ? 1.0f : 0.0f, 0};
    }
    v.swarmCount = static_cast<std::uint8_t>(n);
    v.swarmLobes = Spring{static_cast<float>(n), 0};
    v.swarmStir = Spring{audible ? 1.0f : 0.0f, 0};
    v.swarmFlow = v.swarmFold = v.swarmBreath = v.swarmBeat = 0;
    v.swarmRate = 0;
    for (int i = 0; i < 4; ++i) v.swarmMacros[i] = v.macros[i] = Spring{clamp01(e[i]), 0};
    // Needs the pitch and weight springs set above, since meanHeight reads them. Flow and beat are
    // 0, as just reset.
    const std::array<float, 9> anchors =
        visuals::line::swarmAnchors(0, meanHeight(v), clamp01(e[2]), clamp01(e[3]), 0, v.swarmStir.value);
    for (int i = 0; i < 3; ++i) {
        v.swarmX[i] = Spring{anchors[i], 0};
        v.swarmY[i] = Spring{anchors[3 + i], 0};
        v.swarmZ[i] = Spring{anchors[6 + i], 0};
    }
    v.swarmCalm = 0;
    // Comes after the springs, phases and calm are set, because the shape is built from them.
    placeAtRest(v, swarmFrameShape(v));
    v.swarmClock = 0;
    v.swarmResting = !audible;
    for (auto& s : v.swarmStrike) s = {0, 0};
    v.swarmPower.fill(0);
    v.swarmMeanVelocity = 0.6f;
    // Starting at the cap lets the first note pass the spacing tests and keeps it from counting as
    // a quiet follow-up.
    v.swarmSinceNote = v.swarmSinceStrike = v.swarmSilence = 9;
    v.swarmLevel = 0;
}

}  // namespace kelvo::display
