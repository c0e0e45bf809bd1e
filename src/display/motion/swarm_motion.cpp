// The SWARM flock: pure geometry of anchors, lobes and birds, and the birds' spring physics.
#include "display/motion/swarm_motion.h"

#include <algorithm>
#include <cmath>

namespace kelvo::display::visuals::line {
namespace {

// Computes where each bird of the flock should be and moves the birds toward those places.
// swarmAnchors gives targets for three attractor points; swarmShape turns the points' actual
// positions and speeds, plus pitches and macros, into lobes, orbits and banking. birdTraits
// derives a bird's character from its number, and birdPosition combines traits and shape into a
// resting place. updateSwarm runs one spring step per bird toward that place, adding strike fronts
// and screen walls. Only the bird array passed to updateSwarm carries state between calls.
constexpr float kTwoPi = 6.2831855f;

// Non-finite v gives the fallback, else the soft limit.
float soft(float v, float lo, float hi, float w, float fallback) {
    return std::isfinite(v) ? softLimit(v, lo, hi, w) : fallback;
}

// Unsigned arithmetic wraps modulo 2^32, so the result is the same on every platform. Zero maps to
// zero, which is why birdUnit mixes in a salt: bird 0 would otherwise get the same value for every
// trait.
std::uint32_t mix(std::uint32_t h) {
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    return h;
}

// Height of a lobe at a pitch; higher notes sit higher, compressed toward the extremes.
float lobeHeightAt(float pitch) {
    // NaN, infinite and negative pitches count as 0, so the height stays finite.
    const float p = std::isfinite(pitch) && pitch > 0 ? std::min(pitch, 140.0f) : 0.0f;
    const float g = (p - 66) / 30;
    // Smaller values are higher on screen. Pitch 66 gives 101 and pitch 96 gives 101 - 33 /
    // sqrt(1.12), about 69.8.
    return 101 - 33 * g / std::sqrt(1 + 0.12f * g * g);
}

// Frequencies on the flow phase are multiples of 1/64 so the flock repeats with the phase.
float on64(float v) { return std::round(64 * v) / 64; }

}  // namespace

float birdUnit(std::uint32_t n, std::uint32_t salt) {
    const std::uint32_t h = mix((n * 0x9e3779b1u) ^ salt);
    // The integer has at most 24 bits, which a float holds exactly, so the quotient stays below 1.
    // The partner choice in birdTraits depends on that.
    return static_cast<float>((h >> 8) ^ (h >> 23)) / 16777216.0f;
}

std::array<float, 9> swarmAnchors(float flow, float height, float fm, float detune, float beat, float) {
    const float F = clampOr(flow, 0, 410, 0);
    const float H = clampOr(height, 0, 240, 0);
    const float c = clamp01(fm), d = clamp01(detune);
    const float theta = kTwoPi * clamp01(beat);
    // Points 1 and 2 circle a common centre on opposite sides. At full detune they are 118 to
    // either side in x at beat 0, and at beat 0.25 that offset has moved into depth. Beat 0 and 1
    // give the same angle, so wrapping the beat causes no jump.
    const float spread = 118 * d;
    const float reach = (0.35f * c + 1) * 26 * (1 - 0.4f * d);
    // These rates are 16, 14, 18 and 9 sixty-fourths, so the anchors repeat over the same flow
    // period as the birds.
    const float a = 0.25f * F + 1.1f, r = 0.21875f * F, u = 0.28125f * F, h = 0.140625f * F;
    const float ct = std::cos(theta), st = std::sin(theta);
    std::array<float, 9> p{};
    p[0] = 240 + reach * std::sin(a);
    p[1] = 240 + spread * ct + reach * std::sin(a + 0.9f);
    p[2] = 240 - spread * ct + reach * std::sin(a + 1.8f);
    for (int i = 0; i < 3; ++i) p[3 + i] = H + 6 * std::sin(r + i) + 9 * c * std::sin(u + 2 * i);
    p[6] = 26 * std::sin(h);
    p[7] = 26 * std::sin(h + 2) + 0.7f * spread * st;
    p[8] = 26 * std::sin(h + 4) - 0.7f * spread * st;
    for (int i = 0; i < 3; ++i) {
        p[i] = soft(p[i], 120, 360, 30, 240);
        p[3 + i] = soft(p[3 + i], 88, 120, 18, 104);
    }
    return p;
}

float swarmHeight(const std::array<float, 4>& pitch, const std::array<float, 4>& weight) {
    float sum = 0, total = 0;
    for (int k = 0; k < 4; ++k) {
        // The lower limit of 0.02 keeps the divisor above zero; with four zero weights the result
        // is the plain mean.
        const float w = clampOr(weight[k], 0.02f, 1, 0.02f);
        sum += w * lobeHeightAt(pitch[k]);
        total += w;
    }
    return sum / total;
}

SwarmShape swarmShape(const SwarmInput& in, const float macros[4], float calm) {
    SwarmShape s;
    for (int i = 0; i < 4; ++i) s.macros[i] = clamp01(macros[i]);
    s.flow = clampOr(in.flow, 0, 410, 0);
    s.fold = kTwoPi * clamp01(in.fold);
    s.centreHeight = swarmHeight(in.pitch, in.weight);
    // Lobe count minus one, 0 to 3, and fractional while the count glides. One lobe puts every
    // offset at 0, and four lobes put the outer ones at -138 and 138.
    const float e = std::isfinite(in.lobes) && in.lobes >= 1 ? std::min(in.lobes, 4.0f) - 1 : 0.0f;
    constexpr float kOffsets[4] = {-69, -23, 23, 69};
    for (int k = 0; k < 4; ++k) {
        s.lobeOffset[k] = kOffsets[k] * 2 * e / 3;
        s.lobeHeight[k] = lobeHeightAt(in.pitch[k]) - s.centreHeight;
    }
    s.breath = std::isfinite(in.breath) && in.breath >= 0 ? 0.5f * std::cos(std::min(in.breath, 7.0f)) + 0.5f : 1.0f;
    const float quiet = std::isfinite(calm) && calm >= 0 ? 1 - 0.22f * std::min(calm, 1.0f) : 1.0f;
    // At full calm, AM and breath this reaches 0.78 * 0.58, about 0.45, so the orbits shrink but
    // do not collapse.
    s.orbitScale = quiet * (1 - 0.42f * s.macros[1] * s.breath);
    const float t = 1 - 0.3f * s.macros[3];
    for (int i = 0; i < 3; ++i) {
        s.anchorX[i] = clampOr(in.centres[i].x, -300, 800, -300);
        s.anchorY[i] = clampOr(in.centres[i].y, -300, 600, -300);
        s.anchorZ[i] = clampOr(in.centres[i].z, -300, 300, -300);
        const float vx = clampOr(in.drift[i].x, -2000, 2000, -2000);
        const float vy = clampOr(in.drift[i].y, -2000, 2000, -2000);
        const float speed = std::sqrt(vx * vx + vy * vy);
        // The second argument is at least 30, so the angle stays within a quarter turn and is 0
        // for a still point. A drift of 60 across and 40 down gives atan(28.2 / 90), about 0.30
        // radians.
        const float bank = std::atan2(vx * vy / (std::fabs(vx) + 25), std::fabs(vx) + 30);
        s.bankCos[i] = std::cos(bank);
        s.bankSin[i] = std::sin(bank);
        // Speed stretches the orbit sideways, up to 1.6 times from 54 units per second on, while
        // the next line flattens it: at 160 the height is halved.
        s.orbitWidth[i] = 92 * t * (1 + std::min(speed / 90, 0.6f));
        s.orbitHeight[i] = 38 * t / (1 + speed / 160);
        s.orbitDepth[i] = 40 * t;
    }
    return s;
}

// Recomputable at any time, since each trait hashes the number with its own salt. The swarm amount
// changes only stray and what follows from it, and the spring period; home lobe, partner and
// phases stay put when the macro moves.
BirdTraits birdTraits(std::uint32_t n, float swarm) {
    BirdTraits b;
    b.anchor = static_cast<std::int32_t>(n % 3);
    // Dividing by 3 first lets twelve consecutive birds cover each pairing of anchor and lobe
    // once. Bird 17 gets anchor 2 and lobe 1.
    b.lobe = static_cast<std::int32_t>((n / 3) % 4);
    // The added distance is 1 to 3, so modulo 4 cannot lead back to the home lobe.
    b.partner = (b.lobe + static_cast<std::int32_t>(std::floor(3 * birdUnit(n, 0x9c423228u))) + 1) % 4;
    const float s = std::isfinite(swarm) ? swarm : 0.0f;
    // At swarm 1, birds with a unit below 0.055 stray fully and those up to 0.07 partly; at swarm
    // 0 none do.
    b.stray = clamp01((0.07f * s - birdUnit(n, 0x165667b1u)) / 0.015f);
    const float m = std::pow(birdUnit(n, 0x2e05918du), 0.62f);
    b.size = m * (1 + 0.35f * b.stray);
    // Small birds circle faster: m = 0 gives 20/64 and m = 1 gives 7/64.
    b.spin = on64(0.08f / (m + 0.3f) + 0.05f);
    b.phase = kTwoPi * birdUnit(n, 0xb3f15c04u);
    b.tilt = kTwoPi * birdUnit(n, 0x39dd267bu);
    b.bob = 0.5f * (birdUnit(n, 0xbfc8f0f2u) - 0.5f);
    b.travelRate = on64(0.099999994f * birdUnit(n, 0x222dfc9fu) + 0.06f);
    b.travelPhase = kTwoPi * birdUnit(n, 0xa819c716u);
    b.swayRate = on64(0.70000005f * birdUnit(n, 0x45b4bb69u) + 0.4f);
    b.heaveRate = on64(0.70000005f * birdUnit(n, 0xcba085e0u) + 0.4f);
    b.swayPhase = kTwoPi * birdUnit(n, 0x518c5057u);
    b.heavePhase = kTwoPi * birdUnit(n, 0xd7781aceu);
    const float F = std::pow(std::min(b.size, 1.0f), 1.4f);
    // Small birds react quickly and large ones lag. With swarm in 0..1 the period is at least 0.75
    // * 0.14 = 0.105 s, so updateSwarm can divide by it.
    b.period = (1 + 0.6f * b.stray) * (1 + 0.5f * s * (birdUnit(n, 0xef2744aau) - 0.5f)) * (0.62f * F + 0.14f);
    b.damping = 0.72f - 0.26f * F;
    return b;
}

void birdPosition(const SwarmShape& S, const BirdTraits& T, float& x, float& y, float& z, float& flutter) {
    const int a = std::clamp(T.anchor, 0, 2), k = std::clamp(T.lobe, 0, 3), q = std::clamp(T.partner, 0, 3);
    const float F = S.flow;
    const float f = std::sin(F * T.travelRate + T.travelPhase);
    // The bird is at its home lobe when the sine is -0.7 and at its partner when it is 0.7, so it
    // lingers near both ends.
    const float b = smoothstep01((f + 0.7f) / 1.4f);
    const float ox = S.lobeOffset[k] + b * (S.lobeOffset[q] - S.lobeOffset[k]);
    const float oy = S.lobeHeight[k] + b * (S.lobeHeight[q] - S.lobeHeight[k]);
    const float angle = T.phase + F * T.spin;
    const float sn = std::sin(angle), cs = std::cos(angle);
    const float st = std::sin(T.tilt), ct = std::cos(T.tilt);
    const float u = T.size * cs, w = T.size * sn;
    // Subtracting the fold phase makes the wave travel across the orbit as the fold advances.
    const float phi = std::sin(2.4f * u + 1.6f * st * w - S.fold);
    flutter = phi;
    const float wander = (7 * S.macros[0] + 2) * (T.stray + 1);
    const float sway = std::sin(T.swayRate * F + T.swayPhase);
    const float heave = std::sin(F * T.heaveRate + T.heavePhase);
    const float P = S.orbitScale * (u * S.orbitWidth[a] + wander * sway);
    const float Q = S.orbitScale * (6 * S.macros[2] * phi + ct * w * S.orbitHeight[a] + S.orbitHeight[a] * T.bob +
                                    0.6f * wander * heave);
    // The orbit offset is rotated by the bank angle around the lobe's place, so the flock leans as
    // its anchor moves.
    const float px = S.anchorX[a] + ox + P * S.bankCos[a] - Q * S.bankSin[a];
    const float py = S.anchorY[a] + oy + P * S.bankSin[a] + Q * S.bankCos[a];
    z = S.anchorZ[a] + S.orbitScale * (st * w * S.orbitDepth[a] + 12 * S.macros[2] * phi);
    // These limits lie inside the walls of updateSwarm, 20..460 and 40..162, so the walls do not
    // fight the spring at rest.
    x = soft(px, 50, 430, 24, 240);
    y = soft(py, 64, 138, 20, 101);
}

}  // namespace kelvo::display::visuals::line

