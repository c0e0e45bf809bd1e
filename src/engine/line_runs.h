// Delay-line reads and writes over the frames of a run, four frames side by side, with the
// samples DelayLine::read, readLinear and write give frame by frame.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/dsp.h"

namespace kelvo::linerun {

using dsp::Four;
using dsp::FourInts;

using dsp::flush4;
using dsp::load4;
using dsp::store4;

inline Four splat(float x) { return Four{x, x, x, x}; }

// std::clamp lane by lane (lo <= hi) as one minps and one maxps: each hands back its second
// operand unless the first compares past it, so NaN and signed zeros come out as std::clamp's.
inline Four between4(Four v, Four lo, Four hi) { return _mm_max_ps(lo, _mm_min_ps(hi, v)); }
inline Four between4(Four v, float lo, float hi) { return between4(v, splat(lo), splat(hi)); }

// dsp::sample lane by lane: non-finite to 0, then std::clamp to ±1000.
inline Four sample4(Four v) { return between4(dsp::finiteOr4(v, 0.0f), -1000.0f, 1000.0f); }

// A left and a right Svf of one design side by side in lanes 0 and 1, each lane with Svf::tick's
// arithmetic; the idle lanes 2 and 3 hold zeros and stay there. The two channels' recursions run
// in one chain of vector steps instead of two of scalar ones.
struct SvfPair {
    Four k, a1, a2, a3, s1, s2, lp, bp, hp;

