// TINE oscillator.
#include "engine/oscillators_tine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/oscillator_lanes.h"
#include "engine/target_region.h"

namespace kelvo {

namespace {

using dsp::Four;
using dsp::FourInts;
using dsp::load4;
using dsp::store4;

// Partials near the band edge fade out instead of aliasing.
float edgeFade(float increment) { return std::clamp((0.46f - increment) / 0.08f, 0.0f, 1.0f); }

// osc::same for all four lanes at once: each equal to the bit and none NaN.
bool sameLanes(Four a, Four b) {
    const FourInts held = ((FourInts)a == (FourInts)b) & (a == a);
    return _mm_movemask_ps(__m128(held)) == 0xf;
}

// osc::sineOfPhase4 of four phases, taking the shorter read where all lie in 0..1, as the phases
// stepped by osc::advance4 do: there the wrap is the + 0 alone.
inline Four sinesOfPhases(const float* sine, Four phase) {
    const FourInts inside = (phase >= 0.0f) & (phase < 1.0f);
    if (__builtin_expect(_mm_movemask_ps(__m128(inside)) == 0xf, 1)) return osc::lookup4(sine, phase + 0.0f);
    return osc::sineOfPhase4(sine, phase);
}

// The values made for the inputs: each group again only where its own inputs moved.
[[gnu::noinline]] void makeTine(TineState& state, const OscillatorInput& in, double rate) {
    const float P = in.increment, b = in.brightness;
    const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
    if (!(osc::same(P, state.madeP) && osc::same(e2, state.madeEngine[1]) && osc::same(e4, state.madeEngine[3]))) {
        state.inc = {std::min(P, 0.48f), std::min(P * (2.0f + 0.76f * e2), 0.48f),
                     std::min(P * (4.03f + 1.1f * e4), 0.48f), std::min(P * 6.79f, 0.48f)};
        state.fadeM = edgeFade(state.inc[1]);
        state.fade1 = edgeFade(state.inc[2]);
        state.fade2 = edgeFade(state.inc[3]);
    }
    // TONE slows the decay of the metal: 9.5 per second at 0, 2.5 at 1.
    if (!(osc::same(e1, state.madeEngine[0]) && rate == state.madeRate))
        state.decayStep = float(1.0 - ((1.0 - e1) * 7.0 + 2.5) / rate);
    // The leading factors of the products in renderTine, as they group from the left.
    state.depthC = 0.25f * b * (1.2f * e3 + 0.05f);
    state.depthC2048 = 2048.0f * state.depthC;
    state.levelM = 0.25f * e1 * state.fadeM;
    state.level1 = 0.09f * e4;
    state.level2 = 0.06f * e4;
    state.madeEngine = in.engine;
    state.madeP = P;
    state.madeB = b;
    state.madeRate = rate;
    state.next = TineState::kNone;
    state.heldFor = 0;
}

// The decay after one frame.
inline float decayed(const TineState& state, float D) {
    float next = D * state.decayStep;
    if (std::fabs(next) < 1e-20f || !(next > 0)) next = 0;
    return next;
}

// The phases and decays of the kAhead frames from those now, for held inputs: stepped one frame at
// a time as renderTine steps them. True where every phase lies in 0..1.
[[gnu::always_inline]] inline bool stepAhead(TineState& state, const float* phases) {
    constexpr int n = TineState::kAhead;
    Four phase = load4(phases);
    float D = state.decay;
    const Four inc = load4(state.inc.data());
    // The decays first without the flush: where each comes out 1e-20 or more, the flush took
    // none of them; otherwise they are made again with it.
    const float step = state.decayStep;
    // From phases in 0..1 with steps of 0..0.5 each sum lies below 2, where osc::advance4 takes
    // off 1 at most, and so comes back into 0..1: its test for 2 or more is left out.
    const FourInts inside = (phase >= 0.0f) & (phase < 1.0f) & (inc >= 0.0f) & (inc <= 0.5f);
    const bool within = _mm_movemask_ps(__m128(inside)) == 0xf;
    if (within) {
#pragma GCC unroll 4
        for (int k = 0; k < n; ++k) {
            store4(state.at[std::size_t(k)].data(), phase);
            state.decays[std::size_t(k)] = D;
            D *= step;
            phase += inc;
            phase = dsp::select4(phase >= 1.0f, phase - 1.0f, phase);
        }
    } else {
#pragma GCC unroll 4
        for (int k = 0; k < n; ++k) {
            store4(state.at[std::size_t(k)].data(), phase);
            state.decays[std::size_t(k)] = D;
            D *= step;
            phase = osc::advance4(phase, inc);
        }
    }
    store4(state.at[n].data(), phase);
    state.decays[n] = D;
    FourInts kept = load4(state.decays.data() + 1) >= 1e-20f;
    for (int k = 5; k <= n; k += 4) kept &= load4(state.decays.data() + k) >= 1e-20f;
    if (_mm_movemask_ps(__m128(kept)) != 0xf) [[unlikely]] {
        for (int k = 0; k < n; ++k) state.decays[std::size_t(k + 1)] = decayed(state, state.decays[std::size_t(k)]);
    }
    return within;
}

// kAhead frames from the phases and the decay now, for held inputs: the phases and decays stepped
// as renderTine steps them, then each group of four frames a lane each, every lane taking
// renderTine's steps in its order.
[[gnu::noinline]] void makeAhead(TineState& state, float Q, const float* sine, const float* phases) {
    constexpr int n = TineState::kAhead;
    stepAhead(state, phases);
    // Held in locals: the frames' stores through float pointers would have them read again.
    const float depthC = state.depthC, depthC2048 = state.depthC2048, levelM = state.levelM;
    const float level1 = state.level1, level2 = state.level2, fade1 = state.fade1, fade2 = state.fade2;
    for (int g = 0; g < n; g += 4) {
        __m128 c = __m128(load4(state.at[std::size_t(g)].data())), m = __m128(load4(state.at[std::size_t(g + 1)].data()));
        __m128 p1 = __m128(load4(state.at[std::size_t(g + 2)].data())),
               p2 = __m128(load4(state.at[std::size_t(g + 3)].data()));
        _MM_TRANSPOSE4_PS(c, m, p1, p2);  // now each an oscillator's phases over the four frames
        const Four Ds = load4(state.decays.data() + g);
        const Four q = sinesOfPhases(sine, Four(m)) * Q * Ds;
        const Four phaseC = Four(c);
        // The carrier's read in table units, as osc::sineOfUnits takes it: within 2^-40..4096 the
        // scaled phase less 2048 where it is 2048 or more, read at the scale it is in (a power of
        // two apart, and normal, so scaling it down and up again gives its bits back).
        const Four scaled = 2048.0f * phaseC + depthC2048 * q;
        Four carrier;
        const FourInts inside = (scaled >= 0x1p-40f) & (scaled < 4096.0f);
        if (__builtin_expect(_mm_movemask_ps(__m128(inside)) == 0xf, 1)) {
            const Four twice = {2048.0f, 2048.0f, 2048.0f, 2048.0f}, zero = {};
            const Four x = scaled - dsp::select4(scaled >= 2048.0f, twice, zero);
            carrier = osc::lookup4(sine, x * 0x1p-11f);
        } else {
            for (int l = 0; l < 4; ++l)
                carrier[l] = osc::sineOfModulated(sine, phaseC[l], depthC, depthC2048, q[l]);
        }
        const Four partials = (level1 * sinesOfPhases(sine, Four(p1)) * fade1 +
                               level2 * sinesOfPhases(sine, Four(p2)) * fade2) *
                              Q * Ds;
        store4(state.mids.data() + g, 0.74f * carrier + levelM * q + partials);
    }
}

// makeAhead eight frames to the lanes, for the processors with the wider registers: each lane
// still takes renderTine's steps in its order, so the same bits, in half the vector steps.
TARVEL_TARGET_BEGIN("avx2")
using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

Eight eight(Four low, Four high) { return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7); }
Four lowHalf(Eight v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
Four highHalf(Eight v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

// osc::lookup4 over eight wrapped phases: each lane's two neighbours in one read (no gathers,
// which cost more here than the reads one at a time).
[[gnu::always_inline]] inline Eight lookup8(const float* table, Eight wrapped) {
    using EightUints = std::uint32_t __attribute__((vector_size(32)));
    const Eight x = wrapped * 2048.0f;
    const EightInts i = __builtin_convertvector(x, EightInts) & 2047;
    const Eight f = x - __builtin_convertvector(i, Eight);
    const auto at = (EightUints)i;
    // Two lanes' pairs to a register, the first in its low half and the second in its high one.
    const auto pairs = [&](int k) {
        const __m128 first = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + at[k])));
        return Four(_mm_loadh_pi(first, reinterpret_cast<const __m64*>(table + at[k + 1])));
    };
    // Lanes 0, 1, 4, 5 and 2, 3, 6, 7, so that each half sorts on its own.
    const Eight low = eight(pairs(0), pairs(4));
    const Eight high = eight(pairs(2), pairs(6));
    const Eight a = __builtin_shufflevector(low, high, 0, 2, 8, 10, 4, 6, 12, 14);
    const Eight b = __builtin_shufflevector(low, high, 1, 3, 9, 11, 5, 7, 13, 15);
    return a + f * (b - a);
}

