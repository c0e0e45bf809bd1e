// The VOICE mouth: a vowel table swept by VOWEL, opened by the jaw and the note's envelope.
#include "display/pictures/mouth_shape.h"

#include <algorithm>
#include <cmath>

namespace kelvo::display::visuals::line {
namespace {

// 0..1; negative or non-finite values (+infinity too) give 0.
float sat(float v) { return std::isfinite(v) && v > 0 ? std::min(v, 1.0f) : 0.0f; }
// Non-finite input gives 0 rather than a bound, which suits the callers here since their ranges
// all start at 0.
float within(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f; }

// width, upper, lower, rounding, spread, upper lip, lower lip; from the u end to the i end.
constexpr float kVowels[5][7] = {
    {0.40f, 0.14f, 0.19f, 1.00f, -0.04f, 0.30f, 0.34f}, {0.56f, 0.29f, 0.40f, 0.90f, -0.08f, 0.20f, 0.26f},
    {0.80f, 0.36f, 0.60f, 0.50f, 0.02f, 0.14f, 0.21f},  {0.96f, 0.13f, 0.30f, 0.22f, 0.22f, 0.12f, 0.18f},
    {1.00f, 0.045f, 0.09f, 0.10f, 0.28f, 0.11f, 0.15f},
};

}  // namespace

// Blends a vowel row first, then derives one opening U from jaw and envelope, and scales the
// outline from both. Every motion input is bounded on the way, so a bad value cannot reach the
// shape.
MouthShape mouthShape(const std::array<float, 4>& macros, const LineFrame::Mouth& mo, float vowelShift, float quiver,
                      float bend, float scale) {
    const float p = sat(vowelShift + macros[1]);
    const float r = 4 * p;
    // Capping k at 3 keeps row k + 1 inside the table: p = 1 gives k 3 and f 1, exactly the last
    // row. For p = 0.6, r is 2.4 and the width is 0.864.
    const int k = std::min(static_cast<int>(std::floor(r)), 3);
    const float f = r - k;
    float row[7];
    for (int i = 0; i < 7; ++i) row[i] = kVowels[k][i] + (kVowels[k + 1][i] - kVowels[k][i]) * f;
    const float width = row[0], upper = row[1], lower = row[2], rounding = row[3], spread = row[4];

    // A 0.018 s rise and 0.32 s fall whose peak equals the velocity.
    float env = 0;
    if (mo.age >= 0 && mo.age < 3)
        env = std::exp(-mo.age / 0.32f) * (1 - std::exp(-mo.age / 0.018f)) * mo.velocity / 0.802769f;
    // With the jaw shut and no note sounding, the envelope's tail must not open the mouth again.
    if (!(mo.jaw > 0.02f || mo.sounding)) env = 0;
    if (!std::isfinite(env)) env = 0;

    const float jaw = within(mo.jaw, 0, 1.8f), lips = within(mo.lips, 0, 1.8f);
    const float U = std::min(jaw + 0.22f * env, 1.15f);
    const float X = std::clamp(lips - jaw, -0.6f, 0.6f);
    const float over = std::max(U - 1, 0.0f);
    // Stretch factor: the heights are multiplied by g and the width divided by it, so a hard
    // attack makes the mouth taller and narrower.
    const float g = 1 + 0.16f * env + 0.05f * over;
    const float B = sat(macros[0]), D = sat(macros[3]);

    MouthShape s;
    s.x = std::isfinite(mo.place) ? std::clamp(mo.place, 12.0f, 468.0f) : 12.0f;
    s.presence = within(mo.presence, 0, 1.3f);
    s.scale = scale;
    s.halfWidth = scale * width / g * (1 - 0.07f * std::min(within(mo.corner, 0, 1.8f), 1.2f));
    // The first term does not depend on U, so a closed mouth keeps a slit: at scale 58 about 0.7
    // units, or 3 at full BREATH.
    s.upper = scale * (0.012f + 0.04f * B) + scale * upper * U * g;
    s.lower = (0.85f + 0.3f * D) * (scale * (0.016f + 0.05f * B) + scale * lower * U * g);
    s.pinch = 0.95f - 0.4f * rounding;
    s.smile = (1 - 0.35f * std::min(U, 1.0f)) * scale * spread;
    s.upperLip = (1.1f * row[5] + 0.62f) * (1 + 0.4f * X);
    s.lowerLip = (1.1f * row[6] + 0.7f) * (1 + 0.35f * X) * (1 + 0.25f * D);
    s.chin = D * scale * (0.5f * lower * U + 0.08f);
    s.ripple = mo.sounding ? 0.035f * scale * sat(quiver) : 0.0f;
    const float shift = std::isfinite(vowelShift) ? std::clamp(vowelShift, -1.0f, 1.0f) : -1.0f;
    const float semis = std::isfinite(bend) ? std::clamp(bend, -96.0f, 96.0f) : -96.0f;
    // The phase follows vowel shift and bend, not time, so the ripple moves only when one of them
    // does.
    s.ripplePhase = 23 * shift + 7 * semis;
    s.opening = U;
    return s;
}

int mouthShapes(const LineFrame& f, MouthShape out[5]) {
    float q[5] = {};
    float sum = 0;
    if (!f.mono)
        for (int i = 1; i < 5; ++i) {
            q[i] = std::min(within(f.mouths[i].presence, 0, 1.3f), 1.0f);
            sum += q[i];
        }
    // Extra mouths shrink the whole group in proportion to their presence, so the size glides as
    // they fade in: one full extra gives about 46.8, four give about 29.6.
    const float scale = 58 / (1 + 0.24f * sum);
    int n = 0;
    out[n++] = mouthShape(f, f.mouths[0], f.vowelMod, f.quiver, f.bendSemis, scale);
    // Skipped mouths leave no gap, so a position in out need not equal the mouth's index. In mono
    // q stays zero and mouth 0 stands alone.
    for (int i = 1; i < 5; ++i)
        if (q[i] > 0.002f) out[n++] = mouthShape(f, f.mouths[i], f.vowelMod, f.quiver, f.bendSemis, scale);
    return n;
}

}  // namespace kelvo::display::visuals::line
