// The drum voice's small pieces, shared with their tests: its power of two, its square wave, its
// filter step, and their forms over four lanes, each lane with the scalar form's bits.
#pragma once

#include <immintrin.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/dsp.h"
#include "engine/oscillator.h"
#include "engine/target_region.h"

namespace kelvo::drum {

// 2^x from the exponent bits and a fifth-order polynomial for the fraction; cheap enough per sample.
inline float fastExp2(float x) {
    x = std::clamp(dsp::finiteOr(x, 0.0f), -30.0f, 30.0f);
    const float fl = std::floor(x);
    const float u = x - fl;
    const std::int32_t e = std::int32_t(fl) + 127;
    const std::uint32_t bits = std::uint32_t(e) << 23;
    float whole;
    std::memcpy(&whole, &bits, sizeof whole);
    const float poly =
        1 + u * (0.6931472f + u * (0.2402265f + u * (0.05550411f + u * (0.00961813f + u * 0.00133336f))));
    return whole * poly;
}

// fastExp2 of an argument known to be finite and within ±30, without the guards; the same bits
// (a floor of -0 read as +0 still gives a fraction of ±0 and so the same power). From 0 up to
// 2^-25 the polynomial's part above 1 is under half a step of 1, so the power is 1: a decayed blip,
// pitch envelope or sweep sits there for most of a hit.
inline float exp2Within(float x) {
    if (x >= 0 && x < 0x1p-25f) return 1;
    std::int32_t i = std::int32_t(x);
    if (float(i) > x) --i;
    const float u = x - float(i);
    const std::uint32_t bits = std::uint32_t(i + 127) << 23;
    float whole;
    std::memcpy(&whole, &bits, sizeof whole);
    const float poly =
        1 + u * (0.6931472f + u * (0.2402265f + u * (0.05550411f + u * (0.00961813f + u * 0.00133336f))));
    return whole * poly;
}

// dsp::flush as a mask in the vector registers: the compiler makes dsp::flush's select a round trip
// through the integer registers, on the filters' feedback paths. The same bits (NaN is no less than
// 1e-20 and passes, as there). The value's own register is taken as the vector, its upper lanes
// as they happen to be: only the lowest is read, and clearing the others cost an instruction.
inline float flushed(float x) {
    __m128 v;
#if defined(__clang__)
    v = _mm_set_ss(x);  // clang's back end cannot tie a float to a vector register
#else
    asm("" : "=x"(v) : "0"(x));
#endif
    const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    return _mm_cvtss_f32(_mm_andnot_ps(_mm_cmplt_ss(magnitude, _mm_set_ss(1e-20f)), v));
}

// dsp::Svf::tick with flushed, and its high-pass and low-pass: the same operations, the same bits.
// A band or low-pass whose high-pass output nobody reads steps without it, and leaves hp as it was.
inline void step(dsp::Svf& f, float x) {
    const float t = x - f.s2;
    f.bp = f.a1 * f.s1 + f.a2 * t;
    f.lp = f.s2 + f.a2 * f.s1 + f.a3 * t;
    f.s1 = flushed(2.0f * f.bp - f.s1);
    f.s2 = flushed(2.0f * f.lp - f.s2);
}
inline void tick(dsp::Svf& f, float x) {
    step(f, x);
    f.hp = x - f.k * f.bp - f.lp;
}
inline float highPass(dsp::Svf& f, float x) {
    tick(f, x);
    return f.hp;
}
inline float lowPass(dsp::Svf& f, float x) {
    step(f, x);
    return f.lp;
}

// A filter's state held in locals over a run of steps, its coefficients read from the filter where
// it stands (a sweep may make them again between two steps): a whole dsp::Svf held in a local went
// through the vector registers lane by lane at every step. step and tick are drum::step and
// drum::tick, the same operations in the same order.
struct SvfState {
    float s1, s2, lp, bp, hp;
    explicit SvfState(const dsp::Svf& f) : s1(f.s1), s2(f.s2), lp(f.lp), bp(f.bp), hp(f.hp) {}
    void step(const dsp::Svf& f, float x) {
        const float t = x - s2;
        bp = f.a1 * s1 + f.a2 * t;
        lp = s2 + f.a2 * s1 + f.a3 * t;
        s1 = flushed(2.0f * bp - s1);
        s2 = flushed(2.0f * lp - s2);
    }
    void tick(const dsp::Svf& f, float x) {
        step(f, x);
        hp = x - f.k * bp - lp;
    }
    void storeTo(dsp::Svf& f) const {
        f.s1 = s1;
        f.s2 = s2;
        f.lp = lp;
        f.bp = bp;
        f.hp = hp;
    }
};

// What a band gives the high-pass after it: its k times its band-pass (the hats').
struct ThroughBand {
    template <typename T>
    T operator()(float k, T bp, T) const {
        return k * bp;
    }
};

// A band-pass into a high-pass, as SvfState::step then SvfState::tick of `feed` (the band's k, bp
// and lp, as ThroughBand takes them) frame after frame, the two side by side: lanes {band's bp, lp,
// high-pass's bp, lp}, the high-pass a frame behind the band it takes from. Each lane takes the
// scalar step's operations in their order (adding -0 leaves a lane as it stands, signed zeros too),
// and the feed its own lane by lane, so the same bits. The coefficients stay as they stand over the
// N frames, but that `remake` makes both filters' again before frame `at`'s steps (a sweep; `at`
// outside the frames: never), which the high-pass, a frame behind, takes from its next step on; the
// high-pass's outputs into y.
template <int N, typename Remake, typename Feed = ThroughBand>
[[gnu::always_inline]] inline void bandIntoHighPass(dsp::Svf& fb, dsp::Svf& fh, const float* x, float* y, int at,
                                                    Remake remake, Feed feed = {}) {
    using dsp::Four;
    if (at == 0) remake();
    SvfState band(fb);
    band.step(fb, x[0]);
    Four ka{fb.a1, fb.a2, fh.a1, fh.a2}, kt{fb.a2, fb.a3, fh.a2, fh.a3};
    float bandK = fb.k, highK = fh.k;
    const Four minusZero{-0.0f, -0.0f, -0.0f, -0.0f};
    Four s{band.s1, band.s2, fh.s1, fh.s2};
    Four c{band.bp, band.lp, fh.bp, fh.lp};
    for (int j = 1; j < N; ++j) {
        const Four bandIn = Four{} + x[j];
        const Four highIn =
            feed(bandK, __builtin_shufflevector(c, c, 0, 0, 0, 0), __builtin_shufflevector(c, c, 1, 1, 1, 1));
        if (j == at) {
            remake();
            ka = Four{fb.a1, fb.a2, ka[2], ka[3]};
            kt = Four{fb.a2, fb.a3, kt[2], kt[3]};
            bandK = fb.k;
        }
        const Four in = __builtin_shufflevector(bandIn, highIn, 0, 1, 4, 5);
        const Four s1 = __builtin_shufflevector(s, s, 0, 0, 2, 2), s2 = __builtin_shufflevector(s, s, 1, 1, 3, 3);
        const Four t = in - s2;
        c = ka * s1 + __builtin_shufflevector(minusZero, s2, 0, 5, 2, 7) + kt * t;
        s = dsp::flush4(2.0f * c - s);
        y[j - 1] = in[2] - highK * c[2] - c[3];
        if (j == at) {
            ka = Four{ka[0], ka[1], fh.a1, fh.a2};
            kt = Four{kt[0], kt[1], fh.a2, fh.a3};
            highK = fh.k;
        }
    }
    fb.s1 = s[0];
    fb.s2 = s[1];
    fb.bp = c[0];
    fb.lp = c[1];
    SvfState high(fh);
    high.s1 = s[2];
    high.s2 = s[3];
    high.tick(fh, feed(bandK, c[0], c[1]));
    y[N - 1] = high.hp;
    high.storeTo(fh);
}
template <int N, typename Feed = ThroughBand>
[[gnu::always_inline]] inline void bandIntoHighPass(dsp::Svf& fb, dsp::Svf& fh, const float* x, float* y,
                                                    Feed feed = {}) {
    bandIntoHighPass<N>(fb, fh, x, y, -1, [] {}, feed);
}

// dsp::clamp4 (std::clamp lane by lane) from a min and a max: minps keeps its second operand unless
// the first is below it, maxps unless the first is above, so NaN and signed zeros pass as std::clamp
// passes them.
inline dsp::Four clampLanes4(dsp::Four v, float lo, float hi) {
    return _mm_max_ps(_mm_set1_ps(lo), _mm_min_ps(_mm_set1_ps(hi), v));
}

// Frames in lanes from four rows: the rows' first (second) lanes as one vector, frame j's in lane j.
inline dsp::Four firstLanes(dsp::Four r0, dsp::Four r1, dsp::Four r2, dsp::Four r3) {
    return _mm_movelh_ps(_mm_unpacklo_ps(r0, r1), _mm_unpacklo_ps(r2, r3));
}
inline dsp::Four secondLanes(dsp::Four r0, dsp::Four r1, dsp::Four r2, dsp::Four r3) {
    return _mm_movehl_ps(_mm_unpacklo_ps(r2, r3), _mm_unpacklo_ps(r0, r1));
}
inline dsp::Four thirdLanes(dsp::Four r0, dsp::Four r1, dsp::Four r2, dsp::Four r3) {
    return _mm_movelh_ps(_mm_unpackhi_ps(r0, r1), _mm_unpackhi_ps(r2, r3));
}
inline dsp::Four fourthLanes(dsp::Four r0, dsp::Four r1, dsp::Four r2, dsp::Four r3) {
    return _mm_movehl_ps(_mm_unpackhi_ps(r2, r3), _mm_unpackhi_ps(r0, r1));
}

// exp2Within lane by lane without its shortcut: the floor from the truncation, one lower where it
// rounded up. From ±0 up to 2^-25 the polynomial itself gives 1, as the shortcut does, so every
// lane has exp2Within's bits.
inline dsp::Four exp2Polynomial4(dsp::Four x) {
    dsp::FourInts i = __builtin_convertvector(x, dsp::FourInts);
    i += __builtin_convertvector(i, dsp::Four) > x;  // a true lane is -1
    const dsp::Four u = x - __builtin_convertvector(i, dsp::Four);
    const dsp::Four whole = dsp::Four((i + 127) << 23);
    const dsp::Four poly =
        1 + u * (0.6931472f + u * (0.2402265f + u * (0.05550411f + u * (0.00961813f + u * 0.00133336f))));
    return whole * poly;
}

// exp2Within lane by lane. Four lanes that all give 1 (a decayed blip or pitch envelope) skip the
// polynomial.
inline dsp::Four exp2Within4(dsp::Four x) {
    const dsp::Four one{1, 1, 1, 1};
    const dsp::FourInts unit = (x >= 0.0f) & (x < 0x1p-25f);
    if (_mm_movemask_ps(dsp::Four(unit)) == 15) return one;
    return dsp::select4(unit, one, exp2Polynomial4(x));
}

// dsp::softClip lane by lane.
inline dsp::Four softClip4(dsp::Four x) {
    return dsp::saturationCurve(clampLanes4(x, -3.0f, 3.0f));
}

// A square wave at phase t with the two-sample correction at both edges.
inline float square(float t, float dt) {
    float sq = t < 0.5f ? 1.0f : -1.0f;
    sq += osc::polyBlep(t, dt);
    float h = t + 0.5f;
    if (h >= 1) h -= 1;
    return sq - osc::polyBlep(h, dt);
}

// osc::advance of four phases with their increments limited to 0..0.45. A phase stays within 0..1,
// so a wrap takes exactly 1 off, as the floor there does.
inline dsp::Four stepped4(dsp::Four p, dsp::Four increments) {
    const dsp::Four q = p + clampLanes4(increments, 0.0f, 0.45f);
    return dsp::select4(q >= 1.0f, q - 1.0f, q);
}

// dsp::psin4 of phases within 0..1, where the floor of p + 0.5 is 1 from 1 up and else 0, so it
// takes a compare in place of the two conversions; each lane has psin's bits.
inline dsp::Four psin4Within(dsp::Four p) {
    const dsp::Four one{1, 1, 1, 1};
    const dsp::Four whole = dsp::Four((dsp::FourInts)one & (p + 0.5f >= 1.0f));
    dsp::Four t = p - whole;
    t = dsp::select4(t > 0.25f, 0.5f - t, dsp::select4(t < -0.25f, -0.5f - t, t));
    const dsp::Four x = dsp::kTwoPi * t;
    const dsp::Four x2 = x * x;
    return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}

// psin4Within over eight lanes, for code built for the wider registers: two sets of four phases
// share each division, and the divider is what a sine's four divisions wait for.
TARVEL_TARGET_BEGIN("avx2")
using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));
[[gnu::always_inline]] inline Eight psin8Within(Eight p) {
    const Eight one{1, 1, 1, 1, 1, 1, 1, 1};
    const Eight whole = Eight((EightInts)one & (p + 0.5f >= 1.0f));
    Eight t = p - whole;
    t = t > 0.25f ? 0.5f - t : (t < -0.25f ? -0.5f - t : t);
    const Eight x = dsp::kTwoPi * t;
    const Eight x2 = x * x;
    return x * (1.0f - x2 / 6.0f * (1.0f - x2 / 20.0f * (1.0f - x2 / 42.0f * (1.0f - x2 / 72.0f))));
}
// psin4Within of two sets of phases at once.
inline void psin4WithinBoth(dsp::Four& a, dsp::Four& b) {
    const Eight s = psin8Within(Eight(_mm256_insertf128_ps(_mm256_castps128_ps256(__m128(a)), __m128(b), 1)));
    a = dsp::Four(_mm256_castps256_ps128(__m256(s)));
    b = dsp::Four(_mm256_extractf128_ps(__m256(s), 1));
}