// sinesOfPhases over eight phases.
[[gnu::always_inline]] inline Eight sinesOfPhases8(const float* sine, Eight phase) {
    const EightInts inside = (phase >= 0.0f) & (phase < 1.0f);
    if (__builtin_expect(_mm256_movemask_ps(__m256(inside)) == 0xff, 1)) return lookup8(sine, phase + 0.0f);
    return eight(osc::sineOfPhase4(sine, lowHalf(phase)), osc::sineOfPhase4(sine, highHalf(phase)));
}

[[gnu::noinline]] void makeAheadEncoded(TineState& state, float Q, const float* sine, const float* phases) {
    constexpr int n = TineState::kAhead;
    static_assert(n % 8 == 0);
    const bool within = stepAhead(state, phases);
    const float depthC = state.depthC, depthC2048 = state.depthC2048, levelM = state.levelM;
    const float level1 = state.level1, level2 = state.level2, fade1 = state.fade1, fade2 = state.fade2;
    for (int g = 0; g < n; g += 8) {
        // Frames g..g+3 in the low halves, g+4..g+7 in the high ones, then each half transposed.
        const auto frames = [&](int k) {
            return __m256(
                eight(load4(state.at[std::size_t(g + k)].data()), load4(state.at[std::size_t(g + k + 4)].data())));
        };
        const __m256 r0 = frames(0), r1 = frames(1), r2 = frames(2), r3 = frames(3);
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
        const Eight c = Eight(_mm256_shuffle_ps(t0, t2, 0x44)), m = Eight(_mm256_shuffle_ps(t0, t2, 0xee));
        const Eight p1 = Eight(_mm256_shuffle_ps(t1, t3, 0x44)), p2 = Eight(_mm256_shuffle_ps(t1, t3, 0xee));
        Eight Ds;
        std::memcpy(&Ds, state.decays.data() + g, sizeof Ds);
        // Phases all within 0..1 need no test of each: the wrap is the + 0 alone.
        const auto sinesOf = [&](Eight phase) {
            return within ? lookup8(sine, phase + 0.0f) : sinesOfPhases8(sine, phase);
        };
        const Eight q = sinesOf(m) * Q * Ds;
        const Eight scaled = 2048.0f * c + depthC2048 * q;
        Eight carrier;
        const EightInts inside = (scaled >= 0x1p-40f) & (scaled < 4096.0f);
        if (__builtin_expect(_mm256_movemask_ps(__m256(inside)) == 0xff, 1)) {
            const Eight x = scaled - Eight((EightInts)(Eight{} + 2048.0f) & (scaled >= 2048.0f));
            carrier = lookup8(sine, x * 0x1p-11f);
        } else {
            for (int l = 0; l < 8; ++l) carrier[l] = osc::sineOfModulated(sine, c[l], depthC, depthC2048, q[l]);
        }
        const Eight partials =
            (level1 * sinesOf(p1) * fade1 + level2 * sinesOf(p2) * fade2) * Q * Ds;
        const Eight mids = 0.74f * carrier + levelM * q + partials;
        std::memcpy(state.mids.data() + g, &mids, sizeof mids);
    }
}
TARVEL_TARGET_END

