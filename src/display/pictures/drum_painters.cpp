// The drum painters' pen, shared parts and hit curves, and the choice of painter by model.
#include "display/pictures/drum_painters.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"
#include "display/motion/motion_core.h"

namespace kelvo::display::visuals::line {
namespace {

constexpr float kPi = 3.14159265358979f;

// Halves away from zero, kept to a sane range before the integer conversion.
int roundCount(float v, int lo, int hi) {
    // A NaN or infinite value gives lo. The rounded value is clamped before the cast, because
    // converting a float outside the range of int is undefined.
    if (!std::isfinite(v)) return lo;
    return static_cast<int>(std::clamp(std::round(v), static_cast<float>(lo), static_cast<float>(hi)));
}

float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Teeth height of the drive zigzags: a hit makes them up to half as tall again.
float driveAmplitude(const DrumFrame::Pad& pad) {
    // Full drive gives teeth of 3.4 units at rest and at most 5.1 at the peak of a full hit.
    return pad.drive * 3.4f * (0.5f * drumPunch(pad.age, pad.velocity) * drumFade(pad.age) + 1);
}

// The zigzag's own stroke and its flash after a hit.
void strokeDrive(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, const float* points, int n,
                 bool closed) {
    // The line reaches full strength from a drive of about 0.17, so even a little drive is easy to
    // see.
    pen.canvas.stroke(points, n, style.inks[5], closed, 1.25f, std::min(6 * pad.drive, 1.0f) * style.alpha, 0, 0, 0);
    // More drive makes the flash last longer: its time constant goes from 0.04 up to 0.1. Its
    // brightness, d below, is already full at a drive of 0.5.
    const float g = pad.age < 1.2f ? pad.velocity * std::exp(-pad.age / (0.06f * pad.drive + 0.04f)) : 0.0f;
    const float d = std::min(2 * pad.drive, 1.0f);
    if (d * g > 0.01f) pen.canvas.stroke(points, n, 5, closed, 1.5f, std::min(1.5f * d * g, 1.0f), 0, 0, 0);
}

}  // namespace

// This restores the local transform only. Position, size and canvas belong to the whole picture
// and stay.
void DrumPen::reset() {
    pivotX = pivotY = turnX = turnY = angle = 0;
    scaleX = scaleY = 1;
}

// The order is fixed: scale about the pivot, rotate about the turning point, then apply size and
// position. Since y grows downward, a positive angle turns clockwise. With turnY = -58 and an
// angle of 0.1, the point (0, -24) goes to about (-3.4, -24.2).
void DrumPen::map(float px, float py, float& X, float& Y) const {
    const float u = pivotX + (px - pivotX) * scaleX - turnX;
    const float v = pivotY + (py - pivotY) * scaleY - turnY;
    const float c = std::cos(angle), s = std::sin(angle);
    X = x + size * (turnX + u * c - v * s);
    Y = y + size * (turnY + u * s + v * c);
}

void penLine(DrumPen& pen, std::uint8_t ink, float x0, float y0, float x1, float y1, float width, float strength) {
    // Written as a negation so that a NaN strength is dropped as well.
    if (!(strength > 0.002f)) return;
    float p[4];
    pen.map(x0, y0, p[0], p[1]);
    pen.map(x1, y1, p[2], p[3]);
    // The width goes to the canvas unscaled, so lines stay equally thick at every pen size,
    // whereas penDot multiplies its radius by the size.
    pen.canvas.stroke(p, 2, ink, false, std::isfinite(width) ? width : 0.0f, strength, 0, 0, 0);
}

void penDot(DrumPen& pen, std::uint8_t ink, float x, float y, float radius, float strength) {
    float X, Y;
    pen.map(x, y, X, Y);
    visuals::dot(pen.canvas, X, Y, radius * pen.size, ink, strength);
}

// out needs room for 2 * count floats. The count is handed back so that it can go straight into a
// fill or stroke.
int penPoints(const DrumPen& pen, float* out, const float* local, int count) {
    for (int i = 0; i < count; ++i) pen.map(local[2 * i], local[2 * i + 1], out[2 * i], out[2 * i + 1]);
    return count;
}

int penRect(const DrumPen& pen, float* out, float x0, float y0, float x1, float y1) {
    const float local[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    return penPoints(pen, out, local, 4);
}

int penRoundRect(const DrumPen& pen, float* out, float x0, float y0, float x1, float y1, float radius) {
    // The radius may not exceed half of the shorter side, or the corner arcs would overlap. If the
    // result is zero, negative or NaN, the corners become sharp.
    float r = std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2});
    if (!(r > 0)) r = 0;
    const float cx[4] = {x1 - r, x1 - r, x0 + r, x0 + r};
    const float cy[4] = {y0 + r, y1 - r, y1 - r, y0 + r};
    int n = 0;
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i < 5; ++i) {
            // Each corner gives 5 points from 0 to 90 degrees in steps of 22.5, starting at the
            // top right and going clockwise. That makes 20 points even for sharp corners, so out
            // must hold 40 floats.
            const float a = -kPi / 2 + corner * (kPi / 2) + i * (kPi / 8);
            pen.map(cx[corner] + r * std::cos(a), cy[corner] + r * std::sin(a), out[2 * n], out[2 * n + 1]);
            ++n;
        }
    return n;
}

