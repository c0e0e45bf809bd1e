// The FILTER page's picture.
#include "display/pictures/filter_picture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "display/core/canvas.h"
#include "display/motion/motion.h"
#include "display/pages/page_drawer.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals {
namespace {

constexpr float kL = 44, kR = 448, kTop = 40, kBase = 202, kIconTop = 14;
constexpr int kCurveSteps = 160;

}  // namespace

// The points array holds one curve at a time: 161 samples and one extra point at the cutoff.
// drawFilter also borrows it for the selection frame, so a curve must be stroked before the next
// use.
struct FilterContext {
    Canvas& canvas;
    Layout layout;
    KnobInks inks;
    int type = 0;
    float q = 0, sr = 48000, fmax = 20000;
    float points[2 * 162];
    int count = 0;

    // Logarithmic axis from 20 Hz to fmax. With fmax 20000, 200 Hz lies a third of the way, at
    // about 178.7 before layout. NaN and anything below 20 go to the left end, anything above fmax
    // to the right end.
    float x(float f) const {
        if (!(f >= 20)) return layout.px(kL);
        return layout.px(kL + (kR - kL) * std::log(std::min(f, fmax) / 20) / std::log(fmax / 20));
    }
    // 72 dB are spread from +24 at 46 to -48 at 202, so 0 dB lies at 98 before layout. NaN falls
    // on the base line.
    float y(float g) const {
        if (!(g >= -48)) return layout.py(kBase);
        return layout.py(kTop + 6 + ((24 - std::min(g, 24.0f)) / 72) * (kBase - kTop - 6));
    }
    // Equal ratios between steps, hence equal distances in x: with fmax 20000, step 80 is about
    // 632 Hz.
    float frequency(int i) const { return 20 * std::pow(fmax / 20, static_cast<float>(i) / kCurveSteps); }
};

float filterResponse(int type, float f, float fc, float resonance, float sampleRate) {
    const double sr = std::isfinite(sampleRate) ? std::clamp(sampleRate, 8000.0f, 384000.0f) : 8000.0;
    const double pi = std::numbers::pi;
    // Both frequencies go through the tangent, and a is their ratio, 1 at the cutoff. The limits
    // 0.45 and 0.499 of the sample rate stay below one half, where the tangent has its pole.
    const double w =
        std::isfinite(fc) && fc >= 10 ? std::tan(pi * std::min<double>(fc, 0.45 * sr) / sr) : std::tan(10 * pi / sr);
    const double a =
        (std::isfinite(f) && f >= 1 ? std::tan(pi * std::min<double>(f, 0.499 * sr) / sr) : std::tan(pi / sr)) / w;
    const double q = clampOr(resonance, 0, 1, 0);
    double magnitude;
    // Four equal one-pole stages inside a feedback loop. At the cutoff h4 is -0.25: without
    // resonance that gives about -12 dB, while q = 1 makes the divisor -0.05 and the result about
    // +21.8 dB. The leading factor makes up part of the level that feedback takes away at low
    // frequencies.
    if (type == 0) {
        const std::complex<double> h1 = 1.0 / std::complex<double>(1, a);
        const std::complex<double> h4 = h1 * h1 * h1 * h1;
        const double k4 = 4.2 * q;
        magnitude = (1 + 0.35 * k4) * std::abs(h4 / (1.0 + k4 * h4));
    } else {
        // One two-pole denominator serves the other types, and only the numerator n differs. The
        // damping k falls from 2 to 0.04 as q rises. At the cutoff type 3 gives k / k, 0 dB, at
        // any resonance, and type 4 gives 0, which ends at -48 dB.
        const double k = 2 - 1.96 * q, g = 1 - a * a;
        const double n = type == 1 ? 1 : (type == 2 ? a * a : (type == 3 ? k * a : std::fabs(g)));
        magnitude = n / std::sqrt(std::max(a * a * k * k + g * g, 1e-12));
    }
    const double db = 20 * std::log10(std::max(magnitude, 0.000001));
    return std::isfinite(db) ? static_cast<float>(std::clamp(db, -48.0, 24.0)) : -48.0f;
}

