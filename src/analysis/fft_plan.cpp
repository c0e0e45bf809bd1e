// Table-driven complex and real-input transforms.
#include "analysis/fft_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

#include "analysis/vector_lanes.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kelvo::analysis {

namespace {

// Two neighbouring butterflies at once; each lane does the scalar operations, so the results are
// those of the scalar code.
using Pair = double __attribute__((vector_size(16)));
inline Pair load(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

FftPlan::FftPlan(std::size_t n) : n_(n), reversal_(n), twiddleRe_(n), twiddleIm_(n) {
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
        reversal_[i] = static_cast<std::uint32_t>(j);
    }
    for (std::size_t h = 1; h < n; h <<= 1)
        for (std::size_t k = 0; k < h; ++k) {
            const double angle = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(h);
            twiddleRe_[h + k] = std::cos(angle);
            twiddleIm_[h + k] = std::sin(angle);
        }
}

void FftPlan::forward(double* re, double* im) const {
    for (std::size_t i = 1; i < n_; ++i) {
        const std::size_t j = reversal_[i];
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    butterflies(re, im);
}

void FftPlan::butterflies(double* re, double* im, std::size_t band) const {
    const std::size_t n = n_;
    if (n < 2) return;
    // The first two stages need no products: their twiddles are 1 and -i.
    for (std::size_t s = 0; s < n; s += 2) {
        const double ur = re[s], ui = im[s], vr = re[s + 1], vi = im[s + 1];
        re[s] = ur + vr;
        im[s] = ui + vi;
        re[s + 1] = ur - vr;
        im[s + 1] = ui - vi;
    }
    if (n >= 4) {
        for (std::size_t s = 0; s < n; s += 4) {
            const double ar = re[s], ai = im[s], br = re[s + 1], bi = im[s + 1];
            const double cr = re[s + 2], ci = im[s + 2], dr = im[s + 3], di = -re[s + 3];  // d x -i
            re[s] = ar + cr;
            im[s] = ai + ci;
            re[s + 2] = ar - cr;
            im[s + 2] = ai - ci;
            re[s + 1] = br + dr;
            im[s + 1] = bi + di;
            re[s + 3] = br - dr;
            im[s + 3] = bi - di;
        }
    }
    stages(re, im, 4, band);
}

namespace {

using Quad = double __attribute__((vector_size(32)));
using Oct = double __attribute__((vector_size(64)));
// Loads and stores through references: no function passes a vector by value, so the wide
// vectors never cross a call made without AVX.
template <class V>
[[gnu::always_inline]] inline void loadInto(V& v, const double* p) {
    std::memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void storeFrom(double* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// The stages of half-length `from` (at least the lanes of `V`) up to but not including `to`, `V`
// holding two, four or eight neighbouring butterflies; each lane does the scalar operations, so
// every width gives the same bits.
template <class V>
[[gnu::always_inline]] inline void stagesWith(const double* twiddleRe, const double* twiddleIm, std::size_t n,
                                              double* re, double* im, std::size_t from, std::size_t to,
                                              std::size_t band) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(double);
    for (std::size_t h = from; h < to; h <<= 1) {
        // Two full stages in one pass over the data: the same butterflies in the same order,
        // with half the loads and stores.
        if (2 * h < to && !(band > 0 && band <= h)) {
            const double *tw1r = twiddleRe + h, *tw1i = twiddleIm + h;
            const double *tw2r = twiddleRe + 2 * h, *tw2i = twiddleIm + 2 * h;
            const double *tw3r = twiddleRe + 3 * h, *tw3i = twiddleIm + 3 * h;
            for (std::size_t s = 0; s < n; s += 4 * h) {
                double *a0r = re + s, *a0i = im + s, *b0r = re + s + h, *b0i = im + s + h;
                double *c0r = re + s + 2 * h, *c0i = im + s + 2 * h, *d0r = re + s + 3 * h, *d0i = im + s + 3 * h;
                for (std::size_t k = 0; k < h; k += kLanes) {
                    V w1r, w1i, w2r, w2i, w3r, w3i, ar, ai, br, bi, cr, ci, dr, di;
                    loadInto(w1r, tw1r + k), loadInto(w1i, tw1i + k), loadInto(w2r, tw2r + k);
                    loadInto(w2i, tw2i + k), loadInto(w3r, tw3r + k), loadInto(w3i, tw3i + k);
                    loadInto(ar, a0r + k), loadInto(ai, a0i + k), loadInto(br, b0r + k), loadInto(bi, b0i + k);
                    loadInto(cr, c0r + k), loadInto(ci, c0i + k), loadInto(dr, d0r + k), loadInto(di, d0i + k);
                    // Stage h: (a, b) and (c, d).
                    const V v1r = br * w1r - bi * w1i, v1i = br * w1i + bi * w1r;
                    const V v2r = dr * w1r - di * w1i, v2i = dr * w1i + di * w1r;
                    const V a1r = ar + v1r, a1i = ai + v1i, b1r = ar - v1r, b1i = ai - v1i;
                    const V c1r = cr + v2r, c1i = ci + v2i, d1r = cr - v2r, d1i = ci - v2i;
                    // Stage 2h: (a, c) with twiddle k, (b, d) with twiddle k + h.
                    const V v3r = c1r * w2r - c1i * w2i, v3i = c1r * w2i + c1i * w2r;
                    const V v4r = d1r * w3r - d1i * w3i, v4i = d1r * w3i + d1i * w3r;
                    storeFrom(a0r + k, V(a1r + v3r));
                    storeFrom(a0i + k, V(a1i + v3i));
                    storeFrom(c0r + k, V(a1r - v3r));
                    storeFrom(c0i + k, V(a1i - v3i));
                    storeFrom(b0r + k, V(b1r + v4r));
                    storeFrom(b0i + k, V(b1i + v4i));
                    storeFrom(d0r + k, V(b1r - v4r));
                    storeFrom(d0i + k, V(b1i - v4i));
                }
            }
            h <<= 1;
            continue;
        }
        const double* __restrict wr = twiddleRe + h;
        const double* __restrict wi = twiddleIm + h;
        // A block of 2h needs only its first and last `band` outputs, which come from the low
        // halves of the first `band` butterflies and the high halves of the last `band`.
        const bool pruned = band > 0 && 2 * band <= h;
        for (std::size_t s = 0; s < n; s += 2 * h) {
            double* __restrict lr = re + s;
            double* __restrict li = im + s;
            double* __restrict hr = re + s + h;
            double* __restrict hi = im + s + h;
            if (!pruned) {
                for (std::size_t k = 0; k < h; k += kLanes) {
                    V xr, xi, twr, twi, ur, ui;
                    loadInto(xr, hr + k), loadInto(xi, hi + k), loadInto(twr, wr + k), loadInto(twi, wi + k);
                    loadInto(ur, lr + k), loadInto(ui, li + k);
                    const V vr = xr * twr - xi * twi, vi = xr * twi + xi * twr;
                    storeFrom(lr + k, V(ur + vr));
                    storeFrom(li + k, V(ui + vi));
                    storeFrom(hr + k, V(ur - vr));
                    storeFrom(hi + k, V(ui - vi));
                }
                continue;
            }
            for (std::size_t k = 0; k < band; ++k) {
                const double vr = hr[k] * wr[k] - hi[k] * wi[k];
                const double vi = hr[k] * wi[k] + hi[k] * wr[k];
                lr[k] += vr;
                li[k] += vi;
            }
            for (std::size_t k = h - band; k < h; ++k) {
                const double vr = hr[k] * wr[k] - hi[k] * wi[k];
                const double vi = hr[k] * wi[k] + hi[k] * wr[k];
                hr[k] = lr[k] - vr;
                hi[k] = li[k] - vi;
            }
        }
    }
}

void stagesNarrow(const double* twRe, const double* twIm, std::size_t n, double* re, double* im, std::size_t from,
                  std::size_t band) {
    stagesWith<Pair>(twRe, twIm, n, re, im, from, n, band);
}

[[gnu::target("avx2")]] void stagesWide(const double* twRe, const double* twIm, std::size_t n, double* re, double* im,
                                        std::size_t from, std::size_t band) {
    stagesWith<Quad>(twRe, twIm, n, re, im, from, n, band);
}

// Four butterflies at a time below half-length 16, where a stage's blocks are too short for eight.
[[gnu::target("avx512f")]] void stagesWidest(const double* twRe, const double* twIm, std::size_t n, double* re,
                                             double* im, std::size_t from, std::size_t band) {
    const std::size_t split = std::max(from, std::min<std::size_t>(16, n));
    stagesWith<Quad>(twRe, twIm, n, re, im, from, split, band);
    stagesWith<Oct>(twRe, twIm, n, re, im, split, n, band);
}

}  // namespace

#if defined(__x86_64__)
namespace {

// Four interleaved pairs from p as their first and second values, in lane order 0, 2, 1, 3 (what
// one unpack gives; the rows are put back in place when they are stored).
[[gnu::target("avx2"), gnu::always_inline]] inline void deinterleave(const double* p, Quad& x, Quad& y) {
    const __m256d lo = _mm256_loadu_pd(p), hi = _mm256_loadu_pd(p + 4);
    x = Quad(_mm256_unpacklo_pd(lo, hi));
    y = Quad(_mm256_unpackhi_pd(lo, hi));
}

// Lane k of o0..o3 to out[at[j] .. at[j] + 3], lane k holding position j = 0, 2, 1, 3.
[[gnu::target("avx2"), gnu::always_inline]] inline void storeRows(double* out, const std::uint32_t* at, const Quad& o0,
                                                                  const Quad& o1, const Quad& o2, const Quad& o3) {
    const __m256d t0 = _mm256_unpacklo_pd(__m256d(o0), __m256d(o1)), t1 = _mm256_unpackhi_pd(__m256d(o0), __m256d(o1));
    const __m256d t2 = _mm256_unpacklo_pd(__m256d(o2), __m256d(o3)), t3 = _mm256_unpackhi_pd(__m256d(o2), __m256d(o3));
    _mm256_storeu_pd(out + at[0], _mm256_permute2f128_pd(t0, t2, 0x20));
    _mm256_storeu_pd(out + at[2], _mm256_permute2f128_pd(t1, t3, 0x20));
    _mm256_storeu_pd(out + at[1], _mm256_permute2f128_pd(t0, t2, 0x31));
    _mm256_storeu_pd(out + at[3], _mm256_permute2f128_pd(t1, t3, 0x31));
}

// forwardFrom's first two stages on interleaved input, four values of r at a time.
[[gnu::target("avx2")]] void firstStagesWide(const double* in, const std::uint32_t* reversal, std::size_t quarter,
                                             double* re, double* im) {
    for (std::size_t r = 0; r < quarter; r += 4) {
        Quad ar, ai, br, bi, cr, ci, dr, di;
        deinterleave(in + 2 * r, ar, ai);
        deinterleave(in + 2 * (r + 2 * quarter), br, bi);
        deinterleave(in + 2 * (r + quarter), cr, ci);
        deinterleave(in + 2 * (r + 3 * quarter), dr, di);
        const Quad s0r = ar + br, s0i = ai + bi, s1r = ar - br, s1i = ai - bi;
        const Quad s2r = cr + dr, s2i = ci + di, s3r = cr - dr, s3i = ci - di;
        const Quad t3r = s3i, t3i = -s3r;  // x -i
        storeRows(re, reversal + r, s0r + s2r, s1r + t3r, s0r - s2r, s1r - t3r);
        storeRows(im, reversal + r, s0i + s2i, s1i + t3i, s0i - s2i, s1i - t3i);
    }
}

}  // namespace
#endif

void FftPlan::forwardInterleaved(const double* in, double* re, double* im) const {
#if defined(__x86_64__)
    if (n_ >= 16 && vectorLanes() >= 4) {
        firstStagesWide(in, reversal_.data(), n_ / 4, re, im);
        stages(re, im, 4, 0);
        return;
    }
#endif
    forwardFrom(
        [in](std::size_t m, double& x, double& y) {
            x = in[2 * m];
            y = in[2 * m + 1];
        },
        re, im);
}

void FftPlan::stages(double* re, double* im, std::size_t from, std::size_t band) const {
    const std::size_t lanes = vectorLanes();
    (lanes >= 8   ? stagesWidest
     : lanes >= 4 ? stagesWide
                  : stagesNarrow)(twiddleRe_.data(), twiddleIm_.data(), n_, re, im, from, band);
}

RealFft::RealFft(std::size_t n)
    : n_(n), half_(n / 2), splitRe_(n / 4 + 1), splitIm_(n / 4 + 1), workRe_(n / 2), workIm_(n / 2) {
    for (std::size_t k = 0; k < splitRe_.size(); ++k) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
        splitRe_[k] = std::cos(angle);
        splitIm_[k] = std::sin(angle);
    }
}

namespace {

// The real transform's last step for bin k and its mirror half - k, 0 < k <= half / 2 (at
// half / 2 both are one bin and the second writes win).
inline void splitBin(const double* zr, const double* zi, const double* wr, const double* wi, std::size_t half,
                     std::size_t k, double* re, double* im) {
    const double ar = zr[k], ai = zi[k], br = zr[half - k], bi = -zi[half - k];
    const double er = (ar + br) * 0.5, ei = (ai + bi) * 0.5;
    const double tr = (ai - bi) * 0.5, ti = -(ar - br) * 0.5;  // (a - b) / 2 x -i
    const double orr = tr * wr[k] - ti * wi[k];
    const double oi = tr * wi[k] + ti * wr[k];
    re[k] = er + orr;
    im[k] = ei + oi;
    re[half - k] = er - orr;
    im[half - k] = -(ei - oi);
}

#if defined(__x86_64__)
[[gnu::target("avx2"), gnu::always_inline]] inline void loadReversed(Quad& v, const double* p) {
    v = Quad(_mm256_permute4x64_pd(_mm256_loadu_pd(p), 0x1B));
}
[[gnu::target("avx2"), gnu::always_inline]] inline void storeReversed(double* p, const Quad& v) {
    _mm256_storeu_pd(p, _mm256_permute4x64_pd(__m256d(v), 0x1B));
}

// splitBin for k = 1 .. `end` - 1 (below half / 2), four bins and their four mirrors at a time;
// returns the first k left undone.
[[gnu::target("avx2")]] std::size_t splitWide(const double* zr, const double* zi, const double* wr, const double* wi,
                                              std::size_t half, std::size_t end, double* re, double* im) {
    std::size_t k = 1;
    for (; k + 4 <= end; k += 4) {
        Quad ar, ai, br, bi, sr, si;
        loadInto(ar, zr + k), loadInto(ai, zi + k), loadInto(sr, wr + k), loadInto(si, wi + k);
        loadReversed(br, zr + (half - k - 3));
        loadReversed(bi, zi + (half - k - 3));
        bi = -bi;
        const Quad er = (ar + br) * 0.5, ei = (ai + bi) * 0.5;
        const Quad tr = (ai - bi) * 0.5, ti = -(ar - br) * 0.5;
        const Quad orr = tr * sr - ti * si;
        const Quad oi = tr * si + ti * sr;
        storeFrom(re + k, Quad(er + orr));
        storeFrom(im + k, Quad(ei + oi));
        storeReversed(re + (half - k - 3), Quad(er - orr));
        storeReversed(im + (half - k - 3), Quad(-(ei - oi)));
    }
    return k;
}
#endif

}  // namespace

void RealFft::forward(const double* in, double* re, double* im) {
    const std::size_t half = n_ / 2;
    double* zr = workRe_.data();
    double* zi = workIm_.data();
    // Even samples as the real part, odd ones as the imaginary part.
    if (half >= 4) {
        half_.forwardInterleaved(in, zr, zi);
    } else {
        for (std::size_t m = 0; m < half; ++m) {
            zr[m] = in[2 * m];
            zi[m] = in[2 * m + 1];
        }
        half_.forward(zr, zi);
    }
    // The even samples' transform is the symmetric part, the odd ones' the antisymmetric part.
    re[0] = zr[0] + zi[0];
    im[0] = 0.0;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0;
    std::size_t k = 1;
#if defined(__x86_64__)
    if (vectorLanes() >= 4) k = splitWide(zr, zi, splitRe_.data(), splitIm_.data(), half, half / 2, re, im);
#endif
    for (; k <= half / 2; ++k) splitBin(zr, zi, splitRe_.data(), splitIm_.data(), half, k, re, im);
}

}  // namespace kelvo::analysis