// The four-lane forms above over eight lanes: the same operations lane by lane, so the same bits.
[[gnu::always_inline]] inline Eight select8(EightInts mask, Eight a, Eight b) {
    return (Eight)(((EightInts)a & mask) | ((EightInts)b & ~mask));
}
[[gnu::always_inline]] inline Eight flush8(Eight x) {
    return select8((Eight)((EightInts)x & 0x7fffffff) < 1e-20f, Eight{}, x);
}
[[gnu::always_inline]] inline Eight clampLanes8(Eight v, float lo, float hi) {
    return _mm256_max_ps(_mm256_set1_ps(lo), _mm256_min_ps(_mm256_set1_ps(hi), v));
}
[[gnu::always_inline]] inline Eight softClip8(Eight x) {
    x = clampLanes8(x, -3.0f, 3.0f);
    const Eight x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}
[[gnu::always_inline]] inline Eight stepped8(Eight p, Eight increments) {
    const Eight q = p + clampLanes8(increments, 0.0f, 0.45f);
    return select8(q >= 1.0f, q - 1.0f, q);
}
[[gnu::always_inline]] inline Eight exp2Polynomial8(Eight x) {
    EightInts i = __builtin_convertvector(x, EightInts);
    i += __builtin_convertvector(i, Eight) > x;  // a true lane is -1
    const Eight u = x - __builtin_convertvector(i, Eight);
    const Eight whole = Eight((i + 127) << 23);
    const Eight poly =
        1 + u * (0.6931472f + u * (0.2402265f + u * (0.05550411f + u * (0.00961813f + u * 0.00133336f))));
    return whole * poly;
}
[[gnu::always_inline]] inline Eight exp2Within8(Eight x) {
    const Eight one{1, 1, 1, 1, 1, 1, 1, 1};
    const EightInts unit = (x >= 0.0f) & (x < 0x1p-25f);
    if (_mm256_movemask_ps(Eight(unit)) == 255) return one;
    return select8(unit, one, exp2Polynomial8(x));
}
[[gnu::always_inline]] inline Eight joined8(dsp::Four low, dsp::Four high) {
    return Eight(_mm256_insertf128_ps(_mm256_castps128_ps256(__m128(low)), __m128(high), 1));
}
// polyBlep4 and square4 (below) over eight lanes.
[[gnu::always_inline]] inline Eight polyBlep8(Eight t, Eight dt) {
    const EightInts rising = t < dt;
    const Eight u = select8(rising, t, t - 1) / dt;
    const Eight up = 2 * u - u * u - 1, down = u * u + 2 * u + 1;
    const Eight zero{};
    const Eight edge = select8(rising, up, select8(t > 1 - dt, down, zero));
    return select8(dt <= 0, zero, edge);
}
[[gnu::always_inline]] inline Eight square8(Eight t, Eight dt) {
    const Eight one{1, 1, 1, 1, 1, 1, 1, 1}, minusOne{-1, -1, -1, -1, -1, -1, -1, -1};
    // A blend of the float constants, which load as they are: the select of integer lanes had
    // each made again in the integer registers at every use.
    const Eight sign = Eight(_mm256_blendv_ps(__m256(minusOne), __m256(one), __m256(Eight(t < 0.5f))));
    Eight h = t + 0.5f;
    h = select8(h >= 1.0f, h - 1, h);
    const Eight late = 1 - dt;
    const EightInts edges = (t < dt) | (t > late) | (h < dt) | (h > late);
    if (_mm256_movemask_ps(Eight(edges)) == 0) return sign;
    return (sign + polyBlep8(t, dt)) - polyBlep8(h, dt);
}
// The squares of four frames of two sets of phases (a hat's four partials and its other two), each
// frame's as square4 gives them, and the phases four steps on as stepped4 takes them: both sets a
// frame as one vector.
inline void squaresOfFour(dsp::Four& low, dsp::Four& high, dsp::Four lowInc, dsp::Four highInc, dsp::Four (&lowSquares)[4],
                          dsp::Four (&highSquares)[4]) {
    const Eight increments = joined8(lowInc, highInc);
    Eight p = joined8(low, high);
    for (int j = 0; j < 4; ++j) {
        const Eight s = square8(p, increments);
        lowSquares[j] = dsp::Four(_mm256_castps256_ps128(__m256(s)));
        highSquares[j] = dsp::Four(_mm256_extractf128_ps(__m256(s), 1));
        p = stepped8(p, increments);
    }
    low = dsp::Four(_mm256_castps256_ps128(__m256(p)));
    high = dsp::Four(_mm256_extractf128_ps(__m256(p), 1));
}
// The squares of four frames of a pair of phases (COWBELL's two, in lanes 0 and 1), each frame's
// pair summed in a lane, as square4 gives them, and the phases four steps on as stepped4 takes
// them: the four frames' pairs as one vector.
inline dsp::Four pairSquaresOfFour(dsp::Four& p, dsp::Four increments) {
    dsp::Four at[4];
    for (int j = 0; j < 4; ++j) {
        at[j] = p;
        p = stepped4(p, increments);
    }
    const __m128 pair = _mm_movelh_ps(__m128(increments), __m128(increments));
    const Eight s = square8(joined8(dsp::Four(_mm_movelh_ps(__m128(at[0]), __m128(at[1]))),
                                    dsp::Four(_mm_movelh_ps(__m128(at[2]), __m128(at[3])))),
                            joined8(dsp::Four(pair), dsp::Four(pair)));
    const __m128 low = _mm256_castps256_ps128(__m256(s)), high = _mm256_extractf128_ps(__m256(s), 1);
    return dsp::Four(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))) +
           dsp::Four(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}