// The frame made ahead from frame k's phases and decay, stepping them on.
[[gnu::always_inline]] inline float handOut(TineState& state, std::size_t k, float* phases, float& side) {
    state.next = std::int32_t(k + 1);
    state.decay = state.decays[k + 1];
    _mm_storeu_ps(phases, _mm_load_ps(state.at[k + 1].data()));
    side = 0;
    return state.mids[k];
}

// Whether the inputs, phases and decay are the bits frame k was made ahead for: those were held,
// so none is NaN, and the same bits say the same.
[[gnu::always_inline]] inline bool madeFor(const TineState& state, std::size_t k, const OscillatorInput& in,
                                           const float* phases) {
    const auto bitsOf = [](auto x) {
        return std::bit_cast<std::conditional_t<sizeof x == 8, std::uint64_t, std::uint32_t>>(x);
    };
    // The state's rows are aligned, so each compare reads them as it goes.
    const auto kept = [](const float* row) { return (FourInts)_mm_load_ps(row); };
    const auto* given = reinterpret_cast<const float*>(&in);
    const FourInts same = ((FourInts)load4(phases) == kept(state.at[k].data())) &
                          ((FourInts)load4(given) == kept(state.aheadIn.data())) &
                          ((FourInts)load4(given + 4) == kept(state.aheadIn.data() + 4));
    return _mm_movemask_ps(__m128(same)) == 0xf && bitsOf(state.decay) == bitsOf(state.decays[k]) &&
           bitsOf(in.rate) == bitsOf(state.aheadRate);
}

