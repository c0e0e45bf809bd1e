// The reverb send pictures: HALL arches, the PLATE and its springs, SHIMMER rings and sparkles.
#include "display/pictures/reverb_pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/pages/page_toolkit.h"
#include "display/pictures/send_stage.h"

namespace kelvo::display::visuals {
namespace {

// Turns a reverb's parameter row into a picture of its tail, seen in perspective as it shrinks to
// the right. reverbLook maps the row of each type onto one common ReverbLook; drawReverb cleans
// those values, fills a Tail with them and paints layer upon layer, so the order of its blocks
// decides what covers what. Tail holds the curves over time that the layers share, which keeps
// envelope, ghost, glow and marks aligned. Times are in seconds and become positions through
// axisOf, with secondsOf used for the way back.
constexpr float kPi = std::numbers::pi_v<float>;
// The order is fixed by the places lists in reverbLook, which are indexed with these values. A
// place of -1 means the type has no such parameter.
enum Slot { DECAY, SIZE, DAMPING, PREDELAY, MOD, WIDTH, LOW, HIGH, GATE, DIFFUSION, AMOUNT, BLOOM, FREEZE, PITCH };

float c01(float v) { return clampOr(v, 0, 1, 0); }
float finite(float v, float otherwise = 0) { return std::isfinite(v) ? v : otherwise; }

// Holds references to the frame and the look, so it must not outlive the call that built it.
struct Tail {
    const SendFrame& f;
    const ReverbLook& r;
    float decay, start, tailEnd, drawEnd, attack, a, bend, bendTime, waver, gate, bloom, mod, damping;