    // The designs only; the states stay.
    void design(const dsp::Svf& l, const dsp::Svf& r) {
        k = Four{l.k, r.k, l.k, r.k};
        a1 = Four{l.a1, r.a1, 0, 0};
        a2 = Four{l.a2, r.a2, 0, 0};
        a3 = Four{l.a3, r.a3, 0, 0};
    }
    void take(const dsp::Svf& l, const dsp::Svf& r) {
        design(l, r);
        s1 = Four{l.s1, r.s1, 0, 0};
        s2 = Four{l.s2, r.s2, 0, 0};
        lp = Four{l.lp, r.lp, 0, 0};
        bp = Four{l.bp, r.bp, 0, 0};
        hp = Four{l.hp, r.hp, 0, 0};
    }
    void give(dsp::Svf& l, dsp::Svf& r) const {
        l.s1 = s1[0], r.s1 = s1[1];
        l.s2 = s2[0], r.s2 = s2[1];
        l.lp = lp[0], r.lp = lp[1];
        l.bp = bp[0], r.bp = bp[1];
        l.hp = hp[0], r.hp = hp[1];
    }
    [[gnu::always_inline]] void tick(Four x) {
        const Four t = x - s2;
        bp = a1 * s1 + a2 * t;
        lp = s2 + a2 * s1 + a3 * t;
        s1 = flush4(2.0f * bp - s1);
        s2 = flush4(2.0f * lp - s2);
        hp = x - k * bp - lp;
    }
};

// Whether four read indices are one.
inline bool sameWhole(FourInts i) {
    const FourInts first = __builtin_shuffle(i, FourInts{0, 0, 0, 0});
    return _mm_movemask_ps(__m128(i == first)) == 0xf;
}

// DelayLine::read of one line for four consecutive frames: lane j reads at g[j] with the line's
// write index at w + j. Positions that share their whole part (nearly always: they glide far
// slower than a sample a frame) read their taps as four plain loads.
[[gnu::always_inline]] inline Four hermite4(const dsp::DelayLine& line, std::uint32_t w, Four g) {
    g = between4(g, 1.0f, line.maxPosition());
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
[[gnu::always_inline]] inline Four linear4(const dsp::DelayLine& line, std::uint32_t w, Four g) {
    g = between4(g, 0.0f, line.maxPosition());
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
// order of comparisons.
template <class Position>
void rangesAt(const int* marks, int count, Position&& position, ReadSpan* out) {
    Four least = position(marks[0]), most = least;
    for (int j = 1; j < count; ++j) {
        const Four g = position(marks[j]);
        least = dsp::select4(g < least, g, least);
        most = dsp::select4(most < g, g, most);
    }
    for (int j = 0; j < 4; ++j) out[j] = {least[j], most[j]};
}

// One line's reads over the frames [c, end) in groups of four (the last group may reach up to
// three frames past end): emit(k, taps) for the group from frame k, its positions position(k),
// the line's write index at w + k. When every position of the chunk lies in range with one whole
// part (the run's `range` tells), the clamps and whole parts are the same for all and the taps
// are plain loads from one stretch of the line; otherwise each group reads as hermite4 and
// linear4 do.
template <bool kHermite, class Position, class Emit>
[[gnu::always_inline]] inline void readFrames(const dsp::DelayLine& line, std::uint32_t w, int c, int end, ReadSpan range,
                                              Position&& position, Emit&& emit) {
    const float lo = kHermite ? 1.0f : 0.0f, hi = line.maxPosition();
    const std::int32_t whole = std::int32_t(std::clamp(range.least, lo, hi));
    const bool steady = range.least >= lo && range.most <= hi && whole == std::int32_t(range.most);
    const int groups = (end - c + 3) / 4;
    const std::uint32_t p = (w + std::uint32_t(c) - (kHermite ? 3u : 2u) - std::uint32_t(whole)) & line.mask;
    const std::uint32_t span = 4u * std::uint32_t(groups) + (kHermite ? 2u : 0u);
    if (steady && p + span <= line.mask) {
        const float* base = line.data + p;
        const float fi = float(whole);
        for (int k = c; k < end; k += 4, base += 4) {
            const Four t = position(k) - fi;
            if constexpr (kHermite) {
                const Four y2 = load4(base), y1 = load4(base + 1), y0 = load4(base + 2), ym1 = load4(base + 3);
                emit(k, y0 + t * ((y1 - ym1) * 0.5f + t * (ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2 +
                                                           t * (1.5f * (y0 - y1) + (y2 - ym1) * 0.5f))));
            } else {
                const Four y1 = load4(base), y0 = load4(base + 1);
                emit(k, y0 + t * (y1 - y0));
            }
        }
        return;
    }
    for (int k = c; k < end; k += 4) {
        if constexpr (kHermite) emit(k, hermite4(line, w + std::uint32_t(k), position(k)));
        else emit(k, linear4(line, w + std::uint32_t(k), position(k)));
    }
}

// The frames [c, end) of a run written to a line as DelayLine::write writes them, frame k at
// the write index w + k.
inline void writeFrames(dsp::DelayLine& line, std::uint32_t w, const float* values, int c, int end) {
    const std::uint32_t first = (w + std::uint32_t(c)) & line.mask;
    int k = c;
    if (first + std::uint32_t(end - c) <= line.size) {
        float* to = line.data + first;
        for (; k + 4 <= end; k += 4, to += 4) store4(to, flush4(load4(values + k)));
    }
    for (; k < end; ++k) line.data[(w + std::uint32_t(k)) & line.mask] = dsp::flush(values[k]);
}

// Frames per chunk for a line read before the frame writes it: every read must lie behind the
// chunk's own writes, i.e. at least as many samples back as the chunk is long.
inline int readFirstChunk(const dsp::DelayLine& line, ReadSpan range, int n) {
    return int(std::min<std::int32_t>(std::int32_t(std::clamp(range.least, 1.0f, line.maxPosition())), n));
}

// Frames per chunk for a line written before the frame reads it: the chunk's later writes must
// not wrap round onto the oldest sample an earlier frame of it reads (`reach` taps past the index).
inline int writeFirstChunk(const dsp::DelayLine& line, ReadSpan range, float lo, std::int32_t reach, int n) {
    const std::int32_t most = std::int32_t(std::clamp(range.most, lo, line.maxPosition()));
    return int(std::clamp<std::int64_t>(std::int64_t(line.size) - most - reach, 1, n));
}

}  // namespace kelvo::linerun