// A frame not made ahead, out of line: the frame handed out then keeps no registers.
[[gnu::noinline]] float tineFrame(TineState& state, const OscillatorInput& in, const float* sine, float* phases,
                                  float& side, bool wide) {
    // Past the frames made ahead with every input still held: the next ones at once. Short of
    // them, the frame was not the one made: they are dropped.
    if (state.next <= TineState::kAhead) {
        if (state.next == TineState::kAhead && madeFor(state, std::size_t(TineState::kAhead), in, phases)) [[likely]] {
            if (wide) makeAheadEncoded(state, state.aheadIn[6], sine, phases);
            else makeAhead(state, state.aheadIn[6], sine, phases);
            return handOut(state, 0, phases, side);
        }
        state.next = TineState::kNone;
    }
    const float P = in.increment;
    const float Q = in.velocityBrightness, b = in.brightness;
    const float D = state.decay;
    const double rate = in.rate > 0 ? in.rate : 48000.0;
    // One test for the common case, every input held (the frame writes the engine values as one).
    if (!(sameLanes(load4(in.engine.data()), load4(state.madeEngine.data())) && osc::same(P, state.madeP) &&
          osc::same(b, state.madeB) && rate == state.madeRate)) {
        makeTine(state, in, rate);
    } else {
        // Held for kHeldBefore frames, Q as well (the test above leaves it out): frames ahead.
        if (!osc::same(Q, state.heldQ)) {
            state.heldQ = Q;
            state.heldFor = 0;
        }
        if (++state.heldFor >= TineState::kHeldBefore) {
            state.heldFor = 0;
            std::memcpy(state.aheadIn.data(), &in, sizeof state.aheadIn);
            state.aheadRate = in.rate;
            if (wide) makeAheadEncoded(state, Q, sine, phases);
            else makeAhead(state, Q, sine, phases);
            return handOut(state, 0, phases, side);
        }
    }
    // The modulator's and the partials' sines in one read of the four phases (the carrier's phase
    // waits on the modulator: its lane goes unused).
    const Four phase = load4(phases);
    const Four sines = sinesOfPhases(sine, phase);
    const float q = sines[1] * Q * D;
    const float carrier = osc::sineOfModulated(sine, phase[0], state.depthC, state.depthC2048, q);
    const float partials = (state.level1 * sines[2] * state.fade1 + state.level2 * sines[3] * state.fade2) * Q * D;
    const float m = 0.74f * carrier + state.levelM * q + partials;
    state.decay = decayed(state, D);
    store4(phases, osc::advance4(phase, load4(state.inc.data())));
    side = 0;
    return m;
}

}  // namespace

float renderTineUnmade(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side) {
    return tineFrame(state, in, sine, phases, side, dsp::kAvx2);
}

float renderTineUnmade(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side,
                       bool encoded) {
    return tineFrame(state, in, sine, phases, side, encoded);
}

}  // namespace kelvo
