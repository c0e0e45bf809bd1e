// The FM drawing machine: a wheel round the centre, an arm turning by the ratio, a pen and its trace.
#include "display/pictures/fm_picture.h"

#include <cmath>

#include "display/core/canvas.h"
#include "display/pictures/picture_pen.h"

namespace kelvo::display::visuals::line {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kCx = 240, kCy = 104;

// A chain of positions at wheel angle t: pen() starts from tip(), which starts from wheel(). A
// change to an earlier link therefore moves the later ones.
struct Machine {
    float b = 2, A = 26, Q = 13, B = 0, C = 0, S = 0;

    // The sine makes the arm hurry and linger within its turn. drawFm keeps S at 0.85 or less, so
    // the speed factor stays between 0.15 and 1.85 and the arm never turns back.
    float armAngle(float t) const { return b * t - S * std::sin(b * t); }
    void wheel(float t, float& x, float& y) const {
        x = kCx + A * std::cos(t);
        y = kCy + A * std::sin(t);
    }
    void tip(float t, float& x, float& y) const {
        wheel(t, x, y);
        const float s = armAngle(t);
        x += B * std::cos(s);
        y += B * std::sin(s);
    }
    void pen(float t, float& x, float& y) const {
        tip(t, x, y);
        const float s = armAngle(t);
        // The last link turns at twice the arm angle. With C = 0 the pen sits on the tip.
        x += C * std::cos(2 * s + 0.6f);
        y += C * std::sin(2 * s + 0.6f);
    }
};

float smoothstepRaw(float x) { return smoothstep01(x); }

// Six sawtooth teeth per turn; the pulse term only rounds the saw's drop.
float toothWave(float v) {
    const float f = v - std::floor(v);
    const float saw = f < 0.94f ? f / 0.94f : (1 - f) / 0.06f;
    const float pulse = smoothstepRaw((f - 0.215f) / 0.07f) - smoothstepRaw((f - 0.715f) / 0.07f);
    return saw + 0.001f * (pulse - saw);
}

}  // namespace

void drawPanField(Canvas& c, const LineFrame& f, float cx, float cy, float gate, float level) {
    if (!(gate >= 0.01f)) return;
    const float g = std::min(gate, 1.0f);
    const float L = clamp01(level);
    const float pan = clampOr(f.pan, -1, 1, 0);
    // Constant-power pan: the squares of the two sides add up to 1. In the centre both are about
    // 0.707, at pan -1 they are 1 and 0.
    const float hL = std::cos((pan + 1) * kPi / 4), hR = std::sin((pan + 1) * kPi / 4);
    for (int side = 0; side < 2; ++side) {
        const float h = side == 0 ? hL : hR;
        const float sx = side == 0 ? cx - 150 : cx + 150;
        const float m = 1 + 0.14f * L * h;
        pen::circle(c, sx, cy, 17 * m, 6, 1.5f, g * (0.65f * h * h + 0.3f));
        pen::circle(c, sx, cy, 10 * m, 6, 1.25f, g * (0.6f * h * h + 0.25f));
        pen::dot(c, sx, cy, 3.2f * m, 6, g * (0.7f * h * h + 0.3f));
        // The arcs open towards the centre: angle 0 points right from the left side, kPi points
        // left from the right side.
        const float aim = side == 0 ? 0.0f : kPi;
        for (int i = 0; i < 3; ++i) {
            const float v = g * L * h * h * (1 - 0.28f * i);
            if (!(v > 0.01f)) continue;
            pen::arc(c, sx, cy, 24 + 9 * i + 4 * L * h, aim - 0.6f, aim + 0.6f, 5, 1.25f, v);
        }
    }
    // The pan scale: a quadratic curve whose parameter is (pan + 1) / 2.
    const auto curve = [&](float u, float& x, float& y) {
        const float a = (1 - u) * (1 - u), b = 2 * (1 - u) * u, d = u * u;
        x = a * (cx - 150) + b * cx + d * (cx + 150);
        y = a * (cy + 30) + b * (cy + 96) + d * (cy + 30);
    };
    // The base plus or minus the swing can leave the scale, so it is held at the ends: base 0.8
    // with swing 0.5 gives 1.3 and lands on parameter 1.
    const auto at = [](float p) { return (std::isfinite(p) ? std::clamp(p, -1.0f, 1.0f) : -1.0f) * 0.5f + 0.5f; };
    if (g > 0.002f) {
        float points[66];
        for (int i = 0; i <= 32; ++i) curve(i / 32.0f, points[2 * i], points[2 * i + 1]);
        c.stroke(points, 33, 0, false, 1, g, 0, 0, 0);
    }
    // At the middle of the curve y is cy + 63, so this tick is centred on it.
    pen::line(c, cx, cy + 60, cx, cy + 66, 0, 1, g);
    if (f.panSwing > 0.01f && 0.6f * g > 0.002f) {
        for (const float p : {f.panBase - f.panSwing, f.panBase + f.panSwing}) {
            float x, y;
            curve(at(p), x, y);
            pen::line(c, x, y - 4, x, y + 4, 6, 1.25f, 0.6f * g);
        }
    }
    float mx, my;
    curve(at(pan), mx, my);
    pen::dot(c, mx, my, 3.2f, 5, g * std::max(L, 0.5f));
    if (L > 0.01f) pen::circle(c, mx, my, 6, 5, 1, 0.45f * g * L);
}

