// The track strips' VINYL.
#include "engine/target_region.h"
#include "engine/vinyl.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/line_runs.h"
#include "engine/wide_sine.h"

namespace kelvo::dsp {
namespace {

void designTone(Vinyl& v, float tone) {
    const float R = v.R;
    v.c1 = 1.0f - std::exp(-kTwoPi * std::min(0.49f * R, 18000.0f * std::pow(1.0f / 6.0f, tone)) / R);
    v.c2 = 1.0f - std::exp(-kTwoPi * std::min(0.49f * R, 20.0f * std::pow(12.5f, tone)) / R);
    v.toneDesigned = tone;
}

// The tone designed for its bounded knob, where that moved.
void keepToneDesigned(Vinyl& v) {
    const float tone = bounded(v.tone, 0.0f, 1.0f);
    if (tone != v.toneDesigned) designTone(v, tone);
}

// A bipolar draw from the generator's top 24 bits.
template <class V>
float draw(V& v) {
    return static_cast<float>(v.random.next() >> 8) / 8388608.0f - 1.0f;
}

// The fields a frame reads and moves, kept in locals over a run: the buffers' stores then cannot
// make the compiler read them again.
struct VinylHot {
    float R;
    float* buffer[2];
    std::int32_t length, writeIndex;
    float wowPhase, flutterPhase;
    float lowA[2], lowB[2];
    float c1, c2, c3;
    float hiss[2], envelope[2], pop[2], smoothedCrackle[2];
    Xorshift random;
};

VinylHot hotOf(const Vinyl& v) {
    return VinylHot{.R = v.R,
                    .buffer = {v.buffer[0], v.buffer[1]},
                    .length = v.length,
                    .writeIndex = v.writeIndex,
                    .wowPhase = v.wowPhase,
                    .flutterPhase = v.flutterPhase,
                    .lowA = {v.lowA[0], v.lowA[1]},
                    .lowB = {v.lowB[0], v.lowB[1]},
                    .c1 = v.c1,
                    .c2 = v.c2,
                    .c3 = v.c3,
                    .hiss = {v.hiss[0], v.hiss[1]},
                    .envelope = {v.envelope[0], v.envelope[1]},
                    .pop = {v.pop[0], v.pop[1]},
                    .smoothedCrackle = {v.smoothedCrackle[0], v.smoothedCrackle[1]},
                    .random = v.random};
}

void storeHot(Vinyl& v, const VinylHot& h) {
    v.writeIndex = h.writeIndex;
    v.wowPhase = h.wowPhase;
    v.flutterPhase = h.flutterPhase;
    for (int ch = 0; ch < 2; ++ch) {
        v.lowA[ch] = h.lowA[ch];
        v.lowB[ch] = h.lowB[ch];
        v.hiss[ch] = h.hiss[ch];
        v.envelope[ch] = h.envelope[ch];
        v.pop[ch] = h.pop[ch];
        v.smoothedCrackle[ch] = h.smoothedCrackle[ch];
    }
    v.random = h.random;
}

// A frame from its reads of the line on: the tone band, the noises and the output.
template <class Hot>
[[gnu::always_inline]] inline void vinylAfterRead(Hot& h, float m, float q, float g, const float us[2], float& left,
                                                  float& right) {
    const float R = h.R;
    float base[2];
    for (int ch = 0; ch < 2; ++ch) {
        const float u = us[ch];
        h.lowA[ch] = flush(h.lowA[ch] + h.c1 * (u - h.lowA[ch]));
        h.lowB[ch] = flush(h.lowB[ch] + h.c2 * (h.lowA[ch] - h.lowB[ch]));
        base[ch] = u + m * ((h.lowA[ch] - h.lowB[ch]) - u);
    }

    float impulse[2] = {0, 0};
    if (q > 0) {
        const float r1 = draw(h);
        if (0.5f * r1 + 0.5f < (70.0f * q * q + 2.0f) / R) {
            const float r2 = draw(h), r3 = draw(h);
            const float a = (0.6f * q + 0.4f) * r2 * r2 * 3.0f;
            const float pan[2] = {0.5f + 0.5f * r3, 0.5f - 0.5f * r3};
            for (int ch = 0; ch < 2; ++ch) {
                if (std::fabs(r3) <= 0.9f) h.envelope[ch] = std::max(h.envelope[ch], a * pan[ch]);
                else impulse[ch] = 2.2f * a * pan[ch];
            }
        }
    }
    const float r4 = draw(h);
    float crackle[2];
    const float envelopeFall = 1.0f - std::min(2500.0f / R, 1.0f);
    for (int ch = 0; ch < 2; ++ch) {
        const float source = h.envelope[ch] * r4;
        h.smoothedCrackle[ch] = flush(h.smoothedCrackle[ch] + 0.08f * (source - h.smoothedCrackle[ch]));
        crackle[ch] = source - h.smoothedCrackle[ch];
        h.envelope[ch] = flush(h.envelope[ch] * envelopeFall);
        h.pop[ch] = flush(h.pop[ch] + 0.02f * (impulse[ch] - h.pop[ch]));
    }
    const float r5 = draw(h), r6 = draw(h);
    h.hiss[0] += h.c3 * (r5 - h.hiss[0]);
    h.hiss[1] += h.c3 * (r6 - h.hiss[1]);

    const float noise = g * m * 0.25f;
    const float hissLevel = 0.012f * q + 0.004f;
    left = base[0] + noise * (crackle[0] + 6.0f * h.pop[0] + h.hiss[0] * hissLevel);
    right = base[1] + noise * (crackle[1] + 6.0f * h.pop[1] + h.hiss[1] * hissLevel);
}

// A frame after the inputs are bounded and the tone designed; `h` is the Vinyl or its locals.
template <class Hot>
[[gnu::always_inline]] inline void vinylStep(Hot& h, float m, float d, float q, float r, float g, float& left,
                                             float& right) {
    const float R = h.R;

    h.buffer[0][h.writeIndex] = sample(left);
    h.buffer[1][h.writeIndex] = sample(right);
    h.wowPhase = wrap01(h.wowPhase + r / R);
    h.flutterPhase = wrap01(h.flutterPhase + 11.0f * r / R);
    const Four wobble = psin4(Four{h.wowPhase, h.flutterPhase, 0, 0});
    float x = static_cast<float>(h.writeIndex) - R * 0.001f * (3.5f + m * d * (1.45f * wobble[0] + 0.12f * wobble[1]));
    while (x < 0) x += static_cast<float>(h.length);
    // x is in 0..length here (length itself when a tiny negative x rounds up as it wraps), so
    // one subtraction does what the modulo would, without its division.
    std::int32_t i = static_cast<std::int32_t>(x);
    if (i >= h.length) i -= h.length;
    const std::int32_t j = i + 1 == h.length ? 0 : i + 1;
    const float t = x - std::floor(x);
    h.writeIndex = h.writeIndex + 1 == h.length ? 0 : h.writeIndex + 1;

    const float u[2] = {h.buffer[0][i] + t * (h.buffer[0][j] - h.buffer[0][i]),
                        h.buffer[1][i] + t * (h.buffer[1][j] - h.buffer[1][i])};
    vinylAfterRead(h, m, q, g, u, left, right);
}

// dsp::sample of n samples into the line, four at a time.
void writeSamples(float* to, const float* from, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4) store4(to + k, linerun::sample4(load4(from + k)));
    for (; k < n; ++k) to[k] = sample(from[k]);
}

FourInts select4i(FourInts mask, FourInts a, FourInts b) { return (a & mask) | (b & ~mask); }


// Each frame's noise level, bounded(gain[k], 0, 16) * m * 0.25, four frames at a time.
void noiseLevels(const float* gain, float m, float* noise, int n) {
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const Four g = load4(gain + k);
        const Four b = select4(g >= 0.0f, select4(g > 16.0f, Four{} + 16.0f, g), Four{});
        store4(noise + k, b * m * 0.25f);
    }
    for (; k < n; ++k) noise[k] = bounded(gain[k], 0.0f, 16.0f) * m * 0.25f;
}