TARVEL_TARGET_END

// osc::polyBlep lane by lane.
inline dsp::Four polyBlep4(dsp::Four t, dsp::Four dt) {
    const dsp::FourInts rising = t < dt;
    const dsp::Four u = dsp::select4(rising, t, t - 1) / dt;
    const dsp::Four up = 2 * u - u * u - 1, down = u * u + 2 * u + 1;
    const dsp::Four zero{};
    const dsp::Four edge = dsp::select4(rising, up, dsp::select4(t > 1 - dt, down, zero));
    return dsp::select4(dt <= 0, zero, edge);
}

// square() lane by lane. Most samples have no lane at an edge, where both corrections are 0 and
// the wave is its sign alone.
inline dsp::Four square4(dsp::Four t, dsp::Four dt) {
    const dsp::Four one{1, 1, 1, 1}, minusOne{-1, -1, -1, -1};
    const dsp::Four sign = dsp::select4(t < 0.5f, one, minusOne);
    dsp::Four h = t + 0.5f;
    h = dsp::select4(h >= 1.0f, h - 1, h);
    const dsp::Four late = 1 - dt;
    const dsp::FourInts edges = (t < dt) | (t > late) | (h < dt) | (h > late);
    if (_mm_movemask_ps(dsp::Four(edges)) == 0) return sign;
    return (sign + polyBlep4(t, dt)) - polyBlep4(h, dt);
}

}  // namespace kelvo::drum
