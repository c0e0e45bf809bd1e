// The sweep family's launch site, altitude scale, rocket, flames, puffs, trail, parachute and blast.
#include "display/pictures/rocket_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"
#include "display/pictures/eye_specks.h"
#include "display/pictures/picture_math.h"

namespace kelvo::display::visuals::line {
namespace {

// Draws one frame of a launch scene in which the rocket's pose, flames and hardware follow the
// sound's values. drawSweepFamily works from back to front: ground, tower and pitch scale, then
// shock, smoke and trail, then flames, body, parachute, near dust and blast. rocketFrame turns
// position and heading into axes, so body and flames are laid out in (side, up) units and turn
// with the rocket. Without a rocket the body is still drawn, in the default frame. A recent shock
// shifts the canvas offset for the whole scene, and it is restored at the end.
constexpr float kUnit = 1.3077f;

// A rocket whose y is 0 or less counts as absent, and rocketFrame then returns its default values.
bool present(const LineFrame& f) { return f.rocket && f.rocket->y > 0; }

// The pad plates span x 168 to 224 with their top at y 163, above the ground at 172, so shock,
// dust and blast start higher near the centre, 196.
bool overPad(float x) { return std::fabs(x - 196) < 27; }

// Fill in ink 7, tint in ink at tint, outline in ink.
void solid(Canvas& c, const float* p, int n, std::uint8_t ink, float tint, float width, float alpha) {
    c.fill(p, n, 7, 1);
    if (tint > 0) c.fill(p, n, ink, tint);
    c.stroke(p, n, ink, true, width, alpha, 0, 0, 0);
}

// Points given as (side, up) pairs in rocket units, placed in the frame.
template <int N>
void place(const RocketFrame& r, const float (&local)[N], float* out) {
    for (int i = 0; i < N / 2; ++i) r.at(local[2 * i], local[2 * i + 1], out[2 * i], out[2 * i + 1]);
}

// Half-width of the nose relative to its base, with t running from 0 at the base to 1 at the tip.
// Four profiles, rounded, fuller curve, thin spike and stepped, sit at a = 0, 1, 2, 3 and
// neighbours are blended. They share 1 at the base and 0 at the tip, so a blend still meets the
// hull and closes. At a 1.5 and t 0.5 it is halfway between 0.69 and 0.33, about 0.51.
float noseProfile(float a, float t) {
    const float p0 = std::sqrt(std::max(1 - t * t, 0.0f));
    const float p1 = 1 - std::pow(t, 1.7f);
    const float p2 = std::pow(1 - t, 1.6f);
    const float p3 =
        t < 0.42f ? 1.0f : (t < 0.5f ? 1 - 0.45f * (t - 0.42f) / 0.08f : (t < 0.97f ? 0.55f : 0.55f * (1 - t) / 0.03f));
    if (a < 1) return p0 + a * (p1 - p0);
    if (a < 2) return p1 + (a - 1) * (p2 - p1);
    return p2 + (a - 2) * (p3 - p2);
}

}  // namespace

// The origin is the tail, 32.3 behind the rocket's position, which is 19 units of 1.7 each.
// Heading 0 points up the screen, where y shrinks: the up axis is (0, -1.7) and the side axis
// (1.7, 0). Heading pi / 2 points right.
RocketFrame rocketFrame(const LineFrame& f) {
    RocketFrame r;
    if (!present(f)) return r;
    const float h = f.rocket->heading;
    r.ox = f.rocket->x - 32.3f * std::sin(h);
    r.oy = f.rocket->y + 32.3f * std::cos(h);
    r.ux = 1.7f * std::sin(h);
    r.uy = -1.7f * std::cos(h);
    r.rx = 1.7f * std::cos(h);
    r.ry = 1.7f * std::sin(h);
    return r;
}

// Places a pitch between y 130.7 at the bottom of the range and 79.1 at the top, and holds it
// there outside. With a range of 36 to 84, pitch 60 gives q 0.5 and y 104.9. The span counts as at
// least 1, which avoids a division by zero.
float altitudeY(const LineFrame& f, float pitch) {
    const float q = std::clamp((pitch - f.rangeLow) / std::max(f.rangeHigh - f.rangeLow, 1.0f), 0.0f, 1.0f);
    return std::isfinite(q) ? 130.7f - 51.6f * q : 130.7f;
}

// X runs from 0 at the nozzle to 1 at the tip, and b sets the width. The shapes at a = 0 to 3 are
// a bulge, a blunt taper, a straight cone and a pulsing jet that pinches at X 1/6, 1/2 and 5/6.
// They close to about 0 at the tip, and the max calls keep rounding from giving pow a negative
// base.
float flameHalfWidth(float a, float b, float X) {
    const float r0 = 1.25f * b * (1 - 0.15f * X) * std::pow(std::max(std::sin((0.82f * X + 0.18f) * kPi), 0.0f), 0.8f);
    const float r1 = b * (1.1f - 0.1f * X) * std::pow(std::max(1 - X, 0.0f), 0.75f);
    const float r2 = b * (1 - X);
    const float r3 = b * std::pow(std::max(1 - X, 0.0f), 0.45f) * (0.45f * std::fabs(std::cos(3 * kPi * X)) + 0.55f);
    if (a < 1) return r0 + a * (r1 - r0);
    if (a < 2) return r1 + (a - 1) * (r2 - r1);
    return r2 + (a - 2) * (r3 - r2);
}

float noseLength(float a) {
    static constexpr float L[4] = {8, 11.5f, 15, 10};
    // Capped at 2 so that a = 3 reads the last pair and gives 10 without running past the table; a
    // must not be negative.
    const int i = std::min(static_cast<int>(a), 2);
    return L[i] + (a - static_cast<float>(i)) * (L[i + 1] - L[i]);
}

void drawShockWaves(Canvas& c, const VisualMotion::Rocket& r) {
    const float base = overPad(r.shockX) ? 163.0f : 172.0f;
    // The second wave follows 0.07 s behind the first, lower and fainter. After 0.1 s the first
    // has spread to 520 * 0.1 + 26 = 78 and stands 23.4 high.
    for (int j = 0; j < 2; ++j) {
        const float t = r.shock - 0.07f * static_cast<float>(j);
        if (!(t >= 0 && t < 0.45f)) continue;
        const float v = 520 * t + 26;
        const float H = (1 - 0.35f * static_cast<float>(j)) * std::min(0.3f * v, 26.0f);
        const float A = (j == 0 ? 1.0f : 0.5f) * r.shockPower * std::pow(1 - t / 0.45f, 1.5f);
        for (float s : {-1.0f, 1.0f}) {
            float x[12], y[12];
            int n = 0;
            for (int k = 0; k < 12; ++k) {
                const float fk = 1.05f * static_cast<float>(k) / 11;
                const float px = r.shockX + s * v * std::cos(fk);
                // Points start at the outermost and curl back inward, so once the front passes x
                // 14 or 466 that side is dropped whole. From x 400 the right side goes after about
                // 0.08 s.
                if (!(px >= 14 && px <= 466)) break;
                x[n] = px;
                y[n++] = base - H * std::sin(fk);
            }
            if (n < 2) continue;
            const auto pass = [&](float width, float alpha) {
                if (!(alpha > 0.002f)) return;
                c.count = 0;
                linePen(c, width);
                for (int i = 0; i + 1 < n; ++i) c.segment(x[i], y[i], x[i + 1], y[i + 1], 1, 1);
                c.flush(5, alpha);
            };
            pass(j == 0 ? 2.0f : 1.25f, A);
            pass(5, 0.15f * A);
        }
    }
}

// Called twice, so the ring encloses the rocket: the far half is drawn before the body and dimmer,
// the near half after it. The ring is an ellipse flattened to 0.26, and its near side has a
// positive sine because y grows downward. Dot sizes vary by index, not by chance, so they do not
// flicker.
void drawDustRing(Canvas& c, const VisualMotion::Rocket& r, bool front) {
    if (!(r.shock < 1.3f)) return;
    const float e = std::exp(-r.shock / 0.22f);
    const float rho = 12 + 66 * r.shockPower * (1 - e);
    const float yc = (overPad(r.shockX) ? 159.0f : 168.0f) - 16 * r.shock;
    const float alpha = (front ? 1.0f : 0.7f) * 0.6f * std::pow(1 - r.shock / 1.3f, 1.3f);
    if (!(alpha > 0.002f)) return;
    for (int i = 0; i < 18; ++i) {
        const float th = 2 * kPi * static_cast<float>(i) / 18 + 0.15f;
        if ((std::sin(th) > 0) != front) continue;
        const float radius = ((1 - e) * 2.6f + 2.2f) * kUnit * (1 + 0.15f * std::sin(2.7f * static_cast<float>(i)));
        if (!(std::isfinite(radius) && radius > 0)) continue;
        visuals::dot(c, r.shockX + rho * std::cos(th), yc + 0.26f * rho * std::sin(th), radius, 6, alpha);
    }
}

void drawFlame(Canvas& c, const RocketFrame& o, std::uint8_t ink, float shape, float b, float length, float p,
               float e) {
    if (!(length >= 0.5f) || !(e >= 0.01f)) return;
    const float a = 3 * within(shape, 0, 1, 0);
    // Goes down one side, to the tip and back up the other, giving 2 * steps points. That fills
    // the 128 and 96 float buffers exactly, so more steps need larger ones. The call sits among
    // fill's arguments and so writes the points before fill runs.
    const auto body = [&](int steps, float scale, float reach, float* out) {
        int n = 0;
        for (int k = 0; k < steps; ++k) {
            const float X = static_cast<float>(k) / steps;
            o.at(scale * flameHalfWidth(a, b, X), -reach * length * X, out[2 * n], out[2 * n + 1]);
            ++n;
        }
        o.at(0, -reach * length, out[2 * n], out[2 * n + 1]);
        ++n;
        for (int k = steps - 1; k >= 1; --k) {
            const float X = static_cast<float>(k) / steps;
            o.at(-scale * flameHalfWidth(a, b, X), -reach * length * X, out[2 * n], out[2 * n + 1]);
            ++n;
        }
        return n;
    };
    float outer[128];
    c.fill(outer, body(32, 1, 1, outer), ink, e * (0.55f + 0.25f * p));
    float core[96];
    c.fill(core, body(24, 0.45f, 0.72f, core), 5, e * (0.25f + 0.75f * p));
    const float d = smooth((shape - 0.72f) / 0.23f);
    if (d > 0.01f)
        for (int j = 0; j < 3; ++j) {
            // The bright diamonds lie at 0.16, 0.48 and 0.79 of the length, close to the pinches
            // of the last flame shape. They fade in as shape goes from 0.72 to 0.95.
            const float Xj = 0.95f * (static_cast<float>(j) + 0.5f) / 3;
            const float w = 0.6f * flameHalfWidth(a, b, Xj);
            float q[8];
            o.at(0, -length * (Xj - 0.07f), q[0], q[1]);
            o.at(w, -length * Xj, q[2], q[3]);
            o.at(0, -length * (Xj + 0.07f), q[4], q[5]);
            o.at(-w, -length * Xj, q[6], q[7]);
            c.fill(q, 4, 5, e * d * (0.5f + 0.5f * p));
        }
}

void drawRocketBody(Canvas& c, const LineFrame& f, const RocketFrame& r, float ao) {
    const float oscB = std::min(4 * unit(f.oscB), 1.0f);
    const float h = 0.35f + 0.65f * oscB;
    const float g = 2.5f * unit(f.macros[1]) + 0.5f;
    const float l = std::pow(std::max(g + unit(f.mode) * (1 - g), 0.3f), 0.55f);
    // Booster height falls as macro 1 rises: with mode 0, a macro of 0.2 gives l 1 and T 28, while
    // 1 gives l 1.83 and T about 16.2. Mode 1 cancels the macro and gives 28. The clamp keeps T
    // between 14 and 36.
    const float T = std::clamp(26 / l, 12.0f, 34.0f) + 2;
    for (float s : {-1.0f, 1.0f}) {
        const float body[10] = {4.6f * s, 2, 9 * s, 2, 9 * s, T - 2, 6.8f * s, T + 1.5f, 4.6f * s, T - 2};
        const float nozzle[8] = {5.2f * s, 2, 8.4f * s, 2, 9.2f * s, -1.2f, 4.4f * s, -1.2f};
        const float fin[8] = {9 * s, 11, 13 * s, 3, 13 * s, -0.8f, 9 * s, 3};
        float p[10];
        place(r, body, p);
        solid(c, p, 5, 2, 0.3f * h, 1.5f, h);
        place(r, nozzle, p);
        solid(c, p, 4, 2, 0.5f * h, 1.25f, h);
        place(r, fin, p);
        solid(c, p, 4, 2, 0.3f * h, 1.25f, h);
    }
    const float detune = unit(f.macros[2]);
    // More detune moves the two small nozzles apart and splays their lower ends outward, mirrored
    // through s. They reach full strength at a detune of 0.15.
    const float tilt = 0.05f + 0.55f * detune, W = 1.5f + 4.2f * detune, as = 0.4f + 0.6f * smooth(detune / 0.15f);
    for (float s : {-1.0f, 1.0f}) {
        const float corners[8] = {-1.1f, 1, 1.1f, 1, 2.2f, -5.2f, -2.2f, -5.2f};
        float local[8];
        for (int i = 0; i < 4; ++i) {
            const float x = corners[2 * i], y = corners[2 * i + 1];
            local[2 * i] = s * W + x * std::cos(tilt) - s * y * std::sin(tilt);
            local[2 * i + 1] = 4 + s * x * std::sin(tilt) + y * std::cos(tilt);
        }
        float p[8];
        place(r, local, p);
        solid(c, p, 4, 3, 0.4f * as, 1.25f, as);
    }
    const float hull[12] = {-3.3f, 6, 3.3f, 6, 4.4f, 9, 4.4f, 27, -4.4f, 27, -4.4f, 9};
    float p[12];
    place(r, hull, p);
    solid(c, p, 6, 6, 0.42f + 0.1f * ao, 2, 1);
    float sx0, sy0, sx1, sy1;
    r.at(-3.8f, 10.5f, sx0, sy0);
    r.at(3.8f, 10.5f, sx1, sy1);
    penLine(c, sx0, sy0, sx1, sy1, 1, 7, 1);
    float px, py;
    r.at(0, 19.5f, px, py);
    visuals::dot(c, px, py, 1.9f, 7, 1);
    strokeCircle(c, px, py, 1.9f, 1, 6, 0.9f);

    const float a = 3 * within(f.macros[0], 0, 1, 0);
    const float N = noseLength(a);
    float nose[68];
    for (int k = 0; k <= 16; ++k) {
        const float t = static_cast<float>(k) / 16;
        r.at(4.4f * noseProfile(a, t), 27 + N * t, nose[2 * k], nose[2 * k + 1]);
        // The left side is written from the back of the array, so the outline climbs the right
        // side and comes down the left without crossing itself.
        r.at(-4.4f * noseProfile(a, t), 27 + N * t, nose[2 * (33 - k)], nose[2 * (33 - k) + 1]);
    }
    solid(c, nose, 34, 1, 0.4f + 0.3f * ao, 2, 1);

    float bell[52];
    for (int k = 0; k <= 12; ++k) {
        const float P = static_cast<float>(k) / 12;
        const float wa = 3.9f - 1.8f * std::sqrt(P), wb = 3.9f - 1.8f * P;
        const float wc = P < 0.3f ? 3.6f : (P < 0.4f ? 3.6f - 12 * (P - 0.3f) : 2.4f);
        const float wm = (wa + wb) / 2;
        // The bell blends curved, straight and stepped walls; at a = 1 it stands midway between
        // curved and straight, which keeps the change continuous.
        const float w = a < 1 ? wa + a * (wm - wa) : (a < 2 ? wm + (a - 1) * (wb - wm) : wb + (a - 2) * (wc - wb));
        r.at(1.15f * w, 6 * P, bell[2 * k], bell[2 * k + 1]);
        r.at(-1.15f * w, 6 * P, bell[2 * (25 - k)], bell[2 * (25 - k) + 1]);
    }
    solid(c, bell, 26, 1, 0.45f + 0.3f * ao, 1.5f, 1);
}

void drawParachute(Canvas& c, const LineFrame& f, const RocketFrame& r, float chute) {
    if (!(chute >= 0.02f)) return;
    const float o = std::min(chute, 1.0f);
    float tx, ty;
    r.at(0, 27 + noseLength(3 * within(f.macros[0], 0, 1, 0)), tx, ty);
    const float rr = 13 * kUnit * o, e = 7 * kUnit * o;
    // Shortens the lines when there is little room, so the canopy's top stays at y 40 or lower.
    // Fully open with the nose tip at 70, e is about 9.2 and H drops from 26.2 to 20.8. The floor
    // of 4 wins when the rocket is higher still.
    const float H = std::max(std::min((8 * o + 12) * kUnit, ty - 40 - e), 4.0f);
    const float yb = ty - H;
    float canopy[42];
    for (int k = 0; k <= 16; ++k) {
        const float t = kPi * static_cast<float>(k) / 16;
        canopy[2 * k] = tx - rr * std::cos(t);
        canopy[2 * k + 1] = yb - e * std::sin(t);
    }
    const float hem[8] = {tx + 0.6f * rr, yb + 1.6f * o, tx + 0.2f * rr, yb + 0.4f * o,
                          tx - 0.2f * rr, yb + 1.6f * o, tx - 0.6f * rr, yb + 0.4f * o};
    for (int i = 0; i < 8; ++i) canopy[34 + i] = hem[i];
    c.fill(canopy, 21, 7, o);
    c.fill(canopy, 21, 6, 0.3f * o);
    c.stroke(canopy, 21, 6, true, 1.5f, o, 0, 0, 0);
    if (0.7f * o > 0.002f)
        for (float u : {-1.0f, -0.35f, 0.35f, 1.0f}) penLine(c, tx + u * rr, yb + 0.5f, tx, ty, 1, 6, 0.7f * o);
}

void drawBlast(Canvas& c, const VisualMotion::Rocket& r) {
    if (!(r.shock < 0.12f)) return;
    const float k = r.shock / 0.12f, g = 1 - k;
    const float px = r.shockX, py = overPad(r.shockX) ? 160.0f : 169.0f;
    const float flash = 0.85f * g * g;
    const float radius = (22 * k + 9) * kUnit * r.shockPower;
    if (flash > 0.002f && std::isfinite(radius) && radius > 0) visuals::dot(c, px, py, radius, 5, flash);
    const float rho = (34 * k + 12) * kUnit * r.shockPower;
    if (std::isfinite(rho)) strokeCircle(c, px, py, std::fabs(rho), 1.5f, 5, 0.8f * g);
    if (g > 0.002f)
        for (int i = 0; i < 12; ++i) {
            // These angles cover the upper half turn only, since a sine below zero points up the
            // screen, so no ray goes into the ground.
            const float a = kPi + (static_cast<float>(i) + 0.5f) * kPi / 12;
            const float u = (20 * k + 10) * kUnit * r.shockPower;
            const float v = u + (40 * k + 14) * kUnit * r.shockPower * (i % 2 == 1 ? 0.6f : 1.0f);
            penLine(c, px + u * std::cos(a), py + u * std::sin(a), px + v * std::cos(a), py + v * std::sin(a), 1.25f, 5,
                    g);
        }
}

void drawSweepFamily(Canvas& c, const LineFrame& f) {
    const bool here = present(f);
    const VisualMotion::Rocket* rocket = here ? f.rocket : nullptr;
    float ao = std::clamp(1.8f * f.energy, 0.0f, 1.0f) * f.visibility;
    if (!std::isfinite(ao)) ao = 0;

    const float savedX = c.offsetX, savedY = c.offsetY, savedScale = c.scale;
    const bool shaken = rocket && rocket->shock < 0.3f;
    // Two different frequencies and a phase offset make the jolt wander instead of moving along
    // one line. It shrinks by 1/e in 0.07 s, and a non-finite shift becomes none, so the canvas
    // offset stays usable.
    if (shaken) {
        const float v = 3.2f * rocket->shockPower * std::exp(-rocket->shock / 0.07f);
        float dx = 0.45f * v * std::sin(2 * kPi * 31 * rocket->shock + 1),
              dy = v * std::sin(2 * kPi * 23 * rocket->shock);
        if (!std::isfinite(dx) || !std::isfinite(dy)) dx = dy = 0;
        c.offsetX += c.scale * dx;
        c.offsetY += c.scale * dy;
    }

    penLine(c, 16, 172, 162, 172, 1.5f, 6, 0.8f);
    penLine(c, 230, 172, 464, 172, 1.5f, 6, 0.8f);
    penLine(c, 158, 172, 158, 42, 1.25f, 6, 0.7f);
    penLine(c, 170, 172, 170, 42, 1.25f, 6, 0.7f);
    for (float w = 172; w - 13 > 46; w -= 13) {
        const float E = std::max(w - 13, 42.0f);
        penLine(c, 158, w, 170, E, 1, 0, 1);
        penLine(c, 170, w, 158, E, 1, 0, 1);
        penLine(c, 158, E, 170, E, 1, 0, 1);
    }
    penLine(c, 164, 42, 164, 38, 1.25f, 6, 0.7f);

    // Bounding the range also bounds the tick loop below to about 51 steps. Ticks fall on
    // multiples of 12: a low end of 30 starts them at 36.
    const float low = within(f.rangeLow, -200, 400, -200), high = within(f.rangeHigh, -200, 400, -200);
    for (float p = std::ceil(low / 12) * 12; p <= high + 0.01f; p += 12) {
        const float y = altitudeY(f, p);
        penLine(c, 150, y, 156.5f, y, 1.5f, 6, 0.6f);
    }
    if (f.rangePitch >= 0 && ao > 0.01f) {
        const float y = altitudeY(f, std::min(f.rangePitch, 400.0f));
        const float marker[6] = {171.5f, y, 178.5f, y - 4, 178.5f, y + 4};
        c.fill(marker, 3, 5, 0.4f + 0.6f * ao);
    }

    const float stereo = f.macros[3];
    // More stereo makes the mound wider and flatter: at 0 its top is at 168 with a half-width of
    // 8, at 1 it is level with the ground at 172 with 32. The flame limit further down uses this
    // top.
    const float deflectorTop = std::isfinite(stereo) && stereo >= 0 ? 168 + 4 * std::min(stereo, 1.0f) : 168.0f;
    {
        const float I = 8 + 24 * stereo, J = 178 - (168 + 4 * stereo);
        float mound[34];
        for (int k = 0; k <= 16; ++k) {
            const float u = -1 + static_cast<float>(k) / 8;
            mound[2 * k] = 196 + I * u;
            mound[2 * k + 1] = 178 - J * std::pow(1 - std::fabs(u), 1.7f);
        }
        c.fill(mound, 17, 7, 1);
        c.fill(mound, 17, 4, 0.45f);
        c.stroke(mound, 17, 4, false, 1.5f, 1, 0, 0, 0);
        const float pit[8] = {162, 172, 162, 178, 230, 178, 230, 172};
        c.stroke(pit, 4, 6, false, 1.25f, 0.6f, 0, 0, 0);
        for (float side : {0.0f, 1.0f}) {
            const float post = side == 0 ? 175.0f : 217.0f;
            penLine(c, post, 167, post, 172, 1.5f, 6, 0.8f);
            const float l = side == 0 ? 168.0f : 204.0f;
            const float pad[8] = {l + 20, 163, l, 163, l, 167, l + 20, 167};
            c.fill(pad, 4, 7, 1);
            c.fill(pad, 4, 6, 0.25f);
            c.stroke(pad, 4, 6, true, 1.25f, 0.9f, 0, 0, 0);
        }
    }

    const float detune = unit(f.macros[2]);
    if (rocket) {
        if (rocket->shock < 1.3f) {
            drawShockWaves(c, *rocket);
            drawDustRing(c, *rocket, false);
        }
        for (const VisualMotion::Rocket::Puff& p : rocket->puffs) {
            if (p.kind == 0) continue;
            const float t = p.age / std::max(p.life, 0.01f);
            const float fade = std::pow(std::max(1 - t, 0.0f), 1.4f);
            const bool grit = p.kind == 2;
            const float alpha = (grit ? 0.8f : 0.5f) * fade;
            // Kind 2 keeps its size, while the others swell quickly and then drift wider. A puff
            // of size 10 and life 1 has a radius of about 8.1 at age 0.1.
            const float radius =
                grit ? p.size : p.size * (0.35f + 0.65f * (1 - std::exp(-p.age / 0.1f))) * (1 + 0.6f * t);
            if (alpha > 0.002f && std::isfinite(radius) && radius > 0) visuals::dot(c, p.x, p.y, radius, 6, alpha);
        }
        if (detune > 0.01f) {
            const auto& trail = rocket->trail;
            // The trail is a ring of 32 points and trailNext is one past the newest. Adding 31
            // modulo 32 steps back by one, so the walk runs from newest to oldest and stops at the
            // first point aged 1 or more.
            int at = (rocket->trailNext + 31) % 32;
            if (trail[at].age < 1) {
                float lx[32], ly[32], mx[32], my[32];
                int n = 0;
                float oldest = 0;
                while (n < 32 && trail[at].age < 1) {
                    const auto& m = trail[at];
                    const float A = (1.2f + 3.5f * detune) * kUnit * std::min(0.3f + 3 * m.age, 1.0f) *
                                    std::sin(2 * kPi * 2 * m.beat);
                    lx[n] = m.x + A * m.nx;
                    ly[n] = m.y + A * m.ny;
                    mx[n] = m.x - A * m.nx;
                    my[n] = m.y - A * m.ny;
                    oldest = m.age;
                    ++n;
                    at = (at + 31) % 32;
                }
                if (n >= 2) {
                    // Strength runs from 0.85 at the rocket to 0.7 * (1 - oldest) at the far end,
                    // so a trail about to expire fades to nothing while a young one, oldest 0.2,
                    // still ends at 0.56.
                    const float V = 0.7f * (1 - oldest) - 0.85f;
                    for (int strand = 0; strand < 2; ++strand) {
                        const float* xs = strand == 0 ? lx : mx;
                        const float* ys = strand == 0 ? ly : my;
                        c.count = 0;
                        linePen(c, 1.25f);
                        for (int i = 0; i + 1 < n; ++i)
                            c.segment(xs[i], ys[i], xs[i + 1], ys[i + 1],
                                      std::clamp(0.85f + V * static_cast<float>(i) / (n - 1), 0.0f, 1.0f),
                                      std::clamp(0.85f + V * static_cast<float>(i + 1) / (n - 1), 0.0f, 1.0f));
                        c.flush(3, 1);
                    }
                }
            }
        }
    }

    const RocketFrame frame = rocketFrame(f);
    // Without a rocket, envelope stages 1 to 3 light the flame from energy, with at least 0.18 so
    // that it stays visible at low energy.
    float F = rocket ? rocket->flame
                     : (f.envelopeStage >= 1 && f.envelopeStage <= 3 ? std::clamp(1.7f * f.energy, 0.18f, 1.4f) : 0.0f);
    if (!std::isfinite(F)) F = 0;
    if (F > 0.01f) {
        float p = std::min(std::log2(std::max(f.liveCutoff / 220, 1.0f)) / 6 + 0.25f, 1.0f);
        if (!(std::isfinite(p) && p >= 0)) p = 0;
        const float k = std::min(4 * unit(f.oscB), 1.0f);
        const float g = 1 + 0.3f * smooth((f.macros[0] - 0.4f) / 0.26f);
        const float cosH = -frame.uy / 1.7f;
        // Lg is the room along the flame in rocket units. Nose up, it ends at the ground or the
        // mound; nose down, at y 39; near level, 1000 means no limit. An upright tail at y 138
        // away from the pad leaves 34 / 1.7 = 20, which cuts a full flame of 28.
        float Lg = 1000;
        if (cosH > 0.2f) Lg = ((std::fabs(frame.ox - 196) < 34 ? deflectorTop : 172.0f) - frame.oy) / (1.7f * cosH);
        else if (cosH < -0.2f) Lg = (frame.oy - 39) / (-1.7f * cosH);
        for (float s : {-1.0f, 1.0f}) {
            // Only the origin moves to the booster nozzle, so the side flames keep the rocket's
            // axes and turn with it.
            RocketFrame root = frame;
            frame.at(6.8f * s, -1.2f, root.ox, root.oy);
            drawFlame(c, root, 2, f.macros[0], 1.7f, std::min(Lg, (12 * F + 5) * k * g), p, 0.85f * k);
        }
        drawFlame(c, frame, 1, f.macros[0], 3.9f, std::min(std::max(Lg, 0.0f), (22 * F + 6) * g), p, 1);
    }
    drawRocketBody(c, f, frame, ao);
    if (rocket) {
        drawParachute(c, f, frame, rocket->chute);
        if (rocket->burn < 0.15f) {
            const float q = 1 - rocket->burn / 0.15f;
            const float radius = (6 * q * std::max(f.noteVelocity, 0.3f) + 2.5f) * kUnit;
            float x, y;
            frame.at(0, -2, x, y);
            if (q > 0.002f && std::isfinite(radius) && radius > 0) visuals::dot(c, x, y, radius, 5, q);
        }
        if (rocket->shock < 1.3f) {
            drawDustRing(c, *rocket, true);
            drawBlast(c, *rocket);
        }
    }
    if (shaken) {
        c.offsetX = savedX;
        c.offsetY = savedY;
        c.scale = savedScale;
    }
}

}  // namespace kelvo::display::visuals::line