// The blocks in the three-operand encoding take four frames' wobble sines a call. Built for the
// wide registers, so these are inlined only into the block built for them too.
TARVEL_TARGET_BEGIN("avx2")
using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));
using wide::psin8;
// {*a, *b, 0, 0} as one load and one insert, where the lanes written one by one take a third
// step to clear the top two again.
inline Four pairWide(const float* a, const float* b) {
    return Four(_mm_insert_ps(_mm_load_ss(a), _mm_load_ss(b), 0x10));
}
// Eight frames' reads of both lines from `from` (the samples at from, to and the part between
// them), each lane the frame's interpolation: two gathers a line.
inline void readsWide(float* const (&buffer)[2], const std::int32_t* from, const std::int32_t* to, const float* part,
                      float* readLeft, float* readRight) {
    const __m256i i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    const __m256i j = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to));
    const Eight t = linerun::load8(part);
    const Eight aL = Eight(_mm256_i32gather_ps(buffer[0], i, 4)), bL = Eight(_mm256_i32gather_ps(buffer[0], j, 4));
    const Eight aR = Eight(_mm256_i32gather_ps(buffer[1], i, 4)), bR = Eight(_mm256_i32gather_ps(buffer[1], j, 4));
    linerun::store8(readLeft, aL + t * (bL - aL));
    linerun::store8(readRight, aR + t * (bR - aR));
}
TARVEL_TARGET_END

