// The plain ANALOG families: light through a prism, one ray per harmonic of each sounding pitch
// class, dimmed or brightened by the filter at that harmonic.
#include "display/pictures/prism_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"
#include "display/pictures/picture_math.h"

namespace kelvo::display::visuals::line {
namespace {

// Draws light rays from a pitch ladder through an oscillator body, a harmonic ruler and a lens to
// an eye, where a ray's pitch, harmonic weight and filter pass set its place and strength.
// drawPlainFamilies runs the frame: it takes the shape values from plainShape, draws the ladder,
// then calls drawPlainBodies, whose returned geometry the ruler, marker, specks and rays need, so
// the bodies must come first. For a sounding row, or the root at rest, it calls drawHarmonicRays,
// which combines harmonicSpectrum with filterPass. No state is kept between frames; movement comes
// from the ages, rotors and beat in LineFrame.
float frac(float v) { return std::isfinite(v) ? v - std::floor(v) : 0.0f; }

// Harmonic position H (1 = fundamental) on the ruler beside the lens.
float rulerY(const PrismShape& g, float harmonic) {
    // Harmonic 1 sits 0.42 of the half height above the centre, and eight equal steps lead to a
    // spot 6 px above the lens's lower tip. With halfHeight 50 a step is 0.125 * (71 - 6) = 8.125
    // px. The scale is linear, so fractional harmonics work too.
    const float r0 = g.centreY - 0.42f * g.halfHeight;
    const float step = 0.125f * (g.centreY + g.halfHeight - 6 - r0);
    return r0 + (harmonic - 1) * step;
}

float rulerRight(const PrismLayout& layout, const PrismShape& g) {
    // A concave lens has a negative capWidth; counting it as 0 keeps the ruler clear of the lens
    // tips, which then stick out furthest.
    return layout.lensX - g.gap - std::max(g.capWidth, 0.0f) - 7;
}

// Pitch class 0 lies lowest at y 124 and class 11 highest at 124 - 54 = 70.
float rowY(int pitchClass) { return 124 - 4.909091f * static_cast<float>(pitchClass); }

bool blackKey(int pitchClass) {
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

float drive(const LineFrame& f) {
    const float w = f.visibility * std::clamp(1.8f * f.energy, 0.0f, 1.0f);
    // std::clamp lets a NaN through, so a bad energy or visibility is turned into 0 here before it
    // reaches widths and alphas.
    return std::isfinite(w) ? w : 0.0f;
}

// Oscillator B's harmonic position n on the ruler.
float harmonicB(const LineFrame& f, const PlainShape& s, int n) {
    // Mode blends from the free ratio at 0 to exact harmonics at 1. With freeRatio 3 and macros[2]
    // at 0, n = 2 lies at 6 in free mode and at 2 when fully synced. For modes from 0 to 1 the
    // result rises with n, which lets callers stop at the first position beyond the ruler.
    return static_cast<float>(n) * (s.freeRatio + (1 - s.freeRatio) * f.mode) + 0.35f * unit(f.macros[2]);
}

}  // namespace

// A fast rise times a slower decay. The product is largest at 0.018 * ln(1 + 0.32 / 0.018), about
// 0.053 s, where it equals 0.80276936; dividing by that makes the peak exactly `level`. The
// negated range test also returns 0 for a NaN age.
float strikeEnvelope(float age, float level) {
    if (!(age >= 0 && age < 3)) return 0;
    return level * (1 - std::exp(-age / 0.018f)) * std::exp(-age / 0.32f) / 0.80276936f;
}

PlainShape plainShape(const LineFrame& f) {
    PlainShape s;
    const float shape = unit(f.macros[0]), ratio = unit(f.macros[1]);
    s.taper = smooth(shape / 0.62f);
    // The first third of the macro's work is the taper, whose argument reaches 1 at 0.62; the
    // pulse argument only turns positive at 0.7, so the body is fully tapered before teeth appear.
    s.pulse = smooth((shape - 0.7f) / 0.3f);
    s.freeRatio = 0.5f + 2.5f * ratio;
    s.syncHarmonic = 1 + 7 * ratio;
    s.tiltAngle = 0.55f * unit(f.macros[2]) * std::cos(2 * kPi * f.beat);
    if (!std::isfinite(s.tiltAngle)) s.tiltAngle = 0;
    s.stereo = unit(f.macros[3]);
    return s;
}

FilterPass filterPass(std::uint8_t filterType, float resonance, float ratio) {
    const float D = std::max(ratio, 0.001f);
    // Distance from the cutoff in octaves. E is its negative square, so the exp terms below are
    // bell curves centred on the cutoff and equal on both sides.
    const float l = std::log2(D);
    const float E = -l * l;
    const float q = unit(resonance);
    // Types 0 and 1 share the low-pass default, 2 passes highs, 3 passes a band that narrows with
    // resonance, and 4 or above cuts a notch down to 0.1 at the cutoff.
    const int type = std::min<int>(filterType, 4);
    float R;
    switch (type) {
        case 2: R = 1 / std::sqrt(1 + std::pow(D, -8.0f)); break;
        case 3: R = std::exp(E / (0.6f - 0.45f * q)); break;
        case 4: R = 1 - 0.9f * std::exp(E / 0.04f); break;
        default: R = 1 / std::sqrt(1 + std::pow(D, 8.0f)); break;
    }
    // Resonance lifts only a narrow zone round the cutoff. A low-pass at ratio 1 and full
    // resonance gives 3.2 * 0.707 = 2.26, which is split into pass 1 and overshoot 0.6, the most
    // it can be.
    const float boost = type <= 3 ? 1 + 2.2f * q * std::exp(E / 0.05f) : 1.0f;
    FilterPass p;
    p.pass = std::isfinite(boost * R) ? std::min(boost * R, 1.0f) : 0.0f;
    p.overshoot = std::isfinite(boost * R) ? std::max(std::min(boost * R, 1.6f) - 1, 0.0f) : 0.0f;
    return p;
}

void harmonicSpectrum(const LineFrame& f, float a[8]) {
    if (f.scene != 0) {
        const float tilt = within(f.tilt, 0, 8, 1.2f);
        for (int n = 1; n <= 8; ++n) a[n - 1] = std::pow(static_cast<float>(n), -tilt);
        return;
    }
    static constexpr float kTables[4][8] = {
        {1, 0, 0, 0, 0, 0, 0, 0},
        {1, 0, 1.0f / 9, 0, 1.0f / 25, 0, 1.0f / 49, 0},
        {1, 1.0f / 2, 1.0f / 3, 1.0f / 4, 1.0f / 5, 1.0f / 6, 1.0f / 7, 1.0f / 8},
        {1, 0, 1.0f / 3, 0, 1.0f / 5, 0, 1.0f / 7, 0},
    };
    const float sigma = 3 * unit(f.macros[0]);
    // Capping k at 2 keeps row k + 1 inside the table; sigma 3 then blends fully into the last
    // row. For sigma 1.5 the second harmonic is halfway between 0 and 1/2, so 0.25.
    const int k = std::min(static_cast<int>(sigma), 2);
    for (int n = 0; n < 8; ++n) a[n] = kTables[k][n] + (kTables[k + 1][n] - kTables[k][n]) * (sigma - k);
}

PrismShape drawPlainBodies(Canvas& c, const LineFrame& f, const PlainShape& s, const PrismLayout& layout, float b0,
                           float b1) {
    const float cx = layout.prismX;
    PrismShape g;
    g.topY = layout.axisY - 42 * b0;
    g.bottomY = layout.axisY + 42 * b0;
    // Height is multiplied by b0 and widths are divided by it, so the body breathes without
    // changing its area. b0 must not be 0.
    g.topHalfWidth = (24 - 23 * s.taper) / b0;
    g.bottomHalfWidth = 30 / b0;
    const float body[8] = {cx - g.bottomHalfWidth, g.bottomY, cx - g.topHalfWidth,    g.topY,
                           cx + g.topHalfWidth,    g.topY,    cx + g.bottomHalfWidth, g.bottomY};
    c.stroke(body, 4, 1, true, 2.25f, 1, 0, 0, 0);
    if (s.pulse > 0.01f)
        for (int k = 1; k <= 6; ++k) {
            const float t = static_cast<float>(k) / 7;
            const float x = cx + g.topHalfWidth + (g.bottomHalfWidth - g.topHalfWidth) * t;
            const float y = g.topY + (g.bottomY - g.topY) * t;
            penLine(c, x, y, x + 3.5f, y - 1.2f, 1.25f, 1, s.pulse);
        }

    g.centreY = layout.axisY;
    g.halfHeight = layout.lensHalfHeight * b1;
    // The cap shrinks from 7 to -5 as stereo rises and passes 0 at 7/12; beyond that the sides
    // curve inward while the gap moves the halves apart.
    g.capWidth = (7 - 12 * s.stereo) / b1;
    g.gap = 6 * s.stereo / b1;
    float lens[100];
    for (int k = 0; k <= 24; ++k) {
        const float y = g.centreY - g.halfHeight + 2 * g.halfHeight * static_cast<float>(k) / 24;
        const float z = (y - g.centreY) / g.halfHeight;
        const float w = std::sqrt(std::max(1 - z * z, 0.0f));
        lens[2 * k] = layout.lensX - g.gap - g.capWidth * w;
        lens[2 * k + 1] = y;
        // The right side is stored backwards from index 49, so the 50 points run down the left and
        // up the right as one closed outline.
        lens[2 * (49 - k)] = layout.lensX + g.gap + g.capWidth * w;
        lens[2 * (49 - k) + 1] = y;
    }
    c.stroke(lens, 50, 4, true, 2, 1, 0, 0, 0);
    drawEye(c, f, layout.eyeX, layout.axisY, layout.eyeRadius);
    return g;
}

void drawHarmonicRuler(Canvas& c, const LineFrame& f, const PlainShape& s, const PrismLayout& layout,
                       const PrismShape& g) {
    const float xr = rulerRight(layout, g);
    for (int h = 1; h <= 8; ++h) {
        const float y = rulerY(g, static_cast<float>(h));
        penLine(c, xr - 3, y, xr, y, 1, 0, 1);
    }
    for (int j = 1; j <= 8; ++j) {
        const float h = harmonicB(f, s, j);
        if (!(h <= 8.6f)) break;
        const float y = rulerY(g, h);
        penLine(c, xr - 9, y, xr - 3, y, 1.5f, 2, std::max(f.oscB, 0.3f));
    }
    if (f.mode > 0.01f) {
        const float y = rulerY(g, std::min(s.syncHarmonic, 8.5f));
        const float chevron[6] = {xr - 15, y - 3.5f, xr - 11, y, xr - 15, y + 3.5f};
        c.stroke(chevron, 3, 2, false, 1.5f, f.mode, 0, 0, 0);
    }
}

void drawHarmonicRays(Canvas& c, const LineFrame& f, const PlainShape& s, const PrismLayout& layout,
                      const PrismShape& g, float x0, float y0, float pitch, float levelA, float levelB,
                      float phaseOffset) {
    float a[8];
    harmonicSpectrum(f, a);
    const float W = drive(f);
    const float f0 = 440 * std::exp2((pitch - 69) / 12);
    const float cutoff = std::max(within(f.cutoff, 20, 20000, 20000), 20.0f);
    const float detune = unit(f.macros[2]);
    // Rays meet the filter here, 12 px left of the ruler's right end, the same x at which
    // drawPlainFamilies places the cutoff marker.
    const float xa = rulerRight(layout, g) - 12;
    const float lensX = layout.lensX;
    const float strike = strikeEnvelope(f.noteAge, f.noteVelocity) * f.visibility;
    for (int osc = 0; osc < 2; ++osc) {
        const bool b = osc == 1;
        const float level = b ? levelB : levelA;
        if (!(level >= 0.02f)) continue;
        const std::uint8_t ink = b ? 2 : 6;
        const float phase = b ? f.rotorB : f.rotorA;
        const float side = b ? 1.0f : -1.0f;
        const float a1 = (0.3f + 0.7f * W) * level;
        for (int n = 1; n <= 8; ++n) {
            const float H = b ? harmonicB(f, s, n) : static_cast<float>(n);
            // Returning is right only because B is the last oscillator: its later harmonics lie
            // further out still. Oscillator A stays at 8 or below and does not get here.
            if (!(H <= 8.6f)) return;
            float v = a[n - 1];
            if (n % 2 == 0) v *= 1 - s.pulse;
            if (!b && f.mode > 0.01f) {
                const float d = static_cast<float>(n) - s.syncHarmonic;
                // Sync raises A's harmonics around syncHarmonic. With that at 3 and mode 1,
                // harmonic 4 gains 0.8 * exp(-0.5), about 0.49, capped at 1 in total.
                v = std::min(v + 0.8f * f.mode * std::exp(-0.5f * d * d), 1.0f);
            }
            if (!(v >= 0.01f)) continue;
            const FilterPass fp = filterPass(f.filterType, f.resonance, f0 * H / cutoff);
            const float P = fp.pass, O = fp.overshoot;

            const float ya = rulerY(g, H);
            // This point lies on the straight line from the row to the lens, so the ray does not
            // bend at the filter but can change width and strength there.
            const float yc = y0 + (ya - y0) * (xa - x0) / std::max(lensX - x0, 1.0f);
            const float yb = 100 + std::clamp((ya - 100) * 0.3f * s.stereo + side * 5 * s.stereo, -13.0f, 13.0f);
            // Without stereo the rays cross at (370, 100) and arrive mirrored at half height: ya
            // 80 ends at 110. Stereo undoes the mirroring and moves A up and B down. The clamp
            // keeps ye within 29 of the centre, so the root below stays positive on the radius 33
            // circle.
            const float ye =
                std::clamp(100 - 0.5f * (ya - 100) * (1 - 1.3f * s.stereo) + 14 * side * s.stereo, 71.0f, 129.0f);
            const float xe = layout.eyeX + std::sqrt(std::max(33 * 33 - (ye - 100) * (ye - 100), 0.0f));

            const float entry = a1 * std::sqrt(v);
            if (entry > 0.002f) penLine(c, x0, y0, xa, yc, std::max(0.9f * W * v + 1.25f, 0.0f), ink, entry);
            const bool passes = P > 0.03f;
            if (passes && entry * std::sqrt(P) > 0.002f) {
                c.count = 0;
                linePen(c, std::max(0.9f * W * v * P + 1.25f + 0.8f * O, 0.0f));
                // The three legs after the filter go out in one flush and so share one ink and
                // alpha.
                c.segment(xa, yc, lensX, ya, 1, 1);
                c.segment(lensX, ya, 370, yb, 1, 1);
                c.segment(370, yb, xe, ye, 1, 1);
                c.flush(ink, entry * std::sqrt(P));
            }
            if (passes) {
                const float m = b && detune > 0.01f ? 0.55f + 0.45f * std::cos(2 * 2 * kPi * f.beat) : 1.0f;
                const float glow = W * level * std::sqrt(v * P) * m;
                const float r = O + 0.9f + 1.8f * v * P * (1 + 0.6f * strike);
                if (glow > 0.002f && std::isfinite(r) && r > 0) visuals::dot(c, xe, ye, r, 5, glow);
            }
            if (W > 0.02f) {
                const float legs[4][4] = {
                    {x0, y0, xa, yc}, {xa, yc, lensX, ya}, {lensX, ya, 370, yb}, {370, yb, xe, ye}};
                float length[4], total = 0;
                for (int i = 0; i < 4; ++i) {
                    length[i] = std::hypot(legs[i][2] - legs[i][0], legs[i][3] - legs[i][1]);
                    if (!std::isfinite(length[i])) length[i] = 0;
                    total += length[i];
                }
                // A passing ray shows its particle over the whole path. For a blocked one it
                // vanishes once q reaches the first leg's length relative to the distance to the
                // eye.
                const float t = passes ? 1.0f : length[0] / std::max(layout.eyeX - x0, 1.0f);
                const float q =
                    std::clamp(frac(phaseOffset + 0.17f * static_cast<float>(n) + 1.5f * phase), 0.0f, 1.0f);
                const float strength = W * level * std::sqrt(v);
                if (q < t && strength > 0.002f) {
                    // Walks the legs by distance; x and y start at the ray's end in case rounding
                    // leaves a remainder after the last leg.
                    float at = q * total, x = xe, y = ye;
                    for (int i = 0; i < 4; ++i) {
                        if (length[i] <= 0) continue;
                        if (at <= length[i]) {
                            const float u = at / length[i];
                            x = legs[i][0] + (legs[i][2] - legs[i][0]) * u;
                            y = legs[i][1] + (legs[i][3] - legs[i][1]) * u;
                            break;
                        }
                        at -= length[i];
                    }
                    visuals::dot(c, x, y, 1.5f, 5, strength);
                }
            }
        }
    }
}

void drawPlainFamilies(Canvas& c, const LineFrame& f) {
    const PrismLayout layout;
    const PlainShape s = plainShape(f);
    const float V = f.visibility;
    const float glow =
        std::max(strikeEnvelope(f.noteAge, f.noteVelocity), strikeEnvelope(f.change, f.changeVelocity)) * V;
    const float W = drive(f);
    // Strikes and level swell the bodies, and a small sine adds a tremble that fades out with W.
    const float b0 = 1 + 0.07f * glow + 0.05f * W + 0.012f * W * std::sin(3 * 2 * kPi * f.rotorA);
    const float b1 = 1 + 0.1f * glow + 0.07f * W + 0.015f * W * std::sin(2.3f * 2 * kPi * f.rotorA);

    // Pitch ladder.
    for (int i = 0; i < 12; ++i) {
        const float y = rowY(i);
        const float from = blackKey(i) ? 32.0f : 26.0f;
        penLine(c, from, y, layout.rulerX, y, 1.5f, 0, 1);
        const float u = f.pitchLevels[i] * V;
        if (!(u > 0.02f)) continue;
        penLine(c, from, y, layout.rulerX, y, 1.5f, 5, std::min(1.8f * u, 1.0f));
        if (f.noteAge < 0.3f) {
            const float rho = 3 + 12 * f.noteAge / 0.3f;
            if (std::isfinite(rho))
                strokeCircle(c, layout.rulerX, y, rho, 1.25f, 5,
                             std::min(2 * u, 1.0f) * (1 - f.noteAge / 0.3f) * f.noteVelocity);
        }
    }

    // Detune bar.
    {
        const float a = 0.7f * s.tiltAngle;
        // Half thickness 2 and half length 34, both turned by the same angle, give a 4 by 68 px
        // bar round (102, 100).
        const float ux = 2 * std::cos(a), uy = 2 * std::sin(a), vx = -34 * std::sin(a), vy = 34 * std::cos(a);
        const float cx = 102, cy = 100;
        const float bar[8] = {cx + ux + vx, cy + uy + vy, cx - ux + vx, cy - uy + vy,
                              cx - ux - vx, cy - uy - vy, cx + ux - vx, cy + uy - vy};
        c.stroke(bar, 4, 3, true, 1.5f, unit(f.macros[2]) > 0.01f ? 0.9f : 0.35f, 0, 0, 0);
    }

    // Sync wheel.
    if (f.mode > 0.01f) {
        strokeCircle(c, 56, 100, 10, 1.5f, 2, f.mode);
        const int k = std::clamp(static_cast<int>(std::round(s.syncHarmonic)), 1, 8);
        for (int j = 0; j < k; ++j) {
            const float a = 2 * kPi * static_cast<float>(j) / static_cast<float>(k) + 2 * kPi * f.master;
            penLine(c, 56 + 6 * std::cos(a), 100 + 6 * std::sin(a), 56 + 10 * std::cos(a), 100 + 10 * std::sin(a), 1.5f,
                    2, f.mode);
        }
    }

    const PrismShape g = drawPlainBodies(c, f, s, layout, b0, b1);
    drawHarmonicRuler(c, f, s, layout, g);
    const float xa = rulerRight(layout, g) - 12;
    const float fundamental = 440 * std::exp2((f.pitch - 69) / 12);
    // Cutoff over fundamental is itself a harmonic position: 880 Hz over 440 Hz marks harmonic 2.
    drawMarker(c, f, xa, g.centreY - g.halfHeight + 2, g.centreY + g.halfHeight - 2, rulerY(g, f.cutoff / fundamental));
    drawSpecks(c, f, layout, g);

    // Rows: the sounding pitch classes, or the root alone in the resting style.
    bool any = false;
    for (int i = 0; i < 12; ++i) any = any || f.pitchLevels[i] * V > 0.02f;
    const int root = std::clamp(f.pitchClass, 0, 11);
    // The played octave's base, to which the row adds its pitch class: pitch 64 gives 60, so row 7
    // sounds as 67.
    const float octave = 12 * std::floor(within(f.pitch, 0, 127, 60) / 12);
    for (int i = 0; i < 12; ++i) {
        const float u = f.pitchLevels[i] * V;
        const bool rest = !any;
        if (rest ? i != root : !(u > 0.02f)) continue;
        const float y = rowY(i);
        const float down = std::clamp((y - g.topY) / (g.bottomY - g.topY), 0.0f, 1.0f);
        // The body's half width at this row's height, so the feed line ends on the slanted side
        // and the rays start on the opposite one.
        const float w = g.topHalfWidth + (g.bottomHalfWidth - g.topHalfWidth) * down;
        const float e = rest ? 0.0f : std::min(1.6f * u, 1.0f);
        const float left = layout.prismX - w;
        float feed = 1.5f + e * (1.2f + 0.8f * glow);
        feed = std::isfinite(feed) ? std::max(feed, 0.0f) : 0.0f;
        penLine(c, layout.rulerX, y, left, y, feed, 6, rest ? 0.35f : 0.45f + 0.55f * e);
        penLine(c, left, y, layout.prismX + w, y, 1.5f, 6, rest ? 0.35f : 0.6f);
        if (!rest && e > 0.002f)
            for (float d : {0.0f, 0.5f})
                visuals::dot(c, layout.rulerX + (left - layout.rulerX) * frac(0.13f * i + 1.2f * f.rotorA + d), y, 1.8f,
                             5, e);
        const float levelA = rest ? 0.75f : 0.4f + 0.6f * e;
        drawHarmonicRays(c, f, s, layout, g, layout.prismX + w, y, octave + i, levelA, f.oscB * levelA, 0.07f * i);
    }
}

}  // namespace kelvo::display::visuals::line
