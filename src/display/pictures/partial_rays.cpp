// Partial rays of the WAVETABLE picture: filter gain per partial, the bent path and its photons.
#include "display/pictures/partial_rays.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/motion/motion_core.h"
#include "display/pictures/wave_keys.h"

namespace kelvo::display::visuals::line {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

float frac(float v) { return std::isfinite(v) ? v - std::floor(v) : 0.0f; }

// Share of light the Track's filter passes at frequency ratio o of the cutoff, before the resonance.
float filterGain(int type, float r, float o, float q) {
    // r is the distance from the cutoff in octaves. Type 4 and up is a notch that leaves 0.1 at
    // its centre; type 3 is a band that narrows as q rises. Type 2 passes the highs and the
    // remaining types the lows, both giving 0.707 at the cutoff and about 0.06 one octave into the
    // stopped side.
    if (type >= 4) return 1 - 0.9f * std::exp(-r * r / 0.04f);
    if (type == 3) return std::exp(-r * r / (0.6f - 0.45f * q));
    if (type == 2) return 1 / std::sqrt(1 + std::pow(o, -8.0f));
    return 1 / std::sqrt(1 + std::pow(o, 8.0f));
}

}  // namespace

void drawRays(Canvas& canvas, const LineFrame& f, const PrismLayout& layout, const PrismShape& shape, bool first,
              float x0, float y0, float pitch, float b, float c, float t) {
    WavePartial list[kWavePartialsMax];
    const int n = wavePartials(f, list, pitch);
    if (n == 0) return;
    // Equal temperament with pitch 69 at 440 Hz, capped at 127. A negative or non-finite pitch
    // gets the frequency of pitch 0.
    const float f0 =
        !std::isfinite(pitch) || pitch < 0 ? 8.175798f : 440.0f * std::exp2((std::min(pitch, 127.0f) - 69) / 12);
    const float light = f.visibility * clamp01(1.8f * f.energy);
    const float lensLeft = layout.lensX - shape.gap - std::max(shape.capWidth, 0.0f);
    const float mx = lensLeft - 19;
    const float ly = shape.centreY - 0.42f * shape.halfHeight;
    const float ls = (shape.centreY + shape.halfHeight - 6) - ly;
    const float warp = f.macros[2];
    const float q = f.resonance;

    for (int i = 0; i < n; ++i) {
        const float k = list[i].ratio, a = list[i].level;
        const bool off = list[i].inharmonic != 0;
        const float kc = std::isfinite(k) ? std::clamp(k, 0.5f, 32.0f) : 0.5f;
        // Height on the lens is logarithmic: ratio 1 sits at ly, and each octave moves a quarter
        // of ls further down, so ratio 16 lands at ly + ls. The clamp keeps log2 defined and
        // limits the offset to between -0.25 and 1.25 of ls.
        const float u = ly + ls * std::log2(kc) / 4;

        // The floors on the cutoff and on the ratio keep the division, the logarithm and the
        // powers in the gain finite.
        const float o = std::max(f0 * k / std::max(f.cutoff, 20.0f), 0.001f);
        const float r = std::log2(o);
        float g = filterGain(f.filterType, r, o, q);
        const float boost = f.filterType < 4 ? 1 + 2.2f * q * std::exp(-r * r / 0.05f) : 1.0f;
        if (!std::isfinite(g)) g = 0;
        // The gain splits in two: up to 1 it is passed light, above that it is excess that
        // thickens the ray. A low-pass at the cutoff with q = 1 gives 0.707 * 3.2 = 2.26, so
        // passed is 1 and excess is held at 0.6.
        const float passed = std::min(boost * g, 1.0f);
        const float excess = std::max(std::min(boost * g, 1.6f) - 1, 0.0f);

        const std::uint8_t ink = off ? 4 : 6;
        const float shimmer = off ? 0.6f + 0.4f * std::sin(kTwoPi * (t + 0.37f * k + 2.5f * f.haze)) : 1.0f;

        // Six points as x, y pairs: prism exit, filter marker, lens, a midpoint that may bend, the
        // eye's front and the retina.
        float p[12];
        p[0] = x0;
        p[1] = y0;
        p[2] = mx;
        // Interpolated on the line from the exit to the lens point, so the ray stays straight
        // through the filter marker.
        p[3] = y0 + (u - y0) * (mx - x0) / std::max(layout.lensX - x0, 1.0f);
        p[4] = layout.lensX;
        p[5] = u;
        const float h = (u - (shape.centreY - shape.halfHeight)) / (2 * shape.halfHeight);
        // One sine cycle over the lens height: no bend at its top, centre and bottom, and up to 7
        // units in opposite directions between them.
        const float bend = std::isfinite(h) && h >= 0 ? std::sin(kTwoPi * std::min(h, 1.0f)) * 7 * warp : 0.0f;
        p[6] = (layout.eyeLeft + layout.lensX) / 2;
        p[7] = (u + 100) / 2 + bend;
        p[8] = layout.eyeLeft;
        p[9] = 100;
        // The image is inverted and halved: a ray below the lens centre lands above the eye's
        // axis. The clamp keeps it 7 units inside the eye's radius, and the next step finds x on a
        // circle 3 units inside it.
        const float v = std::clamp(layout.axisY - (u - shape.centreY) / 2, layout.axisY - layout.eyeRadius + 7,
                                   layout.axisY + layout.eyeRadius - 7);
        const float er = layout.eyeRadius - 3;
        p[10] = layout.eyeX + std::sqrt(std::max(er * er - (v - layout.axisY) * (v - layout.axisY), 0.0f));
        p[11] = v;

        const float sa = std::sqrt(a);
        const float strength = std::min((1 + 0.6f * c) * b * (0.42f + 0.58f * light) * sa * shimmer, 1.0f);
        const float width1 = std::max(0.9f * light * a + 1.25f, 0.0f);
        // The stretch up to the marker is drawn even for a partial the filter stops; the four
        // segments beyond it need passed above 0.03.
        if (strength > 0.002f) penLine(canvas, p[0], p[1], p[2], p[3], width1, ink, strength);

        if (passed > 0.03f) {
            const float d2 = std::sqrt(passed) * strength;
            if (d2 > 0.002f) {
                canvas.count = 0;
                linePen(canvas, 0.8f * c * a + 0.9f * light * a * passed + 1.25f + 0.8f * excess);
                for (int s = 1; s < 5; ++s) canvas.segment(p[2 * s], p[2 * s + 1], p[2 * s + 2], p[2 * s + 3], 1, 1);
                canvas.flush(ink, d2);
            }
            const float spot = std::min(b * std::max(light, c) * std::sqrt(a * passed) * shimmer, 1.0f);
            if (spot > 0.002f)
                visuals::dot(canvas, p[10], p[11], (1 + 0.8f * c) * 1.8f * a * passed + 0.9f + excess, off ? 4 : 5,
                             spot);
        }

        if (first) {
            const float tick = std::min((0.5f + 0.5f * sa) * shimmer, 1.0f);
            const float tx = lensLeft - 9.5f;
            if (tick > 0.002f) penLine(canvas, tx - 7 * a, u, tx, u, 1.5f, off ? 4 : 6, tick);
        }

        if (light > 0.02f) {
            // The offset by ratio staggers the photons, so partials of one note do not travel as a
            // single front.
            const float phase = frac(t + 1.5f * f.rotorA + 0.17f * k);
            float seg[5], total = 0;
            for (int s = 0; s < 5; ++s) {
                seg[s] = std::hypot(p[2 * s + 2] - p[2 * s], p[2 * s + 3] - p[2 * s + 1]);
                total += seg[s];
            }
            // The photon of a stopped partial is shown only for the early share of the phase,
            // roughly until it gets to the filter marker.
            const float reach = passed > 0.03f ? 1.0f : seg[0] / std::max(layout.eyeX - x0, 1.0f);
            if (phase < reach) {
                // Walks the polyline by length: each segment that is too short is subtracted until
                // the remainder falls inside one. The retina point is the starting value in case
                // rounding leaves a remainder after the last segment.
                float along = clamp01(phase) * total;
                float px = p[10], py = p[11];
                for (int s = 0; s < 5; ++s) {
                    if (along <= seg[s]) {
                        const float w = seg[s] > 0 ? along / seg[s] : 0.0f;
                        px = p[2 * s] + (p[2 * s + 2] - p[2 * s]) * w;
                        py = p[2 * s + 1] + (p[2 * s + 3] - p[2 * s + 1]) * w;
                        break;
                    }
                    along -= seg[s];
                }
                visuals::dot(canvas, px, py, 1.5f, off ? 4 : 5, b * light * sa * shimmer);
            }
        }
    }
}

}  // namespace kelvo::display::visuals::line
