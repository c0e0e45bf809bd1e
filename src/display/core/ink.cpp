// The ink targets' span blending into colour buffers and the grey surface.
#include "display/core/ink.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/core/surface.h"

namespace kelvo::display {

namespace {

// Weight of one pixel: coverage times the span's strength, at most 1; 0 for anything not
// positive (NaN included) so a pixel is never pushed away from the ink.
inline float weightOf(std::uint16_t coverage, float s) {
    const float w = static_cast<float>(coverage) * s;
    if (!(w > 0.0f)) return 0.0f;
    return w < 1.0f ? w : 1.0f;
}

// Eight coverage values at once are all zero: a run the span can skip.
inline bool eightClear(const std::uint16_t* c) {
    std::uint64_t a, b;
    std::memcpy(&a, c, 8);
    std::memcpy(&b, c + 4, 8);
    return (a | b) == 0;
}

inline int blendValue(float w, int ink, int old) {
    return static_cast<int>(w * static_cast<float>(ink - old) + static_cast<float>(old) + 0.5f);
}

// The grey level a pixel of level old takes under coverage c: the same blend as weightOf and
// blendValue, without branches. A weight of 0 leaves old and a weight of 1 gives level exactly.
inline int greyOf(std::uint16_t c, float s, int level, int old) {
    float w = static_cast<float>(c) * s;
    w = w > 0.0f ? w : 0.0f;
    w = w < 1.0f ? w : 1.0f;
    const int v = blendValue(w, level, old);
    return v < 0 ? 0 : (v > 15 ? 15 : v);
}

// Blends n whole bytes (2n pixels, the high nibble first) under c[0 .. 2n - 1].
inline void blendPairs(std::uint8_t* bytes, const std::uint16_t* c, int n, float s, int level) {
    for (int i = 0; i < n; ++i) {
        const int b = bytes[i];
        const int hi = greyOf(c[2 * i], s, level, b >> 4);
        const int lo = greyOf(c[2 * i + 1], s, level, b & 15);
        bytes[i] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
}

// Blends whole groups of four bytes (eight pixels) of the n, skipping groups with no coverage;
// answers how many bytes it took. The arithmetic is greyOf's, lane by lane: max_ps(w, 0) is
// w > 0 ? w : 0 and min_ps(w, 1) is w < 1 ? w : 1.
inline int blendQuads(std::uint8_t* bytes, const std::uint16_t* c, int n, float s, int level) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), nibble = _mm_set1_epi16(15), low = _mm_set1_epi32(0xFFFF);
    const __m128i levels = _mm_set1_epi32(level);
    const __m128 scale = _mm_set1_ps(s), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const auto blend4 = [&](__m128i cov, __m128i old) {
        __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(cov), scale);
        w = _mm_min_ps(_mm_max_ps(w, _mm_setzero_ps()), one);
        const __m128 step = _mm_cvtepi32_ps(_mm_sub_epi32(levels, old));
        return _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w, step), _mm_cvtepi32_ps(old)), half));
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i cov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 2 * i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(cov, zero)) == 0xFFFF) continue;
        std::int32_t packed;
        std::memcpy(&packed, bytes + i, 4);
        const __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero);  // four bytes as 16 bits
        // Old levels in pixel order: the high nibble of each byte, then its low one.
        const __m128i old = _mm_unpacklo_epi16(_mm_srli_epi16(wide, 4), _mm_and_si128(wide, nibble));
        const __m128i first = blend4(_mm_unpacklo_epi16(cov, zero), _mm_unpacklo_epi16(old, zero));
        const __m128i second = blend4(_mm_unpackhi_epi16(cov, zero), _mm_unpackhi_epi16(old, zero));
        __m128i v = _mm_packs_epi32(first, second);
        v = _mm_min_epi16(_mm_max_epi16(v, zero), nibble);
        // Lane k of 32 bits holds pixel 2k low and pixel 2k + 1 high: one byte each.
        const __m128i byte = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 4), _mm_srli_epi32(v, 16));
        const __m128i out = _mm_packus_epi16(_mm_packs_epi32(byte, zero), zero);
        packed = _mm_cvtsi128_si32(out);
        std::memcpy(bytes + i, &packed, 4);
    }
    return i;
