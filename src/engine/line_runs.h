// Delay-line reads and writes over the frames of a run, four frames side by side, with the
// samples DelayLine::read, readLinear and write give frame by frame.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/dsp.h"
#include "engine/target_region.h"
#include "engine/wide_sine.h"

namespace kelvo::linerun {

using dsp::Four;
using dsp::FourInts;

using dsp::flush4;
using dsp::load4;
using dsp::store4;

inline Four splat(float x) { return Four{x, x, x, x}; }

// Four rows of four to four columns.
inline void transpose4(Four& r0, Four& r1, Four& r2, Four& r3) {
    const Four t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5), t1 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
    const Four t2 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7), t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
    r0 = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    r1 = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    r2 = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    r3 = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// std::clamp lane by lane (lo <= hi) as one minps and one maxps: each hands back its second
// operand unless the first compares past it, so NaN and signed zeros come out as std::clamp's.
inline Four between4(Four v, Four lo, Four hi) { return _mm_max_ps(lo, _mm_min_ps(hi, v)); }
inline Four between4(Four v, float lo, float hi) { return between4(v, splat(lo), splat(hi)); }

// dsp::sample lane by lane: non-finite to 0, then std::clamp to ±1000.
inline Four sample4(Four v) { return between4(dsp::finiteOr4(v, 0.0f), -1000.0f, 1000.0f); }

// The designs of a high-pass into a low-pass on both sides from frame `first` on: lanes 0 and 1
// the left and right high-passes', 2 and 3 the low-passes'.
struct ChainDesign {
    int first;
    Four k, a1, a2, a3;
};

inline ChainDesign chainDesign(int first, const dsp::Svf& highL, const dsp::Svf& highR, const dsp::Svf& lowL,
                               const dsp::Svf& lowR) {
    return {first, Four{highL.k, highR.k, lowL.k, lowR.k}, Four{highL.a1, highR.a1, lowL.a1, lowR.a1},
            Four{highL.a2, highR.a2, lowL.a2, lowR.a2}, Four{highL.a3, highR.a3, lowL.a3, lowR.a3}};
}

// Appends the design of frame `first` on unless it has the bits of the last one: the frames it
// would start then take those same coefficients, with no change of design in the run.
inline void addDesign(ChainDesign* designs, int& count, int first, const dsp::Svf& highL, const dsp::Svf& highR,
                      const dsp::Svf& lowL, const dsp::Svf& lowR) {
    const ChainDesign d = chainDesign(first, highL, highR, lowL, lowR);
    if (count > 0) {
        const ChainDesign& last = designs[count - 1];
        const auto same = [](Four a, Four b) { return (FourInts)a == (FourInts)b; };
        if (_mm_movemask_ps(__m128(same(d.k, last.k) & same(d.a1, last.a1) & same(d.a2, last.a2) &
                                   same(d.a3, last.a3))) == 0xf)
            return;
    }
    designs[count++] = d;
}

// A high-pass into a low-pass on both sides as one vector: lanes 0 and 1 the high-passes of a
// frame, 2 and 3 the low-passes of the frame before, so the four recursions take one tick a
// frame, each lane with Svf::tick's arithmetic.
struct SvfChain {
    Four k, a1, a2, a3, s1, s2, lp, bp, hp;

