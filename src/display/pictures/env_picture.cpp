// The ENV page's picture.
#include "display/pictures/env_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/motion/motion.h"
#include "display/pages/page_drawer.h"

namespace kelvo::display::visuals {
namespace {

// Draws an attack, decay, sustain and release curve from the shown track's values, with a live
// marker on top. envelopeShape turns times into stage ends along a 0..1 axis, and
// EnvelopeShape::level gives the height at any point of it. drawEnvelope uses both for the guides,
// the filled area, the stage lines, the handles and the marker, so these agree as long as they
// share one shape.
constexpr float kX0 = 44, kX1 = 452, kTop = 30, kBase = 206;
// exp(-5) and 1 - exp(-5), with the same pair for 7 below. Subtracting the first and dividing by
// the second makes a cut-off exponential run exactly from 1 to 0, so stages meet without a step.
constexpr float kExp5 = 0.006737947f, kSpan5 = 0.99326205f;
constexpr float kExp7 = 0.000911882f, kSpan7 = 0.9990881f;

}  // namespace

// What the stages share while drawing. points is scratch space that each stage overwrites, so a
// stage must be stroked before the next is built. It has room for 50 points, and a stage uses at
// most 49.
struct EnvelopeContext {
    Canvas& canvas;
    Layout layout;
    KnobInks inks;
    EnvelopeShape shape;
    float points[2 * 50];

