// The track strips' VINYL.
#include "engine/vinyl.h"

#include <algorithm>
#include <cmath>

namespace kelvo::dsp {
namespace {

void designTone(Vinyl& v, float tone) {
    const float R = v.R;
    v.c1 = 1.0f - std::exp(-kTwoPi * std::min(0.49f * R, 18000.0f * std::pow(1.0f / 6.0f, tone)) / R);
    v.c2 = 1.0f - std::exp(-kTwoPi * std::min(0.49f * R, 20.0f * std::pow(12.5f, tone)) / R);
    v.toneDesigned = tone;
}

// A bipolar draw from the generator's top 24 bits.
float draw(Vinyl& v) { return static_cast<float>(v.random.next() >> 8) / 8388608.0f - 1.0f; }

}  // namespace

void vinylPrepare(Vinyl& v, double rate) {
    v.R = coreRate(rate);
    v.length = static_cast<std::int32_t>(std::floor(0.01 * v.R)) + 4;
    v.storage.allocate(2 * static_cast<std::size_t>(v.length));
    FloatArena arena = v.storage.arena();
    v.buffer[0] = arena.take(static_cast<std::size_t>(v.length));
    v.buffer[1] = arena.take(static_cast<std::size_t>(v.length));
    v.writeIndex = 0;
    v.wowPhase = v.flutterPhase = 0;
    for (int ch = 0; ch < 2; ++ch)
        v.lowA[ch] = v.lowB[ch] = v.hiss[ch] = v.envelope[ch] = v.pop[ch] = v.smoothedCrackle[ch] = 0;
    v.random.state = 0x9e3779b9u;
    designTone(v, 0);
    v.c3 = 1.0f - std::exp(-kTwoPi * std::min(0.49f * v.R, 6000.0f) / v.R);
}

void vinylFrame(Vinyl& v, float& left, float& right, float gain) {
    if (!v.buffer[0]) return;
    const float m = bounded(v.mix, 0.0f, 1.0f);
    const float d = bounded(v.depth, 0.0f, 1.0f);
    const float q = bounded(v.crackle, 0.0f, 1.0f);
    const float tone = bounded(v.tone, 0.0f, 1.0f);
    const float r = bounded(v.rate, 0.02f, 10.0f);
    const float g = bounded(gain, 0.0f, 16.0f);
    if (tone != v.toneDesigned) designTone(v, tone);
    const float R = v.R;

    v.buffer[0][v.writeIndex] = sample(left);
    v.buffer[1][v.writeIndex] = sample(right);
    v.wowPhase = wrap01(v.wowPhase + r / R);
    v.flutterPhase = wrap01(v.flutterPhase + 11.0f * r / R);
    const Four wobble = psin4(Four{v.wowPhase, v.flutterPhase, 0, 0});
    float x = static_cast<float>(v.writeIndex) - R * 0.001f * (3.5f + m * d * (1.45f * wobble[0] + 0.12f * wobble[1]));
    while (x < 0) x += static_cast<float>(v.length);
    // x is in 0..length here (length itself when a tiny negative x rounds up as it wraps), so
    // one subtraction does what the modulo would, without its division.
    std::int32_t i = static_cast<std::int32_t>(x);
    if (i >= v.length) i -= v.length;
    const std::int32_t j = i + 1 == v.length ? 0 : i + 1;
    const float t = x - std::floor(x);
    v.writeIndex = v.writeIndex + 1 == v.length ? 0 : v.writeIndex + 1;

    float base[2];
    for (int ch = 0; ch < 2; ++ch) {
        const float u = v.buffer[ch][i] + t * (v.buffer[ch][j] - v.buffer[ch][i]);
        v.lowA[ch] = flush(v.lowA[ch] + v.c1 * (u - v.lowA[ch]));
        v.lowB[ch] = flush(v.lowB[ch] + v.c2 * (v.lowA[ch] - v.lowB[ch]));
        base[ch] = u + m * ((v.lowA[ch] - v.lowB[ch]) - u);
    }

    float impulse[2] = {0, 0};
    if (q > 0) {
        const float r1 = draw(v);
        if (0.5f * r1 + 0.5f < (70.0f * q * q + 2.0f) / R) {
            const float r2 = draw(v), r3 = draw(v);
            const float a = (0.6f * q + 0.4f) * r2 * r2 * 3.0f;
            const float pan[2] = {0.5f + 0.5f * r3, 0.5f - 0.5f * r3};
            for (int ch = 0; ch < 2; ++ch) {
                if (std::fabs(r3) <= 0.9f) v.envelope[ch] = std::max(v.envelope[ch], a * pan[ch]);
                else impulse[ch] = 2.2f * a * pan[ch];
            }
        }
    }
    const float r4 = draw(v);
    float crackle[2];
    const float envelopeFall = 1.0f - std::min(2500.0f / R, 1.0f);
    for (int ch = 0; ch < 2; ++ch) {
        const float source = v.envelope[ch] * r4;
        v.smoothedCrackle[ch] = flush(v.smoothedCrackle[ch] + 0.08f * (source - v.smoothedCrackle[ch]));
        crackle[ch] = source - v.smoothedCrackle[ch];
        v.envelope[ch] = flush(v.envelope[ch] * envelopeFall);
        v.pop[ch] = flush(v.pop[ch] + 0.02f * (impulse[ch] - v.pop[ch]));
    }
    const float r5 = draw(v), r6 = draw(v);
    v.hiss[0] += v.c3 * (r5 - v.hiss[0]);
    v.hiss[1] += v.c3 * (r6 - v.hiss[1]);

    const float noise = g * m * 0.25f;
    const float hissLevel = 0.012f * q + 0.004f;
    left = base[0] + noise * (crackle[0] + 6.0f * v.pop[0] + v.hiss[0] * hissLevel);
    right = base[1] + noise * (crackle[1] + 6.0f * v.pop[1] + v.hiss[1] * hissLevel);
}

void vinylRun(Vinyl& v, float* left, float* right, const float* gain, int n) {
    for (int k = 0; k < n; ++k) vinylFrame(v, left[k], right[k], gain[k]);
}

}  // namespace kelvo::dsp