    // The states; the designs come with each run. A filter's s1, s2, lp and bp lie side by side,
    // so each filter's four move as one row, transposed to one vector a field and back.
    static_assert(offsetof(dsp::Svf, s2) == offsetof(dsp::Svf, s1) + sizeof(float) &&
                  offsetof(dsp::Svf, lp) == offsetof(dsp::Svf, s1) + 2 * sizeof(float) &&
                  offsetof(dsp::Svf, bp) == offsetof(dsp::Svf, s1) + 3 * sizeof(float));
    void take(const dsp::Svf& highL, const dsp::Svf& highR, const dsp::Svf& lowL, const dsp::Svf& lowR) {
        const auto row = [](const dsp::Svf& f) {
            Four v;
            std::memcpy(&v, reinterpret_cast<const char*>(&f) + offsetof(dsp::Svf, s1), sizeof v);
            return v;
        };
        s1 = row(highL);
        s2 = row(highR);
        lp = row(lowL);
        bp = row(lowR);
        transpose4(s1, s2, lp, bp);
        hp = Four{highL.hp, highR.hp, lowL.hp, lowR.hp};
    }
    void give(dsp::Svf& highL, dsp::Svf& highR, dsp::Svf& lowL, dsp::Svf& lowR) const {
        Four rows[4] = {s1, s2, lp, bp};
        transpose4(rows[0], rows[1], rows[2], rows[3]);
        dsp::Svf* to[4] = {&highL, &highR, &lowL, &lowR};
        for (int j = 0; j < 4; ++j) {
            std::memcpy(reinterpret_cast<char*>(to[j]) + offsetof(dsp::Svf, s1), &rows[j], sizeof rows[j]);
            to[j]->hp = hp[j];
        }
    }
    [[gnu::always_inline]] void tick(Four x) {
        const Four t = x - s2;
        bp = a1 * s1 + a2 * t;
        lp = s2 + a2 * s1 + a3 * t;
        s1 = flush4(2.0f * bp - s1);
        s2 = flush4(2.0f * lp - s2);
        hp = x - k * bp - lp;
    }
    // A tick whose lanes where `hold` is set leave every value as it was.
    void tickHolding(Four x, FourInts hold) {
        const Four was[5] = {s1, s2, lp, bp, hp};
        tick(x);
        s1 = dsp::select4(hold, was[0], s1);
        s2 = dsp::select4(hold, was[1], s2);
        lp = dsp::select4(hold, was[2], lp);
        bp = dsp::select4(hold, was[3], bp);
        hp = dsp::select4(hold, was[4], hp);
    }
    // Lanes 0 and 1 the designs of frame f, 2 and 3 those of frame f - 1.
    void designFor(int f, const ChainDesign* designs, int count) {
        int now = 0, before = 0;
        while (now + 1 < count && designs[now + 1].first <= f) ++now;
        while (before + 1 < count && designs[before + 1].first <= f - 1) ++before;
        const ChainDesign &a = designs[now], &b = designs[before];
        k = __builtin_shufflevector(a.k, b.k, 0, 1, 6, 7);
        a1 = __builtin_shufflevector(a.a1, b.a1, 0, 1, 6, 7);
        a2 = __builtin_shufflevector(a.a2, b.a2, 0, 1, 6, 7);
        a3 = __builtin_shufflevector(a.a3, b.a3, 0, 1, 6, 7);
    }
    // Frames [c, end) of both sides through both filters, as highPass then lowPass frame by frame;
    // the outputs may overwrite the inputs. `designs` holds every design from frame c on, in order.
    // kWide: in a run built for the wide registers, where the four frames a pass tick as fourFramesWide.
    template <bool kWide = false>
    void run(const float* inL, const float* inR, float* outL, float* outR, int c, int end, const ChainDesign* designs,
             int count) {
        if (end <= c) return;
        // Nearly every run: one design over frames that come in whole fours.
        if constexpr (kWide)
            if (count == 1 && (end - c) % 4 == 0) {
                wholeFoursWide(*this, inL, inR, outL, outR, c, end, designs[0], std::bool_constant<kWide>{});
                return;
            }
        // A design reaches lanes 0 and 1 on its first frame and lanes 2 and 3 one frame later:
        // the first frame past f where either half changes. The first design holds from the
        // first frame in both halves.
        const auto changeAfter = [designs, count](int f) {
            for (int j = 1; j < count; ++j) {
                if (designs[j].first > f) return designs[j].first;
                if (designs[j].first + 1 > f) return designs[j].first + 1;
            }
            return std::numeric_limits<int>::max();
        };
        const FourInts keepLow = {0, 0, -1, -1}, keepHigh = {-1, -1, 0, 0};
        // The first frame's high-passes alone.
        designFor(c, designs, count);
        tickHolding(Four{inL[c], inR[c], 0, 0}, keepLow);
        // The frames between two changes take no check for one.
        int change = changeAfter(c);
        for (int f = c + 1; f < end;) {
            if (f == change) {
                designFor(f, designs, count);
                change = changeAfter(f);
            }
            const int stop = std::min(end, change);
            // The tag makes the call wait for the wide form, declared below with the wide registers.
            if constexpr (kWide) f = fourFramesWide(*this, inL, inR, outL, outR, f, stop, std::bool_constant<kWide>{});
            else f = fourFrames(inL, inR, outL, outR, f, stop, [this](Four x) { tick(x); });
            for (; f < stop; ++f) {
                tick(__builtin_shufflevector(Four{inL[f], inR[f], 0, 0}, hp, 0, 1, 4, 5));
                outL[f - 1] = lp[2];
                outR[f - 1] = lp[3];
            }
        }
        // The last frame's low-passes alone.
        designFor(end, designs, count);
        tickHolding(__builtin_shufflevector(Four{}, hp, 0, 1, 4, 5), keepHigh);
        outL[end - 1] = lp[2];
        outR[end - 1] = lp[3];
    }
    // Frames [f, stop) four a pass, through tick(x) for each: their inputs in two loads and their
    // outputs in two stores, each output one frame behind its input (in place, every input is
    // loaded first). Returns the first frame left.
    template <class Tick>
    [[gnu::always_inline]] int fourFrames(const float* inL, const float* inR, float* outL, float* outR, int f, int stop,
                                          Tick&& tick) {
        for (; f + 4 <= stop; f += 4) {
            const Four l = load4(inL + f), r = load4(inR + f);
            const Four first = __builtin_shufflevector(l, r, 0, 4, 1, 5),
                       last = __builtin_shufflevector(l, r, 2, 6, 3, 7);
            tick(__builtin_shufflevector(first, hp, 0, 1, 4, 5));
            const Four out0 = lp;
            tick(__builtin_shufflevector(first, hp, 2, 3, 4, 5));
            const Four out01 = __builtin_shufflevector(out0, lp, 2, 6, 3, 7);
            tick(__builtin_shufflevector(last, hp, 0, 1, 4, 5));
            const Four out2 = lp;
            tick(__builtin_shufflevector(last, hp, 2, 3, 4, 5));
            const Four out23 = __builtin_shufflevector(out2, lp, 2, 6, 3, 7);
            store4(outL + f - 1, __builtin_shufflevector(out01, out23, 0, 1, 4, 5));
            store4(outR + f - 1, __builtin_shufflevector(out01, out23, 2, 3, 6, 7));
        }
        return f;
    }
};

