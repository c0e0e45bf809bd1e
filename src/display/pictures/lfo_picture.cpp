// The LFO page's picture.
#include "display/pictures/lfo_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/motion/motion.h"
#include "engine/lfo_wave.h"
#include "engine/telemetry.h"
#include "model/names.h"

namespace kelvo::display::visuals {
namespace {

constexpr float kL = 44, kR = 448, kTop = 40, kBase = 198;
// These come to 396, 121 and 73. A wave at full depth therefore runs from 48 to 194, just inside
// the top and base lines.
constexpr float kW = kR - 52, kM = (kTop + kBase) / 2 + 2, kA = (kBase - kTop) / 2 - 6;

struct WaveWriter {
    int shape;
    std::uint32_t seed;
    float* points;
    // Capacity counts x, y pairs, so the buffer needs twice as many floats. Points beyond it are
    // dropped by put().
    int capacity, count = 0;
    double start, cycles;
    float x0, x1, cy, amp;

    void put(double phase) {
        if (count >= capacity) return;
        // The start phase lands on x0 and start + cycles on x1, whatever the number of cycles.
        points[2 * count] = x0 + (x1 - x0) * static_cast<float>((phase - start) / cycles);
        points[2 * count + 1] = cy - amp * lfoWave(shape, seed, phase);
        ++count;
    }
};

}  // namespace

int lfoWavePoints(int shape, std::uint32_t seed, float* points, int capacity, double start, double cycles, float x0,
                  float x1, float centreY, float amplitude) {
    if (!points || capacity < 2) return 0;
    // A start or length that can't be sampled is replaced instead of refused, so the caller still
    // gets a curve.
    if (!std::isfinite(start) || std::fabs(start) > 1e9) start = 0;
    if (!std::isfinite(cycles) || cycles <= 0) cycles = 1;
    cycles = std::min(cycles, 64.0);
    WaveWriter w{shape, seed, points, capacity, 0, start, cycles, x0, x1, centreY, amplitude};
    const double end = start + cycles;
    if (shape == 0 || shape == 6 || shape < 0 || shape > 6) {
        int n = static_cast<int>(cycles * (shape == 6 ? 16 : 24));
        // The loop writes n + 1 points, hence the limit of capacity - 1. Shape 0 over 16 cycles
        // asks for 384 segments and gets 383, which fills the 384 points of drawLfo() exactly.
        n = std::min(std::max(n, 24), capacity - 1);
        for (int j = 0; j <= n; ++j) w.put(start + cycles * j / n);
        return w.count;
    }
    // Edges at half cycles for the triangle and square, at whole cycles for the saws and the steps.
    const double every = shape == 1 || shape == 4 ? 0.5 : 1.0;
    // Shapes other than the triangle jump at their edges. Two points, one just before the edge and
    // one on it, turn the jump into an upright line instead of a slope; the triangle needs just
    // its corners.
    const bool edges = shape != 1;
    w.put(start);
    // The first edge lies strictly after the start: with a start of 0.3 and edges at half cycles
    // it is (0 + 1) * 0.5 = 0.5. The margin leaves out an edge that falls on the end.
    for (double b = (std::floor(start / every) + 1) * every; b < end - 1e-6; b += every) {
        if (b <= start) continue;
        if (edges) w.put(b - 1e-7);
        w.put(b);
    }
    // Sampling just before the end keeps the last value of the closing cycle; at the end itself a
    // saw would already have jumped to the next one.
    w.put(end - 1e-7);
    return w.count;
}

void rateBar(Canvas& c, std::uint8_t ink, float x0, float x1, float y, float width, float alpha) {
    // Written as a negated test so that a NaN alpha is turned away too.
    if (!(alpha > 0.002f)) return;
    strokeLine(c, x0, y, x1, y, ink, width, alpha);
    strokeLine(c, x0, y - 3, x0, y + 3, ink, 1, alpha);
    strokeLine(c, x1, y - 3, x1, y + 3, ink, 1, alpha);
}

void lfoTargetEmblem(Canvas& c, int target, std::uint8_t ink, float cx, float cy, float a) {
    circle(c, cx, cy, 15, ink, 1, 0.6f * a);
    if (!(a > 0.002f)) return;
    target = std::clamp(target, 0, 8);
    float p[2 * 21];
    if (target == 0 || target == 8) {
        // The curve is the response of a second-order low-pass with its corner at 700 Hz. This
        // factor sets the level at the corner: about -3 dB for target 0 and +7.3 dB, a clear peak,
        // for target 8.
        const double k2 = target == 0 ? 1.9937437 : 0.18662393;
        const double pi = std::numbers::pi, w = std::tan(pi * 700 / 48000);
        for (int j = 0; j <= 20; ++j) {
            const double f = j < 20 ? 20 * std::pow(1000.0, j / 20.0) : 20000.0;
            const double r = std::tan(pi * std::min(f, 23952.0) / 48000) / w;
            const double g = 1 - r * r;
            // The two lower bounds keep the square root from dividing by zero and the logarithm
            // from receiving zero.
            const double db = 20 * std::log10(std::max(1 / std::sqrt(std::max(r * r * k2 + g * g, 1e-12)), 0.000001));
            // One pixel stands for 3 dB, held within 8 pixels either way. Below -48 dB the line
            // drops straight to -16.
            const double o = db < -48 ? -16 : std::clamp(std::min(db, 24.0) / 3, -8.0, 8.0);
            p[2 * j] = j < 20 ? cx - 9 + 0.9f * j : cx + 9;
            p[2 * j + 1] = cy + 3 - static_cast<float>(o);
        }
        c.stroke(p, 21, ink, false, 1.3f, a, 0, 0, 0);
    } else if (target == 1) {
        const float s[12] = {cx - 8, cy + 5, cx - 3, cy + 5, cx - 3, cy, cx + 2, cy, cx + 2, cy - 5, cx + 8, cy - 5};
        c.stroke(s, 6, ink, false, 1.3f, a, 0, 0, 0);
    } else if (target == 2) {
        const float s[10] = {cx - 8, cy + 6, cx - 5, cy - 6, cx - 1, cy + 1, cx + 4, cy + 1, cx + 8, cy + 6};
        c.stroke(s, 5, ink, false, 1.3f, a, 0, 0, 0);
    } else if (target == 3) {
        strokeLine(c, cx - 8, cy, cx + 8, cy, ink, 1.3f, a);
        strokeLine(c, cx, cy - 3, cx, cy + 3, ink, 1, a);
        dot(c, cx + 4, cy, 2.4f, ink, a);
    } else {
        circle(c, cx, cy - 2, 6, ink, 1.3f, a);
        strokeLine(c, cx, cy - 2, cx + 4.2f, cy - 6.2f, ink, 1.3f, a);
        // Targets 4 to 7 get one to four dots, spaced 3 apart and centred: target 6 puts three at
        // cx - 3, cx and cx + 3.
        for (int k = 0; k <= target - 4; ++k) dot(c, cx - 1.5f * (target - 4) + 3 * k, cy + 8, 1.1f, ink, a);
    }
}

void drawLfo(Canvas& canvas, const State& state, const Box& box) {
    const Layout l = layoutOf(box);
    if (shownIsDrums(state)) {
        drumsPlaceholder(canvas, l);
        return;
    }
    const Track& t = shownTrack(state);
    const KnobInks k = knobInks(state, canvas);
    const float tempo = state.project ? clampOr(state.project->bpm, 20, 400, 20) : 120.0f;
    // A synced rate counts four steps to a beat: at 120 bpm that's 8 steps a second, so 1/16 cycle
    // per step gives 0.5 Hz.
    const float rate =
        t.lfoSync != 0 ? tempo * syncCyclesPerStep(t.lfoSync) * 4 / 60 : clampOr(t.lfoRate, 0.001f, 100, 0.001f);
    const int shape = std::min<int>(t.lfoShape, 6);
    const float h = clampOr(t.lfoDepth, 0, 1, 0);
    const float G = clampOr(t.lfoPhase, 0, 1, 0);
    const int index = state.variant == 1 ? 1 : 0;
    const int track = clampTrack(state.track);
    // The seed depends on the LFO and the track. The wave and the marker below must use the same
    // one, or the marker would leave the curve on the random shapes.
    const std::uint32_t seed = (index == 1 ? 0x5678u : 0x1234u) + static_cast<std::uint32_t>(track);
    double I = state.telemetry ? state.telemetry->lfoPositions[track][index] : 0.0;
    if (!std::isfinite(I) || std::fabs(I) > 1e12) I = 0;
    const float c = state.motion && soundAudible(state) ? clampOr(state.motion->visibility, 0, 1, 0) : 0.0f;

    const float xL = l.px(kL), xR = l.px(kR), xW = l.px(kW), yTop = l.py(kTop), yM = l.py(kM), yK = l.py(kBase + 8);
    const float A = kA * l.box.height / 240;
    // The number of cycles shown grows more slowly than the rate: 1 Hz shows 2.2 cycles. Rates
    // below about 0.27 Hz stay at one cycle and those above about 27 Hz at 16.
    const float F =
        std::clamp(std::isfinite(rate) && rate >= 0.001f ? 2.2f * std::pow(std::min(rate, 100.0f), 0.6f) : 0.034867644f,
                   1.0f, 16.0f);
    const float cw = (xW - xL) / F;
    // While the sound is visible the window starts at the last whole cycle, offset by the phase
    // setting. Position 5.3 with phase 0.5 gives 4.5, which puts the marker 0.8 cycles in; it thus
    // stays within the first cycle shown.
    const double S = c > 0.01f ? std::floor(I - G) + G : G;

    strokeLine(canvas, xL, l.py(kBase), xL, yTop, 0, 1, 1);
    strokeLine(canvas, xL, yM, xW + 4, yM, 0, 1, 1);
    for (int side = -1; side <= 1; side += 2) {
        const float y = yM + side * h * A;
        dashedLine(canvas, xL, y, xW, y, k.ink[1], 1, 0.6f * k.strength[1], 2, 4);
        dot(canvas, xL, y, k.focused(1) ? 3.8f : 3.0f, k.ink[1], k.strength[1]);
    }

    float points[2 * 384];
    const bool flat = h < 0.02f;
    // Below a depth of 0.02 the wave would be a flat line, so its shape is drawn at full height
    // but fainter.
    const int n = lfoWavePoints(shape, seed, points, 384, S, F, xL, xW, yM, flat ? A : h * A);
    const float waveWidth = k.focused(2) ? 2.4f : 1.6f;
    if (flat) canvas.stroke(points, n, k.ink[2], false, waveWidth, 0.35f * k.strength[2], 1.5f, 3, 0);
    else canvas.stroke(points, n, k.ink[2], false, waveWidth, k.strength[2], 0, 0, 0);

    // The rate bar is one cycle long, so it shortens as the rate rises.
    const float x1 = std::min(xL + cw, xW);
    const bool f0 = k.focused(0);
    rateBar(canvas, k.ink[0], xL, x1, yK, f0 ? 2.0f : 1.2f, k.strength[0]);
    dot(canvas, xL, yK, f0 ? 3.6f : 2.8f, k.ink[0], k.strength[0]);
    dot(canvas, x1, yK, f0 ? 3.6f : 2.8f, k.ink[0], k.strength[0]);
    dashedLine(canvas, x1, yK, x1, yM, k.ink[0], 1, 0.35f * k.strength[0], 1, 3);

    lfoTargetEmblem(canvas, t.lfoTarget, k.ink[3], xR - 16, yM, k.strength[3]);

    const float iconTop = l.py(14);
    for (int i = 0; i < 7; ++i) {
        const float left = xL + 8 + 26 * i;
        const bool random = i == 5 || i == 6;
        const double cycles = random ? 3 : (i == 2 || i == 3 ? 2 : 1);
        float icon[2 * 64];
        // The icons use a fixed seed, so the random ones look the same on every track. The
        // longest, shape 6 over 3 cycles, takes 49 of the 64 points.
        const int m = lfoWavePoints(i, 81, icon, 64, random ? 3 : 0, cycles, left, left + 18, iconTop + 6, 6);
        if (i == shape) {
            canvas.stroke(icon, m, k.ink[2], false, 1.1f, k.strength[2], 0, 0, 0);
            float frame[40];
            selectionFrame(left - 4, iconTop - 4, 26, 20, frame);
            canvas.stroke(frame, 20, k.ink[2], true, 1, k.strength[2], 0, 0, 0);
        } else {
            canvas.stroke(icon, m, 0, false, 1.1f, 1, 0, 0, 0);
        }
    }

    if (!(c > 0.01f)) return;
    const float x = xL + cw * static_cast<float>(I - S);
    // The real depth is used here, so at very low depth the marker stays near the middle line and
    // doesn't follow the faint full-height wave.
    const float y = yM - h * A * lfoWave(shape, seed, I);
    dashedLine(canvas, x, y, xR - 33, y, 5, 1, 0.55f * c, 2, 4);
    dot(canvas, xR - 33, y, 2.6f, 5, c);
    glowMarker(canvas, x, y, c);
}

}  // namespace kelvo::display::visuals
