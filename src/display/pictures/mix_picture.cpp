// The MIX page's picture.
#include "display/pictures/mix_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/motion/motion.h"
#include "model/names.h"
#include "model/sendfx_names.h"

namespace kelvo::display::visuals {
namespace {

// Picture units that drawMix sends through the page layout. Pan runs from x 52 to 452 with its
// centre at 252, level from y 196 at zero up to y 34 at full, and the level axis stands apart at x
// 30.
constexpr float kAxis = 30, kP0 = 52, kP1 = 452, kFloor = 196, kTopLevel = 34;

// The square root and the 0.25 base keep weak echoes readable: d 0.25 gives 0.625 of the strength,
// and d 0.02, where the echo loops stop, still gives about 0.36.
float echoAlpha(float strength, float d) { return strength * std::clamp(0.75f * std::sqrt(d) + 0.25f, 0.0f, 1.0f); }

}  // namespace

// The amount d doubles as working state: the two echo cases multiply it by their feedback as they
// step outward, while the reverb and chorus cases read it once for size and count.
void drawSendEmblem(Canvas& c, const State& state, const KnobInks& k, int knob, int bus, float x, float y, int dir,
                    float d, const SendLimits& lim) {
    // Written as a negated comparison so that a NaN amount is rejected along with the tiny ones.
    if (!(d >= 0.005f) || !state.project) return;
    const Project& p = *state.project;
    const SendEffect& fx = p.sends[bus > 0 ? 1 : 0];
    const float S = k.strength[knob], W = k.focused(knob) ? 1.9f : 1.1f;
    const std::uint8_t ink = k.ink[knob];
    const float side = dir < 0 ? -1.0f : 1.0f;
    auto outside = [&](float xi) { return xi < lim.left - 16 || xi > lim.right + 16; };
    switch (sendfx::typeOf(p, bus)) {
        case FxType::DELAY: {
            // A synced delay takes its length from the cycles per step, so 0.25 cycles gives m =
            // 1. The 0.001 floor prevents a division by zero.
            const float m = fx.delay.sync ? 0.25f / std::max(syncCyclesPerStep(fx.delay.sync), 0.001f)
                                          : clampOr(fx.delay.time, 0.0625f, 2, 0.0625f);
            const float f = clampOr(fx.delay.feedback, 0, 0.95f, 0);
            // Lengths below about 0.29 share the 26 spacing and those above about 1.07 share 96,
            // so rings neither pile up nor leave the field at once.
            const float spacing = std::clamp(90 * m, 26.0f, 96.0f);
            for (int i = 1; i <= 12; ++i) {
                const float xi = x + side * (spacing * i + 6);
                // Feedback 0 leaves one ring, because d is 0 on the second pass. From d 1 with
                // feedback 0.5, six rings pass before d falls to 0.0156 and stops the loop.
                if (outside(xi) || d < 0.02f) break;
                circle(c, xi, y, 13 * std::sqrt(d) + 3, ink, W, echoAlpha(S, d));
                d *= f;
            }
            break;
        }
        case FxType::TAPE_ECHO: {
            // Bit n of a mask enables head n. Setting 3 gives mask 3, heads 0 and 1, so rings fall
            // at steps 1, 2, 4, 5 and so on, 28, 50, 94 and 116 units out.
            static constexpr std::uint8_t masks[7] = {1, 2, 4, 3, 5, 6, 7};
            const unsigned mask = masks[std::min<int>(fx.tape.heads, 6)];
            // Intensity may reach 1.1, but the cap at 0.95 makes each round of echoes smaller than
            // the last.
            const float f = std::min(clampOr(fx.tape.intensity, 0, 1.1f, 0), 0.95f);
            for (int i = 1; i <= 12; ++i) {
                const int head = (i - 1) % 3;
                if (mask & (1u << head)) {
                    const float xi = x + side * (22.0f * i + 6);
                    if (outside(xi) || d < 0.02f) break;
                    circle(c, xi, y, 11 * std::sqrt(d) + 3, ink, W, echoAlpha(S, d));
                }
                // The amount drops only after the third head, so rings of one round match in size,
                // and silent heads still take up their step.
                if (head == 2) d *= f;
            }
            break;
        }
        case FxType::HALL:
        case FxType::PLATE:
        case FxType::SHIMMER: {
            const FxType type = sendfx::typeOf(p, bus);
            float length;
            // Brings the three decays to a common 0..1 length. Plate maps 0.3 to 0 and 10 to 1,
            // shimmer maps 1 to 0 and 30 to 1, both logarithmically; hall is used as it is.
            if (type == FxType::HALL) length = fx.hall.decay;
            else if (type == FxType::PLATE) length = std::log(fx.plate.decay / 0.3f) / 3.506558f;
            else length = std::log(fx.shimmer.decay) / 3.4011974f;
            // A decay of zero makes the logarithm infinite, and that or a negative length falls
            // back to the tightest arc spacing, 12.
            const float R = std::isfinite(length) && length >= 0 ? 12 + 14 * std::min(length, 1.0f) : 12.0f;
            const int n = static_cast<int>(std::lround(6 * std::min(d, 1.0f)));
            const float cap = 0.35f * d + 0.5f;
            for (int i = 1; i <= n + 2; ++i) {
                const float v = R * i + 10;
                // The angles above and below the dot stop where the arc would cross the top or
                // bottom limit. Clamping the ratio keeps asin defined when the dot itself lies
                // outside them.
                const float a1 = std::min(std::asin(std::clamp((y - lim.top) / v, 0.0f, 1.0f)), cap);
                const float a2 = std::min(std::asin(std::clamp((lim.bottom - y) / v, 0.0f, 1.0f)), cap);
                // Both angles can only shrink as the radius grows, so once an arc is too short the
                // remaining ones would be too.
                if (!(a1 + a2 >= 0.2f)) break;
                const float from = side > 0 ? -a1 : std::numbers::pi_v<float> - a2;
                const float span = a1 + a2;
                const float reach = std::fabs(v * span) * std::fabs(c.scale) / 3;
                // About one segment per three scaled units of arc. The limit is applied before the
                // cast so a huge or NaN reach cannot overflow the int, and 192 segments need
                // exactly the 193 points that arc holds.
                int segments = reach < 1000 ? static_cast<int>(reach) : 1000;
                segments = segments < 2 ? 4 : std::min(segments + 2, 192);
                float arc[2 * 193];
                for (int j = 0; j <= segments; ++j) {
                    const float a = from + span * j / segments;
                    arc[2 * j] = x + v * std::cos(a);
                    arc[2 * j + 1] = y + v * std::sin(a);
                }
                c.stroke(arc, segments + 1, ink, false, W, S * std::max(1 - static_cast<float>(i) / (n + 3), 0.12f), 0,
                         0, 0);
            }
            break;
        }
        case FxType::CHORUS: {
            const float r = 10 * d + 8;
            circle(c, x + 7 * side, y, r, ink, W, 0.75f * S);
            circle(c, x + 10 * side, y, r, ink, W, 0.5f * S);
            circle(c, x + 13 * side, y, r, ink, W, 0.25f * S);
            break;
        }
        default: break;
    }
}

void drawMix(Canvas& canvas, const State& state, const Box& box) {
    const Layout l = layoutOf(box);
    const Track& t = shownTrack(state);
    const KnobInks k = knobInks(state, canvas);
    const float L = clampOr(t.level, 0, 1, 0), pan = clampOr(t.pan, -1, 1, -1);
    const float s1 = clampOr(t.send1, 0, 1, 0), s2 = clampOr(t.send2, 0, 1, 0);
    // Any solo silences the tracks that are not soloed themselves; mute wins over solo.
    bool audible = !t.mute;
    const int shown = clampTrack(state.track);
    if (audible && state.project) {
        bool anySolo = false;
        for (int i = 0; i < kMaxTracks; ++i) anySolo = anySolo || state.project->tracks[i].solo;
        audible = !anySolo || t.solo;
    }

    const float xA = l.px(kAxis), xP0 = l.px(kP0), xP1 = l.px(kP1), xC = (xP0 + xP1) / 2;
    const float yF = l.py(kFloor), yT = l.py(kTopLevel), H = yF - yT, yP = l.py(kFloor + 13);
    // Maps level and pan to a point: in the constants' units, level 0.25 and pan 0.5 land at x
    // 352, y 155.5.
    auto place = [&](float level, float p, float& px, float& py) {
        px = xC + (xP1 - xP0) * p / 2;
        py = yF - level * H;
    };
    float Dx, Dy;
    place(L, pan, Dx, Dy);

    strokeLine(canvas, xA, yF, xP1 + 6, yF, 0, 1, 1);
    for (int i = 0; i <= 8; ++i) {
        const float x = xP0 + (xP1 - xP0) * i / 8;
        strokeLine(canvas, x, yF, x, yF + (i % 4 == 0 ? 6 : 3), 0, 1, 1);
    }
    strokeLine(canvas, xA, yF, xA, yT - 6, 0, 1, 1);
    const float tickY[4] = {yF - H / 4, yF - H / 2, yF - 3 * H / 4, yT}, tickLength[4] = {3, 5, 3, 5};
    for (int i = 0; i < 4; ++i) strokeLine(canvas, xA - tickLength[i], tickY[i], xA, tickY[i], 0, 1, 1);

    if (state.project) {
        const Project& p = *state.project;
        const int count = p.trackCount == 0 ? 1 : std::min<int>(p.trackCount, kMaxTracks);
        for (int i = 0; i < count; ++i) {
            // The shown track is left out here because its own larger dot is painted later, over
            // the emblems.
            if (i == shown) continue;
            const Track& o = p.tracks[i];
            float ox, oy;
            place(clampOr(o.level, 0, 1, 0), clampOr(o.pan, -1, 1, -1), ox, oy);
            dot(canvas, ox, oy, 2.2f, 0, 1);
        }
    }

    // Send 1 grows right and send 2 left, and each flips when fewer than 110 units (of a 480 wide
    // box) remain on its side. Near an edge both therefore point the same way.
    const float threshold = l.box.x + 110 * l.box.width / 480;
    const SendLimits limits{xP0, xP1, l.py(8), yF - 6};
    drawSendEmblem(canvas, state, k, 2, 0, Dx, Dy, xP1 - Dx < threshold ? -1 : 1, s1, limits);
    drawSendEmblem(canvas, state, k, 3, 1, Dx, Dy, Dx - xP0 < threshold ? 1 : -1, s2, limits);

    strokeLine(canvas, Dx, yF, Dx, Dy, 0, 1, 1);
    dashedLine(canvas, xA, Dy, Dx, Dy, k.ink[0], 1, 0.7f * k.strength[0], 2, 4);
    dot(canvas, xA, Dy, k.focused(0) ? 3.2f : 2.4f, k.ink[0], k.strength[0]);
    strokeLine(canvas, xC, yP, Dx, yP, k.ink[1], k.focused(1) ? 2.0f : 1.2f, k.strength[1]);
    dot(canvas, xC, yP, 2.2f, 0, 1);
    dot(canvas, Dx, yP, k.focused(1) ? 3.8f : 3.0f, k.ink[1], k.strength[1]);

    const float r = k.focused(0) ? 6.8f : 6.0f;
    if (audible) dot(canvas, Dx, Dy, r, k.ink[0], k.strength[0]);
    else circle(canvas, Dx, Dy, r, k.ink[0], 1.4f, k.strength[0]);

    if (!state.motion || !audible) return;
    const float peak = clampOr(state.motion->peaks[shown], 0, 4, 0);
    // Maps -48..0 dB to 0..1; the floor 0.003981 is -48 dB and keeps the logarithm finite at
    // silence. A peak of 0.5 is about -6 dB and gives 0.875, and peaks above 1 stay at 1.
    const float m = std::clamp((20 * std::log10(std::max(peak, 0.003981f)) + 48) / 48, 0.0f, 1.0f);
    if (!(m > 0.01f)) return;
    // Opacity is full from m = 1/3, about -32 dB; above that only the ring radii show the level.
    const float a = std::min(3 * m, 1.0f);
    circle(canvas, Dx, Dy, r + 2 + 9 * m, 5, 1.4f, 0.8f * a);
    circle(canvas, Dx, Dy, r + 2 + 17 * m, 5, 1, 0.25f * a);
    dot(canvas, Dx, Dy, 2.6f, 5, a);
}

}  // namespace kelvo::display::visuals