namespace kelvo::display {

bool updateSwarm(VisualMotion::SwarmBird* birds, int count, const visuals::line::SwarmShape& shape,
                 const SwarmStrike* strikes, int strikeCount, float dt) {
    if (count <= 0 || !birds) return false;
    // A bad or negative time becomes 0, which leaves finite positions and velocities as they are.
    const float step = std::isfinite(dt) && dt > 0 ? dt : 0.0f;
    bool moving = false;
    for (int n = 0; n < count; ++n) {
        VisualMotion::SwarmBird& b = birds[n];
        const visuals::line::BirdTraits T = visuals::line::birdTraits(static_cast<std::uint32_t>(n), shape.macros[0]);
        float gx, gy, gz, flutter;
        visuals::line::birdPosition(shape, T, gx, gy, gz, flutter);
        float px = b.x, py = b.y, vx = b.vx, vy = b.vy;
        for (int j = 0; strikes && j < strikeCount; ++j) {
            const float dx = px - strikes[j][0], dy = py - strikes[j][1];
            // The extra 0.5 prevents a division by zero for a bird exactly on the strike point.
            const float r = std::sqrt(dx * dx + dy * dy) + 0.5f;
            const float front = 120 * strikes[j][2];
            // The window is as wide as the front travels in one step, so a nearly still bird is
            // hit once as the ring passes. At age 0.5 s and 120 steps per second it covers
            // distances 60 to 61.
            if (front <= r && r < front + 120 * step) {
                const float kick = strikes[j][3] * 90 * std::exp(-2 * strikes[j][2]);
                vx += dx / r * kick;
                vy += dy / r * kick;
            }
        }
        const float omega = 6.2831855f / T.period;
        // Signed distance back inside the bounds, zero between them. At p = 10 with lo = 20 it is
        // 10, an acceleration of 4000.
        const auto wall = [](float p, float lo, float hi) {
            return (p < lo ? lo - p : 0.0f) - (p > hi ? p - hi : 0.0f);
        };
        const float ax = 400 * wall(px, 20, 460) + omega * omega * (gx - px) - 2 * T.damping * omega * vx;
        const float ay = 400 * wall(py, 40, 162) + omega * omega * (gy - py) - 2 * T.damping * omega * vy;
        vx += ax * step;
        vy += ay * step;
        // Position uses the velocity just updated; using the old one would feed energy into the
        // spring and could make it swing ever wider.
        px += vx * step;
        py += vy * step;
        // One overflowed bird would otherwise stay non-finite for good, so it restarts at its
        // resting place.
        if (!(std::isfinite(px) && std::isfinite(py) && std::isfinite(vx) && std::isfinite(vy))) {
            px = gx;
            py = gy;
            vx = vy = 0;
        }
        b = {px, py, vx, vy};
        if (std::fabs(gx - px) > 0.02f || std::fabs(gy - py) > 0.02f || std::fabs(vx) > 0.05f || std::fabs(vy) > 0.05f)
            moving = true;
    }
    return moving;
}

}  // namespace kelvo::display