// {*a, *b, 0, 0}.
template <bool kWide>
[[gnu::always_inline]] inline Four pairAt(const float* a, const float* b) {
    if constexpr (kWide) return pairWide(a, b);
    else return Four(_mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(b)));
}

// The block below calls psin8, pairWide and readsWide from plain code: in the encoded blocks it is inlined, so no call
// passes a vector of eight, and in the plain ones it is never reached.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// A block of frames in three passes: the wobble of every frame with its sines two frames at a
// time and the read positions, then the block's writes, then the reads and the rest frame by
// frame. A read finds its frame's samples written either way, and it reaches at most 5.1 ms of
// the line's 10 back, so no later write of the block overwrites a sample it wants (the caller
// checks that margin).
// `kWide`: the sines four frames a call (only in the three-operand encoding).
template <bool kWide>
[[gnu::always_inline]] inline void vinylBlock(VinylHot& h, float m, float d, float q, float r, const float* gain,
                                              float* left, float* right, int n) {
    constexpr int kBlock = 32;
    const float R = h.R;
    // Whole groups of four frames: the frames past n read phases of 0 and go unused.
    const int groups = (n + 3) / 4;
    alignas(16) float at[2 * kBlock];
    for (int k = 2 * n; k < 8 * groups; ++k) at[k] = 0;
    for (int k = 0; k < n; ++k) {
        h.wowPhase = wrap01(h.wowPhase + r / R);
        h.flutterPhase = wrap01(h.flutterPhase + 11.0f * r / R);
        at[2 * k] = h.wowPhase;
        at[2 * k + 1] = h.flutterPhase;
    }
    alignas(32) float wobble[2 * kBlock];
    if constexpr (kWide) {
        for (int k = 0; k < 8 * groups; k += 8) {
            Eight p;
            std::memcpy(&p, &at[k], sizeof p);
            const Eight s = psin8(p);
            std::memcpy(&wobble[k], &s, sizeof s);
        }
    } else {
        for (int k = 0; k < 8 * groups; k += 4) {
            Four p;
            std::memcpy(&p, &at[k], sizeof p);
            const Four s = psin4(p);
            std::memcpy(&wobble[k], &s, sizeof s);
        }
    }
    // The read positions four frames at a time, each lane the frame's operations in its order.
    // The while loop's additions go lane by lane; floor is the truncation, x being at least 0.
    alignas(16) std::int32_t from[kBlock], to[kBlock];
    alignas(16) float part[kBlock];
    const std::int32_t length = h.length, start = h.writeIndex;
    const FourInts lengths = FourInts{} + length;
    const Four lengthF = __builtin_convertvector(lengths, Four);
    const FourInts ones = FourInts{} + 1;
    FourInts writes = FourInts{0, 1, 2, 3} + start;
    const float reach = R * 0.001f, md = m * d;
    for (int g = 0; g < groups; ++g) {
        writes = select4i(writes >= lengths, writes - lengths, writes);
        const Four a = load4(&wobble[8 * g]), b = load4(&wobble[8 * g + 4]);
        const Four wow = __builtin_shufflevector(a, b, 0, 2, 4, 6), flutter = __builtin_shufflevector(a, b, 1, 3, 5, 7);
        Four x = __builtin_convertvector(writes, Four) - reach * (3.5f + md * (1.45f * wow + 0.12f * flutter));
        for (FourInts below = x < 0.0f; _mm_movemask_ps(__m128(below)) != 0; below = x < 0.0f)
            x = select4(below, x + lengthF, x);
        FourInts i = __builtin_convertvector(x, FourInts);
        i = select4i(i >= lengths, i - lengths, i);
        std::memcpy(&from[4 * g], &i, sizeof i);
        const FourInts j = select4i(i + ones == lengths, FourInts{}, i + ones);
        std::memcpy(&to[4 * g], &j, sizeof j);
        store4(&part[4 * g], x - __builtin_convertvector(__builtin_convertvector(x, FourInts), Four));
        writes += 4;
    }
    h.writeIndex = start + n >= length ? start + n - length : start + n;
    // The block's writes, in at most two stretches: it is shorter than the line.
    const int before = std::min(n, length - start);
    writeSamples(h.buffer[0] + start, left, before);
    writeSamples(h.buffer[1] + start, right, before);
    writeSamples(h.buffer[0], left + before, n - before);
    writeSamples(h.buffer[1], right + before, n - before);
    // The reads and the rest with the two channels side by side, left in lane 0 and right in
    // lane 1: each lane takes vinylAfterRead's operations in its order.
    // {x[0], x[1], 0, 0} as one load of both.
    const auto pair = [](const float (&x)[2]) {
        return Four(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x))));
    };
    const auto splat = [](float x) { return Four{x, x, x, x}; };
    Four lowA = pair(h.lowA), lowB = pair(h.lowB), envelope = pair(h.envelope), pop = pair(h.pop);
    Four smoothed = pair(h.smoothedCrackle), hiss = pair(h.hiss);
    const Four c1 = splat(h.c1), c2 = splat(h.c2), c3 = splat(h.c3), mix = splat(m);
    const float envelopeFall = 1.0f - std::min(2500.0f / R, 1.0f);
    const float popChance = (70.0f * q * q + 2.0f) / R;
    const float hissLevel = 0.012f * q + 0.004f;
    const Four zero{};
    alignas(16) float noiseAt[kBlock];
    noiseLevels(gain, m, noiseAt, n);
    const FourInts rest = FourInts(envelope) | FourInts(smoothed) | FourInts(pop);
    if (q == 0 && _mm_movemask_ps(__m128(rest == 0)) == 0xf) {
        // No crackle, and its envelope, its smoothing and the pop all at +0 (a flush leaves no -0):
        // they stay there, the crackle is ±0 and crackle + 6 pop is +0 every frame. The draws that
        // go to the crackle still move the generator; the hiss's go first, four at a time.
        alignas(16) std::int32_t drawn[2 * kBlock];
        for (int k = 0; k < n; ++k) {
            h.random.next();
            drawn[2 * k] = static_cast<std::int32_t>(h.random.next() >> 8);
            drawn[2 * k + 1] = static_cast<std::int32_t>(h.random.next() >> 8);
        }
        alignas(16) float hissDraws[2 * kBlock];
        for (int k = 0; k < 2 * n; k += 4) {
            FourInts d;
            std::memcpy(&d, &drawn[k], sizeof d);
            store4(&hissDraws[k], __builtin_convertvector(d, Four) / 8388608.0f - 1.0f);
        }
        // Only the filters and the hiss recur: the reads go first, eight or four frames of a
        // channel at a time (each lane the frame's interpolation), then the recursions frame by
        // frame, then the outputs four frames at a time, each lane the frame's operations in order.
        alignas(16) float readLeft[kBlock], readRight[kBlock];
        int g = 0;
        if constexpr (kWide)
            for (; g + 2 <= groups; g += 2)
                readsWide(h.buffer, &from[4 * g], &to[4 * g], &part[4 * g], &readLeft[4 * g], &readRight[4 * g]);
        for (; g < groups; ++g) {
            const Four t = load4(&part[4 * g]);
            const auto line = [&](const float* x, const std::int32_t* at) {
                return Four{x[at[4 * g]], x[at[4 * g + 1]], x[at[4 * g + 2]], x[at[4 * g + 3]]};
            };
            const Four aL = line(h.buffer[0], from), bL = line(h.buffer[0], to);
            const Four aR = line(h.buffer[1], from), bR = line(h.buffer[1], to);
            store4(&readLeft[4 * g], aL + t * (bL - aL));
            store4(&readRight[4 * g], aR + t * (bR - aR));
        }
        // The first low-pass and the hiss share a vector, the hiss in lanes 2 and 3 with a flush
        // threshold of 0, which no magnitude is below: the hiss's steps, unflushed, as its own.
        const Four coefficients = {h.c1, h.c1, h.c3, h.c3}, threshold = {1e-20f, 1e-20f, 0, 0};
        Four lowHiss = __builtin_shufflevector(lowA, hiss, 0, 1, 4, 5);
        alignas(16) float bands[2 * kBlock], hisses[2 * kBlock];
        for (int k = 0; k < n; ++k) {
            const Four in = Four(_mm_loadh_pi(__m128(pairAt<kWide>(&readLeft[k], &readRight[k])),
                                              reinterpret_cast<const __m64*>(&hissDraws[2 * k])));
            const Four y = lowHiss + coefficients * (in - lowHiss);
            lowHiss = select4((Four)((FourInts)y & 0x7fffffff) < threshold, zero, y);
            lowB = flush4(lowB + c2 * (lowHiss - lowB));
            _mm_storel_pi(reinterpret_cast<__m64*>(&bands[2 * k]), __m128(lowHiss - lowB));
            _mm_storeh_pi(reinterpret_cast<__m64*>(&hisses[2 * k]), __m128(lowHiss));
        }
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            const Four uL = load4(&readLeft[k]), uR = load4(&readRight[k]);
            const Four b0 = load4(&bands[2 * k]), b1 = load4(&bands[2 * k + 4]);
            const Four h0 = load4(&hisses[2 * k]), h1 = load4(&hisses[2 * k + 4]);
            const Four noise = load4(&noiseAt[k]);
            const Four bandL = __builtin_shufflevector(b0, b1, 0, 2, 4, 6), bandR = __builtin_shufflevector(b0, b1, 1, 3, 5, 7);
            const Four hissL = __builtin_shufflevector(h0, h1, 0, 2, 4, 6), hissR = __builtin_shufflevector(h0, h1, 1, 3, 5, 7);
            store4(left + k, (uL + mix * (bandL - uL)) + noise * (zero + hissL * hissLevel));
            store4(right + k, (uR + mix * (bandR - uR)) + noise * (zero + hissR * hissLevel));
        }
        for (; k < n; ++k) {
            const float uL = readLeft[k], uR = readRight[k];
            left[k] = (uL + m * (bands[2 * k] - uL)) + noiseAt[k] * (0.0f + hisses[2 * k] * hissLevel);
            right[k] = (uR + m * (bands[2 * k + 1] - uR)) + noiseAt[k] * (0.0f + hisses[2 * k + 1] * hissLevel);
        }
        for (int ch = 0; ch < 2; ++ch) {
            h.lowA[ch] = lowHiss[ch];
            h.lowB[ch] = lowB[ch];
            h.hiss[ch] = lowHiss[ch + 2];
        }
        return;
    }
    for (int k = 0; k < n; ++k) {
        const std::int32_t i = from[k], j = to[k];
        const Four t = splat(part[k]);
        const Four a = pairAt<kWide>(&h.buffer[0][i], &h.buffer[1][i]), b = pairAt<kWide>(&h.buffer[0][j], &h.buffer[1][j]);
        const Four u = a + t * (b - a);
        lowA = flush4(lowA + c1 * (u - lowA));
        lowB = flush4(lowB + c2 * (lowA - lowB));
        const Four base = u + mix * ((lowA - lowB) - u);
        Four impulse = {0, 0, 0, 0};
        if (q > 0) {
            const float r1 = draw(h);
            if (0.5f * r1 + 0.5f < popChance) {
                const float r2 = draw(h), r3 = draw(h);
                const float size = (0.6f * q + 0.4f) * r2 * r2 * 3.0f;
                const float pan[2] = {0.5f + 0.5f * r3, 0.5f - 0.5f * r3};
                if (std::fabs(r3) <= 0.9f) {
                    envelope = Four{std::max(envelope[0], size * pan[0]), std::max(envelope[1], size * pan[1]), 0, 0};
                } else {
                    impulse = Four{2.2f * size * pan[0], 2.2f * size * pan[1], 0, 0};
                }
            }
        }
        const Four source = envelope * draw(h);
        smoothed = flush4(smoothed + 0.08f * (source - smoothed));
        const Four crackle = source - smoothed;
        envelope = flush4(envelope * envelopeFall);
        pop = flush4(pop + 0.02f * (impulse - pop));
        const float r5 = draw(h), r6 = draw(h);
        hiss += c3 * (Four{r5, r6, 0, 0} - hiss);
        const float noise = noiseAt[k];
        const Four out = base + noise * (crackle + 6.0f * pop + hiss * hissLevel);
        left[k] = out[0];
        right[k] = out[1];
    }
    for (int ch = 0; ch < 2; ++ch) {
        h.lowA[ch] = lowA[ch];
        h.lowB[ch] = lowB[ch];
        h.envelope[ch] = envelope[ch];
        h.pop[ch] = pop[ch];
        h.smoothedCrackle[ch] = smoothed[ch];
        h.hiss[ch] = hiss[ch];
    }
}

