// The rocket's flight in fixed substeps, its exhaust, blast debris, trail and the per-frame input
// from the Track, the Telemetry and the motion.
#include "display/motion/rocket_motion.h"

#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/motion/motion.h"
#include "display/motion/sweep.h"
#include "engine/telemetry.h"

namespace kelvo::display {
namespace {

// Simulates the rocket and its particles one frame at a time. updateRocket gathers track,
// telemetry and motion values into a RocketInput, and flyRocket applies it: launch and gate
// changes first, then flame and drift, then the substepped flight, and last the puffs and trail,
// which need the new position. Everything that lasts between frames lives in the Rocket, including
// the running puff number that picks both a puff's slot and its random values. Screen y grows
// downward, and heading 0 points up with positive angles turning right.
constexpr float kPi = 3.14159265f;
constexpr float kSize = 1.3076924f;

float S(float v) { return smoothstep01(v); }
// The pad covers x from 169 to 223, ends excluded; the ground there is 9 higher than beside it.
bool overPad(float x) { return std::fabs(x - kPadX) < 27; }
// Half the body's extent below its centre at a heading.
float below(float heading) { return std::fabs(std::cos(heading)) * 32.3f + std::fabs(std::sin(heading)) * 8; }

// Hashes a number to one of 1024 levels from 0 to 1. There is no stored state, so equal input
// gives equal output.
float R(std::uint32_t v) {
    std::uint32_t x = v ^ (v >> 15);
    x *= 0x85ebca77u;
    return static_cast<float>(((x >> 8) ^ (x >> 21)) & 1023u) / 1023;
}
struct Rand {
    float a, b, c, d, e;
};
// Five values for one puff, fixed by its number alone; the unsigned arithmetic wraps on purpose of
// its type, not as an error.
Rand rand(std::uint32_t p) {
    const std::uint32_t e = p * 1401181143u;
    return {R(e + 1013904226u), R(e - 626627309u), R(e + 2027808452u), R(e + 387276917u), R(e - 1253254618u)};
}

// Puffs whose numbers are 40 apart share a slot, so a new puff replaces the one 40 before it, even
// if that is still alive.
VisualMotion::Rocket::Puff& slot(VisualMotion::Rocket& r, std::uint32_t p) { return r.puffs[p % 40]; }

// Brings an angle into -pi up to pi, with a non-finite one becoming 0. For example 3pi/2 becomes
// -pi/2. fmod keeps the sign of its input, hence the added turn for negatives.
float wrapPi(float a) {
    if (!std::isfinite(a)) return 0;
    a = std::fmod(a + kPi, 2 * kPi);
    if (a < 0) a += 2 * kPi;
    return a - kPi;
}

// A smoke puff of the streaks and trails.
void smoke(VisualMotion::Rocket& r, std::uint32_t p, float x, float y, float vx, float vy, float age, float life,
           float size) {
    VisualMotion::Rocket::Puff& q = slot(r, p);
    q = {x, y, vx, vy, age, life, size, 1};
}

}  // namespace

// With a range of 48 to 84, pitch 66 is halfway and gives 130.7 - 25.8 = 104.9, while 84 and above
// give 79.1. Pitches under the range are not limited here and give a target below the rest height;
// the ground check in flyRocket stops the rocket there.
float rocketTarget(float pitch, float low, float high) {
    const float p = std::isfinite(pitch) ? std::min(pitch, 400.0f) : -200.0f;
    const float q = std::min((p - low) / std::max(high - low, 1.0f), 1.0f);
    return std::isfinite(q) ? kPadRest - 51.6f * q : kPadRest;
}

void emitPuff(VisualMotion::Rocket& r, const RocketInput& in, float speed, float spread) {
    // Taking the number also advances the counter, so successive calls use successive slots and
    // different random values.
    const std::uint32_t p = r.emitted++;
    const Rand h = rand(p);
    VisualMotion::Rocket::Puff& q = slot(r, p);
    // At full noise about 85 in 100 puffs become kind 2, which is smaller, faster and
    // shorter-lived; without noise all are kind 1.
    q.kind = h.b < 0.85f * in.noise ? 2 : 1;
    q.age = 0;
    float factor;
    if (q.kind == 2) {
        q.life = 0.25f * h.c + 0.35f;
        q.size = (0.5f * h.d + 0.6f) * kSize;
        factor = 1.3f;
    } else {
        q.life = 0.35f * h.c + 0.5f;
        q.size = (2.5f * in.thrust + 3 * h.d + 3.2f) * kSize;
        factor = 1;
    }
    // Even and odd numbers go to opposite sides, so the exhaust fans out evenly; the small
    // constants keep some spread even at zero scatter.
    const float a = spread * (0.75f * in.scatter + 0.12f) * (0.8f * h.a + 0.2f) * (p % 2 == 0 ? -1.0f : 1.0f);
    const float v = speed * (0.5f * h.e + 0.75f) * factor;
    // The puff starts 33.8 behind the centre along the body. At heading 0 that is straight below.
    q.x = r.x - 33.8f * std::sin(r.heading);
    q.y = r.y + 33.8f * std::cos(r.heading);
    // Exhaust leaves opposite to the nose and keeps a quarter of the rocket's own speed.
    q.vx = v * -std::sin(r.heading + a) + 0.25f * r.vx;
    q.vy = v * std::cos(r.heading + a) + 0.25f * r.vy;
}

// Modes are 0 standing, 1 under thrust, 2 coasting after the gate closes and 3 under the
// parachute. A non-finite or negative dt counts as 0, which freezes the flight but still lets a
// launch or gate change take effect.
void flyRocket(VisualMotion::Rocket& r, const RocketInput& in) {
    const float dt = std::isfinite(in.dt) && in.dt > 0 ? in.dt : 0.0f;
    // A zero height marks a rocket not yet placed; the negated test catches NaN as well.
    if (!(r.y > 0)) {
        r.x = kPadX;
        r.y = kPadRest;
    }
    // Without a pitch the rocket aims at its present height.
    const float target = in.pitch >= 0 ? rocketTarget(in.pitch, in.low, in.high) : r.y;

    // A launch starts from wherever the rocket is, so a quick repeat does not jump back to the
    // pad.
    if (in.launch) {
        r.mode = 1;
        r.burn = 0;
        r.cut = 9;
        r.from = r.x;
        r.peak = 0;
        r.pass = 0;
        r.flame = std::max(r.flame, 0.6f * in.velocity + 0.6f);
        for (int k = 0; k < 6; ++k) emitPuff(r, in, 60 * in.velocity + 140, 1.6f);
        // Also serves as the flag for the rest of the burn: above 0 means this launch was a blast.
        r.blast = in.punch > 0.5f ? in.punch : 0.0f;
        const float v = std::clamp(in.velocity, 0.0f, 1.0f);
        if (r.blast > 0) {
            r.shock = 0;
            r.shockX = r.x;
            r.shockPower = 0.45f * v + 0.55f;
            r.flame = std::max(r.flame, 1.4f);
            for (int k = 0; k < 12; ++k) {
                // Numbers are taken ahead of the counter here, which is why it moves by 12 only
                // after the loop.
                const std::uint32_t p = r.emitted + static_cast<std::uint32_t>(k);
                const Rand h = rand(p);
                const float d = k % 2 == 1 ? 1.0f : -1.0f;
                const bool grit = k % 3 == 2;
                VisualMotion::Rocket::Puff& q = slot(r, p);
                q.kind = grit ? 2 : 1;
                q.x = r.x + d * (8 * h.a + 10);
                q.y = (overPad(r.x) ? 161.0f : 170.0f) - 3 * h.b;
                q.vx = (0.5f * in.scatter + 1) * r.shockPower * d * (420 * h.a + 260);
                q.vy = -(90 * h.c + 30);
                q.age = 0;
                q.life = grit ? 0.3f * h.a + 0.4f : 0.4f * h.a + 0.7f;
                q.size = (grit ? 0.5f * h.a + 0.7f : 3 * h.a + 3.5f) * kSize;
            }
            r.emitted += 12;
            // Upward speed is negative, so min gives a kick of 700 to 1400 but never slows a
            // rocket already rising faster.
            r.vy = std::min(r.vy, -(700 * v + 700));
        } else if (in.fall > 0.5f && target < r.y - 20) {
            // A falling sweep dives: a streak up to the target and the rocket already there.
            const float from = r.y + 32.3f;
            for (int k = 0; k < 10; ++k) {
                const std::uint32_t p = r.emitted + static_cast<std::uint32_t>(k);
                const Rand h = rand(p);
                const float u = (k + 0.5f) / 10;
                // Puffs nearer the start get a greater age, so the streak fades from the bottom
                // up.
                smoke(r, p, r.x + 4 * (h.a - 0.5f), from + (target - from) * u, (in.scatter + 1) * 30 * (h.b - 0.5f),
                      -10, (1 - u) * 0.12f, 0.3f * h.c + 0.7f, (3 * h.d + 3) * kSize);
            }
            r.emitted += 10;
            r.y = target;
            // Clearing the speeds stops the old motion from carrying the rocket off the height it
            // was just put at.
            r.vx = r.vy = 0;
            r.spin = 0;
            // This angle has a positive sine and a negative cosine, so the nose points down and to
            // the right.
            r.heading = 2.576106f;
        }
    }
    // Thrust can also begin without a launch. That path keeps peak and pass and emits no launch
    // puffs. A launch with the gate closed has set mode 1 above and drops to coasting in this same
    // call.
    if (in.gate && r.mode != 1) {
        r.mode = 1;
        r.burn = 0;
        r.cut = 9;
        r.from = r.x;
    } else if (!in.gate && r.mode == 1) {
        r.mode = 2;
        r.cut = 0;
    }
    // The timers stop at 9 seconds, which is long past each limit they are tested against.
    r.burn = std::min(r.burn + dt, 9.0f);
    r.cut = std::min(r.cut + dt, 9.0f);
    r.shock = std::min(r.shock + dt, 9.0f);

    const float flameTarget = r.mode == 1 ? std::clamp(1.7f * in.thrust, 0.18f, 1.4f) : 0.0f;
    if (dt > 0) {
        // The flame grows fastest, sinks slowly while thrust lasts and dies quicker after it. The
        // exponential step gives the same curve at different frame rates.
        const float T = flameTarget > r.flame ? 0.03f : (r.mode == 1 ? 0.07f : 0.035f);
        r.flame += (flameTarget - r.flame) * (1 - std::exp(-dt / T));
        if (std::fabs(flameTarget - r.flame) < 0.004f) r.flame = flameTarget;
    }
    if (r.mode == 1) {
        r.peak = std::max(r.peak, in.envelope);
        // While the envelope is at its peak, progress is half the envelope, so it runs from 0 to
        // 0.5. After that the fall from the peak supplies the other half: peak 0.8 and envelope
        // 0.4 give 0.75. The max below keeps the drift from turning back.
        const float l = std::fabs(in.envelope - r.peak) <= 0.0001f
                            ? in.envelope * 0.5f
                            : 0.5f + 0.5f * (1 - in.envelope / std::max(r.peak, 0.05f));
        r.pass = std::max(r.pass, std::clamp(l, 0.0f, 1.0f));
    }

    const float E = std::clamp(r.from, 136.0f, 390.0f);
    // From x = 196 with full arc and pass 0.5 the goal is 196 + 0.5 * 194 = 293; the drift ends at
    // 390.
    const float driftX = E + r.pass * in.arc * std::max(390 - E, 0.0f);
    const float startX = r.x, startY = r.y;
    // 240 substeps a second; the tolerance keeps 0.1 s at 24 despite float rounding.
    const int n = dt > 0 ? std::min(std::max(static_cast<int>(std::ceil(240 * dt - 0.0001f)), 1), 48) : 0;
    const float h = n > 0 ? dt / static_cast<float>(n) : 0.0f;
    for (int i = 0; i < n; ++i) {
        const float I = below(r.heading);
        float headingTarget = r.heading;
        if (r.mode == 1) {
            const bool blasting = r.blast > 0 && r.burn < 0.5f;
            // A blast uses a stiffer spring with relatively less damping for its first half
            // second, so it overshoots where the normal climb settles.
            const float K = blasting ? 438.64908f : 223.80057f, B = blasting ? 18.849556f : 26.927938f;
            float ax = K * (driftX - r.x) - B * r.vx, ay = K * (target - r.y) - B * r.vy;
            const float cap = blasting ? 16000.0f : 2200.0f, len = std::hypot(ax, ay);
            // Both parts shrink by the same factor, so the limit changes the strength of the pull
            // and not its direction.
            if (len > cap) ax *= cap / len, ay *= cap / len;
            r.vx += h * ax;
            r.vy += h * ay;
            const float speed = std::hypot(r.vx, r.vy);
            // At low speed the direction of travel is unsteady, so the heading comes from the
            // situation: nose down in a dive clear of the ground, level in an arc, otherwise
            // upright.
            if (speed <= 18) {
                const bool diving = in.fall > 0.5f && r.blast <= 0 && r.y + 32.3f < (overPad(r.x) ? 159.0f : 168.0f);
                headingTarget = diving ? kPi : (r.pass > 0.02f && in.arc > 0.5f ? kPi / 2 : 0.0f);
            } else if (in.fall < 0.5f && r.vy > 0 && std::fabs(r.vx) < r.vy) {
                // Sinking during a sweep that is not falling only tilts the rocket instead of
                // flipping it. The angle is under pi/4 here, so the tilt stays below about 0.31.
                headingTarget = 0.4f * std::atan2(r.vx, r.vy);
            } else {
                headingTarget = std::atan2(r.vx, -r.vy);
            }
        } else {
            const float M = std::fabs(kPadX - r.x);
            // The factor is 0 within 6 of the pad's centre and 1 from 50 away.
            const float k = S((M - 6) / 44);
            // With the chute fully open the fall settles near 320 / 140.5 = 2.3 far from the pad
            // and 320 / 11.5 = 28 above it, so the rocket stays up while it drifts back.
            r.vy += h * (320 - r.vy * (r.chute * (129 * k + 11) + 0.5f));
            r.vx += h * ((6 * r.chute + 0.6f) * (r.chute * std::clamp(4 * (kPadX - r.x), -130.0f, 130.0f) - r.vx));
            // Holds the rocket just above the ground until it is within 4 of the pad's centre, so
            // it does not touch down on the edge.
            if (r.mode == 3 && r.chute > 0.5f && M > 4 && I + r.y > 160 && r.vy > 0) r.vy = 0;
            // The chute opens only when the rocket is falling, a moment after cutoff and with at
            // least 10 left to the ground; a lower rocket just drops.
            if (r.mode == 2 && r.vy > 0 && r.cut > 0.12f && I + r.y < (overPad(r.x) ? 153.0f : 162.0f)) r.mode = 3;
            if (r.mode == 2 && std::hypot(r.vx, r.vy) > 25) headingTarget = std::atan2(r.vx, -r.vy);
            else if (r.mode != 2) headingTarget = 0;
        }
        // Position uses the speed just updated, which keeps the stiff springs steady at this step
        // size.
        r.y += h * r.vy;
        // The ceiling equals the highest value rocketTarget gives, so a blast cannot shoot past
        // the top.
        if (r.y < 79.1f) {
            r.y = 79.1f;
            if (r.vy < 0) r.vy = 0;
        }
        r.x += h * r.vx;
        bool landing = false;
        const float I2 = below(r.heading);
        const float ground2 = overPad(r.x) ? 163.0f : 172.0f;
        // Checked after the move in x, since crossing the pad's edge changes the ground height.
        // Under thrust the ground only blocks; in other modes contact ends the flight.
        if (I2 + r.y >= ground2) {
            r.y = ground2 - I2;
            if (r.vy > 0) r.vy = 0;
            if (r.mode != 1) {
                r.mode = 0;
                r.vx = r.vy = 0;
                landing = true;
            }
        }
        if (r.mode == 0 || landing) headingTarget = 0;
        float diff = wrapPi(headingTarget - r.heading);
        // A half turn could go either way, so left turns beyond 2.6 are taken to the right: -3
        // becomes about 3.28.
        if (diff < -2.6f) diff += 2 * kPi;
        const float L = r.mode == 1 ? 0.16f : (r.mode == 2 ? 0.7f : (r.mode == 3 ? 0.9f : 0.35f));
        const float w = 2 * kPi / L;
        // L is the spring's undamped period in seconds. Mode 3 has the least damping for its
        // period, so the rocket swings under the chute.
        r.spin += h * (diff * w * w - r.spin * (r.mode == 3 ? 0.64f : 1.6f) * w);
        r.heading += h * r.spin;
        const bool opening = r.mode == 3;
        const float ks = opening ? 322.27286f : 157.91368f, kd = opening ? 35.90392f : 25.132742f;
        r.chuteRate += h * (ks * ((opening ? 1.0f : 0.0f) - r.chute) - kd * r.chuteRate);
        r.chute += h * r.chuteRate;
        // At either limit the rate pointing outward is removed too, or the chute would stick there
        // until the spring used it up.
        if (r.chute < 0) r.chute = 0, r.chuteRate = std::max(r.chuteRate, 0.0f);
        if (r.chute > 1.1f) r.chute = 1.1f, r.chuteRate = std::min(r.chuteRate, 0.0f);
    }
    r.heading = wrapPi(r.heading);
    if (r.mode != 3) {
        // Tiny leftovers are set to exactly 0, so a standing rocket comes to a true rest.
        if (r.mode == 0 && std::fabs(r.heading) < 0.001f && std::fabs(r.spin) < 0.001f) r.heading = r.spin = 0;
        if (r.chute < 0.002f && std::fabs(r.chuteRate) < 0.01f) r.chute = r.chuteRate = 0;
    }
    if (std::fabs(r.heading) < 0.00001f && std::fabs(r.spin) < 0.0001f) r.heading = 0;

    if (r.blast > 0 && r.mode == 1 && r.burn < 0.25f && dt > 0) {
        const float travel = std::hypot(r.x - startX, r.y - startY);
        // One puff for each 7 units moved in this frame, at most 8, spread evenly between the
        // start and end positions. A move of 30 gives 4 puffs, so a fast climb leaves no gaps.
        const int count = std::min(static_cast<int>(std::floor(travel / 7)), 8);
        for (int k = 0; k < count; ++k) {
            const std::uint32_t p = r.emitted + static_cast<std::uint32_t>(k);
            const Rand hh = rand(p);
            const float u = (k + 0.5f) / static_cast<float>(count);
            const float cx = startX + (r.x - startX) * u, cy = startY + (r.y - startY) * u;
            smoke(r, p, cx - 34.3f * std::sin(r.heading) + 4 * (hh.a - 0.5f), cy + 34.3f * std::cos(r.heading),
                  (in.scatter + 1) * 40 * (hh.b - 0.5f), 10, 0, 0.4f * hh.c + 0.8f, (2.5f * hh.d + 2.5f) * kSize);
        }
        r.emitted += static_cast<std::uint32_t>(std::max(count, 0));
    }
    if (r.mode == 1 && dt > 0) {
        // Emission runs at 10 to 44 puffs a second, and the fraction left over carries into the
        // next frame.
        r.credit += dt * (34 * std::min(1.5f * in.thrust, 1.0f) + 10);
        for (int guard = 0; r.credit >= 1 && guard < 40; ++guard) {
            r.credit -= 1;
            emitPuff(r, in, 150 * std::min(1.4f * in.thrust, 1.0f) + 90, 1);
        }
        // After a long frame the backlog is dropped, so it cannot burst out later.
        r.credit = std::min(r.credit, 1.0f);
    } else {
        r.credit = 0;
    }

    for (VisualMotion::Rocket::Puff& q : r.puffs) {
        if (q.kind == 0) continue;
        q.age += dt;
        // Written as a negation so that a NaN age or life also frees the slot.
        if (!(q.age < q.life)) {
            q = VisualMotion::Rocket::Puff{};
            continue;
        }
        const float damp = std::exp(-dt * (q.kind == 2 ? 3.0f : 4.2f));
        q.vx *= damp;
        q.vy *= damp;
        if (q.kind != 2) q.vy -= 18 * dt;
        q.x += dt * q.vx;
        q.y += dt * q.vy;
        if (q.y >= 170.5f) {
            q.y = 170.5f;
            if (q.vy > 0) {
                // A puff falling straight down has no side of its own; its lifetime picks one, and
                // so the choice needs no extra state.
                const std::uint32_t bits = static_cast<std::uint32_t>(q.life * 1000);
                const float side = q.vx > 0 ? 1.0f : (q.vx < 0 ? -1.0f : (R(bits) < 0.5f ? -1.0f : 1.0f));
                // Downward speed turns into sideways speed, so exhaust spreads along the ground; a
                // small part bounces back up.
                q.vx += q.vy * side * (0.9f * in.scatter + 0.55f);
                q.vy *= -0.08f;
            }
        }
    }

    for (VisualMotion::Rocket::Trail& t : r.trail) t.age = std::min(t.age + dt, 9.0f);
    if (r.mode == 1 && in.trailLevel > 0.01f && dt > 0) {
        r.trailClock += dt;
        if (r.trailClock >= 0.025f) {
            // At most one mark is added per call, and the clock restarts from 0 instead of keeping
            // the remainder.
            r.trailClock = 0;
            VisualMotion::Rocket::Trail& t = r.trail[r.trailNext];
            t.x = r.x - 34.3f * std::sin(r.heading);
            t.y = r.y + 34.3f * std::cos(r.heading);
            // The vector across the body, at right angles to the nose direction.
            t.nx = std::cos(r.heading);
            t.ny = std::sin(r.heading);
            t.age = 0;
            t.beat = in.beat;
            r.trailNext = static_cast<std::uint8_t>((r.trailNext + 1) % 32);
        }
    } else {
        r.trailClock = 0;
    }
}

void Display::updateRocket(const State& state, float dt, bool audible, bool launch) {
    using namespace visuals::line;
    const Track& track = shownTrack(state);
    const int t = clampTrack(state.track);
    static const Telemetry empty{};
    const Telemetry& tm = state.telemetry ? *state.telemetry : empty;
    const MotionSnapshot& m = motion_;
    VisualMotion& v = motion_.visual;
    RocketInput in;
    in.dt = dt;
    in.launch = launch;
    const Sweep sw = sweep(track);
    pitchRange(state.project, t, track, sw, in.low, in.high);
    in.arc = clamp01(sw.arc);
    // Stays 0 until the sweep falls by 30 percent of its range and reaches 1 at 60 percent.
    in.fall = S(((sw.start - sw.end) / std::max(sw.high - sw.low, 1.0f) - 0.3f) / 0.3f);
    const int stage = tm.envelopeStages[t];
    if (audible) {
        in.envelope = clamp01(tm.envelopes[t]);
        // Stage 1 counts even while the envelope is still near 0, so thrust starts at once. An
        // inaudible track leaves the gate closed and the rocket coasts.
        in.gate = (in.envelope > 0.015f || stage == 1) && stage >= 1 && stage <= 3;
    }
    in.thrust = m.visibility * std::max(m.energy, m.envelopeLevel * 0.5f);
    in.velocity = clamp01(tm.voiceVelocities[t]);
    // Stage 4 still supplies a pitch although the gate is closed by then.
    if (audible && stage >= 1 && stage <= 4) {
        const auto asPitch = [](float f) {
            // 440 Hz gives note 69. Anything under 20 Hz or non-finite gets the value the formula
            // has at 20 Hz.
            return std::isfinite(f) && f >= 20 ? 69 + 12 * std::log2(std::min(f, 20000.0f) / 440) : 15.48682f;
        };
        if (sw.onCutoff) {
            in.pitch = asPitch(tm.filterCutoffs[t] > 0 ? tm.filterCutoffs[t] : track.cutoff);
        } else {
            const float hz = tm.voiceFrequencies[t];
            const float bend = std::isfinite(tm.voiceBends[t]) ? std::clamp(tm.voiceBends[t], -96.0f, 96.0f) : 0.0f;
            // Without a usable frequency the voice's note number stands in; the bend is added
            // either way.
            in.pitch =
                (std::isfinite(hz) && hz > 1 ? 69 + 12 * std::log2(hz / 440) : static_cast<float>(tm.voicePitches[t])) +
                bend;
        }
    }
    in.scatter = clamp01(v.macros[3].value);
    in.trailLevel = clamp01(v.macros[2].value);
    in.noise = std::min(clamp01(v.noise.value) * 1.5f, 1.0f);
    in.beat = v.beat;
    // An unusable attack or decay counts as 1 and leaves the punch unchanged.
    const auto factor = [](float value, float lowest, auto f) {
        return std::isfinite(value) && value >= lowest ? f(value) : 1.0f;
    };
    const float attack =
        factor(track.attack, 0.0005f, [](float a) { return S((std::min(a, 10.0f) - 0.012f) / -0.008f); });
    const float decay = factor(track.decay, 0.005f, [](float d) { return S((std::min(d, 10.0f) - 1) * -2); });
    const float sustain =
        std::isfinite(track.sustain) && track.sustain >= 0 ? 1 - S((std::min(track.sustain, 1.0f) - 0.15f) * 4) : 0.0f;
    // Each factor can veto the blast. Attack counts fully up to 4 ms and not at all from 12 ms,
    // decay up to 0.5 s and from 1 s, sustain up to 0.15 and from 0.4. A strong falling sweep also
    // removes it, which leaves room for the dive.
    in.punch = (1 - in.fall * S((sw.strength - 0.3f) / 0.3f)) * attack * decay * sustain;
    flyRocket(v.rocket, in);
}

}  // namespace kelvo::display