// Whether four read indices are one.
inline bool sameWhole(FourInts i) {
    const FourInts first = __builtin_shufflevector(i, i, 0, 0, 0, 0);
    return _mm_movemask_ps(__m128(i == first)) == 0xf;
}

// DelayLine::read of one line for four consecutive frames: lane j reads at g[j] with the line's
// write index at w + j. Positions that share their whole part (nearly always: they glide far
// slower than a sample a frame) read their taps as four plain loads. `top` is the line's
// maxPosition(), kept by the caller: the line's size is read back after every store to a float
// (which may alias it), and its conversion redone.
[[gnu::always_inline]] inline Four hermite4(const dsp::DelayLine& line, float top, std::uint32_t w, Four g) {
    g = between4(g, 1.0f, top);
    const FourInts i = __builtin_convertvector(g, FourInts);
    const Four t = g - __builtin_convertvector(i, Four);
    Four ym1, y0, y1, y2;
    const std::uint32_t p = (w - 3 - std::uint32_t(i[0])) & line.mask;
    if (sameWhole(i) && p + 6 <= line.mask) {
        y2 = load4(line.data + p);
        y1 = load4(line.data + p + 1);
        y0 = load4(line.data + p + 2);
        ym1 = load4(line.data + p + 3);
    } else {
        for (int j = 0; j < 4; ++j) {
            const std::uint32_t newest = w + std::uint32_t(j) - 1 - std::uint32_t(i[j]);
            ym1[j] = line.data[(newest + 1) & line.mask];
            y0[j] = line.data[newest & line.mask];
            y1[j] = line.data[(newest - 1) & line.mask];
            y2[j] = line.data[(newest - 2) & line.mask];
        }
    }
    return y0 + t * ((y1 - ym1) * 0.5f + t * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 +
                                              t * (1.5f * (y0 - y1) + (y2 - ym1) * 0.5f)));
}

// readLinearTaps' read for four consecutive frames, as hermite4.
[[gnu::always_inline]] inline Four linear4(const dsp::DelayLine& line, float top, std::uint32_t w, Four g) {
    g = between4(g, 0.0f, top);
    const FourInts i = __builtin_convertvector(g, FourInts);
    const Four t = g - __builtin_convertvector(i, Four);
    Four y0, y1;
    const std::uint32_t p = (w - 2 - std::uint32_t(i[0])) & line.mask;
    if (sameWhole(i) && p + 4 <= line.mask) {
        y1 = load4(line.data + p);
        y0 = load4(line.data + p + 1);
    } else {
        for (int j = 0; j < 4; ++j) {
            const std::uint32_t newest = w + std::uint32_t(j) - 1 - std::uint32_t(i[j]);
            y0[j] = line.data[newest & line.mask];
            y1[j] = line.data[(newest - 1) & line.mask];
        }
    }
    return y0 + t * (y1 - y0);
}

// The least and the most of a run's read positions of one line.
struct ReadSpan {
    float least, most;
};

// The range of positions that glide by a fixed step between control steps: each segment's
// extremes are its first and last frames (a float sum of one step only ever moves one way).
template <class Position>
ReadSpan rangeAt(const int* marks, int count, Position&& position) {
    ReadSpan r{position(marks[0]), position(marks[0])};
    for (int j = 1; j < count; ++j) {
        const float g = position(marks[j]);
        r.least = std::min(r.least, g);
        r.most = std::max(r.most, g);
    }
    return r;
}

