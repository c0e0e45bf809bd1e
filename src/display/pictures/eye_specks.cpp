// Eye, specks and filter marker of the prism scenes, and the line pictures' pen rules.
#include "display/pictures/eye_specks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/motion/motion_core.h"

namespace kelvo::display::visuals::line {
namespace {

// Provides the stroke helpers of the line pictures and draws three prism scene parts with them:
// the eye, the noise specks and the filter marker. Arcs and circles are first turned into points,
// their number growing with size on screen, and then stroked by the canvas. Nothing is remembered
// between frames; even the specks' scatter is recomputed from the frame's phase.
constexpr float kPi = std::numbers::pi_v<float>;

// A point count from a float estimate without converting a huge or non-finite value.
int countOf(float estimate) {
    // The negated test catches NaN as well as negatives. The cap comes before the cast because an
    // out-of-range float to int conversion is undefined.
    if (!(estimate >= 0)) return 0;
    return estimate >= 1000 ? 1000 : static_cast<int>(estimate);
}

}  // namespace

void linePen(Canvas& c, float width) {
    const float w = width * c.widthScale;
    const float v = std::isfinite(w) && w > 0 ? w : 0.0f;
    c.halfWidth = std::max(v, 1.0f) / 2;
    c.thinAlpha = std::min(v, 1.0f);
}

void penLine(Canvas& c, float x0, float y0, float x1, float y1, float width, std::uint8_t ink, float strength) {
    // Skips lines too faint to see, and NaN strengths with them.
    if (!(strength > 0.002f)) return;
    const float p[4] = {x0, y0, x1, y1};
    c.stroke(p, 2, ink, false, width, strength, 0, 0, 0);
}

// Writes n + 1 points for n pieces, so out needs room for up to 193 pairs. Radius 60 over 5.04 rad
// at scale 1 gives 102 pieces and 103 points. Non-finite input writes nothing and returns 0.
int arcPoints(const Canvas& c, float* out, float cx, float cy, float r, float a0, float sweep) {
    if (!std::isfinite(r) || !std::isfinite(a0) || !std::isfinite(sweep)) return 0;
    const int d = countOf(std::fabs(r * sweep) * c.scale / 3);
    const int n = d < 2 ? 4 : (d < 190 ? d + 2 : 192);
    for (int i = 0; i <= n; ++i) {
        const float a = a0 + sweep * static_cast<float>(i) / static_cast<float>(n);
        out[2 * i] = cx + r * std::cos(a);
        out[2 * i + 1] = cy + r * std::sin(a);
    }
    return n + 1;
}

// Leaves out the repeated first point, so the result must be stroked as closed, as strokeCircle
// does. At most 192 pairs are written.
int circlePoints(const Canvas& c, float* out, float cx, float cy, float r) {
    if (!std::isfinite(r)) return 0;
    const int k = countOf(r * 6.2832f * c.scale / 3);
    const int n = k < 9 ? 12 : (k < 189 ? k + 3 : 192);
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
        out[2 * i] = cx + r * std::cos(a);
        out[2 * i + 1] = cy + r * std::sin(a);
    }
    return n;
}

// The last angle is a sweep relative to a0, not an end angle.
void strokeArc(Canvas& c, float cx, float cy, float r, float a0, float sweep, float width, std::uint8_t ink,
               float strength) {
    float pts[2 * kArcPointsMax];
    const int n = arcPoints(c, pts, cx, cy, r, a0, sweep);
    if (n > 0) c.stroke(pts, n, ink, false, width, strength, 0, 0, 0);
}

void strokeCircle(Canvas& c, float cx, float cy, float r, float width, std::uint8_t ink, float strength) {
    float pts[2 * 192];
    const int n = circlePoints(c, pts, cx, cy, r);
    if (n > 0) c.stroke(pts, n, ink, true, width, strength, 0, 0, 0);
}

void drawEye(Canvas& c, const LineFrame& f, float x, float y, float radius) {
    // A note swells the eye by up to 2.5 percent at velocity 1, shrinking back with a 0.12 s time
    // constant. By 2 s the remainder is negligible, so the plain radius takes over without a
    // visible step.
    const float R = f.noteAge < 2 ? radius * (1 + 0.025f * f.noteVelocity * std::exp(-f.noteAge / 0.12f)) : radius;
    // The arc is centred on the right and leaves a gap of about 1.24 rad on the left, where the
    // smaller arc and the lens are placed.
    if (std::isfinite(R)) strokeArc(c, x, y, R, -2.5215926f, 2 * 2.5215926f, 2.25f, 6, 1);
    if (std::isfinite(0.48f * R)) strokeArc(c, x - 0.62f * R, y, 0.48f * R, 2.1415927f, 2, 2.0f, 6, 1);
    penLine(c, x - 0.92f * R, y - 0.42f * R, x - 0.92f * R, y - 0.13f * R, 1.5f, 6, 0.85f);
    penLine(c, x - 0.92f * R, y + 0.13f * R, x - 0.92f * R, y + 0.42f * R, 1.5f, 6, 0.85f);
    float lens[66];
    // 33 points cover the full turn and the last repeats the first, which closes the ellipse
    // although it is stroked as open.
    for (int k = 0; k <= 32; ++k) {
        const float a = static_cast<float>(k) * kPi / 16;
        lens[2 * k] = x - 0.76f * R + 0.12f * R * std::cos(a);
        lens[2 * k + 1] = y + 0.3f * R * std::sin(a);
    }
    c.stroke(lens, 33, 6, false, 1.25f, 0.7f, 0, 0, 0);
    if (std::isfinite(R - 3)) strokeArc(c, x, y, R - 3, -1.15f, 2.3f, 1.0f, 0, 1);
    penLine(c, x + 0.97f * R, y - 4, x + R + 12, y - 5, 1.5f, 6, 0.6f);
    penLine(c, x + 0.97f * R, y + 4, x + R + 12, y + 5, 1.5f, 6, 0.6f);
}