int penEllipse(const DrumPen& pen, float* out, int count, float cx, float cy, float rx, float ry) {
    // The limit may return fewer points than were asked for. A count of 0 skips the loop, so the
    // division below is never by zero.
    count = std::clamp(count, 0, kDrumPenPoints);
    for (int i = 0; i < count; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(count);
        pen.map(cx + rx * std::cos(a), cy + ry * std::sin(a), out[2 * i], out[2 * i + 1]);
    }
    return count;
}

float drumPunch(float age, float velocity) {
    if (!(age >= 0 && age < 3)) return 0;
    // The divisor is the peak of the curve itself: it comes at age 0.016 * ln 16 = 0.044, where
    // the product is 0.831 * 0.9375 = 0.779. The punch therefore starts at 0, peaks at exactly the
    // velocity and then dies away.
    return velocity * std::exp(-age / 0.24f) * (1 - std::exp(-age / 0.016f)) / 0.77928555f;
}

// Full at the moment of the hit, with no rise. The painters stop drawing it below 0.01, which a
// full hit with tau 0.06 reaches at an age of about 0.28.
float drumFlash(float age, float velocity, float tau) { return age < 1.2f ? velocity * std::exp(-age / tau) : 0.0f; }

// The angle is 0 at the hit and swings back to -rest, 63% of the way by age 0.045. Painters thus
// give a stick's vector as it lies at the moment of contact.
float drumSwing(float age, float rest) { return age < 1.2f ? -rest * (1 - std::exp(-age / 0.045f)) : -rest; }

// The frequency is in radians per unit of age, which is why callers pass multiples of pi. The sine
// makes the swing start from 0, so a part does not jump when it is hit.
float drumRing(float age, float velocity, float frequency, float damping) {
    if (!(age < 1.2f)) return 0;
    return velocity * std::exp(-age * damping) * std::sin(frequency * age) * drumFade(age);
}