// rangeAt for four positions side by side: out[j] takes lane j's least and most, in rangeAt's
// order of comparisons (minps and maxps hand back their second operand unless the first
// compares past it, as std::min and std::max do).
template <class Position>
void rangesOf(const int* marks, int count, Position&& position, Four& least, Four& most) {
    least = position(marks[0]);
    most = least;
    for (int j = 1; j < count; ++j) {
        const Four g = position(marks[j]);
        least = _mm_min_ps(g, least);
        most = _mm_max_ps(g, most);
    }
}
template <class Position>
void rangesAt(const int* marks, int count, Position&& position, ReadSpan* out) {
    Four least, most;
    rangesOf(marks, count, position, least, most);
    for (int j = 0; j < 4; ++j) out[j] = {least[j], most[j]};
}

// Hermite taps of four consecutive frames from one stretch of a line: the frame of lane j reads
// base[j..j + 3], its oldest sample first, at fraction t[j].
[[gnu::always_inline]] inline Four hermiteStretch(const float* base, Four t) {
    const Four y2 = load4(base), y1 = load4(base + 1), y0 = load4(base + 2), ym1 = load4(base + 3);
    return y0 + t * ((y1 - ym1) * 0.5f + t * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 +
                                              t * (1.5f * (y0 - y1) + (y2 - ym1) * 0.5f)));
}

// Linear taps of four consecutive frames from one stretch of a line, as hermiteStretch.
[[gnu::always_inline]] inline Four linearStretch(const float* base, Four t) {
    const Four y1 = load4(base), y0 = load4(base + 1);
    return y0 + t * (y1 - y0);
}