    // The cap keeps 1 - u above zero, so sizes never collapse fully or turn negative and the
    // square roots of 1 - u stay real.
    float u(float t) const { return std::min(axisOf(t), 0.999f); }
    // One half sine over the attack time, back at zero afterwards: with an attack of 1.8 s the
    // swell peaks 0.9 s after start.
    float env(float t) const { return t < start ? 0.0f : std::sin(kPi * std::min((t - start) / attack, 1.0f)); }
    // Half height of the body at t. The factor 1 - u is the perspective; full bloom adds up to 30
    // percent at the swell's peak.
    float H(float t) const { return 62 * a * (1 - u(t)) * (1 + 0.3f * bloom * env(t)); }
    float centre(float t) const {
        // The sway fades in over the first 50 ms, so the line leaves the axis at exactly 120. The
        // last term lifts the tail for a positive bend, as y grows downward, and scales with H so
        // that the bend shrinks along with the body.
        const float uu = u(t);
        return 120 + smoothstep(t / 0.05f) * (1 - uu) * 4.34f * mod * std::sin(2 * kPi * (4.5f * uu + waver)) -
               0.45f * smoothstep((t - start) / bendTime) * bend * H(t);
    }
    float level(float t, float d) const {
        // Falls in a straight line and reaches zero at 0.8 d after start, since 1.25 is 1 / 0.8:
        // for d = 2 that is 1.6 s.
        return t < start ? 0.0f : std::clamp(1 - 1.25f * (t - start) / d, 0.0f, 1.0f);
    }
    float L(float t) const { return level(t, decay); }
    // Damping shortens the inner tail's decay, down to 15 percent at full damping.
    float Ld(float t) const { return level(t, decay * (1 - 0.85f * damping)); }
    float ramp(float t) const {
        // Rise time of the envelope: 0.01 s with full diffusion and no bloom, 0.07 s with neither.
        // Bloom counts squared, so 0.5 adds 0.35 s and 1 adds 1.4 s.
        const float d = c01(r.diffusion);
        return smoothstep((t - start) / (0.01f + 0.06f * (1 - d) + 1.4f * bloom * bloom));
    }
    float fade(float t) const {
        // Closes over 50 ms once the gate time has passed. A gate of 0.005 or less counts as off,
        // here and in each gate test of drawReverb.
        return gate > 0.005f ? std::clamp(1 - (t - (start + gate)) / 0.05f, 0.0f, 1.0f) : 1.0f;
    }
    float brightness(float t) const {
        const float h = delayedInput(f, t);
        // Written as a negated test so that NaN leaves here as well.
        if (!(h > 0)) return 0;
        // Equals -60 dB times (t - start) / decay, floored at -80 dB. With an input of 0.8, a
        // decay of 2 s and 0.4 s elapsed it is -12 dB, so the result is 0.8 - 12/36 = 0.47.
        const float db = 20 * std::log10(std::max(std::pow(10.0f, -3 * (t - start) / decay), 0.0001f));
        return std::clamp(db / 36 + h, 0.0f, 1.0f);
    }
};

PinLook lookOf(const SendFrame& f, const ReverbLook& r, Slot s) { return pinLook(f, r.places[s]); }
// Lets drawReverb show a layer whose value is too small to draw otherwise, as long as a mark is
// set for its parameter. The range test comes first because places can be -1.
bool pinned(const SendFrame& f, const ReverbLook& r, Slot s) {
    const int p = r.places[s];
    return p >= 0 && p < kSendMarks && f.marks[p] >= 0;
}

void star(Canvas& c, float X, float Y, float r, std::uint8_t ink, float alpha) {
    // Tips and notches alternate; the notches sit at 0.18 r and the vertical tips reach 1.5 r,
    // which makes the star taller than wide.
    const float p[16] = {X - r, Y, X - 0.18f * r, Y - 0.18f * r, X, Y - 1.5f * r, X + 0.18f * r, Y - 0.18f * r,
                         X + r, Y, X + 0.18f * r, Y + 0.18f * r, X, Y + 1.5f * r, X - 0.18f * r, Y + 0.18f * r};
    c.fill(p, 8, ink, alpha);
}

}  // namespace

ReverbLook reverbLook(int type, const float* row) {
    ReverbLook l;
    if (type == 2) {
        // Places here are 12 plus the row index, but in Slot order: SIZE is row[1] and gets 13,
        // PREDELAY is row[2] and gets 14. Changing a row index means changing its place too.
        l = {row[0],      row[2],      c01(row[1]), c01(row[3]),
             c01(row[4]), c01(row[5]), row[6],      row[7],
             0,           1,           0,           0,
             0,           12,          0,           {12, 13, 15, 14, 16, 17, 18, 19, -1, -1, -1, -1, -1, -1}};
    } else if (type == 3) {
        // The high cut is fixed at 1 and its place is -1, as is that of the size. The gate and
        // diffusion come from the row only for this type.
        l = {row[0],      row[1],      0.6f,   c01(row[3]),
             c01(row[4]), c01(row[5]), row[6], 1,
             row[7],      c01(row[2]), 0,      0,
             0,           12,          1,      {37, -1, 40, 38, 41, 42, 43, -1, 44, 39, -1, -1, -1, -1}};
    } else {
        // Damping has no row entry of its own: it is the complement of the high cut, so row[3] =
        // 0.7 gives a high cut of 0.7 and a damping of 0.3.
        l = {row[0],      0,      0.8f,        1 - c01(row[3]),
             c01(row[4]), 0.9f,   row[5],      row[3],
             0,           1,      c01(row[1]), c01(row[2]),
             c01(row[6]), row[7], 2,           {46, -1, -1, -1, 51, -1, 52, 50, -1, -1, 48, 49, 53, 47}};
    }
    return l;
}

void drawReverb(Canvas& c, const SendFrame& f, const ReverbLook& r) {
    const int kind = std::clamp(r.kind, 0, 2);
    // The floor matters because decay is a divisor in Tail; a value that isn't finite becomes 0.1
    // as well.
    const float decay = std::max(finite(r.decay, 0.1f), 0.1f);
    const float predelay = std::max(finite(r.predelay), 0.0f);
    const float start = predelay + 0.006f;
    const float tailEnd = std::min(0.8f * decay, 27.58f);
    const float gate = std::max(finite(r.gate), 0.0f);
    // With a gate the drawing stops 60 ms after it closes, just past the 50 ms fade, so the
    // envelope reaches its closed tip. No predelay, a gate of 0.3 and a decay of 2 end at 0.366 s
    // instead of 1.6 s.
    const float drawEnd = gate > 0.005f && start + gate + 0.06f < tailEnd ? start + gate + 0.06f : tailEnd;
    const float size = c01(r.size), amount = c01(r.amount), pitch = std::clamp(finite(r.pitch), -48.0f, 48.0f);
    const float a = kind == 0 ? 0.42f + 0.66f * size : (kind == 1 ? 0.8f : 0.9f);
    // Positive pitch bends upward: amount 1 and pitch 12 give 1, which lifts the centre by up to
    // 0.45 of the half height.
    const float bend = kind == 2 ? std::clamp(amount * pitch / 12, -1.0f, 1.6f) : 0.0f;
    const float waver = finite(f.waver);
    // Filled by position. After the two references all members are floats, so a swapped pair would
    // still compile.
    const Tail T{f,
                 r,
                 decay,
                 start,
                 tailEnd,
                 drawEnd,
                 std::max(0.45f * decay, 0.05f),
                 a,
                 bend,
                 std::max(0.4f * decay, 0.1f),
                 waver,
                 gate,
                 c01(r.bloom),
                 c01(r.mod),
                 c01(r.damping)};
    const float uStart = T.u(start), uTail = T.u(tailEnd), uDraw = T.u(drawEnd);
    auto X = [](float u) { return 92 + 368 * u; };

    // 1-4: the width band, the pre-delay, the mod line and the entry.
    const PinLook width = lookOf(f, r, WIDTH);
    drawPredelay(c, width.ink, tailEnd, c01(r.width), width.element, width.focused ? 1.6f : 0.8f);
    // Up to 4 ms the pre-delay isn't drawn unless it is pinned.
    if (!(predelay <= 0.004f && !pinned(f, r, PREDELAY))) {
        const PinLook l = lookOf(f, r, PREDELAY);
        railLine(c, l.ink, 0, start, -3, l.focused ? 2.0f : 1.2f, l.element, 0, 0, 0);
        const float x = X(uStart), y = 120 + 69 * (1 - uStart);
        strokeLine(c, x, y, x, y - 6 * (1 - uStart), l.ink, 0.8f, l.element);
    }
    if (!(T.mod <= 0.01f && !pinned(f, r, MOD))) {
        const PinLook l = lookOf(f, r, MOD);
        ringLine(c, l.ink, start, tailEnd, T.mod, waver, l.focused ? 1.6f : 0.8f, l.element, 2, 3, 0);
    }
    strokeLine(c, 92, 120, X(uStart), T.centre(start), 6, 0.8f, 0.3f);

    // 5: the body.
    if (kind == 0 || kind == 2) {
        const PinLook l = lookOf(f, r, SIZE);
        for (int j = 0; j < 5; ++j) {
            // The five frames stand at the middles of equal steps along the axis, not of equal
            // times, so they are evenly spaced on screen.
            const float u = uStart + (uTail - uStart) * (j + 0.5f) / 5, t = secondsOf(u);
            // The body is 1.04 H high while the envelope uses at most 0.92 H, so the tail stays
            // smaller than its frames. Their centre sways wider than the tail's, 12.4 against
            // 4.34, and ignores the bend.
            const float Hp = 1.04f * T.H(t), x = X(u);
            const float cy =
                120 + smoothstep(t / 0.05f) * (1 - u) * 12.4f * T.mod * std::sin(2 * kPi * (4.5f * u + waver));
            if (kind == 2) {
                if (Hp > 0.2f) {
                    float p[2 * 48];
                    for (int i = 0; i < 48; ++i) {
                        const float an = 2 * kPi * i / 48;
                        p[2 * i] = x + 0.32f * Hp * std::cos(an);
                        p[2 * i + 1] = cy + Hp * std::sin(an);
                    }
                    c.stroke(p, 48, 6, true, 0.8f, 0.24f, 0, 0, 0);
                }
                continue;
            }
            // An arch of 14 points: left foot, left springing, 11 points of the curve at 18 degree
            // steps, right foot. The squared e lifts mainly the crown, 0.64 of the peak one step
            // beside it, which makes the arch pointed; size raises that peak from 0.045 to 0.3 of
            // Hp.
            const float w = 0.34f * Hp, m = cy - 0.22f * Hp, n = 0.78f * Hp, peak = 0.3f * Hp * (0.15f + 0.85f * size);
            float p[2 * 14];
            p[0] = x - w, p[1] = cy + Hp, p[2] = x - w, p[3] = m;
            for (int k = 0; k <= 10; ++k) {
                const float an = 18.0f * k * kPi / 180, e = 1 - std::fabs(k - 5.0f) / 5;
                p[4 + 2 * k] = x - w * std::cos(an);
                p[5 + 2 * k] = m - n * std::sin(an) - peak * e * e;
            }
            p[26] = x + w, p[27] = cy + Hp;
            c.stroke(p, 14, l.ink, false, l.focused ? 1.6f : 0.8f, l.element, 0, 0, 0);
        }
    } else {
        const float h0 = 1.02f * T.H(start), h1 = 1.02f * T.H(tailEnd);
        const float quad[8] = {X(uStart), 120 - h0, X(uTail), 120 - h1, X(uTail), 120 + h1, X(uStart), 120 + h0};
        c.stroke(quad, 4, 6, true, 0.8f, 0.3f, 0, 0, 0);
        float shake = 0;
        if (f.history) {
            // Blends the entry at head with the one before it: 0.5 and 1.0 give 0.8, hence a shake
            // of 0.48. The mask wraps index -1 to 255.
            const float i0 = f.history[f.head], i1 = f.history[(f.head - 1) & 255];
            shake = 0.6f * std::max(finite(i0 + 0.6f * (i1 - i0)), 0.0f);
        }
        // Both tables are 0 at either end, so a spring's ends stay fixed on their anchors while
        // its coils shake.
        static constexpr float zig[9] = {0, 1, -1, 1, -1, 1, -1, 1, 0};
        static constexpr float wob[9] = {0, 0.924f, 0.707f, -0.383f, -1, -0.383f, 0.707f, 0.924f, 0};
        for (float frac : {0.2f, 0.7f}) {
            const float u = uStart + (uTail - uStart) * frac, t = secondsOf(u);
            const float d = 1.02f * T.H(t), q = 2 * std::sqrt(1 - u);
            for (int side = -1; side <= 1; side += 2) {
                // Springs run from the plate's edge, about 50.6 (1 - u) from the centre, out to 62
                // (1 - u) above and 72 (1 - u) below.
                const float y0 = 120 + side * d, y1 = side < 0 ? 120 - 62 * (1 - u) : 120 + 72 * (1 - u);
                float p[2 * 9];
                for (int k = 0; k < 9; ++k) {
                    p[2 * k] = X(u) + q * zig[k] + shake * wob[k];
                    p[2 * k + 1] = y0 + (y1 - y0) * k / 8;
                }
                c.stroke(p, 9, 6, false, 0.8f, 0.3f, 0, 0, 0);
            }
        }
    }

    // 6: diffusion dots.
    const float diffusion = c01(r.diffusion);
    if (kind == 1 && (diffusion < 0.99f || pinned(f, r, DIFFUSION))) {
        const PinLook l = lookOf(f, r, DIFFUSION);
        // More diffusion gives more but smaller dots: 0 gives 3, 0.5 gives 7. The divisor k + 3 is
        // at least 3.
        const int k = static_cast<int>(9 * diffusion), count = std::max(k + 3, 1);
        for (int i = 0; i < count; ++i) {
            const float t = start + 0.004f + 0.07f * i / (k + 3);
            const float u = T.u(t);
            dot(c, X(u), T.centre(t), 0.3f + std::sqrt(1 - u) * (0.7f + 0.5f * (1 - diffusion)), l.ink,
                1.4f * l.element);
        }
    }

    // 7: the tail envelope.
    constexpr int kN = 56;
    float top[2 * kN], bottom[2 * kN], innerTop[2 * kN], innerBottom[2 * kN], glow[kN];
    for (int i = 0; i < kN; ++i) {
        // Dividing by 55 puts the 56th point exactly on uDraw. The sparkles look their roots up in
        // these same samples.
        const float u = std::min(uStart + (uDraw - uStart) * i / 55, 0.999f), t = secondsOf(u);
        const float e = T.H(t) * 0.92f * T.ramp(t) * T.fade(t), cy = T.centre(t);
        // Damping acts twice on the inner line: it narrows it by up to 40 percent and lets it die
        // sooner through Ld.
        const float outer = e * T.L(t), inner = e * (1 - 0.4f * T.damping) * T.Ld(t);
        top[2 * i] = bottom[2 * i] = innerTop[2 * i] = innerBottom[2 * i] = X(u);
        top[2 * i + 1] = cy - outer;
        bottom[2 * i + 1] = cy + outer;
        innerTop[2 * i + 1] = cy - inner;
        innerBottom[2 * i + 1] = cy + inner;
        glow[i] = T.brightness(t) * T.fade(t);
    }
    const PinLook dl = lookOf(f, r, DECAY);
    {
        float poly[2 * 2 * kN];
        for (int i = 0; i < kN; ++i) {
            poly[2 * i] = top[2 * i], poly[2 * i + 1] = top[2 * i + 1];
            // The bottom edge is stored backwards, its point 0 at index 111 and its point 55 at
            // 56, so that the outline closes without crossing itself.
            poly[2 * (2 * kN - 1 - i)] = bottom[2 * i], poly[2 * (2 * kN - 1 - i) + 1] = bottom[2 * i + 1];
        }
        if (0.1f * dl.mark > 0.002f) c.fill(poly, 2 * kN, dl.ink, 0.1f * dl.mark);
    }
    if (T.damping > 0.02f || pinned(f, r, DAMPING)) {
        const PinLook l = lookOf(f, r, DAMPING);
        c.stroke(innerTop, kN, l.ink, false, l.focused ? 1.6f : 0.8f, 1.3f * l.element, 2.5f, 2.5f, 0);
        c.stroke(innerBottom, kN, l.ink, false, l.focused ? 1.6f : 0.8f, 1.3f * l.element, 2.5f, 2.5f, 0);
    }
    c.stroke(top, kN, dl.ink, false, dl.focused ? 3.0f : 2.2f, dl.mark, 0, 0, 0);
    c.stroke(bottom, kN, dl.ink, false, dl.focused ? 3.0f : 2.2f, dl.mark, 0, 0, 0);

    // 8: the gate's ghost.
    if (gate > 0.005f && start + gate <= tailEnd) {
        float gt[2 * 24], gb[2 * 24];
        const float g0 = T.u(start + gate);
        for (int i = 0; i < 24; ++i) {
            const float u = g0 + (uTail - g0) * i / 23, t = secondsOf(u);
            // Leaves out fade, so the dashes show how the tail would have gone on without the
            // gate.
            const float e = 0.92f * T.H(t) * T.L(t), cy = T.centre(t);
            gt[2 * i] = gb[2 * i] = X(u);
            gt[2 * i + 1] = cy - e;
            gb[2 * i + 1] = cy + e;
        }
        c.stroke(gt, 24, 0, false, 0.8f, 1, 2, 3, 0);
        c.stroke(gb, 24, 0, false, 0.8f, 1, 2, 3, 0);
    }

    // 9: the glow and its peak.
    bool glows = false;
    int best = 0;
    for (int i = 0; i < kN; ++i) {
        glows = glows || glow[i] > 0.01f;
        if (glow[i] > glow[best]) best = i;
    }
    if (glows) {
        // The glow is two passes on each edge: a narrow one at full weight, then a wide one at 18
        // percent as a halo.
        weightedLine(c, top, glow, kN, 5, 2.4f);
        weightedLine(c, bottom, glow, kN, 5, 2.4f);
        float dim[kN];
        for (int i = 0; i < kN; ++i) dim[i] = 0.18f * glow[i];
        weightedLine(c, top, dim, kN, 5, 6);
        weightedLine(c, bottom, dim, kN, 5, 6);
        if (0.5f * glow[best] > 0.002f)
            strokeLine(c, bottom[2 * best], bottom[2 * best + 1], top[2 * best], top[2 * best + 1], 5, 1.2f,
                       0.5f * glow[best]);
    }

    // 10: the gate marker.
    if (gate > 0.005f && (kind != 1 || r.places[GATE] >= 0)) {
        const PinLook l = lookOf(f, r, GATE);
        const float t = start + gate, v = 1.15f * T.H(t), x = X(T.u(t));
        strokeLine(c, x, 120 - v, x, 120 + v, l.ink, l.focused ? 3.4f : 2.6f, l.mark);
        strokeLine(c, x - 4, 120 - v, x + 4, 120 - v, l.ink, 1.4f, l.mark);
        strokeLine(c, x - 4, 120 + v, x + 4, 120 + v, l.ink, 1.4f, l.mark);
    }

    if (kind == 2) {
        // 11: sparkles.
        if (amount > 0.01f || pinned(f, r, AMOUNT)) {
            const PinLook l = lookOf(f, r, AMOUNT);
            // The loop includes n, so amount 0 (when pinned) draws one curve, 0.5 draws three and
            // 1 draws five. The max below avoids 0 / 0 in the single case.
            const int n = static_cast<int>(4 * amount + 0.5f);
            const float span = uDraw - uStart;
            const float sparkle = finite(f.sparkle);
            for (int s = 0; s <= n; ++s) {
                const float u = uStart + span * (0.1f + 0.62f * s / std::max(n, 1)), t = secondsOf(u);
                // Finds the nearest envelope sample, so each curve grows out of the drawn edge. A
                // span that isn't positive falls back to the first sample.
                const float at = span > 0 ? 55 * (u - uStart) / span : 0.0f;
                const int idx = std::clamp(static_cast<int>(std::lround(std::clamp(at, 0.0f, 55.0f))), 0, 55);
                const float px = top[2 * idx], py = pitch >= 0 ? top[2 * idx + 1] : bottom[2 * idx + 1];
                const float ap = std::fabs(pitch) / 24;
                // Both cases meet at pitch 6, where 44 + 76 * 0.25 is 63; pitch 12 gives 82 and
                // from 24 on it stays at 120.
                const float len = ap < 0.25f ? 63.0f : 44 + 76 * std::min(ap, 1.0f);
                const float Lr = len * std::sqrt(1 - u) * (0.6f + 0.4f * amount);
                const float S = pitch >= 0 ? -Lr : Lr;
                const float c1x = px + 0.2f * Lr, c1y = py + 0.12f * S, c2x = px + 0.3f * Lr, c2y = py + 0.62f * S,
                            c3x = px + 0.3f * Lr, c3y = py + S;
                float curve[2 * 33];
                const int m = bezier(c, curve, 32, px, py, c1x, c1y, c2x, c2y, c3x, c3y);
                const float M = (0.6f + 0.4f * std::sqrt(T.L(t))) * l.mark;
                float w[33];
                if (m >= 2) {
                    for (int i = 0; i < m; ++i) w[i] = M * (1 - 0.85f * i / (m - 1));
                    weightedLine(c, curve, w, m, l.ink, l.focused ? 3.0f : 2.2f);
                }
                const auto su = static_cast<std::uint32_t>(s);
                // The hashes depend on s alone, so each star keeps its own phase and speed from
                // frame to frame.
                const float hA = sendHash((su * 0x9e3779b1u) ^ 0x9e3817f0u),
                            hB = sendHash((su * 0x9e3779b1u) ^ 0x9e39545eu);
                const float raw = hA + (0.6f + 0.5f * hB) * sparkle;
                // Keeps the fraction only, so a star that reaches the end starts over: raw 2.3
                // gives 0.3. Subtracting the floor works for negative values too.
                const float N = raw - std::floor(raw);
                const float q = 1 - N;
                // The cubic Bezier formula at N with the control points given to bezier above,
                // which keeps the star on its curve.
                const float X0 = q * q * q * px + 3 * N * q * q * c1x + 3 * N * N * q * c2x + N * N * N * c3x;
                const float Y0 = q * q * q * py + 3 * N * q * q * c1y + 3 * N * N * q * c2y + N * N * N * c3y;
                const float rs = std::sqrt(1 - u) * (2 + 3 * amount);
                if (rs >= 0.3f && M * (1 - 0.5f * N) >= 0.01f) star(c, X0, Y0, rs, l.ink, M * (1 - 0.5f * N));
                // Second pass for sounding input: the same curve and a larger star in ink 5,
                // weighted by the brightness at the root.
                const float mg = std::min(T.brightness(t), 1.0f);
                if (mg >= 0.01f) {
                    if (m >= 2) {
                        for (int i = 0; i < m; ++i) w[i] = mg * (1 - static_cast<float>(i) / (m - 1));
                        weightedLine(c, curve, w, m, 5, 2);
                    }
                    const float rg = std::sqrt(1 - u) * (2.6f + 3.4f * amount);
                    if ((1 - 0.4f * N) * mg >= 0.01f && rg >= 0.3f) star(c, X0, Y0, rg, 5, (1 - 0.4f * N) * mg);
                }
            }
        }
        // 12: the bloom line.
        if (T.bloom > 0.02f || pinned(f, r, BLOOM)) {
            const PinLook l = lookOf(f, r, BLOOM);
            float p[2 * 24];
            for (int i = 0; i < 24; ++i) {
                const float u = uStart + (uTail - uStart) * i / 23, t = secondsOf(u);
                p[2 * i] = X(u);
                p[2 * i + 1] = T.centre(t) - 1.06f * T.H(t);
            }
            c.stroke(p, 24, l.ink, false, l.focused ? 1.8f : 1.0f, 1.4f * (0.5f + 0.5f * T.bloom) * l.element, 3, 3, 0);
        }
        // 13: pitch chevrons.
        if (amount > 0.01f || pinned(f, r, PITCH)) {
            const PinLook l = lookOf(f, r, PITCH);
            // One chevron per 6 of pitch, rounded, and at least one: 12 gives two. They point and
            // stack upward for zero or positive pitch, downward for negative.
            const int count = std::max(static_cast<int>(std::lround(std::fabs(pitch) / 6)), 1);
            const float d = pitch >= 0 ? -1.0f : 1.0f;
            for (int k = 0; k < count; ++k) {
                const float y = 85.9f + 5 * d * k;
                const float p[6] = {120.6f, y - 2 * d, 124.6f, y + 2 * d, 128.6f, y - 2 * d};
                c.stroke(p, 3, l.ink, false, l.focused ? 1.8f : 1.0f, 1.4f * l.element, 0, 0, 0);
            }
        }
        // 14: the freeze loop.
        const float freeze = c01(r.freeze);
        if (freeze > 0.01f || pinned(f, r, FREEZE)) {
            const PinLook l = lookOf(f, r, FREEZE);
            const float uf = uStart + 0.35f * (uDraw - uStart), tf = secondsOf(uf);
            const float R = 62 * (1 - uf) * (0.7f + 0.2f * freeze), cx = X(uf), cy = T.centre(tf);
            float p[2 * 40];
            for (int i = 0; i < 40; ++i) {
                // The loop covers 0.86 of a turn from the top, clockwise on screen. The gap leaves
                // room for the arrowhead at the last point, stored in p[78] and p[79].
                const float an = 2 * kPi * 0.86f * i / 39 - kPi / 2;
                p[2 * i] = cx + 0.42f * R * std::cos(an);
                p[2 * i + 1] = cy + R * std::sin(an);
            }
            const float alpha = (0.45f + 0.55f * freeze) * l.mark;
            c.stroke(p, 40, l.ink, false, 1 + 1.4f * freeze + (l.focused ? 0.8f : 0.0f), alpha, 0, 0, 0);
            const float ex = p[78], ey = p[79];
            strokeLine(c, ex, ey, ex - 5, ey - 1, l.ink, 1, alpha);
            strokeLine(c, ex, ey, ex - 2, ey - 5, l.ink, 1, alpha);
            const float wet = c01(f.wet);
            // The factor freeze - 0.5 lets the light start from zero at the threshold instead of
            // popping in; full freeze and full wet give 0.7.
            if (freeze > 0.5f && wet > 0.01f) c.stroke(p, 40, 5, false, 2.4f, 1.4f * (freeze - 0.5f) * wet, 0, 0, 0);
        }
    }

    // 15: the filter marks.
    drawSourceMarks(c, f, r.places[LOW], r.places[HIGH], true, finite(r.highCut, 1) < 0.95f, r.lowCut, r.highCut);
}

}  // namespace kelvo::display::visuals