void drawShell(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, int lugs, float left, float right,
               float top, float bottom) {
    const float punch = drumPunch(pad.age, pad.velocity) * drumFade(pad.age);
    const float h = 1 - 0.08f * punch;
    pen.pivotX = (left + right) / 2;
    // The shell is squashed about its bottom edge, so it stays on its stand while the head dips by
    // up to 8%. The function overwrites the pen's scale and resets the whole pen at the end, so a
    // turn set by the caller does not survive it.
    pen.pivotY = bottom;
    pen.scaleY = h;
    pen.scaleX = 1 / std::max(h, 0.5f);
    float box[8];
    penRect(pen, box, left, top, right, bottom);
    Canvas& c = pen.canvas;
    c.fill(box, 4, 7, 1);
    c.fill(box, 4, style.inks[0], 0.16f * style.alpha);
    c.stroke(box, 4, style.inks[0], true, 1.25f, style.alpha, 0, 0, 0);
    for (int i = 0; i < lugs; ++i) {
        // Each lug sits in the middle of an equal share of the width: 5 lugs between -20 and 20
        // stand at -16, -8, 0, 8 and 16.
        const float x = left + (right - left) * (static_cast<float>(i) + 0.5f) / static_cast<float>(lugs);
        penLine(pen, 7, x, top + 2.4f, x, bottom - 2.4f, 1.25f, 1);
    }
    penLine(pen, style.inks[1], left - 1.2f, top, right + 1.2f, top, 2.5f, style.alpha);
    const float f = drumFlash(pad.age, pad.velocity, 0.07f);
    if (f > 0.01f) penLine(pen, 5, left, top, right, top, 2.5f, std::min(1.4f * f, 1.0f));
    drawDriveLine(pen, pad, style, left, top - 0.6f, right, top - 0.6f, 0.9f);
    penLine(pen, style.inks[0], left - 1.2f, bottom, right + 1.2f, bottom, 1.75f, style.alpha);
    pen.reset();
}

void drawPlate(DrumPen& pen, const DrumStyle& style, bool up, float cx, float cy, float w, float flash) {
    // d mirrors the outline, so one set of points gives a plate with its dome on top or
    // underneath.
    const float d = up ? -1.0f : 1.0f;
    const float local[16] = {cx - w,        cy,
                             cx - 0.3f * w, cy + 1.6f * d,
                             cx - 0.2f * w, cy + 4.4f * d,
                             cx + 0.2f * w, cy + 4.4f * d,
                             cx + 0.3f * w, cy + 1.6f * d,
                             cx + w,        cy,
                             cx + 0.3f * w, cy - d,
                             cx - 0.3f * w, cy - d};
    float p[16];
    // The points go through the pen as the caller left it, and there is no reset() here, so the
    // caller can add drive lines that wobble with the plate.
    penPoints(pen, p, local, 8);
    Canvas& c = pen.canvas;
    c.fill(p, 8, 7, 1);
    c.fill(p, 8, style.inks[1], 0.3f * style.alpha);
    c.stroke(p, 8, style.inks[1], true, 1.25f, style.alpha, 0, 0, 0);
    if (flash > 0.01f) c.fill(p, 8, 5, std::min(1.3f * flash, 1.0f));
}

void drawDriveLine(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, float x0, float y0, float x1,
                   float y1, float offset) {
    if (!(pad.drive > 0.002f)) return;
    const float dx = x1 - x0, dy = y1 - y0;
    const float L = std::hypot(dx, dy);
    // Lines shorter than one unit are skipped, which also keeps the division by L sound. The
    // negated test catches NaN.
    if (!(L >= 1) || !std::isfinite(L)) return;
    // One tooth for about 3.6 units: a line of 24 gives 7 teeth and 15 points. The upper limit of
    // 40 matches the size of p below and must change with it.
    const int n = roundCount(L / 3.6f, 2, 40);
    // The normal points to the left of the direction of travel as seen on screen: a line from left
    // to right gets its teeth above, one from right to left below.
    const float nx = dy / L, ny = -dx / L;
    const float A = driveAmplitude(pad);
    float p[2 * (2 * 40 + 1)];
    const int count = 2 * n + 1;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count - 1);
        // Even points lie on the base line and odd ones are the tips. The count is odd, so both
        // ends finish on the base line.
        const float k = offset + ((i & 1) ? A : 0.0f);
        pen.map(x0 + dx * t + nx * k, y0 + dy * t + ny * k, p[2 * i], p[2 * i + 1]);
    }
    strokeDrive(pen, pad, style, p, count, false);
}

