// Bellows, pipe and rotor of the ORGAN picture.
#include "display/pictures/organ_parts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/motion/motion_core.h"
#include "display/pictures/eye_specks.h"

namespace kelvo::display::visuals::line {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Eases from 0 toward 1, reaching 0.63 at 0.16 s; from 9 s on it is exactly 1.
float settle(float t) { return t < 9 ? 1 - std::exp(-t / 0.16f) : 1.0f; }

// A push that rises fast and dies slowly. The divisor is the raw curve's maximum, so the result
// peaks at v, about 0.23 s after the note starts.
float bellowsPunch(float t, float v) {
    if (!(t >= 0 && t < 3)) return 0;
    return v * (1 - std::exp(-t / 0.12f)) * std::exp(-t / 0.7f) / 0.6140508f;
}

// Corners must follow the perimeter in order, or the quad would cross itself.
void fillQuad(Canvas& c, float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy,
              std::uint8_t ink, float strength) {
    const float p[8] = {ax, ay, bx, by, cx, cy, dx, dy};
    c.fill(p, 4, ink, strength);
}

// The seven wedges between radius 14 and the rim about the hinge (hx, hy), half opening h.
void drawFan(Canvas& c, float hx, float hy, float h, float ux[8], float uy[8]) {
    float rim[16];
    for (int k = 0; k < 8; ++k) {
        // The eight spokes spread evenly about pi, so the fan points left. With y growing
        // downward, spoke 0 is the lower edge and spoke 7 the upper; ux and uy hand the directions
        // back for the boards in drawBellows.
        const float t = kPi - h + 2 * h * static_cast<float>(k) / 7;
        ux[k] = std::cos(t);
        uy[k] = std::sin(t);
        // Alternating long and short spokes give the rim its pleated zigzag.
        const float r = k % 2 == 0 ? 58.8f : 48.0f;
        rim[2 * k] = hx + r * ux[k];
        rim[2 * k + 1] = hy + r * uy[k];
    }
    for (int k = 0; k < 7; ++k)
        fillQuad(c, hx + 14 * ux[k], hy + 14 * uy[k], rim[2 * k], rim[2 * k + 1], rim[2 * k + 2], rim[2 * k + 3],
                 hx + 14 * ux[k + 1], hy + 14 * uy[k + 1], 6, k % 2 == 0 ? 0.2f : 0.42f);
    c.stroke(rim, 8, 6, false, 1.25f, 0.85f, 0, 0, 0);
}

// Half opening in radians: 0.38 at rest, 0.25 for a settled, fully visible note with energy above
// about 0.56, and up to 0.06 less again at the peak of a full velocity punch.
float fanOpening(const LineFrame& f) {
    const float p = bellowsPunch(f.noteAge, f.noteVelocity);
    return 0.38f - 0.13f * settle(f.noteAge) * f.visibility * clamp01(1.8f * f.energy) - 0.06f * p * f.visibility;
}

}  // namespace

void drawGauge(Canvas& c, const LineFrame& f, float x, float y) {
    float ux[8], uy[8];
    drawFan(c, x - 10, y, fanOpening(f), ux, uy);
    visuals::dot(c, x - 10, y, 4, 6, 1);
    visuals::dot(c, x - 10, y, 1.4f, 0, 1);
}

void drawTube(Canvas& c, const LineFrame& f, const OrganLayout& layout, int, const TubeBox& tube, std::uint8_t ink,
              float level, float glow, float glowHalf, float kick, float kickLevel) {
    drawPipe(c, f, layout, PipeShape{tube.x, tube.width, tube.top, tube.cap, tube.mouth}, ink, level, glow, glowHalf,
             kick, kickLevel);
}