// Eight frames a vector, for runs in the three-operand encoding, where the wide registers are:
// each lane with the four-frame forms' arithmetic. Built for those registers, so they are inlined
// only once a run's body is in code built for them too.
using dsp::wide::Eight;
using dsp::wide::EightInts;
TARVEL_TARGET_BEGIN("avx2")
// A store typed as floats, not memcpy's store of bytes: then it cannot alias the lines' sizes,
// masks and pointers, which a run need not read again after it. The load is typed too: one
// through memcpy may pass through the stack where many vectors are live.
using EightUnaligned = float __attribute__((vector_size(32), aligned(4)));
inline Eight load8(const float* p) { return *reinterpret_cast<const EightUnaligned*>(p); }
inline void store8(float* p, Eight v) { *reinterpret_cast<EightUnaligned*>(p) = v; }
inline Eight splat8(float x) { return Eight{x, x, x, x, x, x, x, x}; }
// flush4 and between4 over eight lanes.
inline Eight flush8(Eight x) {
    const EightInts tiny = (Eight)((EightInts)x & 0x7fffffff) < 1e-20f;
    return (Eight)((EightInts)x & ~tiny);
}
// As between4: minps hands back hi only where hi < v, maxps lo only where lo > the least.
inline Eight between8(Eight v, float lo, float hi) {
    return Eight(_mm256_max_ps(__m256(splat8(lo)), _mm256_min_ps(__m256(splat8(hi)), __m256(v))));
}
// sample4 over eight lanes.
inline Eight sample8(Eight v) {
    const EightInts finite = (Eight)((EightInts)v & 0x7fffffff) <= std::numeric_limits<float>::max();
    return between8(dsp::wide::select8(finite, v, Eight{}), -1000.0f, 1000.0f);
}
// hermiteStretch and linearStretch for eight consecutive frames.
inline Eight hermiteStretch(const float* base, Eight t) {
    const Eight y2 = load8(base), y1 = load8(base + 1), y0 = load8(base + 2), ym1 = load8(base + 3);
    return y0 + t * ((y1 - ym1) * 0.5f +
                     t * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 + t * (1.5f * (y0 - y1) + (y2 - ym1) * 0.5f)));
}
inline Eight linearStretch(const float* base, Eight t) {
    const Eight y1 = load8(base), y0 = load8(base + 1);
    return y0 + t * (y1 - y0);
}
// Two vectors of four as one of eight, and its halves.
inline Eight joined(Four low, Four high) { return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7); }
inline Four lowHalf(Eight v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
inline Four highHalf(Eight v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
// SvfChain::fourFrames with both states in one vector, s1 low and s2 high, so their updates and
// flushes take one operation each: lane by lane tick's arithmetic (-0 + v is v for every v, so the
// band-passes' sums start as the low-passes' do). Each spread of a half is one shuffle.
inline int fourFramesWide(SvfChain& chain, const float* inL, const float* inR, float* outL, float* outR, int f,
                          int stop, std::true_type) {
    __m256 states = __m256(joined(chain.s1, chain.s2));
    const __m256 a12 = __m256(joined(chain.a1, chain.a2)), a23 = __m256(joined(chain.a2, chain.a3));
    const __m256 negativeZero = _mm256_set1_ps(-0.0f);
    f = chain.fourFrames(inL, inR, outL, outR, f, stop, [&](Four x) {
        const __m256 wideX = _mm256_insertf128_ps(_mm256_castps128_ps256(__m128(x)), __m128(x), 1);
        const Eight t = Eight(wideX) - Eight(_mm256_permute2f128_ps(states, states, 0x11));
        const Eight firsts = Eight(_mm256_blend_ps(states, negativeZero, 0x0f));
        const Eight both = (firsts + Eight(a12) * Eight(_mm256_permute2f128_ps(states, states, 0x00))) + Eight(a23) * t;
        states = __m256(flush8(2.0f * both - Eight(states)));
        chain.bp = lowHalf(both);
        chain.lp = Four(_mm256_extractf128_ps(__m256(both), 1));
        chain.hp = x - chain.k * chain.bp - chain.lp;
    });
    chain.s1 = lowHalf(Eight(states));
    chain.s2 = highHalf(Eight(states));
    return f;
}
// SvfChain::run<true> over frames [c, end), end - c a whole number of fours, all of them of the
// one design: the first frame's high-passes alone, then four ticks a pass as fourFramesWide, the
// last pass ending on the last frame's low-passes alone, so no later frame ticks by itself.
// Each tick lane by lane tick's arithmetic, and each held lane as tickHolding leaves it.
inline void wholeFoursWide(SvfChain& chain, const float* inL, const float* inR, float* outL, float* outR, int c,
                           int end, const ChainDesign& design, std::true_type) {
    chain.k = design.k;
    chain.a1 = design.a1;
    chain.a2 = design.a2;
    chain.a3 = design.a3;
    __m256 states = __m256(joined(chain.s1, chain.s2));
    const __m256 a12 = __m256(joined(chain.a1, chain.a2)), a23 = __m256(joined(chain.a2, chain.a3));
    const __m256 negativeZero = _mm256_set1_ps(-0.0f);
    const Four k = chain.k;
    Four bp = chain.bp, lp = chain.lp, hp = chain.hp;
    const auto tick = [&](Four x) __attribute__((always_inline)) {
        const __m256 wideX = _mm256_insertf128_ps(_mm256_castps128_ps256(__m128(x)), __m128(x), 1);
        const Eight t = Eight(wideX) - Eight(_mm256_permute2f128_ps(states, states, 0x11));
        const Eight firsts = Eight(_mm256_blend_ps(states, negativeZero, 0x0f));
        const Eight both = (firsts + Eight(a12) * Eight(_mm256_permute2f128_ps(states, states, 0x00))) + Eight(a23) * t;
        states = __m256(flush8(2.0f * both - Eight(states)));
        bp = lowHalf(both);
        lp = Four(_mm256_extractf128_ps(__m256(both), 1));
        hp = x - k * bp - lp;
    };
    // A tick whose lanes in `hold` (of four; the states' both halves) keep their values.
    const auto tickHolding = [&](Four x, auto hold) __attribute__((always_inline)) {
        constexpr int kHold = decltype(hold)::value;
        const __m256 wasStates = states;
        const Four wasBp = bp, wasLp = lp, wasHp = hp;
        tick(x);
        states = _mm256_blend_ps(states, wasStates, kHold | kHold << 4);
        bp = Four(_mm_blend_ps(__m128(bp), __m128(wasBp), kHold));
        lp = Four(_mm_blend_ps(__m128(lp), __m128(wasLp), kHold));
        hp = Four(_mm_blend_ps(__m128(hp), __m128(wasHp), kHold));
    };
    tickHolding(Four{inL[c], inR[c], 0, 0}, std::integral_constant<int, 0xc>{});
    int f = c + 1;
    for (; f + 4 <= end; f += 4) {
        const Four l = load4(inL + f), r = load4(inR + f);
        const Four first = __builtin_shufflevector(l, r, 0, 4, 1, 5), last = __builtin_shufflevector(l, r, 2, 6, 3, 7);
        tick(__builtin_shufflevector(first, hp, 0, 1, 4, 5));
        const Four out0 = lp;
        tick(__builtin_shufflevector(first, hp, 2, 3, 4, 5));
        const Four out01 = __builtin_shufflevector(out0, lp, 2, 6, 3, 7);
        tick(__builtin_shufflevector(last, hp, 0, 1, 4, 5));
        const Four out2 = lp;
        tick(__builtin_shufflevector(last, hp, 2, 3, 4, 5));
        const Four out23 = __builtin_shufflevector(out2, lp, 2, 6, 3, 7);
        store4(outL + f - 1, __builtin_shufflevector(out01, out23, 0, 1, 4, 5));
        store4(outR + f - 1, __builtin_shufflevector(out01, out23, 2, 3, 6, 7));
    }
    // f is end - 3: the inputs of the last three frames, loaded from the frame before them so
    // no load reaches past the run, then the last frame's low-passes with the high-passes held.
    {
        const Four l = load4(inL + f - 1), r = load4(inR + f - 1);
        const Four first = __builtin_shufflevector(l, r, 1, 5, 2, 6), last = __builtin_shufflevector(l, r, 3, 7, 3, 7);
        tick(__builtin_shufflevector(first, hp, 0, 1, 4, 5));
        const Four out0 = lp;
        tick(__builtin_shufflevector(first, hp, 2, 3, 4, 5));
        const Four out01 = __builtin_shufflevector(out0, lp, 2, 6, 3, 7);
        tick(__builtin_shufflevector(last, hp, 0, 1, 4, 5));
        const Four out2 = lp;
        tickHolding(__builtin_shufflevector(Four{}, hp, 0, 1, 4, 5), std::integral_constant<int, 0x3>{});
        const Four out23 = __builtin_shufflevector(out2, lp, 2, 6, 3, 7);
        store4(outL + f - 1, __builtin_shufflevector(out01, out23, 0, 1, 4, 5));
        store4(outR + f - 1, __builtin_shufflevector(out01, out23, 2, 3, 6, 7));
    }
    chain.s1 = lowHalf(Eight(states));
    chain.s2 = highHalf(Eight(states));
    chain.bp = bp;
    chain.lp = lp;
    chain.hp = hp;
}
// A width's loads, stores, splats and clamps, told by a pointer to one of its vectors, so a
// run's generic lambdas never take or give a vector of eight themselves.
inline Eight loadAs(const Eight*, const float* p) { return load8(p); }
inline void storeAs(float* p, Eight v) { store8(p, v); }
inline Eight splatAs(const Eight*, float x) { return splat8(x); }
inline Eight clamped(Eight v, float lo, float hi) { return between8(v, lo, hi); }
TARVEL_TARGET_END
[[gnu::always_inline]] inline Four loadAs(const Four*, const float* p) { return load4(p); }
[[gnu::always_inline]] inline void storeAs(float* p, Four v) { store4(p, v); }
[[gnu::always_inline]] inline Four splatAs(const Four*, float x) { return splat(x); }
[[gnu::always_inline]] inline Four clamped(Four v, float lo, float hi) { return between4(v, lo, hi); }

// When every position of the frames [c, end) of a run lies in range with one whole part (the
// run's `range` tells), the clamps and whole parts are the same for all and the taps are plain
// loads from one stretch of the line: where that stretch starts (the frame c group's oldest
// tap), with `whole` the shared whole part; else nullptr. `top` the line's maxPosition().
template <bool kHermite>
[[gnu::always_inline]] inline const float* steadyStretch(const dsp::DelayLine& line, float top, std::uint32_t w, int c,
                                                         int end, ReadSpan range, float& whole) {
    const float lo = kHermite ? 1.0f : 0.0f, hi = top;
    const std::int32_t at = std::int32_t(std::clamp(range.least, lo, hi));
    const bool steady = range.least >= lo && range.most <= hi && at == std::int32_t(range.most);
    const int groups = (end - c + 3) / 4;
    const std::uint32_t p = (w + std::uint32_t(c) - (kHermite ? 3u : 2u) - std::uint32_t(at)) & line.mask;
    const std::uint32_t span = 4u * std::uint32_t(groups) + (kHermite ? 2u : 0u);
    whole = float(at);
    return steady && p + span <= line.mask ? line.data + p : nullptr;
}

// steadyStretch for four reads side by side, lane j's range from least[j] to most[j] in a line
// whose maxPosition() is top[j], write index w[j] and mask mask[j]: each steady lane's stretch
// starts at data + offsets[j] with whole[j] its whole part, in steadyStretch's arithmetic; the
// bits of the steady lanes come back.
using FourUints = std::uint32_t __attribute__((vector_size(16)));
// Four addresses, and the masks that pick among them.
using FourAddresses = std::uintptr_t __attribute__((vector_size(4 * sizeof(std::uintptr_t))));
using FourLongs = std::int64_t __attribute__((vector_size(4 * sizeof(std::int64_t))));
inline FourUints loadUints(const std::uint32_t* p) {
    FourUints v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// `inRange`, where given, takes the bits of every lane that reads one whole part in range, its
// stretch past the line's end or not (a caller may copy one that wraps).
template <bool kHermite>
[[gnu::always_inline]] inline int steadyStretchesOf(Four top, FourUints w, FourUints mask, int c, int end, Four least,
                                                    Four most, float* whole, std::uint32_t* offsets,
                                                    int* inRange = nullptr) {
    const FourInts at = __builtin_convertvector(between4(least, splat(kHermite ? 1.0f : 0.0f), top), FourInts);
    const FourInts steady =
        (least >= (kHermite ? 1.0f : 0.0f)) & (most <= top) & (at == __builtin_convertvector(most, FourInts));
    const int groups = (end - c + 3) / 4;
    const FourUints p = (w + std::uint32_t(c) - (kHermite ? 3u : 2u) - (FourUints)at) & mask;
    const std::uint32_t span = 4u * std::uint32_t(groups) + (kHermite ? 2u : 0u);
    // p is at most the mask, far under 2^31, so its reach compares as a signed number.
    const FourInts reach = (FourInts)(p + span);
    store4(whole, __builtin_convertvector(at, Four));
    std::memcpy(offsets, &p, sizeof p);
    if (inRange) *inRange = _mm_movemask_ps(__m128(steady));
    return _mm_movemask_ps(__m128(steady & (reach <= (FourInts)mask)));
}

// steadyStretchesOf for four reads of one line.
template <bool kHermite>
[[gnu::always_inline]] inline int steadyStretches(const dsp::DelayLine& line, float top, std::uint32_t w, int c,
                                                  int end, Four least, Four most, float* whole,
                                                  std::uint32_t* offsets) {
    return steadyStretchesOf<kHermite>(splat(top), FourUints{} + w, FourUints{} + line.mask, c, end, least, most,
                                       whole, offsets);
}

// One line's reads over the frames [c, end) in groups of four (the last group may reach up to
// three frames past end): emit(k, taps) for the group from frame k, its positions position(k),
// the line's write index at w + k. A steady stretch reads as plain loads; otherwise each group
// reads as hermite4 and linear4 do.
template <bool kHermite, class Position, class Emit>
[[gnu::always_inline]] inline void readFrames(const dsp::DelayLine& line, float top, std::uint32_t w, int c, int end,
                                              ReadSpan range, Position&& position, Emit&& emit) {
    float fi = 0;
    if (const float* base = steadyStretch<kHermite>(line, top, w, c, end, range, fi)) {
        for (int k = c; k < end; k += 4, base += 4) {
            const Four t = position(k) - fi;
            if constexpr (kHermite) emit(k, hermiteStretch(base, t));
            else emit(k, linearStretch(base, t));
        }
        return;
    }
    for (int k = c; k < end; k += 4) {
        if constexpr (kHermite) emit(k, hermite4(line, top, w + std::uint32_t(k), position(k)));
        else emit(k, linear4(line, top, w + std::uint32_t(k), position(k)));
    }
}

// The frames [c, end) of a run flushed into one stretch of a line that does not wrap, from `to`
// on, four frames a store.
inline void writeFours(float* to, const float* values, int c, int end) {
    int k = c;
    for (; k + 4 <= end; k += 4, to += 4) store4(to, flush4(load4(values + k)));
    for (; k < end; ++k, ++to) *to = dsp::flush(values[k]);
}

// The frames [c, end) of a run written to a line as DelayLine::write writes them, frame k at
// the write index w + k: as two stretches where they wrap, up to the line's end and on from its
// start, each four frames a store. Out of line: the wide runs call it only where their writes wrap, and
// its loops in line would crowd a run's registers.
[[gnu::noinline]] inline void writeFrames(dsp::DelayLine& line, std::uint32_t w, const float* values, int c, int end) {
    const std::uint32_t first = (w + std::uint32_t(c)) & line.mask;
    const int split = c + int(std::min(line.size - first, std::uint32_t(end - c)));
    writeFours(line.data + first, values, c, split);
    writeFours(line.data, values, split, end);
}

// Four floats copied as they are. The empty asm keeps GCC from turning a loop of these into a
// memcpy call, far dearer than the few loads and stores a stretch copies.
inline void copy4(float* to, const float* from) {
    Four v = load4(from);
    asm("" : "+x"(v));
    store4(to, v);
}

// `count` samples of a ring of mask + 1 from index `first` on, copied into `to` in ring order:
// up to the ring's end, then on from its start, four samples a copy where four are left.
inline void copyRound(const float* data, std::uint32_t mask, std::uint32_t first, int count, float* to) {
    const int before = int(std::min(mask + 1 - first, std::uint32_t(count)));
    const auto copy = [](float* into, const float* from, int samples) {
        int k = 0;
        for (; k + 4 <= samples; k += 4) copy4(into + k, from + k);
        for (; k < samples; ++k) into[k] = from[k];
    };
    copy(to, data + first, before);
    copy(to + before, data, count - before);
}

// Frames per chunk for a line read before the frame writes it: every read must lie behind the
// chunk's own writes, i.e. at least as many samples back as the chunk is long.
inline int readFirstChunk(float top, ReadSpan range, int n) {
    return int(std::min<std::int32_t>(std::int32_t(std::clamp(range.least, 1.0f, top)), n));
}

// Frames per chunk for a line written before the frame reads it: the chunk's later writes must
// not wrap round onto the oldest sample an earlier frame of it reads (`reach` taps past the index).
inline int writeFirstChunk(const dsp::DelayLine& line, float top, ReadSpan range, float lo, std::int32_t reach,
                           int n) {
    const std::int32_t most = std::int32_t(std::clamp(range.most, lo, top));
    return int(std::clamp<std::int64_t>(std::int64_t(line.size) - most - reach, 1, n));
}

// The wide forms below are called from plain code: in a three-operand run they are all
// inlined, so no call passes a vector, and in a plain one they are never reached.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The reads of frames [c, end) from one steady stretch starting at base, whole part fi, eight
// frames a step (a last step of four where no more are left).
template <bool kHermite, class Position, class Emit>
[[gnu::always_inline]] inline void stretchRun(const float* base, float fi, int c, int end, Position&& position,
                                              Emit&& emit) {
    int k = c;
    for (; k + 4 < end; k += 8, base += 8) {
        Eight at;
        position(k, at);
        const Eight t = at - fi;
        if constexpr (kHermite) emit(k, hermiteStretch(base, t));
        else emit(k, linearStretch(base, t));
    }
    if (k < end) {
        Four at;
        position(k, at);
        const Four t = at - fi;
        if constexpr (kHermite) emit(k, hermiteStretch(base, t));
        else emit(k, linearStretch(base, t));
    }
}

// readFrames, where `wide` and every frame reads one steady stretch eight frames a step (a last
// step of four where no more are left), else as readFrames. position(k, t) sets t and emit(k, taps)
// takes it, either width.
template <bool kHermite, class Position, class Emit>
[[gnu::always_inline]] inline auto readRun(bool wide, const dsp::DelayLine& line, float top, std::uint32_t w, int c,
                                           int end, ReadSpan range, Position&& position, Emit&& emit) {
    if (wide) {
        float fi = 0;
        if (const float* base = steadyStretch<kHermite>(line, top, w, c, end, range, fi)) {
            stretchRun<kHermite>(base, fi, c, end, position, emit);
            return;
        }
    }
    readFrames<kHermite>(
        line, top, w, c, end, range,
        [&](int k) {
            Four at;
            position(k, at);
            return at;
        },
        emit);
}

// Frames [c, end) a group at a time, group(k, lanes) with lanes a null pointer to the group's
// vector type: eight frames where `wide` and more than four are left, else four (the last group
// may reach up to three frames past end).
template <class Group>
[[gnu::always_inline]] inline void groups(bool wide, int c, int end, Group&& group) {
    int k = c;
    if (wide)
        for (; k + 4 < end; k += 8) group(k, static_cast<const Eight*>(nullptr));
    for (; k < end; k += 4) group(k, static_cast<const Four*>(nullptr));
}

// The frames [c, end) of a run flushed into one stretch of a line that does not wrap, from `to`
// on, eight frames a store.
[[gnu::always_inline]] inline void writeStretch(float* to, const float* values, int c, int end) {
    int k = c;
    for (; k + 8 <= end; k += 8, to += 8) store8(to, flush8(load8(values + k)));
    for (; k + 4 <= end; k += 4, to += 4) store4(to, flush4(load4(values + k)));
    for (; k < end; ++k, ++to) *to = dsp::flush(values[k]);
}

// writeFrames, eight frames a store where `wide`.
[[gnu::always_inline]] inline void writeRun(bool wide, dsp::DelayLine& line, std::uint32_t w, const float* values,
                                            int c, int end) {
    if (wide) {
        const std::uint32_t first = (w + std::uint32_t(c)) & line.mask;
        if (first + std::uint32_t(end - c) <= line.size) {
            writeStretch(line.data + first, values, c, end);
            return;
        }
    }
    writeFrames(line, w, values, c, end);
}

#pragma GCC diagnostic pop

}  // namespace kelvo::linerun
