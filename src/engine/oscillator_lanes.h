// The oscillator helpers four lanes at a time: each lane takes the scalar helper's steps, to the bit.
#pragma once

#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "engine/dsp.h"

namespace kelvo::osc {

using dsp::Four;
using dsp::FourInts;
using dsp::select4;

// dsp::bounded(x, 0, 1) lane by lane: NaN and below 0 to 0, above 1 to 1, a -0 kept.
inline Four unitBounded4(Four x) {
    const Four zero = {}, one = {1.0f, 1.0f, 1.0f, 1.0f};
    return select4(x >= 0.0f, select4(x > 1.0f, one, x), zero);
}

// std::floor lane by lane: the truncation, one lower where it rounded up; from 2^23 up (and NaN,
// inf) a float is whole. A -0 comes out +0, which the callers below never tell apart.
inline Four floor4(Four x) {
    const Four truncated = __builtin_convertvector(__builtin_convertvector(x, FourInts), Four);
    const Four one = {1.0f, 1.0f, 1.0f, 1.0f};
    const Four stepped = truncated - (Four)((FourInts)one & (truncated > x));
    return select4((Four)((FourInts)x & 0x7fffffff) < 8388608.0f, stepped, x);
}

// The table read of osc::sineOfPhase for four wrapped phases; with Lanes = 2 only the first two
// are read (the others come out as copies of them).
template <int Lanes = 4>
[[gnu::always_inline]] inline Four lookup4(const float* table, Four wrapped) {
    static_assert(Lanes == 2 || Lanes == 4);
    using Two = float __attribute__((vector_size(8)));
    using FourUints = std::uint32_t __attribute__((vector_size(16)));
    const Four x = wrapped * 2048.0f;
    // x is in 0..2048 or NaN; the scalar's 64-bit conversion and this 32-bit one then agree on the
    // low eleven bits (NaN gives 0 in both).
    const FourInts i = __builtin_convertvector(x, FourInts) & 2047;
    const Four f = x - __builtin_convertvector(i, Four);
    const auto at = (FourUints)i;
    // Each lane's two neighbours in one read, then sorted into the lower and the upper ones.
    Two pair[Lanes];
    for (int k = 0; k < Lanes; ++k) std::memcpy(&pair[k], table + at[k], sizeof(Two));
    const Four low = __builtin_shufflevector(pair[0], pair[1], 0, 1, 2, 3);
    const Four high = Lanes == 4 ? __builtin_shufflevector(pair[Lanes - 2], pair[Lanes - 1], 0, 1, 2, 3) : low;
    const Four a = __builtin_shufflevector(low, high, 0, 2, 4, 6);
    const Four b = __builtin_shufflevector(low, high, 1, 3, 5, 7);
    return a + f * (b - a);
}

// osc::sineOfPhase of four phases. wrap() is phase - floor(phase) for every phase, a -0 made +0.
// Within -1..2 that whole number is one of -1, 0, 1 and the difference is 0..1, where clearing the
// sign is the + 0; elsewhere (and for NaN) floor4 and an add of 0 take the scalar's steps. With
// Lanes = 2 the phases come as {p0, p1, p0, p1}.
template <int Lanes = 4>
[[gnu::always_inline]] inline Four sineOfPhase4(const float* table, Four phase) {
    const FourInts inside = (phase >= -1.0f) & (phase < 2.0f);
    if (__builtin_expect(_mm_movemask_ps(__m128(inside)) == 0xf, 1)) {
        const Four one = {1.0f, 1.0f, 1.0f, 1.0f};
        const Four whole = (Four)(((FourInts)one & (phase >= 1.0f)) | ((FourInts)-one & (phase < 0.0f)));
        return lookup4<Lanes>(table, (Four)((FourInts)(phase - whole) & 0x7fffffff));
    }
    return lookup4<Lanes>(table, (phase - floor4(phase)) + 0.0f);
}

// osc::wrap lane by lane, as sineOfPhase4 takes it before its read.
inline Four wrap4(Four phase) {
    const FourInts inside = (phase >= -1.0f) & (phase < 2.0f);
    if (__builtin_expect(_mm_movemask_ps(__m128(inside)) == 0xf, 1)) {
        const Four one = {1.0f, 1.0f, 1.0f, 1.0f};
        const Four whole = (Four)(((FourInts)one & (phase >= 1.0f)) | ((FourInts)-one & (phase < 0.0f)));
        return (Four)((FourInts)(phase - whole) & 0x7fffffff);
    }
    return (phase - floor4(phase)) + 0.0f;
}

// osc::advance lane by lane. Below 2 the whole number to take off is 1.
inline Four advance4(Four phase, Four increment) {
    phase += increment;
    if (__builtin_expect(_mm_movemask_ps(__m128(phase >= 2.0f)) == 0, 1))
        return select4(phase >= 1.0f, phase - 1.0f, phase);
    const Four zero = {};
    phase = select4(phase >= 1.0f, phase - floor4(phase), phase);
    return select4(phase >= 1.0f, zero, phase);
}

// The eight-lane loads, stores and flush the engines' frames made ahead share (each engine keeps
// its own further eight-lane steps beside them).
namespace eight {
using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

[[gnu::target("avx2")]] inline Eight load8(const float* p) {
    Eight v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::target("avx2")]] inline void store8(float* p, Eight v) { std::memcpy(p, &v, sizeof v); }
[[gnu::target("avx2")]] inline Eight abs8(Eight x) { return (Eight)((EightInts)x & 0x7fffffff); }
// dsp::flush lane by lane, to the bit.
[[gnu::target("avx2")]] inline Eight flush8(Eight x) { return (Eight)((EightInts)x & ~(abs8(x) < 1e-20f)); }
}  // namespace eight

}  // namespace kelvo::osc
