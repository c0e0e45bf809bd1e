// The send stage: input line, source, rails, RETURN ring and chain arrow, and the shared send elements.
#include "display/pictures/send_stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/pages/page_toolkit.h"

namespace kelvo::display::visuals {
namespace {

// Draws the elements the send pictures share, around a source ellipse centred at (92, 120). Times
// pass through axisOf, which squeezes seconds into an axis position u, and x = 92 + 368 * u puts
// that on screen, so heights and sizes shrink with 1 - u towards the vanishing point (460, 120).
// The frame's input history lights the echoes: an echo t seconds along glows with the level the
// input had t seconds ago. pinLook supplies the ink and weights of elements tied to a place.
// Shapes reach the canvas through its stroke or through segments that weightedLine collects and
// flushes.
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSourceX = 92, kSourceRx = 18.6f, kSourceRy = 62;

// The 48 points stop one step short of a full turn, because the closed stroke joins the last to
// the first.
void sourceEllipse(Canvas& c, std::uint8_t ink, float width, float alpha, float dash, float gap) {
    float p[2 * 48];
    for (int i = 0; i < 48; ++i) {
        const float a = 2 * kPi * i / 48;
        p[2 * i] = kSourceX + kSourceRx * std::cos(a);
        p[2 * i + 1] = 120 + kSourceRy * std::sin(a);
    }
    c.stroke(p, 48, ink, true, width, alpha, dash, gap, 0);
}

// Wraps into one cycle. Flooring, not truncating, sends -0.25 to 0.75, so a phase running
// backwards stays continuous.
float fract(float v) {
    if (!std::isfinite(v)) return 0;
    return v - std::floor(v);
}

// Holds the wobble at zero at the source and releases it over the first 0.05 s, so the wavy lines
// start exactly on the centre height.
float fadeIn(float t) { return smoothstep(t / 0.05f); }

}  // namespace

// Depends on the argument alone, so a caller hashing indices gets the same scatter each frame.
// Only the low 16 bits are kept; the largest result is 65535 / 65536, just under 1.
float sendHash(std::uint32_t x) {
    x ^= x >> 15;
    x *= 0x85ebca77u;
    x ^= x >> 13;
    return static_cast<float>(x & 0xffffu) / 65536.0f;
}

// 0.42 s lands halfway: 0.42 / 0.84 = 0.5, and 1.26 s gives 0.75. The negated test also catches
// NaN; infinity goes to 0, the source, and not to the far end.
float axisOf(float t) {
    if (!(t > 0) || !std::isfinite(t)) return 0;
    return t / (t + 0.42f);
}

// Inverse of axisOf: 0.5 gives 0.42 s back. The upper clamp keeps the divisor at 0.001 or more,
// which limits the result to about 420 s.
float secondsOf(float u) {
    u = std::clamp(u, 0.0f, 0.999f);
    return 0.42f * u / (1 - u);
}

// Reads the history as a ring of 256 levels, 30 a second, with head at the newest, and
// interpolates between two neighbours.
float delayedInput(const SendFrame& f, float t) {
    if (!f.history || !(t >= 0) || !std::isfinite(t)) return 0;
    const float q = std::floor(30 * t);
    // Tested while still a float, before the cast to int. At 254 the older neighbour is entry 255,
    // the last one before the ring would wrap onto the newest level, so the reach is 8.5 s.
    if (q > 254) return 0;
    const int k = static_cast<int>(q);
    // The mask wraps indices that fall below zero: head 0 and k 0 read entries 0 and 255.
    const float a = f.history[(f.head - k) & 255], b = f.history[(f.head - k - 1) & 255];
    // For t = 0.05, 30 * t is 1.5, so the result lies midway between the levels one and two steps
    // old.
    const float h = a + (30 * t - q) * (b - a);
    return std::isfinite(h) ? std::max(h, 0.0f) : 0.0f;
}

// Uses head without the mask of delayedInput, so head must already be a valid index into the ring.
float newestInput(const SendFrame& f) {
    if (!f.history) return 0;
    const float v = f.history[f.head];
    return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}

// Fills the canvas's segment buffer itself, because the alpha varies along the line. It therefore
// sets count, halfWidth and thinAlpha before the first segment.
void weightedLine(Canvas& c, const float* p, const float* w, int n, std::uint8_t ink, float width) {
    c.count = 0;
    // Lines thinner than one scaled unit keep a half width of 0.5 and lose alpha instead: a scaled
    // width of 0.8 gives thinAlpha 0.8.
    const float g = std::isfinite(width) ? std::max(width, 0.0f) * c.widthScale : 0.0f;
    c.halfWidth = g < 1 ? 0.5f : g * 0.5f;
    c.thinAlpha = std::clamp(g, 0.0f, 1.0f);
    bool any = false;
    for (int i = 1; i < n; ++i) {
        // A segment is dropped only when both ends are invisible, so a line can still fade in from
        // or out to zero.
        if (!(w[i - 1] > 0.002f) && !(w[i] > 0.002f)) continue;
        c.segment(p[2 * i - 2], p[2 * i - 1], p[2 * i], p[2 * i + 1], std::clamp(w[i - 1], 0.0f, 1.0f),
                  std::clamp(w[i], 0.0f, 1.0f));
        any = true;
    }
    if (any) c.flush(ink, 1);
    else c.count = 0;
}

void ellipse(Canvas& c, float cx, float cy, float rx, float ry, std::uint8_t ink, float width, float alpha) {
    if (!(alpha > 0.002f)) return;
    float p[2 * 48];
    for (int i = 0; i < 48; ++i) {
        const float a = 2 * kPi * i / 48;
        p[2 * i] = cx + rx * std::cos(a);
        p[2 * i + 1] = cy + ry * std::sin(a);
    }
    c.stroke(p, 48, ink, true, width, alpha, 0, 0, 0);
}

// offWeight crossfades the whole stage: 0 shows it running, 1 leaves the faint input line and a
// dashed source. Out of range weights are clamped.
void drawSendStage(Canvas& c, const SendFrame& f, float offWeight) {
    const float off = clampOr(offWeight, 0, 1, 0), on = 1 - off;
    strokeLine(c, 14, 120, 73.4f, 120, 6, 1, 0.25f + 0.2f * on);
    dot(c, 14, 120, 2, 6, 0.3f + 0.3f * on);
    const float v = on * newestInput(f);
    if (v > 0.01f) {
        for (int k = 0; k < 4; ++k) {
            // Four dots a quarter of the line apart, moved by flow. Alpha rises from 0 at either
            // end and is full from a sixth of the way in (6 * 1/6 = 1), which hides the jump when
            // p wraps.
            const float p = fract(f.flow + k / 4.0f);
            dot(c, 14 + 59.4f * p, 120, 1.1f + 1.1f * v, 5, v * std::min(6 * std::min(p, 1 - p), 1.0f));
        }
    }
    if (on > 0.01f) {
        strokeLine(c, 92, 58, 460, 120, 0, 0.8f, 0.8f * on);
        strokeLine(c, 92, 192, 460, 120, 0, 0.8f, 0.8f * on);
    }
    if (off > 0.01f && off >= 0.003f) sourceEllipse(c, 0, 1.2f, off, 4, 5);
    // Everything below belongs to the running stage only.
    if (on < 0.01f) return;
    if (0.45f * on >= 0.003f) sourceEllipse(c, 6, 1, 0.45f * on, 0, 0);
    if (v > 0.01f && 0.3f * v >= 0.003f) sourceEllipse(c, 5, 1.3f, 0.3f * v, 0, 0);

    // The RETURN arc, clockwise from the top of the source.
    const PinLook ret = pinLook(f, kReturnPlace);
    const float r = clampOr(f.ret, 0, 2, 0);
    // The clamp of r to 0..2 bounds n at 66, the size of arc, so the two must change together. At
    // r = 0, n is still 2, which keeps the divisor n - 1 above zero.
    const int n = static_cast<int>(32 * r) + 2;
    float arc[2 * 66];
    for (int i = 0; i < n; ++i) {
        // r counts half turns: 1 ends the arc at the bottom of the source, 2 closes the ring.
        const float b = i * kPi * r / (n - 1) - kPi / 2;
        arc[2 * i] = 92 + 22.6f * std::cos(b);
        arc[2 * i + 1] = 120 + 66 * std::sin(b);
    }
    const float alpha = on * ret.mark;
    if (r > 0.004f) c.stroke(arc, n, ret.ink, false, ret.focused ? 2.1f : 1.3f, alpha, 0, 0, 0);
    // Marks the start of the arc (120 - 66 = 54) and stays when r is 0 and there is no arc to
    // draw.
    dot(c, 92, 54, 1.6f, ret.ink, alpha);
    const float wet = clampOr(f.wet, 0, 1, 0);
    // The wet level retraces the same points twice, a narrow bright line and a wide faint one, so
    // it reads as a glow.
    if (r > 0.004f && wet > 0.01f) {
        c.stroke(arc, n, 5, false, 1.6f, 0.6f * wet * on, 0, 0, 0);
        c.stroke(arc, n, 5, false, 3.5f, 0.1f * wet * on, 0, 0, 0);
    }

    // The chain arrow exists on bus 0 only. A marked place keeps its arrow even at amount 0;
    // otherwise it needs more than 0.005.
    if (f.bus != 0) return;
    const float m = clampOr(f.chain, 0, 1, 0);
    const PinLook chain = pinLook(f, kChainPlace);
    if (f.marks[kChainPlace] < 0 && !(m > 0.005f)) return;
    const float a = on * chain.mark;
    if (!(a > 0.002f)) return;
    // The tip slides from x = 467 to 479 as m goes from 0 to 1; the two head strokes follow it
    // once m passes 0.02.
    strokeLine(c, 464, 120, 467 + 12 * m, 120, chain.ink, chain.focused ? 2.0f : 1.2f, a);
    if (m > 0.02f) {
        strokeLine(c, 463 + 12 * m, 117, 467 + 12 * m, 120, chain.ink, 1, a);
        strokeLine(c, 463 + 12 * m, 123, 467 + 12 * m, 120, chain.ink, 1, a);
    }
}

// Points are spaced evenly in axis position, not in seconds. Height is linear in u, so the rail is
// straight: with no drop, 0.42 s sits at (276, 156). A drop lowers the source end and fades out
// towards the vanishing point.
void railLine(Canvas& c, std::uint8_t ink, float t0, float t1, float drop, float width, float alpha, float dash,
              float gap, float phase) {
    if (!(alpha > 0.002f)) return;
    const float a0 = axisOf(t0), a1 = axisOf(t1);
    float p[2 * 24];
    for (int k = 0; k < 24; ++k) {
        const float u = std::clamp(a0 + (a1 - a0) * k / 23, 0.0f, 0.999f);
        p[2 * k] = 92 + 368 * u;
        p[2 * k + 1] = 120 + (72 + drop) * (1 - u);
    }
    c.stroke(p, 24, ink, false, width, alpha, dash, gap, phase);
}

// Follows the same wave as Train::pointY with side 0. Called with the train's wow and waver, it
// runs through the centres of the echoes, so both formulas must change together.
void ringLine(Canvas& c, std::uint8_t ink, float t0, float t1, float amount, float phase, float width, float alpha,
              float dash, float gap, float dashPhase) {
    if (!(alpha > 0.002f)) return;
    const float a0 = axisOf(t0), a1 = axisOf(t1);
    const float ph = std::isfinite(phase) ? phase : 0.0f;
    float p[2 * 64];
    for (int k = 0; k < 64; ++k) {
        const float u = std::clamp(a0 + (a1 - a0) * k / 63, 0.0f, 0.999f);
        const float t = secondsOf(u);
        p[2 * k] = 92 + 368 * u;
        p[2 * k + 1] = 120 + fadeIn(t) * (1 - u) * 12.4f * amount * std::sin(2 * kPi * (ph + 4.5f * u));
    }
    c.stroke(p, 64, ink, false, width, alpha, dash, gap, dashPhase);
}

// Draws mark A as an inner ellipse and mark B as a fringe of ticks. A negative place skips its
// mark; a pinned one is drawn even when its show flag is off.
void drawSourceMarks(Canvas& c, const SendFrame& f, int placeA, int placeB, bool showA, bool showB, float valueA,
                     float valueB) {
    if (placeA >= 0) {
        // The range check comes first because the place indexes marks.
        const bool pinned = placeA < kSendMarks && f.marks[placeA] >= 0;
        if ((showA && valueA > 0.05f) || pinned) {
            const PinLook l = pinLook(f, placeA);
            // The half height grows from 8.68 at value 0 to 47.12 at 1; a negative or NaN value
            // gets the same 8.68.
            const float R = valueA >= 0 ? 62 * (0.14f + 0.62f * std::min(valueA, 1.0f)) : 8.68f;
            if (R > 0.2f && l.element >= 0.003f)
                ellipse(c, 92, 120, 0.3f * R, R, l.ink, l.focused ? 1.6f : 0.8f, l.element);
        }
    }
    if (placeB >= 0) {
        const bool pinned = placeB < kSendMarks && f.marks[placeB] >= 0;
        if (showB || pinned) {
            const PinLook l = pinLook(f, placeB);
            const float L = valueB >= 0 ? 1 + 5 * std::min(valueB, 1.0f) : 1.0f;
            for (int i = 0; i < 12; ++i) {
                // Twelve ticks 15 degrees apart, from -82.5 to 82.5, cover the right half of the
                // source.
                const float b = (i + 0.5f) * kPi / 12 - kPi / 2;
                const float px = 92 + 17.6f * std::cos(b), py = 120 + 61 * std::sin(b);
                // The ellipse's normal, not the direction to its centre. Subtracting it makes the
                // ticks point inwards at right angles to the outline.
                const float nx = 62 * std::cos(b), ny = 18.6f * std::sin(b);
                const float len = std::max(std::hypot(nx, ny), 0.001f);
                strokeLine(c, px, py, px - L * nx / len, py - L * ny / len, l.ink, 0.8f, l.element);
            }
        }
    }
}

// Two rails that start 3 to 15 units apart at the source and converge, tied by upright rungs.
void drawPredelay(Canvas& c, std::uint8_t ink, float t, float thickness, float alpha, float width) {
    railLine(c, ink, 0, t, 0, width, alpha, 0, 0, 0);
    const float D = thickness >= 0 ? 3 + 12 * std::min(thickness, 1.0f) : 3.0f;
    railLine(c, ink, 0, t, D, width, alpha, 0, 0, 0);
    if (!(0.7f * alpha > 0.002f)) return;
    const float ut = axisOf(t);
    for (int i = 1; i <= 8; ++i) {
        // Dividing by 9 places the eight rungs strictly between the two ends.
        const float u = ut * i / 9;
        const float x = 92 + 368 * u;
        strokeLine(c, x, 120 + 72 * (1 - u), x, 120 + (72 + D) * (1 - u), ink, 0.8f, 0.7f * alpha);
    }
}

namespace {

// Holds references to the frame and the look, so it must not outlive the drawEchoTrain call that
// builds it.
struct Train {
    const SendFrame& f;
    const EchoLook& look;
    float duck;
    float waver;

