// The SWARM flock drawn as dots and short streaks, point 0's birds on top.
#include "display/pictures/swarm_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/motion/swarm_motion.h"
#include "display/pictures/picture_pen.h"

namespace kelvo::display::visuals::line {
namespace {

// A value given by the motion (at least 0), else none: +inf counts as 0.
bool given(float v, float& out) {
    // A negative number or NaN means no value, and out is then left unset, so callers must supply
    // their own fallback when this returns false.
    if (!(v >= 0)) return false;
    out = std::isfinite(v) ? std::min(v, 1.0f) : 0.0f;
    return true;
}

// Replaces a non-finite coordinate before limiting it. The callers pass the middle of the range:
// 240 for 34..446 and 101 for 54..148.
float screenLimit(float v, float lo, float hi, float fallback) {
    return std::isfinite(v) ? softLimit(v, lo, hi, 14) : fallback;
}

}  // namespace

void drawBird(Canvas& c, std::uint8_t ink, float x, float y, float dx, float dy, float radius, float alpha) {
    if (!(alpha >= 0.01f)) return;
    alpha = std::min(alpha, 1.0f);
    c.count = 0;
    // Offsets shorter than about 0.35 units are drawn as a dot, since a streak that short has no
    // visible tail.
    if (dx * dx + dy * dy > 0.12f) {
        pen::width(c, std::isfinite(radius) && radius > 0 ? 2 * radius : 0.0f);
        // Two halves let the alpha fall from full through half to zero at the tail.
        c.segment(x, y, x - dx / 2, y - dy / 2, alpha, alpha / 2);
        c.segment(x - dx / 2, y - dy / 2, x - dx, y - dy, alpha / 2, 0);
        c.flush(ink, 1);
        return;
    }
    if (alpha > 0.002f && std::isfinite(radius) && radius > 0) pen::dot(c, x, y, radius, ink, alpha);
}

void drawSwarm(Canvas& c, const LineFrame& f) {
    // A copy, because the resting flock writes its own centres and drift into it.
    SwarmInput I = f.swarm;
    float M[4];
    for (int i = 0; i < 4; ++i)
        if (!given(I.macros[i], M[i])) M[i] = clamp01(f.macros[i]);
    float calm;
    if (!given(I.calm, calm)) calm = clamp01(f.visibility) * clamp01(1.8f * f.energy);
    // Without simulated birds the anchors are computed here. This must come before swarmShape,
    // which reads the centres and drift.
    if (!I.birds) {
        const std::array<float, 9> p = swarmAnchors(I.flow, swarmHeight(I.pitch, I.weight), M[2], M[3], I.beat, I.stir);
        for (int i = 0; i < 3; ++i) {
            I.centres[i] = {p[i], p[3 + i], p[6 + i]};
            I.drift[i] = {0, 0};
        }
    }
    const SwarmShape S = swarmShape(I, M, calm);

    c.count = 0;
    pen::width(c, 1);
    c.segment(16, 164, 464, 164, 1, 1);
    c.flush(0, 1);

    float E = 0;
    for (int i = 0; i < 3; ++i) E = std::max(E, std::fabs(S.anchorX[i] - 240));
    const float e = std::isfinite(I.lobes) && I.lobes >= 1 ? std::min(I.lobes, 4.0f) - 1 : 0.0f;
    // Squeezes the flock sideways when its widest anchor would carry it out of the picture. An
    // anchor 160 units off centre with one lobe gives 215 / 230 = 0.93; the cap of 1 prevents
    // stretching.
    const float sigma = std::min(215 / std::max(E + 70 + 46 * e, 1.0f), 1.0f);

    const float since = I.sinceStrike;
    // A strike adds 0.3 to the alpha, which falls to about 0.11 after 0.15 s.
    const float flash = std::isfinite(since) && since >= 0 ? 0.3f * std::exp(-std::min(since, 9.0f) / 0.15f) : 0.3f;
    const float alpha0 = 0.5f + 0.3f * calm + flash;
    const float count = 800 + 800 * M[0];
    const bool fine = c.widthScale < 1.6f;
    const float boost = fine ? 1.7f : 1.0f;
    const float sizeFactor = 1 - 0.18f * M[0];
    const float glow = 0.85f * smoothstep01(2 * (M[3] - 0.2f));
    const float bigBase = 0.8f * M[1];

    // Two passes over the same indices: every third bird waits for the second pass and so lands on
    // top.
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < 1600; ++n) {
            if ((n % 3 == 0) != (pass == 1)) continue;
            // The fraction of count fades the last bird in: with count 1000.4, bird 999 is full,
            // bird 1000 has 0.4 and the loop ends at 1001. Turning the macro therefore never pops
            // birds in or out.
            const float H = clamp01(count - n);
            if (H <= 0) break;
            const BirdTraits T = birdTraits(static_cast<std::uint32_t>(n), M[0]);
            float x, y, z, phi;
            birdPosition(S, T, x, y, z, phi);
            float vx = 0, vy = 0;
            if (I.birds) {
                // The array must have an entry for each index drawn, up to 1600. A non-finite
                // position keeps the computed one, and a non-finite velocity leaves the bird
                // without a streak.
                const VisualMotion::SwarmBird& b = I.birds[n];
                if (std::isfinite(b.x) && std::isfinite(b.y)) {
                    x = std::clamp(b.x, -400.0f, 900.0f);
                    y = std::clamp(b.y, -400.0f, 700.0f);
                }
                if (std::isfinite(b.vx) && std::isfinite(b.vy)) {
                    vx = std::clamp(b.vx, -600.0f, 600.0f);
                    vy = std::clamp(b.vy, -600.0f, 600.0f);
                }
            }
            // Scales the offset from the flock's centre: z = 26 moves a bird 10 percent further
            // out.
            const float depth = 1 + z / 260;
            const float X0 = 240 + (x - 240) * sigma * depth;
            const float Y0 = S.centreHeight + (y - S.centreHeight) * depth;
            const float hx = screenLimit(X0, 34, 446, 240), hy = screenLimit(Y0, 54, 148, 101);
            const float speed = std::sqrt(vx * vx + vy * vy);
            // Tail length in seconds of flight. A speed of 100 gives 4.5 units; from about 133 on,
            // the tail stays at 6 units however fast the bird is.
            const float k = std::min(6 / std::max(speed, 1.0f), 0.045f);
            // The tail end is limited separately from the head, so a streak near the edge shortens
            // instead of sticking out.
            const float tx = screenLimit(X0 - sigma * depth * vx * k, 34, 446, 240);
            const float ty = screenLimit(Y0 - depth * vy * k, 54, 148, 101);
            const float dx = hx - tx, dy = hy - ty;
            const float shade = clampOr(z / 36, -1, 1, 0);
            float radius = sizeFactor * (0.48f + 0.28f * birdUnit(static_cast<std::uint32_t>(n), 0x693b7a33u)) *
                           (1 + 0.45f * shade);
            if (fine) radius = std::max(radius, 0.55f);
            const float V = std::min(
                boost * (0.75f + 0.25f * shade) * H * (alpha0 + 0.35f * smoothstep01((speed - 40) / 160)), 1.0f);
            // Stray birds split their alpha between ink 1 and the body inks; the two shares add up
            // to V, so the change of colour keeps the brightness.
            if (T.stray > 0 && V * T.stray >= 0.01f) drawBird(c, 1, hx, hy, dx, dy, radius, V * T.stray);
            const float body = 1 - T.stray;
            if (body > 0) {
                const float Z = V * body;
                if ((T.anchor == 1 || T.anchor == 2) && glow > 0) {
                    drawBird(c, 4, hx, hy, dx, dy, radius, glow * Z);
                    drawBird(c, 6, hx, hy, dx, dy, radius, (1 - glow) * Z);
                } else {
                    const float big = bigBase * smoothstep01((T.size - 0.62f) / 0.36f) * (0.4f * S.breath + 0.6f);
                    if (big > 0.03f) {
                        drawBird(c, 2, hx, hy, dx, dy, radius, big * Z);
                        drawBird(c, 6, hx, hy, dx, dy, radius, (1 - big) * Z);
                    } else {
                        drawBird(c, 6, hx, hy, dx, dy, radius, Z);
                    }
                }
            }
            // The glint goes on last, as a dot over the bird's head, and is left out for birds
            // that are mostly stray.
            const float glint = M[2] * smoothstep01((phi - 0.72f) / 0.28f);
            if (glint > 0.03f && T.stray < 0.5f) {
                const float a = (1 - T.stray) * V * glint;
                if (a > 0.002f && std::isfinite(radius) && radius > 0) pen::dot(c, hx, hy, radius, 3, a);
            }
        }
    }
}

}  // namespace kelvo::display::visuals::line
