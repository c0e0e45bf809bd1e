// The TAPE ECHO send picture.
#include "display/pictures/tape_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/pages/page_toolkit.h"
#include "display/pictures/send_stage.h"

namespace kelvo::display::visuals {

// Draws the tape echo by running a small model of the tape and handing its echoes to the shared
// echo train. tapeTaps steps along the tape in units of the head spacing: each step plays what was
// recorded one, two and three steps earlier, weighted by the head levels, and records the sum
// again. drawTapeEcho then lays the tape, heads, spring and specks on the stage's axis before the
// train, so the echoes lie over them. Both read the same parameter row, which needs ten values,
// and clamp it alike so that heads and echoes line up.
int tapeTaps(const float* row, EchoTap* taps) {
    const float s = std::isfinite(row[0]) ? std::max(row[0], 0.01f) : 0.01f;
    const float intensity = clampOr(row[1], 0, 1.1f, 0);
    const float h1 = clampOr(row[2], 0, 1, 0), h2 = clampOr(row[3], 0, 1, 0), h3 = clampOr(row[4], 0, 1, 0);
    // Several heads share the feedback: two full heads at intensity 0.8 give 0.4 each. A sum below
    // 1 is not scaled up.
    const float g = intensity / std::max(h1 + h2 + h3, 1.0f);
    // What each head step records and plays.
    int n = 0;
    // Entry 0 is the input sound itself; the rest start silent.
    float recorded[97] = {1};
    for (int j = 1; j <= 96; ++j) {
        // Ends the model where the axis is nearly used up, at about 27.6 s.
        if (axisOf(j * s) > 0.985f) break;
        const float w =
            h1 * recorded[j - 1] + (j >= 2 ? h2 * recorded[j - 2] : 0.0f) + (j >= 3 ? h3 * recorded[j - 3] : 0.0f);
        // The cap stops the loop from growing without limit when intensity is above 1.
        recorded[j] = std::min(g * w, 1.5f);
        // With only head 1 at intensity 0.5 the levels run 1, 0.5, 0.25 and so on; the seventh
        // (0.0156) still counts and the eighth (0.0078) is dropped.
        if (w > 0.012f && n < kMaxTaps) taps[n++] = {j * s, std::min(w, 1.0f), 0};
    }
    return n;
}

void drawTapeEcho(Canvas& c, const SendFrame& f, const float* row) {
    constexpr float kPi = std::numbers::pi_v<float>;
    const float s = std::isfinite(row[0]) ? std::max(row[0], 0.01f) : 0.01f;
    const float intensity = clampOr(row[1], 0, 1.1f, 0);
    const float h1 = clampOr(row[2], 0, 1, 0), h2 = clampOr(row[3], 0, 1, 0), h3 = clampOr(row[4], 0, 1, 0);
    EchoTap taps[kMaxTaps];
    const int n = tapeTaps(row, taps);

    const PinLook rate = pinLook(f, 30);
    if (rate.element > 0.002f) {
        float p[2 * 24];
        for (int k = 0; k < 24; ++k) {
            // Runs just below the lower rail and ends at x = 454.48, axis position 0.985, where
            // tapeTaps stops too.
            p[2 * k] = 92 + (454.48f - 92) * k / 23;
            p[2 * k + 1] = 198 + (121.17f - 198) * k / 23;
        }
        const float d = 2 + 5 * clampOr(row[9], 0, 1, 0);
        const float tape = std::isfinite(f.tape) ? f.tape : 0.0f;
        // One unit of f.tape shifts the dashes by exactly one dash and gap, so the pattern repeats
        // without a jump at whole numbers.
        c.stroke(p, 24, rate.ink, false, rate.focused ? 1.6f : 0.8f, rate.element, d, 4, -tape * (d + 4));
    }

    const PinLook sync = pinLook(f, 29);
    // The sync rail reaches to the furthest head that is on: spacing 0.2 s with head 3 on ends it
    // at 0.6 s.
    const float m = row[4] > 0.5f ? 3.0f : (row[3] > 0.5f ? 2.0f : 1.0f);
    railLine(c, sync.ink, 0, s * m, 0, sync.focused ? 2.0f : 1.2f, sync.element, 0, 0, 0);

    const float head[8] = {89, 193, 95, 193, 94, 197, 90, 197};
    c.fill(head, 4, 6, 0.45f);

    const PinLook heads = pinLook(f, 28);
    const float flags[3] = {h1, h2, h3};
    for (int k = 1; k <= 3; ++k) {
        const float u = axisOf(k * s);
        // Each head sits on the rail at its own delay, and q shrinks it with distance. A head that
        // is off keeps a plain outline.
        const float x = 92 + 368 * u, y = 120 + 72 * (1 - u), q = std::sqrt(1 - u);
        const float quad[8] = {x - 3 * q, y + 1, x + 3 * q, y + 1, x + 2 * q, y + 1 + 5 * q, x - 2 * q, y + 1 + 5 * q};
        const float on = flags[k - 1];
        if (on > 0.01f && on * 0.8f * heads.mark > 0.002f) c.fill(quad, 4, heads.ink, on * 0.8f * heads.mark);
        if (on > 0.5f) c.stroke(quad, 4, heads.ink, true, 0.8f, heads.element, 0, 0, 0);
        else c.stroke(quad, 4, 0, true, 0.8f, 1, 0, 0, 0);
    }

    const float b = clampOr(row[8], 0, 1, 0);
    const bool springPinned = f.marks[35] >= 0;
    if (springPinned || b > 0.005f) {
        const PinLook l = pinLook(f, 35);
        const float alpha = (0.55f + 0.45f * std::max(b, springPinned ? 0.4f : 0.0f)) * l.element;
        if (alpha > 0.002f) {
            // The right end stays at 68.4 while the left moves out, so the spring grows from 10 to
            // 46 units. The newest input makes the coils tremble.
            const float e = 58.4f - 36 * b, R = 2.5f + 4.5f * b, j = 0.25f * newestInput(f);
            const float coil = std::isfinite(f.coil) ? f.coil : 0.0f;
            float p[2 * 120];
            for (int k = 0; k < 120; ++k) {
                const float fr = k / 119.0f, a = 2 * kPi * (fr * (5 + 6 * b) + coil);
                p[2 * k] = e + fr * (68.4f - e) + 2 * std::cos(a);
                p[2 * k + 1] = 120 + R * std::sin(a) * (1 + j * std::sin(31 * fr + 6 * kPi * coil));
            }
            c.stroke(p, 120, l.ink, false, l.focused ? 1.6f : 0.8f, alpha, 0, 0, 0);
        }
    }

    const float age = clampOr(row[7], 0, 1, 0);
    if (n > 0 && (age > 0.01f || f.marks[34] >= 0)) {
        const PinLook l = pinLook(f, 34);
        const int specks = static_cast<int>(2 + 7 * age);
        // Two to nine specks on at most the first five echoes.
        for (int t = 0; t < std::min(n, 5); ++t) {
            const float u = axisOf(taps[t].time), x0 = 92 + 368 * u, R = 62 * (1 - u), radius = 0.6f + 0.5f * (1 - u);
            const auto tu = static_cast<std::uint32_t>(t);
            for (int k = 0; k < specks; ++k) {
                const auto ku = static_cast<std::uint32_t>(k);
                // Hashing only the echo and speck indices keeps each speck at the same angle and
                // relative distance from frame to frame.
                const float H1 = sendHash((0x9e3779b9u + 40503u * ku) ^ (tu * 0x9e3779b1u));
                const float H2 = sendHash((ku * 0x9e3779b1u) ^ (tu * 40503u + 0x9e3bcd3au));
                const float angle = 2 * kPi * H1, r = R * (0.3f + 0.9f * H2);
                dot(c, x0 + 0.51f * r * std::cos(angle), 120 + r * std::sin(angle), radius, l.ink,
                    (0.5f + 0.5f * age) * l.element * (0.5f + 0.5f * taps[t].level));
            }
        }
    }

    EchoLook look;
    look.ringPlace = 31, look.pathPlace = 28, look.wowPlace = 33, look.extraA = 32, look.extraB = -1;
    look.wow = clampOr(row[6], 0, 1, 0);
    look.ripple = clampOr(row[5], 0, 1, 0);
    // At full age each further echo keeps half the ripple of the one before.
    look.rippleBase = std::isfinite(row[7]) ? 1 - 0.5f * std::clamp(row[7], 0.0f, 1.0f) : 1.0f;
    look.rippleHeight = 0.7f;
    look.duck = 0;
    drawEchoTrain(c, f, taps, n, look);
    // Place A is -1, so only the ticks of place 32 are drawn.
    drawSourceMarks(c, f, -1, 32, true, true, 0, row[5]);

    // Intensity above 1 shows a warning ring at the far end: 1.05 gives G = 0.5 and a radius of 4.
    if (intensity > 1) {
        const PinLook l = pinLook(f, 31);
        const float G = std::min((intensity - 1) / 0.1f, 1.0f);
        circle(c, 454, 120, 2 + 4 * G, l.ink, 1.4f, G * l.mark);
        dot(c, 454, 120, 1.5f, l.ink, G * l.mark);
    }
}

}  // namespace kelvo::display::visuals