    float pointY(float t, float z) const {
        const float u = axisOf(t);
        return 120 + 26.04f * z * (1 - u) +
               fadeIn(t) * (1 - u) * 12.4f * look.wow * std::sin(2 * kPi * (waver + 4.5f * u));
    }
    // Adds the echo's level in decibels, over a 36 dB range, to the input of t seconds ago. Level
    // 0.1 is -20 dB, so with no ducking an input of 0.8 gives 0.8 - 0.56 = 0.24. The early return
    // keeps silence dark.
    float brightness(float l, float t) const {
        const float fl = duck * l, h = delayedInput(f, t);
        if (!(fl > 0) || !(h > 0)) return 0;
        return std::clamp(20 * std::log10(std::max(fl, 0.0001f)) / 36 + h, 0.0f, 1.0f);
    }
};

// An upright wave, widest in the middle. The ripple shrinks by rippleBase with each echo j. The
// level l must be in 0..1, as its square root is taken.
void squiggle(Canvas& c, float cx, float cy, float S, float l, int j, const EchoLook& look, std::uint8_t ink,
              float width, float alpha) {
    if (!(alpha > 0.002f)) return;
    const float U =
        std::clamp(look.ripple * std::pow(clampOr(look.rippleBase, 0, 1, 0), static_cast<float>(j)), 0.0f, 1.0f);
    const float H =
        std::isfinite(look.rippleHeight) ? S * (0.35f + 0.5f * std::clamp(look.rippleHeight, 0.0f, 1.0f)) : 0.35f * S;
    const float E = (0.25f + 0.75f * std::sqrt(l)) * 0.186f * S;
    // Clamping lets NaN through, so the ripple is checked once more before it shapes the points.
    const float Uc = std::isfinite(U) ? U : 0.0f;
    float p[2 * 41];
    for (int k = 0; k <= 40; ++k) {
        const float v = k / 40.0f, w = 2 * v - 1, ph = 2 * kPi * v * (3 * Uc + 2);
        // The ripple mixes in the third and fifth harmonics. Dividing by 1 + 0.53 * Uc, the sum of
        // their weights, keeps the swing within E.
        p[2 * k] = cx + E * std::exp(-2.2f * w * w) *
                            (std::sin(ph) + Uc * (0.33f * std::sin(3 * ph) + 0.2f * std::sin(5 * ph))) /
                            (1 + 0.53f * Uc);
        p[2 * k + 1] = cy + w * H;
    }
    c.stroke(p, 41, ink, false, width, alpha, 0, 0, 0);
}

}  // namespace

// Layers the train from back to front: wobble line, path, path glow, then the rings. Taps must be
// in rising time order, since the last one sets the length of the wobble line.
void drawEchoTrain(Canvas& c, const SendFrame& f, const EchoTap* taps, int n, const EchoLook& look) {
    n = std::clamp(n, 0, kMaxTaps);
    if (!taps) n = 0;
    const float waver = std::isfinite(f.waver) ? f.waver : 0.0f;
    const PinLook wowLook = pinLook(f, look.wowPlace);
    const bool wowPinned = look.wowPlace >= 0 && look.wowPlace < kSendMarks && f.marks[look.wowPlace] >= 0;
    if (look.wow > 0.01f || wowPinned) {
        const float end = n > 0 ? std::max(taps[n - 1].time, 0.05f) : 0.5f;
        ringLine(c, wowLook.ink, 0, end, look.wow, waver, wowLook.focused ? 1.6f : 0.8f, wowLook.element, 2, 3, 0);
    }
    // Loud input dims the echoes: full duck with input 1 leaves 0.15. A still louder input can
    // push this below zero, which brightness treats as dark.
    const Train train{f, look, 1 - 0.85f * clampOr(look.duck, 0, 1, 0) * newestInput(f), waver};

    // The path from the source through the taps, six steps a gap.
    const PinLook path = pinLook(f, look.pathPlace);
    float points[2 * 241] = {}, dim[241] = {}, glow[241] = {};
    int count = 0;
    // The path starts at the source, at time 0 with full level.
    EchoTap from{0, 1, 0};
    auto put = [&](float t, float l, float z, bool first) {
        const float u = axisOf(t);
        points[2 * count] = 92 + 368 * u;
        points[2 * count + 1] = train.pointY(t, z);
        const float lc = clampOr(l, 0, 1, 0);
        dim[count] = path.element * (0.25f + 0.75f * std::sqrt(first ? 1.0f : lc));
        glow[count] = (first ? 0.6f : 1.0f) * train.brightness(lc, t);
        ++count;
    };
    int done = 0;
    for (int j = 0; j < n && count <= 234; ++j) {
        const EchoTap& to = taps[j];
        // Step 0 is the point the gap starts from; the tap it leads to is left to the next gap.
        for (int s = 0; s < 6; ++s) {
            const float k = s / 6.0f;
            put(from.time + (to.time - from.time) * k, from.level + (to.level - from.level) * k,
                from.side + (to.side - from.side) * k, j == 0);
        }
        from = to;
        done = j + 1;
    }
    if (done > 0 && count < 240) put(from.time, from.level, from.side, done == 1);
    weightedLine(c, points, dim, count, path.ink, path.focused ? 1.8f : 1.0f);
    bool glows = false;
    for (int i = 0; i < count; ++i) glows = glows || glow[i] > 0.01f;
    if (glows) {
        weightedLine(c, points, glow, count, 5, 2);
        // Scales the weights in place, so the wide, faint pass must follow the narrow one.
        for (int i = 0; i < count; ++i) glow[i] *= 0.2f;
        weightedLine(c, points, glow, count, 5, 5);
    }

    const PinLook ring = pinLook(f, look.ringPlace);
    // Runs backwards so that the nearer, larger rings cover the later ones.
    for (int j = n - 1; j >= 0; --j) {
        const float t = taps[j].time, l = clampOr(taps[j].level, 0, 1, 0), z = taps[j].side;
        const float u = axisOf(t);
        const float cx = 92 + 368 * u, cy = train.pointY(t, z);
        const float K = train.brightness(l, t);
        // The ring's half height halves at 0.42 s, from 62 to 31, and swells by up to 7 percent
        // while the echo sounds.
        const float S = 62 * (1 - u) * (1 + 0.07f * K);
        const float alpha = (0.22f + 0.78f * std::sqrt(l)) * ring.mark;
        if (S > 0.2f && alpha >= 0.003f)
            ellipse(c, cx, cy, 0.3f * S, S, ring.ink, 0.9f + 1.4f * (1 - u) * (1 - u) + (ring.focused ? 0.8f : 0.0f),
                    alpha);
        if (j <= 2) squiggle(c, cx, cy, S, l, j, look, 6, 0.8f, 0.3f * (0.4f + 0.6f * std::sqrt(l)));
        if (K > 0.01f) {
            if (S > 0.2f) {
                if (0.16f * K >= 0.003f) ellipse(c, cx, cy, 0.3f * S, S, 5, 4.5f, 0.16f * K);
                ellipse(c, cx, cy, 0.3f * S, S, 5, 2.4f, std::min(1.2f * K, 1.0f));
            }
            if (j <= 2) squiggle(c, cx, cy, S, l, j, look, 5, 1.4f, K);
            if (K > 0.002f) dot(c, cx, cy, std::sqrt(1 - u) * (1.4f + 2.2f * K), 5, K);
        }
    }
}

}  // namespace kelvo::display::visuals