void drawBellows(Canvas& c, const LineFrame& f, float x, float y) {
    const float hx = x - 10, hy = y;
    float ux[8], uy[8];
    drawFan(c, hx, hy, fanOpening(f), ux, uy);
    for (int side = 0; side < 2; ++side) {
        const int k = side == 0 ? 0 : 7;
        const float u0 = ux[k], u1 = uy[k];
        // The normal is turned toward the fan's middle on both sides, so each board's thickness
        // lies over the outer pleat. This is why the boards are painted after the fan.
        const float n0 = side == 0 ? -u1 : u1, n1 = side == 0 ? u0 : -u0;
        fillQuad(c, hx, hy, hx + 60 * u0, hy + 60 * u1, hx + 60 * u0 + 5 * n0, hy + 60 * u1 + 5 * n1,
                 hx + 12 * u0 + 4 * n0, hy + 12 * u1 + 4 * n1, 6, 0.95f);
        // The handle starts at the middle of the board's outer end, half of its 5 unit thickness
        // in.
        const float sx = hx + 60 * u0 + 2.5f * n0, sy = hy + 60 * u1 + 2.5f * n1;
        penLine(c, sx, sy, sx + 8 * u0, sy + 8 * u1, 3, 6, 0.95f);
        visuals::dot(c, sx + 8 * u0, sy + 8 * u1, 3.2f, 6, 0.95f);
    }
    fillQuad(c, x - 12, y - 4.5f, x, y - 2.4f, x, y + 2.4f, x - 12, y + 4.5f, 6, 0.95f);
    visuals::dot(c, hx, hy, 4, 6, 1);
    visuals::dot(c, hx, hy, 1.4f, 0, 1);
}

// Paints from back to front: body, sound column, level mark, swell line, then the mouth, so the
// later marks stay visible over the column.
void drawPipe(Canvas& c, const LineFrame&, const OrganLayout& layout, const PipeShape& pipe, std::uint8_t ink,
              float level, float sound, float barHalf, float swell, float swellStrength) {
    const float m = pipe.width / 2;
    const float d = pipe.capBase - pipe.capTop;
    const float x = pipe.x;
    // Holds 29 points: 11 for the cap, then 9 down the right side of the foot and 9 back up the
    // left. The fills and the stroke rely on that count.
    float outline[58];
    int n = 0;
    for (int k = 0; k <= 10; ++k) {
        const float a = kPi + kPi / 10 * static_cast<float>(k);
        outline[n++] = x + m * std::cos(a);
        outline[n++] = pipe.capBase + d * std::sin(a);
    }
    const float foot = layout.chestY - pipe.footTop;
    for (int i = 0; i <= 8; ++i) {
        const float s = static_cast<float>(i) / 8;
        // The square keeps the foot wide at first and then narrows it to 26 percent of the body at
        // the chest, so a half width of 7 ends at 1.82.
        outline[n++] = x + m * (1 - 0.74f * s * s);
        outline[n++] = pipe.footTop + s * foot;
    }
    for (int i = 8; i >= 0; --i) {
        const float s = static_cast<float>(i) / 8;
        outline[n++] = x - m * (1 - 0.74f * s * s);
        outline[n++] = pipe.footTop + s * foot;
    }
    // The opaque fill hides what lies behind the pipe, so the translucent tint on top looks the
    // same everywhere.
    c.fill(outline, 29, 7, 1);
    c.fill(outline, 29, ink, 0.14f + 0.42f * level);
    c.stroke(outline, 29, ink, true, 1.25f, 0.45f + 0.55f * level, 0, 0, 0);

    const float Q = layout.chestY - 19.5f;
    // Travel shared by the column, the level mark and the swell line. With the chest at 132 and
    // capBase 40, Q is 112.5 and R 71.5, so level 0.5 sits at y 76.75. The minimum of 1 keeps very
    // short pipes from turning upside down.
    const float R = std::max(Q - pipe.capBase - 1, 1.0f);
    if (sound > 0.01f) {
        // The bar scales with the pipe's width but stays 1.5 units inside the wall.
        const float half = std::min(barHalf * pipe.width / layout.pipeWidth, m - 1.5f);
        const float top = Q - sound * R;
        fillQuad(c, x - half, Q, x + half, Q, x + half, top, x - half, top, 5, 0.9f);
    }
    if (level > 0.01f) penLine(c, x - m + 1.5f, Q - level * R, x + m - 1.5f, Q - level * R, 1.5f, 7, 1);
    if (level > 0.02f && swell >= 0) {
        // The swell line fades as it climbs, and is weakened further on pipes whose level is below
        // 0.3.
        const float s = swellStrength * (1 - swell) * smoothstep01(std::min(level / 0.3f, 1.0f));
        if (s > 0.002f) penLine(c, x - m + 1, Q - swell * R, x + m - 1, Q - swell * R, 1.5f, 7, s);
    }
    float mouth[18];
    for (int i = 0; i < 9; ++i) {
        const float a = kPi - kPi / 8 * static_cast<float>(i);
        mouth[2 * i] = x + 0.62f * m * std::cos(a);
        // Traces the upper half of a flat ellipse; closing the polygon gives the straight lower
        // lip.
        mouth[2 * i + 1] = pipe.footTop - 1.5f - 4 * std::sin(a);
    }
    c.fill(mouth, 9, 7, 1);
    if (sound > 0.01f) c.fill(mouth, 9, 5, std::min(1.4f * sound, 1.0f));
}