void drawFm(Canvas& c, const LineFrame& f) {
    const float tone = clamp01(f.macros[0]), ratio = clamp01(f.macros[1]);
    const float shape = clamp01(f.macros[2]), feedback = clamp01(f.macros[3]);
    const float visibility = clamp01(f.visibility);
    const float level = visibility * clamp01(0.4f * f.energy + 1.4f * f.envelope);
    const float gate = clamp01(f.panSwingGate);

    drawPanField(c, f, kCx, kCy, gate, level);

    Machine M;
    M.b = 4 * ratio + 2;
    // Chosen so that A + 2 Q (1 + 0.6 feedback) = 52. B is at most 2 Q and C at most 0.6 feedback
    // B, so the pen stays within 52 units of the centre for any macro values. With ratio 0 and no
    // feedback A is 26 and Q is 13.
    M.A = 52 / ((0.6f * feedback + 1) * 2 / M.b + 1);
    M.Q = M.A / M.b;
    M.B = ((1.7f * tone + 0.08f) * (0.65f * shape + 0.35f) * 1.85f / 1.78f + 0.15f) * M.Q;
    M.C = 0.6f * feedback * M.B;
    M.S = 0.85f * shape;
    const float carrier = clamp01(f.carrier);
    // Carrier 0 puts the wheel at the top, since y grows downward; 0.25 puts it on the right.
    const float m = 2 * kPi * carrier - kPi / 2;

    // Breathing: the zoom swells with the energy and the latest note, and sways with the pan.
    const float age = f.noteAge;
    float hit = 0;
    if (age >= 0 && age < 3)
        hit = clamp01(f.noteVelocity) * std::exp(-age / 0.32f) * (1 - std::exp(-age / 0.018f)) / 0.80276936f;
    float zoom = 1 + 0.04f * visibility * clamp01(1.8f * f.energy) + 0.07f * visibility * hit;
    if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1;
    float shift = 14 * gate * f.pan;
    if (!std::isfinite(shift)) shift = 0;
    const float scale0 = c.scale, offsetX0 = c.offsetX, offsetY0 = c.offsetY;
    // The offsets make up for the zoom so that the machine's centre stays in place: at zoom 1.1,
    // 240 x 1.1 - 24 is 240 again. They use the old scale, and the three saved values are put back
    // at the end, so an early return added in between would have to restore them too.
    c.offsetX = offsetX0 + (kCx * (1 - zoom) + shift) * scale0;
    c.offsetY = offsetY0 + kCy * (1 - zoom) * scale0;
    c.scale = scale0 * zoom;

    float points[2 * 361];
    // Rim with six notches cut by SHAPE.
    for (int i = 0; i < 144; ++i) {
        const float a = 2 * kPi * i / 144;
        // The rim has radius A - Q and the wheel centre runs at A, so a wheel of radius Q touches
        // the unnotched rim. Each of the six teeth gets 24 points.
        const float r = (M.A - M.Q) * (1 - 0.1f * shape * toothWave(6.0f * i / 144));
        points[2 * i] = kCx + r * std::cos(a);
        points[2 * i + 1] = kCy + r * std::sin(a);
    }
    c.stroke(points, 144, 3, true, 1.25f, 0.75f, 0, 0, 0);
    pen::dot(c, kCx, kCy, 2, 0, 1);

    // The trace of one turn, ending at the pen.
    for (int i = 0; i <= 360; ++i) M.pen(m - 2 * kPi + 2 * kPi * i / 360, points[2 * i], points[2 * i + 1]);
    c.stroke(points, 361, 1, false, 1.5f, 0.85f, 0, 0, 0);

    if (level > 0.01f) {
        c.count = 0;
        pen::width(c, 2.25f);
        constexpr float kStep = 0.02932153f;
        float x0, y0;
        // 150 steps of this size cover 0.7 of a turn. The last one ends at angle m, under the pen,
        // and strength rises from 0 at the tail to 1 there.
        M.pen(m - 150 * kStep, x0, y0);
        for (int k = 0; k < 150; ++k) {
            float x1, y1;
            M.pen(m - (149 - k) * kStep, x1, y1);
            c.segment(x0, y0, x1, y1, k / 150.0f, (k + 1) / 150.0f);
            x0 = x1;
            y0 = y1;
        }
        c.flush(5, 0.9f * level);
    }

    float wx, wy, tx, ty, px, py;
    M.wheel(m, wx, wy);
    M.tip(m, tx, ty);
    M.pen(m, px, py);
    pen::circle(c, wx, wy, M.Q, 2, 1.5f, 1);
    // The spoke points away from the arm, which makes the wheel's turning visible.
    const float spoke = M.armAngle(m) + kPi;
    pen::line(c, wx, wy, wx + M.Q * std::cos(spoke), wy + M.Q * std::sin(spoke), 2, 1.25f, 0.8f);
    pen::line(c, wx, wy, tx, ty, 1, 2, 1);
    if (feedback > 0.01f) {
        pen::line(c, tx, ty, px, py, 4, 1.5f, 1);
        // The pen lies on this circle, because C is its distance from the tip.
        pen::circle(c, tx, ty, M.C, 4, 1, 0.6f);
    }
    pen::dot(c, wx, wy, 1.8f, 2, 1);
    pen::dot(c, tx, ty, 1.6f, 1, 1);
    const float flash =
        age < 2 && age >= 0 ? 2.2f * visibility * clamp01(f.noteVelocity) * std::exp(-age / 0.09f) : 0.0f;
    // The pen stays at 0.55 or stronger even when nothing sounds.
    pen::dot(c, px, py, 2.4f + flash, 5, std::max(level, 0.55f));
    // The ring grows from radius 4 to 16 within a quarter of a second and has faded to 0 by then,
    // so it ends without a jump. A negative age draws none.
    if (age >= 0 && age < 0.25f)
        pen::circle(c, px, py, 4 + 48 * age, 5, 1.25f, (1 - 4 * age) * clamp01(f.noteVelocity));

    c.scale = scale0;
    c.offsetX = offsetX0;
    c.offsetY = offsetY0;
}

}  // namespace kelvo::display::visuals::line