void drawSpecks(Canvas& c, const LineFrame& f, const PrismLayout& layout, const PrismShape& shape) {
    // NaN noise also fails this test and draws nothing.
    if (!(f.noise >= 0.005f)) return;
    const float light = f.visibility * clamp01(1.8f * f.energy);
    const float r = 0.5f * light + 0.8f;
    // Noise reaches full effect at 1/7, and without light the specks keep 35 percent of it.
    const float base = std::min(7 * f.noise, 1.0f) * (0.35f + 0.65f * light);
    // The seed steps with the running phase; a negative, huge or broken phase holds it.
    const float phase = 14 * f.air;
    const std::uint32_t step = phase > 0 && phase < 4294967040.0f ? static_cast<std::uint32_t>(phase) : 0u;
    const std::uint32_t seed = step * 40503u;
    const float left = layout.prismX + 34;
    const float right = layout.lensX - shape.gap - std::max(shape.capWidth, 0.0f) - 23;
    const float topEnd = shape.centreY - 0.42f * shape.halfHeight - 4;
    const float bottomEnd = shape.centreY + shape.halfHeight - 4;
    for (std::uint32_t i = 0; i < 28; ++i) {
        // Hashes the speck's number with the seed in wrapping unsigned arithmetic. The same seed
        // repeats the same scatter, so specks hold their places until the phase moves on a step.
        std::uint32_t h = seed ^ (i * 0x9E3779B1u);
        h ^= h >> 15;
        h *= 0x85EBCA77u;
        // Three hash bits pick one of eight brightnesses from 0.4 to 1 times the base.
        const float s = base * (0.4f + 0.6f * static_cast<float>((h >> 20) & 7u) / 7);
        const std::uint32_t h2 = h ^ (h >> 13);
        // Two separate groups of ten bits give the position across and down, each from 0 to 1.
        const float u = static_cast<float>(h2 & 1023u) / 1023;
        const float v = static_cast<float>((h2 >> 10) & 1023u) / 1023;
        const float x = left + u * (right - left);
        // The upper and lower limits shift with u, so the specks fill a slanted area between the
        // prism and the lens instead of a rectangle.
        const float top = 66 + u * (topEnd - 66);
        const float bottom = 128 + u * (bottomEnd - 128);
        visuals::dot(c, x, top + v * (bottom - top), r, 6, s);
    }
}

void drawMarker(Canvas& c, const LineFrame& f, float x, float top, float bottom, float y) {
    penLine(c, x, top, x, bottom, 1, 0, 1);
    // clamp needs top to be no greater than bottom. A non-finite y falls back to the bottom.
    const float level = std::isfinite(y) ? std::clamp(y, top, bottom) : bottom;
    const float q = f.resonance;
    const auto arrow = [&](float h, bool down) {
        // The arrowhead lengthens with resonance, from 2 units at 0 to 7 at 1.
        const float tip = 5 * q + 2;
        const float p[6] = {x - 3, h, x + 3, h, x, down ? h + tip : h - tip};
        c.stroke(p, 3, 6, true, 1.5f, 1, 0, 0, 0);
    };
    const auto shaft = [&](float from, float to) { penLine(c, x, from, x, to, 2.25f, 6, 1); };
    // Types up to 1 grow a shaft from the bottom, type 2 one from the top, type 3 one from each
    // end, and the rest get a short cross tick.
    if (f.filterType <= 1) {
        // Leaves out a shaft shorter than one unit together with its arrowhead.
        if (level <= bottom - 1) {
            shaft(bottom, level);
            arrow(level, false);
        }
    } else if (f.filterType == 2) {
        if (level >= top + 1) {
            shaft(top, level);
            arrow(level, true);
        }
    } else if (f.filterType == 3) {
        // Half the opening between the two shafts, narrowing as resonance rises: over a height of
        // 100 it is 28 at resonance 0 and 16 at 1. For a non-finite y both ends collapse to their
        // limits and neither shaft is drawn.
        const float g = (bottom - top) * (0.16f + 0.12f * (1 - q));
        const float upper = std::isfinite(y) ? std::clamp(y - g, top, bottom) : top;
        const float lower = std::isfinite(y) ? std::clamp(y + g, top, bottom) : bottom;
        if (upper >= top + 1) {
            shaft(top, upper);
            arrow(upper, true);
        }
        if (lower <= bottom - 1) {
            shaft(bottom, lower);
            arrow(lower, false);
        }
    } else {
        penLine(c, x - 4, level, x + 4, level, 2.25f, 6, 1);
    }
}

}  // namespace kelvo::display::visuals::line
