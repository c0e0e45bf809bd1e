// The pinball table: leg traces and comets, bumpers that squash, flash and ring, and the balls.
#include "display/pictures/pinball_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/motion/pinball_layout.h"
#include "display/motion/pinball_solvers.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/picture_pen.h"
#include "model/project.h"

namespace kelvo::display::visuals::line {
namespace {

// Paints one frame of the table back to front: leg trails first, then bumpers, then balls, so that
// balls cover everything else. The layout computed from the project is compared by signature with
// the one the motion state was built for. On a match, bumpers take their places, hits and glow
// from the motion state and glide through a morph lasting kMorph seconds; otherwise they are drawn
// at rest straight from the layout. Trails and balls share one clock and one leg solver, which
// keeps a ball on the head of its trail.
constexpr float kTwoPi = 6.2831855f;
constexpr float kMorph = 0.55f;

float S(float v) { return smooth(v); }

// The ringing squash of a hit d seconds ago at velocity v.
float ringing(float d, float v, float P, float o) {
    // The negated test also turns away NaN. Resting bumpers pass an age of 9 and so get no
    // ringing.
    if (!(d >= 0 && d < 0.8f && v > 0)) return 0;
    // A cosine of period P that starts from zero within about 10 ms and dies with time constant
    // 0.3 P. With P 0.34, o 0.24 and v 1, half a period in (d 0.17) gives -0.24 * 0.19 = -0.045
    // before the tail factor; a negative result stretches the shape instead of squashing it.
    return (1 - S((d - 0.6f) / 0.2f)) * std::cos(kTwoPi * d / P) * v * o * (1 - std::exp(-d / 0.01f)) *
           std::exp(-d / (0.3f * P));
}

// Leg position as the picture shows it (the motion's own rule).
void at(const VisualMotion::Pinball::Leg& leg, double t, float& x, float& y) {
    kelvo::display::pinballLegAt(leg, t, x, y);
}

void drawLegs(Canvas& c, const VisualMotion::Pinball& p, bool matches) {
    const double clock = p.clock;
    double last = -1e9;
    for (const auto& leg : p.legs)
        if (leg.kind == 1) last = std::max(last, std::min(leg.t0 + leg.dur, clock));
    // F is a shared minimum brightness for the traces. It hangs on the latest end of a kind 1 leg,
    // capped at now, so the whole route stays faintly visible while such legs keep coming and
    // fades together once they stop.
    const float F = 0.2f * (1 - S(static_cast<float>((clock - last - 0.8) / 0.8)));
    for (const auto& leg : p.legs) {
        if (leg.kind == 0) continue;
        float e = 1;
        // Legs begun before the morph belong to the earlier arrangement and fade out over 0.6 *
        // 0.55 = 0.33 s. Without a match they keep full strength.
        if (matches && leg.t0 < p.morphAt) {
            e = 1 - S(static_cast<float>((clock - p.morphAt) / kMorph / 0.6));
            if (e <= 0) continue;
        }
        // For this kind vx, vy is used as a point, not a velocity. The streak runs from there
        // towards x, y for at most 26 units: a distance of 52 gives s 0.5. Distances under 1 are
        // dropped before the division.
        if (leg.kind == 2) {
            const double age = clock - leg.t0;
            if (!(age >= 0 && age < 0.035)) continue;
            const float dx = leg.x - leg.vx, dy = leg.y - leg.vy;
            const float l = std::sqrt(dx * dx + dy * dy);
            if (!(l >= 1)) continue;
            const float s = std::min(l, 26.0f) / l;
            c.count = 0;
            pen::width(c, 11);
            c.segment(leg.vx + dx * s, leg.vy + dy * s, leg.vx, leg.vy, 0,
                      0.55f * (1 - static_cast<float>(age / 0.035)) * e);
            c.flush(6, 1);
            continue;
        }
        // Capping at the clock makes a leg that has not begun end before its own start, which the
        // next line skips. While a leg is in progress, since is 0.
        const double end = std::min(leg.t0 + leg.dur, clock);
        if (end < leg.t0) continue;
        const float since = static_cast<float>(clock - end);
        if (F <= 0 && since > 0.7f) continue;
        const bool comet = leg.y < 0 || leg.kind == 3 || leg.to > 7;
        if (comet && since > 0.18f) continue;
        // A comet shows just the last 0.18 s of its path, a trace the whole leg up to now.
        const double from = comet ? std::max(leg.t0, end - 0.18) : leg.t0;
        float xs[29], ys[29];
        for (int k = 0; k <= 28; ++k) at(leg, from + (end - from) * k / 28, xs[k], ys[k]);
        float w0, w1;
        if (comet) {
            w0 = 0;
            w1 = 0.7f * e * (1 - S(since / 0.18f));
        } else {
            // The start of a trace dims from the time the leg began and its end from the time it
            // finished, so the trace fades in the direction of travel. F holds up both ends.
            w0 = e * std::max(0.85f * (1 - S(static_cast<float>((clock - leg.t0) / 0.7))), F);
            w1 = e * std::max(0.85f * (1 - S(since / 0.7f)), F);
        }
        c.count = 0;
        pen::width(c, 1.5f);
        for (int k = 0; k < 28; ++k)
            c.segment(xs[k], ys[k], xs[k + 1], ys[k + 1], w0 + (w1 - w0) * k / 28, w0 + (w1 - w0) * (k + 1) / 28);
        c.flush(5, 1);
    }
}

void drawBalls(Canvas& c, const VisualMotion::Pinball& p) {
    for (const auto& ball : p.balls) {
        // Must come before the lookup below, since the value is used directly as an index into the
        // legs.
        if (ball.leg > 47) continue;
        float x, y;
        at(p.legs[ball.leg], p.clock, x, y);
        float R = 5.5f;
        if (ball.fadeAt >= 0) R = 5.5f * (1 - S(static_cast<float>((p.clock - ball.fadeAt) / 0.22)));
        // The 0.3 in the exponent makes the ball slightly flat already at age 0. At 0.01 s and
        // velocity 1, q is 0.28 * 0.67 * 0.94 = 0.18, so the ball is 0.82 as deep along the normal
        // and 1.21 times as wide.
        const float a = ball.squashAge;
        const float q = a >= 0 && a < 0.12f
                            ? 0.28f * ball.squashVelocity * std::exp(-a / 0.025f) * (1 - std::exp(-a / 0.004f - 0.3f))
                            : 0.0f;
        if (!(R >= 0.3f)) continue;
        float nx = ball.snx, ny = ball.sny;
        const float l = std::sqrt(nx * nx + ny * ny);
        if (l > 0.0001f) nx /= l, ny /= l;
        else nx = 0, ny = -1;
        const float along = 1 - q, across = 1 / std::max(1 - q, 0.5f);
        float pts[40];
        for (int i = 0; i < 20; ++i) {
            const float t = kTwoPi * i / 20;
            const float px = R * std::cos(t), py = R * std::sin(t);
            // Turns the point into the frame of the hit normal, where the two scales apply, and
            // the next lines turn it back.
            const float u = px * nx + py * ny, v = -px * ny + py * nx;
            pts[2 * i] = x + (u * along) * nx - (v * across) * ny;
            pts[2 * i + 1] = y + (u * along) * ny + (v * across) * nx;
        }
        c.fill(pts, 20, 6, 1);
    }
}

}  // namespace

// Derives the values that are the same for all bumpers, once per frame. The finite checks matter
// because NaN passes through max and clamp.
BumperLook bumperLook(const LineFrame& f) {
    BumperLook look;
    // Keeps a pointer, so the frame must outlive the look.
    look.frame = &f;
    // Logarithmic position between 60 and 20000: a cutoff near 1095 lands at 0.5.
    const float c = std::log(std::max(f.cutoff, 20.0f) / 60) / std::log(20000.0f / 60);
    look.brightness = std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0f;
    // One octave of live cutoff above the track's gives w 1 and full tone, equal cutoffs give 0.5
    // and tone 0.725, and an octave below gives the minimum, 0.45.
    const float w = 0.5f + 0.5f * std::log2(std::max(f.liveCutoff / std::max(f.trackCutoff, 20.0f), 0.001f));
    look.tone = std::isfinite(w) && w >= 0 ? 0.45f + 0.55f * std::min(w, 1.0f) : 0.45f;
    const float p = 0.5f + 2.5f * f.macros[1];
    // Mode 1 cancels the macro, leaving q at 1 and the ring at 0.66 of the bumper's radius.
    const float q = p + f.mode * (1 - p);
    const float s = 0.66f / std::pow(q, 0.85f);
    look.ringScale = std::isfinite(s) ? std::clamp(s, 0.3f, 1.4f) : 1.4f;
    return look;
}

// Radius factor at angle a, blended between neighbouring shapes: circle, diamond with its points
// on the axes, nine-toothed saw, rounded square. A blend of 1.5 is half diamond, half saw.
float bumperProfile(float blend, float a) {
    const auto shape = [a](int i) {
        const float ca = std::fabs(std::cos(a)), sa = std::fabs(std::sin(a));
        switch (i) {
            case 0: return 1.0f;
            case 1: return 1.18f / std::pow(std::pow(ca, 1.25f) + std::pow(sa, 1.25f), 0.8f);
            case 2: {
                const float u = 9 * a / kTwoPi;
                return 0.9f + 0.2f * (u - std::floor(u));
            }
            default: return 0.93f / std::pow(std::pow(ca, 5.0f) + std::pow(sa, 5.0f), 0.2f);
        }
    };
    // Capping at 2 keeps i + 1 a valid shape; a blend of 3 becomes i 2 with t 1, which is purely
    // the last shape.
    const int i = std::min(static_cast<int>(blend), 2);
    const float t = blend - static_cast<float>(i);
    const float a0 = shape(i);
    return t > 0 ? a0 + t * (shape(i + 1) - a0) : a0;
}

// d and h are the ages of the last hit and the last kick, v the hit's velocity, g the glow of the
// core, and nx, ny the direction of the squash. Passing 9 for both ages means nothing has happened
// recently.
void drawBumper(Canvas& c, const BumperLook& look, float x, float y, float r, float d, float v, float g, float nx,
                float ny, float h) {
    const LineFrame& f = *look.frame;
    // Side arcs.
    const float E = unit(f.macros[3]);
    const float u = 0.4f + 0.4f * E;
    const float Rs = r + 3 + 0.35f * r * E;
    const float sideAlpha = 0.35f + 0.6f * std::sqrt(E);
    for (float mid : {kPi, 0.0f}) {
        float pts[48];
        for (int i = 0; i < 24; ++i) {
            const float a = mid - u + 2 * u * i / 23;
            pts[2 * i] = x + Rs * std::cos(a);
            pts[2 * i + 1] = y + Rs * std::sin(a);
        }
        c.stroke(pts, 24, 4, false, 1.25f, sideAlpha, 0, 0, 0);
    }
    // Hit ringing, or the kick of a ball taking off when that is more recent.
    const float S1 = unit(f.macros[0]);
    const float P = 0.34f - 0.17f * S1, o = 0.24f - 0.13f * S1;
    float m = ringing(d, v, P, o);
    // A kick replaces the hit's ringing rather than adding to it, and squashes vertically at a
    // fixed velocity of 0.3.
    if (h < d) {
        nx = 0, ny = -1;
        m = ringing(h, 0.3f, P, o);
    }
    const float nl = std::sqrt(nx * nx + ny * ny);
    if (nl > 0.0001f) nx /= nl, ny /= nl;
    else nx = 0, ny = -1;
    // Outline.
    const float blend = 3 * S1;
    float outline[144];
    const float q = 1 - f.visibility * m;
    // The reciprocal keeps the area constant as the shape squashes; the cap limits widening to
    // double.
    const float across = 1 / std::max(q, 0.5f);
    for (int i = 0; i < 72; ++i) {
        const float a = kPi / 2 + kTwoPi * i / 72;
        const float rr = r * bumperProfile(blend, a);
        const float px = rr * std::cos(a), py = rr * std::sin(a);
        const float al = px * nx + py * ny, ac = -px * ny + py * nx;
        outline[2 * i] = x + al * q * nx - ac * across * ny;
        outline[2 * i + 1] = y + al * q * ny + ac * across * nx;
    }
    // Shadow.
    const float D = f.macros[2];
    if (D > 0.004f) {
        // The offset up and to the left breathes over two beats. With r 20 and D 1 it is 3.92 on
        // beat 0 and 1.96 on beat 1.
        const float Z = 0.7f * r * (0.06f + 0.22f * D) * (0.75f + 0.25f * std::cos(kPi * f.beat));
        // Rocks the points but not the profile's angle, so the shadow turns as a whole; on a plain
        // circle this does not show.
        const float X = 0.12f * D * std::sin(kPi * f.beat);
        float shadow[144];
        for (int i = 0; i < 72; ++i) {
            const float a = kPi / 2 + kTwoPi * i / 72;
            const float rr = r * bumperProfile(blend, a);
            shadow[2 * i] = x - Z + rr * std::cos(a + X);
            shadow[2 * i + 1] = y - Z + rr * std::sin(a + X);
        }
        c.stroke(shadow, 72, 3, true, 1.25f, 0.4f + 0.5f * D, 0, 0, 0);
    }
    // Body, flash and rim.
    c.fill(outline, 72, 7, 1);
    const float flash = d >= 0 && d < 1.2f ? v * std::exp(-d / 0.07f) * f.visibility : 0.0f;
    if (flash > 0.01f) c.fill(outline, 72, 5, std::min(1.3f * flash, 1.0f));
    c.stroke(outline, 72, 1, true, 2, 1, 0, 0, 0);
    // Core.
    float core[48];
    const float cr = r * (0.1f + 0.2f * look.brightness);
    for (int i = 0; i < 24; ++i) {
        const float a = kTwoPi * i / 24;
        core[2 * i] = x + cr * std::cos(a);
        core[2 * i + 1] = y + cr * std::sin(a);
    }
    c.fill(core, 24, 6, 0.8f);
    // The stronger of hit flash and sustained glow wins. A negative g is raised to 0 because a
    // fractional power of it would be NaN.
    const float z = std::max(1.3f * flash, 0.75f * std::pow(std::max(g, 0.0f), 0.6f) * look.tone);
    if (z > 0.01f) c.fill(core, 24, 5, std::min(z, 1.0f));
    // Orbit ring.
    float orbit[96];
    const float orr = r * look.ringScale;
    for (int i = 0; i < 48; ++i) {
        const float a = kTwoPi * i / 48;
        orbit[2 * i] = x + orr * std::cos(a);
        orbit[2 * i + 1] = y + orr * std::sin(a);
    }
    const float ringAlpha = std::isfinite(f.oscB) ? 0.3f + 0.7f * std::clamp(f.oscB, 0.0f, 1.0f) : 0.3f;
    const bool dashed = f.mode > 0.5f;
    c.stroke(orbit, 48, 2, true, 1.25f, ringAlpha, dashed ? 1.8f : 0.0f, dashed ? 1.6f : 0.0f, 0);
}

void drawPinballFamily(Canvas& c, const LineFrame& f) {
    const float transpose = f.project ? f.project->tracks[std::min<std::uint32_t>(f.track, 15)].transpose : f.transpose;
    const PinballLayout layout = pinballLayout(f.project, f.track, transpose);
    const std::uint32_t signature = layoutSignature(layout);
    // A set of 0 counts as no motion state at all.
    const VisualMotion::Pinball* p = f.pinball && f.pinball->set != 0 ? f.pinball : nullptr;
    const bool matches = p && p->set == signature;
    const BumperLook look = bumperLook(f);

    if (p) drawLegs(c, *p, matches);

    if (!matches) {
        for (int i = 0; i < std::clamp(layout.count, 0, 8); ++i)
            drawBumper(c, look, layout.x[i], layout.y[i], layout.r[i], 9, 0, 0, 0, -1, 9);
    } else {
        const double since = p->clock - p->morphAt;
        if (since < kMorph) {
            // Departing bumpers shrink in the first 60% of the morph, before the rest have
            // settled.
            const float shrink = 1 - S(static_cast<float>(since / kMorph / 0.6));
            for (int i = 0; i < std::min<int>(p->goneCount, 8); ++i)
                drawBumper(c, look, p->goneX[i], p->goneY[i], p->goneR[i] * shrink, 9, 0, 0, 0, -1, 9);
        }
        const float B = static_cast<float>(since / kMorph);
        for (int i = 0; i < std::clamp(layout.count, 0, 8); ++i) {
            const int k = std::min(i, 7);
            float x = p->x[k], y = p->y[k], r = p->r[k];
            if (B < 1) {
                // No earlier radius means a new bumper, which grows in place instead of
                // travelling.
                if (p->fromR[k] <= 0) {
                    float b = std::min((B - 0.15f) / 0.85f, 1.0f) - 1;
                    if (b + 1 < 0) b = -1;
                    // Zero at b -1 and one at b 0, peaking about 9% too large near b -0.41, so the
                    // bumper pops in. It stays at zero size for the first 15% of the morph.
                    r *= 1 + 2.6f * b * b * b + 1.6f * b * b;
                } else {
                    // Eases in and out: B 0.25 gives 0.0625, and both halves meet at 0.5.
                    const float E = B < 0.5f ? 4 * B * B * B : 1 + 4 * (B - 1) * (B - 1) * (B - 1);
                    x = p->fromX[k] + (x - p->fromX[k]) * E;
                    y = p->fromY[k] + (y - p->fromY[k]) * E;
                    r = p->fromR[k] + (r - p->fromR[k]) * E;
                }
            }
            const auto& b = p->bumpers[k];
            drawBumper(c, look, x, y, r, b.age, b.velocity, f.visibility * std::clamp(b.ring, 0.0f, 1.0f), b.nx, b.ny,
                       b.kick);
        }
    }
    if (p) drawBalls(c, *p);
}

}  // namespace kelvo::display::visuals::line
