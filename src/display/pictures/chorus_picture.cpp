// The CHORUS send picture.
#include "display/pictures/chorus_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/pages/page_toolkit.h"
#include "display/pictures/send_stage.h"

namespace kelvo::display::visuals {

// Draws the chorus voices as sine strands that taper to the right, lights them with the delayed
// input and marks where they cross. The strands are computed first, since both the line pass and
// the crossing pass read them. The predelay goes underneath and the source marks on top.
void drawChorus(Canvas& c, const SendFrame& f, const float* row) {
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr int kPoints = 110;
    const float w = clampOr(row[2], 0, 1, 0);
    const float n = clampOr(row[5], 2, 3, 2);
    const PinLook width = pinLook(f, 24);
    drawPredelay(c, width.ink, 27.58f, w, width.element, width.focused ? 1.6f : 0.8f);

    // A negative or NaN value fails the test and gives the smallest swing, 0.1; the next line
    // falls back to 1.5 waves in the same way.
    const float A = row[1] >= 0 ? 0.1f + 0.62f * std::min(row[1], 1.0f) : 0.1f;
    const float W = row[0] >= 0 ? 2 * kPi * (1.5f + 9 * std::min(row[0], 1.0f)) : 3 * kPi;
    const float o = 0.35f + 0.65f * w;
    const float braid = std::isfinite(f.braid) ? f.braid : 0.0f;
    // Only the fraction of a turn is kept, so the sine's argument stays small.
    const float b = 2 * kPi * (braid - std::floor(braid));
    float voices[3][2 * kPoints];
    float axis[kPoints];
    for (int k = 0; k < 3; ++k) {
        // At full width, n = 3 spaces the voices by thirds of a turn and n = 2 puts the first two
        // opposite each other.
        const float fk = o * 2 * kPi * k / std::max(n, 2.0f);
        for (int i = 0; i < kPoints; ++i) {
            // Stopping at 0.985 keeps 1 - s above zero, so the strands never quite close and the
            // square root below stays valid.
            const float s = 0.985f * i / 109;
            axis[i] = s;
            voices[k][2 * i] = 92 + 368 * s;
            voices[k][2 * i + 1] =
                120 + smoothstep(std::min(s / 0.04f, 1.0f)) * 62 * (1 - s) * A * std::sin(fk + W * s + b);
        }
    }

    const PinLook depth = pinLook(f, 23);
    for (int k = 0; k < 3; ++k) {
        // The third voice fades in with n: 2.4 draws it at 0.4.
        const float a = k < 2 ? 1.0f : n - 2;
        if (a < 0.01f) continue;
        float weights[kPoints], glow[kPoints];
        bool glows = false;
        for (int i = 0; i < kPoints; ++i) {
            weights[i] = (1 - 0.55f * i / 110) * a * depth.mark;
            glow[i] = 0.9f * a * delayedInput(f, secondsOf(axis[i]));
            glows = glows || glow[i] > 0.01f;
        }
        weightedLine(c, voices[k], weights, kPoints, depth.ink, depth.focused ? 2.7f : 1.9f);
        if (glows) {
            weightedLine(c, voices[k], glow, kPoints, 5, 1.8f);
            // The same glow is drawn again, wider and at a fifth of its strength, as a halo.
            for (float& g : glow) g *= 0.2f;
            weightedLine(c, voices[k], glow, kPoints, 5, 5);
        }
    }

    const PinLook rate = pinLook(f, 22);
    const int pairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (int p = 0; p < (n > 2.5f ? 3 : 1); ++p) {
        const int k = pairs[p][0], m = pairs[p][1];
        // Pairs with the third voice are as faint as that voice.
        const float factor = k == 0 ? 1.0f : n - 2;
        const float alpha = factor * rate.mark * 0.8f;
        if (!(alpha > 0.002f)) continue;
        for (int i = 1; i < kPoints; ++i) {
            const float d0 = voices[k][2 * i - 1] - voices[m][2 * i - 1],
                        d1 = voices[k][2 * i + 1] - voices[m][2 * i + 1];
            // Zero counts as positive, so past this test d0 and d1 differ and the division is
            // valid. With d0 = 3 and d1 = -1 the crossing lies at t = 0.75.
            if ((d0 >= 0) == (d1 >= 0)) continue;
            const float t = d0 / (d0 - d1);
            const float x = voices[k][2 * i - 2] + t * (voices[k][2 * i] - voices[k][2 * i - 2]);
            const float y = voices[k][2 * i - 1] + t * (voices[k][2 * i + 1] - voices[k][2 * i - 1]);
            dot(c, x, y, 0.8f + 1.3f * std::sqrt(1 - axis[i]), rate.ink, alpha);
        }
    }
    drawSourceMarks(c, f, 26, 25, true, true, row[4], row[3]);
}

}  // namespace kelvo::display::visuals