#else
    int i = 0;
    for (; i + 4 <= n; i += 4)
        if (!eightClear(c + 2 * i)) blendPairs(bytes + i, c + 2 * i, 4, s, level);
    return i;
#endif
}

}  // namespace

RgbTarget::RgbTarget(std::uint8_t* rgba, int widthPixels, int heightPixels, int strideBytes, ScreenInk ink,
                     std::uint8_t highlight)
    : pixels(rgba), stride(strideBytes), screenInk(ink), highlightMask(highlight) {
    width = widthPixels;
    height = heightPixels;
    clipX1 = widthPixels;
    clipY1 = heightPixels;
}

void RgbTarget::span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) {
    if (pixels == nullptr || coverage == nullptr || x1 <= x0) return;
    if (ink >= 1 && ink <= 4 && (highlightMask >> (ink - 1) & 1) != 0) ink = 5;
    ink = drawnInk(ink);
    InkColour colour = inkColours[ink];
    if (screenInk == ScreenInk::MONO) {
        const auto grey = static_cast<std::uint8_t>(inkLevels[ink] * 17);
        colour = {grey, grey, grey};
    }
    const float s = strength / 4096.0f;
    std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = x0; x < x1; ++x) {
        if (x + 8 <= x1 && eightClear(coverage + (x - x0))) {
            x += 7;
            continue;
        }
        const std::uint16_t c = coverage[x - x0];
        if (c == 0) continue;
        const float w = weightOf(c, s);
        if (w <= 0.0f) continue;
        std::uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 4;
        if (w >= 1.0f) {
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            continue;
        }
        p[0] = static_cast<std::uint8_t>(blendValue(w, colour.r, p[0]));
        p[1] = static_cast<std::uint8_t>(blendValue(w, colour.g, p[1]));
        p[2] = static_cast<std::uint8_t>(blendValue(w, colour.b, p[2]));
    }
}

GrayTarget::GrayTarget(Surface& s) : surface(&s) {
    width = s.width;
    height = s.height;
    clipX0 = s.clipX0;
    clipY0 = s.clipY0;
    clipX1 = s.clipX1;
    clipY1 = s.clipY1;
}

void GrayTarget::span(int y, int x0, int x1, const std::uint16_t* coverage, std::uint8_t ink, float strength) {
    if (surface == nullptr || surface->pixels == nullptr || coverage == nullptr) return;
    const Surface& s = *surface;
    // The surface's clip, kept inside its own size so a stray clip never reaches past the rows.
    const int cy0 = std::max(s.clipY0, 0), cy1 = std::min(s.clipY1, s.height);
    const int cx0 = std::max(s.clipX0, 0), cx1 = std::min(s.clipX1, s.width);
    if (y < cy0 || y >= cy1) return;
    const int from = std::max(x0, cx0), to = std::min(x1, cx1);
    if (to <= from) return;
    const int level = inkLevels[drawnInk(ink)];
    const float st = strength / 4096.0f;
    std::uint8_t* row = s.pixels + static_cast<std::ptrdiff_t>(y) * s.stride;
    const std::uint16_t* c = coverage + (from - x0);  // c[i] belongs to pixel from + i
    int x = from;
    if (x & 1) {  // the low nibble of a byte whose high one lies outside
        std::uint8_t& byte = row[x >> 1];
        byte = static_cast<std::uint8_t>((byte & 0xF0) | greyOf(c[0], st, level, byte & 15));
        ++x;
        ++c;
    }
    // Whole bytes, sixteen pixels at a time; a run with no coverage is skipped whole.
    const int pairs = (to - x) >> 1;
    std::uint8_t* bytes = row + (x >> 1);
    const int i = blendQuads(bytes, c, pairs, st, level);
    blendPairs(bytes + i, c + 2 * i, pairs - i, st, level);
    x += 2 * pairs;
    if (x < to) {  // the high nibble of a byte whose low one lies outside
        std::uint8_t& byte = row[x >> 1];
        byte = static_cast<std::uint8_t>((byte & 0x0F) | (greyOf(c[2 * pairs], st, level, byte >> 4) << 4));
    }
}

}  // namespace kelvo::display