void drawDriveRing(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, float cx, float cy, float rx,
                   float ry, float offset, float sign) {
    if (!(pad.drive > 0.002f)) return;
    // A circle of radius 10 gets 17 teeth, from 20 * pi / 3.6 = 17.5 with the fraction shown
    // rounded up from 17.45. The limit of 44 teeth makes 88 points, just what p holds.
    int n = roundCount((rx + ry) * kPi / 3.6f, 0, 44);
    if (n < 7) n = 6;
    const float A = driveAmplitude(pad);
    float p[2 * 88];
    for (int i = 0; i < 2 * n; ++i) {
        const float a = static_cast<float>(i) * kPi / static_cast<float>(n);
        // A sign of 1 places the offset and the teeth outside the ellipse, -1 inside. The number
        // of points is even, so tips and valleys still alternate where the ring closes.
        const float k = sign * (offset + ((i & 1) ? A : 0.0f));
        pen.map(cx + std::cos(a) * (rx + k), cy + std::sin(a) * (ry + k), p[2 * i], p[2 * i + 1]);
    }
    strokeDrive(pen, pad, style, p, 2 * n, true);
}

float tipRadius(const DrumFrame::Pad& pad, const DrumStyle& style, float k, float t) {
    // Tone slides the radius from k * dotScale at 0 to t at 1, and t is not scaled. With k = 2.9,
    // t = 1.1, a dotScale of 1 and a tone of 0.5 it is 2.
    const float m = k * style.dotScale;
    return m + pad.tone * (t - m);
}

void drawStick(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, float pivotX, float pivotY, float vx,
               float vy, float turn, float k, float t) {
    const float c = std::cos(turn), s = std::sin(turn);
    // (vx, vy) leads from the pivot to the tip at the moment of the hit, when turn is 0.
    const float tipX = pivotX + vx * c - vy * s, tipY = pivotY + vx * s + vy * c;
    penLine(pen, style.inks[3], pivotX, pivotY, tipX, tipY, 1.5f, 0.8f * style.glow);
    penDot(pen, style.inks[3], tipX, tipY, tipRadius(pad, style, k, t), style.glow);
}

void drawDrumModel(Canvas& canvas, const DrumFrame::Pad& in, const DrumStyle& style, float x, float y, float size) {
    // The painters trust their inputs; hostile values are settled here once.
    DrumFrame::Pad pad = in;
    // The ranges matter beyond looks: grain, slot and bolt counts are computed from tone, and the
    // bolt's buffer only fits a tone of at most 1.
    pad.tone = clamp01(pad.tone);
    pad.velocity = clamp01(pad.velocity);
    pad.drive = clamp01(pad.drive);
    // An age of 9 lies past the cutoffs of 1.2 and 3 in the hit curves, so such a pad is drawn at
    // rest.
    pad.age = clampOr(pad.age, 0, 9, 9);
    // A size that is not finite becomes 0, which collapses the mapped points onto (x, y).
    DrumPen pen{.canvas = canvas, .x = x, .y = y, .size = finiteOr(size, 0)};
    switch (pad.model) {
        case 0: drawKick(pen, pad, style); break;
        case 1: drawSnare(pen, pad, style, false); break;
        case 2: drawClap(pen, pad, style); break;
        case 3: drawHat(pen, pad, style, false); break;
        case 4: drawHat(pen, pad, style, true); break;
        case 5: drawTom(pen, pad, style); break;
        case 6: drawSnare(pen, pad, style, true); break;
        case 7: drawCowbell(pen, pad, style); break;
        case 8: drawShaker(pen, pad, style); break;
        case 9: drawCymbal(pen, pad, style); break;
        case 10: drawZap(pen, pad, style); break;
        case 11: drawConga(pen, pad, style); break;
        // Any model number without a case of its own is drawn as the noise cabinet, so a pad does
        // not stay empty.
        default: drawNoise(pen, pad, style); break;
    }
}

}  // namespace kelvo::display::visuals::line