// The blocks of a run, as the plain encoding has them.
void vinylBlocks(VinylHot& h, float m, float d, float q, float r, const float* gain, float* left, float* right, int n) {
    for (int k = 0; k < n; k += 32)
        vinylBlock<false>(h, m, d, q, r, gain + k, left + k, right + k, std::min(n - k, 32));
}

// The same operations in the three-operand encoding (no fused multiply-adds: the target adds
// none), so the same bits with fewer register copies and the sines eight lanes a call.
[[gnu::target("avx2"), gnu::flatten]] void vinylBlocksEncoded(VinylHot& h, float m, float d, float q, float r,
                                                             const float* gain, float* left, float* right, int n) {
    for (int k = 0; k < n; k += 32)
        vinylBlock<true>(h, m, d, q, r, gain + k, left + k, right + k, std::min(n - k, 32));
}
#pragma GCC diagnostic pop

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
    const float r = bounded(v.rate, 0.02f, 10.0f);
    const float g = bounded(gain, 0.0f, 16.0f);
    keepToneDesigned(v);
    vinylStep(v, m, d, q, r, g, left, right);
}

void vinylRun(Vinyl& v, float* left, float* right, const float* gain, int n) {
    vinylRun(v, left, right, gain, n, kAvx2);
}

void vinylRun(Vinyl& v, float* left, float* right, const float* gain, int n, bool encoded) {
    if (!v.buffer[0] || n <= 0) return;
    const float m = bounded(v.mix, 0.0f, 1.0f);
    const float d = bounded(v.depth, 0.0f, 1.0f);
    const float q = bounded(v.crackle, 0.0f, 1.0f);
    const float r = bounded(v.rate, 0.02f, 10.0f);
    // The blocks' writes go first only with room behind the longest read for a block's writes;
    // a few frames go faster one by one.
    if (n > 4 && static_cast<float>(v.length) - v.R * 0.006f > 33.0f) {
        // The tone designed as the first frame would design it; the inputs hold, so every frame
        // finds it made, and the first goes in the first block.
        keepToneDesigned(v);
        VinylHot h = hotOf(v);
        if (encoded) vinylBlocksEncoded(h, m, d, q, r, gain, left, right, n);
        else vinylBlocks(h, m, d, q, r, gain, left, right, n);
        storeHot(v, h);
        return;
    }
    // The first frame designs the tone if it moved; the inputs hold, so the others find it made.
    vinylFrame(v, left[0], right[0], gain[0]);
    VinylHot h = hotOf(v);
    for (int k = 1; k < n; ++k) vinylStep(h, m, d, q, r, bounded(gain[k], 0.0f, 16.0f), left[k], right[k]);
    storeHot(v, h);
}

}  // namespace kelvo::dsp