void responseCurve(FilterContext& c, float cutoff) {
    int n = 0;
    bool inserted = false;
    for (int i = 0; i <= kCurveSteps; ++i) {
        const float f = c.frequency(i);
        // Adds the cutoff itself as a point, since a sharp peak or notch could fall between two
        // samples. A cutoff that equals a sample is not added twice, and one above fmax is not
        // added.
        if (!inserted && f >= cutoff) {
            inserted = true;
            if (cutoff < f) {
                c.points[2 * n] = c.x(cutoff);
                c.points[2 * n + 1] = c.y(filterResponse(c.type, cutoff, cutoff, c.q, c.sr));
                ++n;
            }
        }
        c.points[2 * n] = c.x(f);
        c.points[2 * n + 1] = c.y(filterResponse(c.type, f, cutoff, c.q, c.sr));
        ++n;
    }
    c.count = n;
}

void drawFilter(Canvas& canvas, const State& state, const Box& box) {
    const Layout l = layoutOf(box);
    if (shownIsDrums(state)) {
        drumsPlaceholder(canvas, l);
        return;
    }
    const Track& t = shownTrack(state);
    FilterContext c{canvas, l, knobInks(state, canvas), 0, 0, 48000, 20000, {}, 0};
    const KnobInks& k = c.inks;
    const float reported = state.telemetry ? state.telemetry->sampleRate : 48000.0f;
    // A NaN, infinite or low rate counts as 22050. That rate gives an fmax of about 10804 Hz,
    // while 48000 gives the full 20000.
    c.sr = std::isfinite(reported) && reported >= 22050 ? std::min(reported, 192000.0f) : 22050.0f;
    c.fmax = std::min(0.49f * c.sr, 20000.0f);
    const float fc = clampOr(stepLockValue(state, LockedValue::CUTOFF, t.cutoff), 20, 0.42f * c.sr, 20);
    c.q = clampOr(t.resonance, 0, 1, 0);
    const float e = clampOr(t.filterEnv, -1, 1, -1);
    c.type = std::min<int>(t.filterType, 4);
    const MotionSnapshot* m = state.motion;
    const float V = m ? clampOr(m->visibility, 0, 1, 0) : 0.0f;

    const float xL = l.px(kL), xR = l.px(kR), yTop = l.py(kTop), yBase = l.py(kBase), yK = l.py(kBase + 11);
    // Axes with their arrow heads.
    strokeLine(canvas, xL, yBase, xR + 8, yBase, 0, 1, 1);
    const float headX[6] = {xR + 12, yBase, xR + 6, yBase - 3, xR + 6, yBase + 3};
    canvas.fill(headX, 3, 0, 1);
    strokeLine(canvas, xL, yBase, xL, yTop - 4, 0, 1, 1);
    const float headY[6] = {xL, yTop - 8, xL - 3, yTop - 2, xL + 3, yTop - 2};
    canvas.fill(headY, 3, 0, 1);
    for (float f = 100; f < c.fmax; f *= 10) strokeLine(canvas, c.x(f), yBase, c.x(f), yBase + 4, 0, 1, 1);
    strokeLine(canvas, xL - 4, c.y(0), xL, c.y(0), 0, 1, 1);

    // A full envelope moves the cutoff four octaves: 500 Hz with e = 0.5 becomes 2000 Hz.
    const float fe = clampOr(fc * std::exp2(4 * e), 20, 0.42f * c.sr, 20);
    const bool envelope = std::fabs(e) > 0.005f;
    if (envelope) {
        responseCurve(c, fe);
        canvas.stroke(c.points, c.count, k.ink[2], false, 1, 0.75f * k.strength[2], 3, 4, 0);
    }
    dashedLine(canvas, c.x(fc), yK, c.x(fc), yTop, k.ink[0], 1, 0.55f * k.strength[0], 2, 4);
    // Refills the points the envelope curve used. The peak search below reads them, so this call
    // has to stay the last one before it.
    responseCurve(c, fc);
    canvas.stroke(c.points, c.count, k.ink[0], false, k.focused(0) ? 2.4f : 1.6f, (1 - 0.65f * V) * k.strength[0], 0, 0,
                  0);

    const bool f1 = k.focused(1);
    const float cutY = c.y(filterResponse(c.type, fc, fc, c.q, c.sr));
    if (c.type <= 2) {
        int top = 0;
        for (int i = 1; i < c.count; ++i)
            if (c.points[2 * i + 1] < c.points[2 * top + 1]) top = i;
        const float plusOne = l.py(kTop + 6 + (23.0f / 72) * (kBase - kTop - 6));
        float mx = c.points[2 * top], my = c.points[2 * top + 1];
        // y grows downward, so top is the highest point of the curve. If it lies below +1 dB or at
        // either end of the curve there is no real peak, and the mark goes to the cutoff.
        if (my > plusOne || top == 0 || top == c.count - 1) mx = c.x(fc), my = cutY;
        if (k.strength[1] > 0.002f) {
            dashedLine(canvas, xL, my, mx, my, k.ink[1], 1, 0.7f * k.strength[1], 2, 4);
            dot(canvas, xL, my, f1 ? 3.2f : 2.4f, k.ink[1], k.strength[1]);
            dot(canvas, mx, my, f1 ? 4.0f : 3.2f, k.ink[1], k.strength[1]);
        }
    } else {
        // Finds the outermost samples of the -3 dB band, inside it for type 3 and outside the pass
        // range for type 4. Both limits start at fc, so with no matching sample they stay on the
        // cutoff.
        float lo = fc, hi = fc;
        for (int i = 0; i <= kCurveSteps; ++i) {
            const float f = c.frequency(i);
            const float g = filterResponse(c.type, f, fc, c.q, c.sr);
            if (c.type == 3 ? g >= -3 : g <= -3) lo = std::min(lo, f), hi = std::max(hi, f);
        }
        const float y3 = l.py(kTop + 6 + (27.0f / 72) * (kBase - kTop - 6));
        if (k.strength[1] > 0.002f) {
            dashedLine(canvas, c.x(lo), y3, c.x(hi), y3, k.ink[1], f1 ? 1.8f : 1.0f, k.strength[1], 2, 3);
            dot(canvas, c.x(lo), y3, f1 ? 3.2f : 2.4f, k.ink[1], k.strength[1]);
            dot(canvas, c.x(hi), y3, f1 ? 3.2f : 2.4f, k.ink[1], k.strength[1]);
            if (c.type == 3) dot(canvas, c.x(fc), cutY, f1 ? 4.0f : 3.2f, k.ink[1], k.strength[1]);
        }
    }

    if (envelope && k.strength[2] > 0.002f) {
        const bool f2 = k.focused(2);
        strokeLine(canvas, c.x(fc), yK, c.x(fe), yK, k.ink[2], f2 ? 2.0f : 1.2f, k.strength[2]);
        strokeLine(canvas, c.x(fe), yK - 3, c.x(fe), yK + 3, k.ink[2], 1, k.strength[2]);
        dot(canvas, c.x(fe), yK, f2 ? 3.4f : 2.6f, k.ink[2], k.strength[2]);
    }
    dot(canvas, c.x(fc), yK, k.focused(0) ? 4.0f : 3.2f, k.ink[0], k.strength[0]);

    // The five type icons.
    const float iconTop = l.py(kIconTop);
    for (int i = 0; i < 5; ++i) {
        const float left = xL + 8 + 30 * i;
        float icon[2 * 25];
        for (int j = 0; j <= 24; ++j) {
            const float f = 20 * std::pow(1000.0f, j / 24.0f);
            const float g = filterResponse(i, f, i == 2 ? 400.0f : 1200.0f, 0.35f, 48000);
            icon[2 * j] = left + 22.0f * j / 24;
            // Maps -30 to +18 dB onto 12 units of height; 0 dB lies 7.5 above the icon's bottom.
            icon[2 * j + 1] = iconTop + 12 - std::clamp(12 * (g + 30) / 48, 0.0f, 12.0f);
        }
        if (i == c.type) {
            canvas.stroke(icon, 25, k.ink[3], false, 1.1f, k.strength[3], 0, 0, 0);
            selectionFrame(left - 4, iconTop - 4, 30, 20, c.points);
            canvas.stroke(c.points, 20, k.ink[3], true, 1, k.strength[3], 0, 0, 0);
        } else {
            canvas.stroke(icon, 25, 0, false, 1.1f, 1, 0, 0, 0);
        }
    }

    // The rest shows the moving cutoff and needs a motion snapshot. The set curve above has
    // already faded to 35 % of its strength at full visibility.
    if (!m || !(V > 0.01f)) return;
    const float fm = clampOr(m->cutoff, 20, 0.42f * c.sr, 20);
    responseCurve(c, fm);
    canvas.stroke(c.points, c.count, 5, false, 1.8f, V, 0, 0, 0);
    const float px = c.x(fm), py = c.y(filterResponse(c.type, fm, fm, c.q, c.sr));
    if (0.4f * V > 0.002f) strokeLine(canvas, px, yBase, px, py, 5, 1, 0.4f * V);
    glowMarker(canvas, px, py, V);
}

}  // namespace kelvo::display::visuals