    float x(float f) const { return layout.px(kX0 + f * (kX1 - kX0)); }
    float y(float v) const { return layout.py(kBase - clampOr(v, 0, 1, 0) * (kBase - kTop)); }
};

// Attack is a straight line, decay and release are exponentials, and the widths are floored to
// avoid dividing by zero. With sustain 0.5, the middle of the decay reads about 0.54, and the
// middle of the release about 0.015.
float EnvelopeShape::level(float u) const {
    float v;
    if (u < fA) v = u / std::max(fA, 0.000001f);
    else if (u < fD)
        v = sustain + (1 - sustain) * (std::exp(-5 * (u - fA) / std::max(fD - fA, 0.000001f)) - kExp5) / kSpan5;
    else if (u < fR) v = sustain;
    else v = sustain * (std::exp(-7 * (u - fR) / std::max(1 - fR, 0.000001f)) - kExp7) / kSpan7;
    return clampOr(v, 0, 1, 0);
}

EnvelopeShape envelopeShape(const State& state) {
    const Track& t = shownTrack(state);
    EnvelopeShape s;
    s.attack = clampOr(t.attack, 0.001f, 5, 0.001f);
    s.decay = clampOr(stepLockValue(state, LockedValue::DECAY, t.decay), 0.01f, 5, 0.01f);
    s.release = clampOr(t.release, 0.01f, 8, 0.01f);
    s.sustain = clampOr(t.sustain, 0, 1, 0);
    // Decay counts five times because its curve is drawn over five time constants.
    const float total = s.attack + 5 * s.decay + s.release;
    // The axis has 426 units: 270 shared out by time, 24 extra for each of attack, decay and
    // release, and a fixed 84 for sustain. Attack 1, decay 0.2 and release 2 total 4 and give ends
    // near 0.215, 0.430 and 0.627. The extra 24 keeps the handles apart even for very short times.
    s.fA = (270 * s.attack / total + 24) / 426;
    s.fD = s.fA + (270 * 5 * s.decay / total + 24) / 426;
    s.fR = s.fD + 84.0f / 426;
    return s;
}

// Stage 0 is attack, 1 decay, and other values are treated as release. The flat sustain part is
// drawn by the caller.
void drawEnvelopeStage(EnvelopeContext& c, int stage, int steps, float u0, float u1) {
    const int n = std::clamp(steps, 1, 48);
    for (int i = 0; i < n; ++i) {
        const float t = u0 + (u1 - u0) * i / n;
        c.points[2 * i] = c.x(t);
        c.points[2 * i + 1] = c.y(c.shape.level(std::min(t, 0.99999f)));
    }
    const EnvelopeShape& s = c.shape;
    const float endF = stage == 0 ? s.fA : (stage == 1 ? s.fD : 1.0f);
    const float endV = stage == 0 ? 1.0f : (stage == 1 ? s.sustain : 0.0f);
    // The last point is set from the exact stage end instead of being sampled, so the line meets
    // its handle and the next stage.
    c.points[2 * n] = c.x(endF);
    c.points[2 * n + 1] = c.y(endV);
    const int k = stage == 0 ? 0 : (stage == 1 ? 1 : 3);
    c.canvas.stroke(c.points, n + 1, c.inks.ink[k], false, c.inks.focused(k) ? 2.4f : 1.6f, c.inks.strength[k], 0, 0,
                    0);
}

void drawEnvelope(Canvas& canvas, const State& state, const Box& box) {
    const Layout l = layoutOf(box);
    // Drum tracks get the placeholder instead of a curve.
    if (shownIsDrums(state)) {
        drumsPlaceholder(canvas, l);
        return;
    }
    EnvelopeContext c{canvas, l, knobInks(state, canvas), envelopeShape(state), {}};
    const EnvelopeShape& s = c.shape;
    const KnobInks& k = c.inks;
    const float base = l.py(kBase), left = l.px(kX0);

    strokeLine(canvas, left, base, l.px(kX1 + 6), base, 0, 1, 1);
    strokeLine(canvas, left, base, left, l.py(kTop - 6), 0, 1, 1);
    strokeLine(canvas, c.x(s.fA), base, c.x(s.fA), l.py(kTop), 0, 1, 1);
    strokeLine(canvas, c.x(s.fD), base, c.x(s.fD), c.y(s.sustain), 0, 1, 1);
    strokeLine(canvas, c.x(s.fR), base, c.x(s.fR), c.y(s.sustain), 0, 1, 1);

    const MotionSnapshot* m = state.motion;
    const float vis = m ? clampOr(m->visibility, 0, 1, 0) : 0.0f;
    const bool live = m && vis > 0.01f;
    if (live) {
        const float J = clampOr(m->envelopeX, 0, 1, 0);
        // 121 curve samples plus one base corner at each end make 123 points, closing the area
        // between the curve and the base line up to the current position.
        float area[2 * 123];
        area[0] = left, area[1] = base;
        for (int r = 0; r <= 120; ++r) {
            const float P = J * r / 120;
            area[2 + 2 * r] = c.x(P);
            area[3 + 2 * r] = c.y(s.level(P));
        }
        area[244] = c.x(J), area[245] = base;
        canvas.fill(area, 123, 5, 0.07f * vis);
    }

    const float sy = c.y(s.sustain);
    const float Ax = c.x(s.fA), Ay = l.py(kTop), Dx = c.x(s.fD), Rx = c.x(s.fR), Ex = l.px(kX1);
    if (k.strength[2] > 0.002f) {
        dashedLine(canvas, left, sy, Dx, sy, k.ink[2], 1, 0.7f * k.strength[2], 2, 4);
        dot(canvas, left, sy, k.focused(2) ? 3.2f : 2.4f, k.ink[2], k.strength[2]);
    }
    drawEnvelopeStage(c, 0, 1, 0, s.fA);
    // The attack above needs one step because it is straight; the curved stages use 48.
    drawEnvelopeStage(c, 1, 48, s.fA, s.fD);
    if (k.strength[2] > 0.002f) strokeLine(canvas, Dx, sy, Rx, sy, k.ink[2], k.focused(2) ? 2.4f : 1.6f, k.strength[2]);
    drawEnvelopeStage(c, 3, 48, s.fR, 1);

    dot(canvas, left, base, 3, 0, 1);
    // Handle order matches the ink indices: attack, decay, sustain, release. The sustain handle
    // sits at the end of the flat part.
    const float hx[4] = {Ax, Dx, Rx, Ex}, hy[4] = {Ay, sy, sy, base};
    for (int i = 0; i < 4; ++i)
        if (k.strength[i] > 0.002f) dot(canvas, hx[i], hy[i], k.focused(i) ? 4.0f : 3.2f, k.ink[i], k.strength[i]);

    // Also guards the reads through m below, which may be null when not live.
    if (!live) return;
    const float H = clampOr(m->envelopeX, 0, 1, 0);
    float L;
    const float held = clampOr(m->releaseStartLevel, 0, 1, 0);
    // A positive start level makes the marker fall from that level instead of following the drawn
    // curve, so a note let go during its attack does not jump to sustain. From 0.8 at 0.3,
    // position 0.65 is halfway to the end and reads about 0.023.
    if (held > 0) {
        const float J = clampOr(m->releaseStartX, 0, 1, 0);
        const float u = (H - J) / std::max(1 - J, 0.001f);
        L = u < 0 ? held : held * (std::exp(-7 * std::min(u, 1.0f)) - kExp7) / kSpan7;
    } else {
        L = s.level(H);
    }
    const float px = c.x(H), py = c.y(L);
    if (0.5f * vis > 0.002f) strokeLine(canvas, px, base, px, py, 5, 1, 0.5f * vis);
    glowMarker(canvas, px, py, vis);
}

}  // namespace kelvo::display::visuals