void drawOrganRotor(Canvas& c, const LineFrame& f, float x, float y, float R) {
    // Fast rotation is shown as blur, starting at rotor 2 and complete at 3.6.
    const float blur = smoothstep01((f.rotor - 2) / 1.6f);
    if (std::isfinite(R + 1) && R + 1 > 0) visuals::dot(c, x, y, R + 1, 7, 1);
    const int copies = blur > 0.01f ? 3 : 1;
    if (copies == 3 && 0.28f * blur > 0.002f && R - 4 > 0) visuals::dot(c, x, y, R - 4, 3, 0.28f * blur);
    const float A = 2 * kPi * (std::isfinite(f.horn) ? f.horn : 0.0f);
    // Middle radius and half length of a blade, which therefore runs from 8 to R - 4, just clear
    // of the 7.5 hub. For R 38 these are 21 and 13.
    const float e = (R + 4) / 2, g = (R - 12) / 2;
    for (int i = 0; i < copies; ++i)
        for (int j = 0; j < 4; ++j) {
            const float a = A - 0.3f * static_cast<float>(i) + static_cast<float>(j) * kPi / 2;
            float blade[64];
            for (int k = 0; k < 32; ++k) {
                const float u = 2 * kPi * static_cast<float>(k) / 32;
                const float r = e + g * std::cos(u);
                // The cosine term sweeps the outer tip ahead of the root. Dividing the sine term
                // by r turns a sideways distance into an angle, so the blade does not pinch near
                // the hub.
                const float b = a + 0.35f * std::cos(u) + (e / 2) * std::sin(u) * (0.75f + 0.25f * std::cos(u)) / r;
                blade[2 * k] = x + r * std::cos(b);
                blade[2 * k + 1] = y + r * std::sin(b);
            }
            // As blur grows the main blades fade from 0.9 to 0.18 while the two trailing copies,
            // each 0.3 rad further behind, rise to about 0.16.
            const float strength = i == 0 ? 0.9f * (1 - 0.8f * blur) : 0.9f * 0.18f * blur;
            c.fill(blade, 32, 3, strength);
            if (i == 0 && 1 - 0.8f * blur > 0.002f) c.stroke(blade, 32, 3, true, 1, 1 - 0.8f * blur, 0, 0, 0);
        }
    for (int n = 0; n < 16; ++n) {
        // These spokes ignore the horn angle, so they stand still as a grille in front of the
        // turning blades.
        const float a = 2 * kPi * static_cast<float>(n) / 16 + 0.1f;
        penLine(c, x + 10 * std::cos(a), y + 10 * std::sin(a), x + (R + 1) * std::cos(a), y + (R + 1) * std::sin(a), 1,
                0, 0.9f);
    }
    strokeCircle(c, x, y, 0.48f * R, 1, 0, 0.9f);
    strokeCircle(c, x, y, 0.78f * R, 1, 0, 0.9f);
    strokeCircle(c, x, y, R + 1.5f, 2.25f, 6, 1);
    visuals::dot(c, x, y, 7.5f, 6, 1);
    visuals::dot(c, x, y, 2.4f, 0, 1);
    // An off-centre dot at the horn's angle keeps the rotation visible on the hub.
    visuals::dot(c, x + 4.5f * std::cos(A), y + 4.5f * std::sin(A), 1.3f, 0, 1);
    const float rotorKnob = f.macros[2];
    if (rotorKnob >= 0.01f) {
        // Arc length follows the knob along a curve: 0.5 gives s about 2.49 and a 1.08 rad arc, 1
        // gives 6.85 and 2.35 rad. Subtracting half of w keeps it centred at the top.
        const float s = 0.55f + 6.3f * std::pow(rotorKnob, 1.7f);
        const float w = 0.35f + 2 * s / 6.85f;
        strokeArc(c, x, y, R + 9, -kPi / 2 - w / 2, w, 1.5f, 3, 0.85f);
    }
}

}  // namespace kelvo::display::visuals::line
