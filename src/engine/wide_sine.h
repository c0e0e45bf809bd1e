// psin4 over eight lanes, for code built for the wide registers: each lane takes psin4's
// operations in its order (no fused multiply-adds), so each sine has psin4's bits.
#pragma once

#include <cstdint>

#include "engine/dsp.h"
#include "engine/target_region.h"

namespace kelvo::dsp::wide {

TARVEL_TARGET_BEGIN("avx2")

using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Eight select8(EightInts mask, Eight a, Eight b) {
    return (Eight)(((EightInts)a & mask) | ((EightInts)b & ~mask));
}

// psin4's steps from t = p - floor(p + 0.5) on.
[[gnu::always_inline]] inline Eight sineFrom(Eight p, Eight whole) {
    Eight t = p - whole;
    t = select8(t > 0.25f, 0.5f - t, select8(t < -0.25f, -0.5f - t, t));
    const Eight x = kTwoPi * t;
    const Eight x2 = x * x;
    return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}

// Not always_inline: a block template built in plain code calls it, inlined later into its wide caller.
inline Eight psin8(Eight p) {
    const Eight a = p + 0.5f;
    const Eight truncated = __builtin_convertvector(__builtin_convertvector(a, EightInts), Eight);
    const Eight one = Eight{} + 1.0f;
    const Eight stepped = truncated - (Eight)((EightInts)one & (truncated > a));
    return sineFrom(p, select8((Eight)((EightInts)a & 0x7fffffff) < 8388608.0f, stepped, a));
}

// psin8 of phases whose p + 0.5 lies in 0..2^23 (below it): there the truncation is the floor,
// so the floor takes one conversion there and back, and each sine has psin8's bits.
[[gnu::always_inline]] inline Eight psin8Upward(Eight p) {
    return sineFrom(p, __builtin_convertvector(__builtin_convertvector(p + 0.5f, EightInts), Eight));
}

// dsp::wrap01x4 over eight lanes, lane by lane the same result; not always_inline, as psin8.
inline Eight wrap01x8(Eight p) {
    const Eight truncated = __builtin_convertvector(__builtin_convertvector(p, EightInts), Eight);
    const Eight one = Eight{} + 1.0f;
    const Eight stepped = truncated - (Eight)((EightInts)one & (truncated > p));
    const Eight whole = select8((Eight)((EightInts)p & 0x7fffffff) < 8388608.0f, stepped, p);
    return select8(p >= 1.0f, p - whole, p);
}

TARVEL_TARGET_END

}  // namespace kelvo::dsp::wide
