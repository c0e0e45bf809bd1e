// The Canvas: segment lists rasterised to exact per-pixel coverage, and even-odd polygon fills.
#include "display/core/canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvo::display {

namespace {

// Turns lines and polygons into coverage per pixel, one row at a time, and hands each covered run
// to the target's span. stroke sets the line width, queues segments directly or through dashes,
// and calls flush, which sorts them by top edge and sweeps down the rows, keeping the highest
// coverage per column. fill borrows the same segment array for polygon edges and sums area from
// four sample lines per row. Both work in the shared coverage buffer, which must be zero again
// before the next row starts.
constexpr float kBound = 1000000.0f;  // pixels; geometry beyond is dropped, never converted to int
// Size of the crossing list for one sample line in fill, and the number of active edges up to
// which fill reads crossings from its sweep list.
constexpr int kFillCrossings = 64;
// A piece of huge length with a tiny dash period would walk for ever; no picture needs more
// pattern steps than this in one call.
constexpr int kDashSteps = 1 << 16;

inline bool usable(float v) { return std::isfinite(v) && std::fabs(v) <= kBound; }

// Pixel rectangle with exclusive right and bottom ends. limit is the right end for strokes:
// coverage is indexed from x0, and stopping there keeps the index below kCanvasColumns.
struct Clip {
    int x0, y0, x1, y1, limit;
};

// The target's clip, kept inside the target so a stray clip never sends a span past its buffer.
Clip clipOf(const InkTarget& t) {
    // A clip from -5 to 900 on a target 800 wide becomes 0 to 800. A clip wholly outside gives x1
    // <= x0 or y1 <= y0, which flush and fill test before drawing.
    Clip c{std::max(t.clipX0, 0), std::max(t.clipY0, 0), std::min(t.clipX1, t.width), std::min(t.clipY1, t.height), 0};
    c.limit = std::min(c.x0 + kCanvasColumns, c.x1);
    return c;
}

// The negated test also sends NaN to 0. Callers skip the span at 0 but still clear their coverage.
inline float strengthOf(float alpha, float opacity) {
    const float s = alpha * opacity;
    if (!(s > 0.0f)) return 0.0f;
    return s < 1.0f ? s : 1.0f;
}

// One segment on one row, as the coverage of its columns needs it.
struct SegmentRow {
    float x0, dx, dy;  // start and end minus start, pixels
    float along;       // row offset from the start times dy
    float dyRow;       // row centre minus the start's y
    float inv;         // 1 / squared length, 0 for a dot
    float reach;       // half width plus half a pixel
    float w0, wd;      // weight at the start and its change to the end
    float thin;        // coverage factor of a thin line
};

// Coverage (0..4096) of column x by the segment; a pixel out of reach comes out 0. Written
// without branches: below 1 the value truncates to 0, as it does for a weight of 0 or NaN.
inline int columnCoverage(const SegmentRow& r, int x) {
    const float px = static_cast<float>(x) + 0.5f;
    const float rx = px - r.x0;
    // t is the nearest point on the segment as a fraction of its length. For a start at x 2, dx 8,
    // dy 0 and column 5, rx is 3.5 and t is 3.5 * 8 / 64 = 0.4375. A dot has inv 0, so t stays 0
    // and distances are taken from its start.
    float t = (rx * r.dx + r.along) * r.inv;
    t = t > 0.0f ? t : 0.0f;
    t = t < 1.0f ? t : 1.0f;
    const float ex = rx - t * r.dx, ey = r.dyRow - t * r.dy;
    // Coverage falls from 1 to 0 over one pixel around the edge. With a half width of 0.5 the
    // reach is 1, so a centre 0.5 away gets 0.5, which becomes 2048 at full weight. Because t is
    // clamped, line ends come out round.
    float cov = r.reach - std::sqrt(ex * ex + ey * ey);
    cov = cov > 0.0f ? cov : 0.0f;
    cov = cov < 1.0f ? cov : 1.0f;
    float v = (r.w0 + r.wd * t) * r.thin * cov * 4096.0f + 0.5f;
    v = v > 0.0f ? v : 0.0f;
    v = v < 4096.0f ? v : 4096.0f;
    return static_cast<int>(v);
}

// Raises slots[0 .. n - 1] (columns start ..) to the segment's coverage; true when any column
// had some. Four columns at a time where the vector unit allows, in the same arithmetic.
bool rowCoverage(const SegmentRow& r, int start, int n, std::uint16_t* slots) {
    int k = 0;
    int any = 0;
#if defined(__SSE2__)
    const __m128 x0 = _mm_set1_ps(r.x0), dx = _mm_set1_ps(r.dx), dy = _mm_set1_ps(r.dy);
    const __m128 along = _mm_set1_ps(r.along), inv = _mm_set1_ps(r.inv), dyRow = _mm_set1_ps(r.dyRow);
    const __m128 reach = _mm_set1_ps(r.reach), w0 = _mm_set1_ps(r.w0), wd = _mm_set1_ps(r.wd);
    const __m128 thin = _mm_set1_ps(r.thin);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 full = _mm_set1_ps(4096.0f);
    const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));  // unsigned max by signed max
    __m128i seen = _mm_setzero_si128();
    __m128i column = _mm_setr_epi32(start, start + 1, start + 2, start + 3);
    // Each pass reads and writes exactly four slots, so nothing past n is touched: with n = 10 it
    // handles 8 and leaves 2 to the scalar loop.
    for (; k + 4 <= n; k += 4) {
        // max_ps(a, b) is a > b ? a : b and min_ps(a, b) is a < b ? a : b, as in columnCoverage.
        const __m128 rx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(column), half), x0);
        column = _mm_add_epi32(column, _mm_set1_epi32(4));
        __m128 t = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(rx, dx), along), inv);
        t = _mm_min_ps(_mm_max_ps(t, zero), one);
        const __m128 ex = _mm_sub_ps(rx, _mm_mul_ps(t, dx)), ey = _mm_sub_ps(dyRow, _mm_mul_ps(t, dy));
        __m128 cov = _mm_sub_ps(reach, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey))));
        cov = _mm_min_ps(_mm_max_ps(cov, zero), one);
        const __m128 weight = _mm_mul_ps(_mm_add_ps(w0, _mm_mul_ps(wd, t)), thin);
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(weight, cov), full), half);
        v = _mm_min_ps(_mm_max_ps(v, zero), full);
        const __m128i value = _mm_cvttps_epi32(v);
        seen = _mm_or_si128(seen, value);
        // Values are at most 4096, so the signed pack does not saturate them. Flipping the top bit
        // of both operands, and of the result again, makes the signed maximum order them as
        // unsigned numbers.
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(value, value), sign);
        std::uint16_t* at = slots + k;
        const __m128i old = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), sign);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_xor_si128(_mm_max_epi16(old, packed), sign));
    }
    // A mask of 0xFFFF means all four lanes of seen stayed zero, so no column gained coverage.
    any = _mm_movemask_epi8(_mm_cmpeq_epi32(seen, _mm_setzero_si128())) != 0xFFFF ? 1 : 0;
#endif
    for (; k < n; ++k) {
        const int value = columnCoverage(r, start + k);
        // The maximum, not the sum, keeps joints even: where two segments of one stroke give 2048
        // and 3000, the slot holds 3000.
        if (value > slots[k]) slots[k] = static_cast<std::uint16_t>(value);
        any |= value;
    }
    return any != 0;
}

}  // namespace

// X and Y are written even when the answer is false, so callers must check it before using them. A
// NaN scale or offset is refused here too.
bool Canvas::mapPoint(float x, float y, float& X, float& Y) const {
    X = x * scale + offsetX;
    Y = y * scale + offsetY;
    return usable(X) && usable(Y);
}

// Takes points already in pixels. halfWidth goes into the stored pad here and is subtracted from
// it again in flush, so it must not change between the two.
void Canvas::addMapped(float X0, float Y0, float X1, float Y1, float w0, float w1) {
    if (count < 0) count = 0;  // a count set from outside never indexes before the records
    if (count >= kCanvasSegments) return;
    // The first two terms widen the bounds against float rounding, which grows with the
    // coordinates: at 1024 with a half width of 0.5 the reach is 0.0078125 + 0.03125 + 1 =
    // 1.0390625. Extra columns cost little, as columnCoverage gives them 0.
    const float reach = std::max({std::fabs(X0), std::fabs(Y0), std::fabs(X1), std::fabs(Y1)}) * (1.0f / 131072.0f) +
                        0.03125f + halfWidth + 0.5f;
    if (!(reach <= kBound)) return;  // a NaN or absurd half width
    const auto weight = [](float w) { return w > 1.0f ? 1.0f : (w > 0.0f ? w : 0.0f); };
    segments[count++] = CanvasSegment{
        .x0 = X0,
        .y0 = Y0,
        .dx = X1 - X0,
        .dy = Y1 - Y0,
        .yMin = std::min(Y0, Y1) - reach,
        .yMax = std::max(Y0, Y1) + reach,
        .w0 = weight(w0),
        .w1 = weight(w1),
        .pad = reach,
    };
}

// A segment with either end unusable is dropped whole, not shortened to the bound.
void Canvas::segment(float x0, float y0, float x1, float y1, float w0, float w1) {
    if (count >= kCanvasSegments) return;
    float X0, Y0, X1, Y1;
    if (!mapPoint(x0, y0, X0, Y0) || !mapPoint(x1, y1, X1, Y1)) return;
    addMapped(X0, Y0, X1, Y1, w0, w1);
}

void Canvas::stroke(const float* points, int n, std::uint8_t ink, bool closed, float width, float alpha, float dash,
                    float gap, float phase) {
    if (points == nullptr || n < 1 || !(alpha > 0.002f)) return;
    // Segments queued earlier and not flushed are discarded, as they would otherwise be drawn with
    // this stroke's width and ink.
    count = 0;
    const float g = std::isfinite(width) ? std::max(width, 0.0f) * widthScale : 0.0f;
    // A line thinner than a pixel is drawn one pixel wide and fainter: a scaled width of 0.4 gives
    // halfWidth 0.5 and thinAlpha 0.4, while 3 gives 1.5 and 1.
    halfWidth = g < 1.0f ? 0.5f : g * 0.5f;
    thinAlpha = std::min(g, 1.0f);
    if (!(thinAlpha >= 0.0f)) thinAlpha = 0.0f;  // a NaN width scale
    if (dash > 0.0f || gap > 0.0f) {
        dashes(points, n, closed, dash, gap, phase);
    } else if (n == 1) {
        segment(points[0], points[1], points[0], points[1], 1.0f, 1.0f);
    } else {
        for (int i = 1; i < n; ++i)
            segment(points[2 * i - 2], points[2 * i - 1], points[2 * i], points[2 * i + 1], 1.0f, 1.0f);
        // With two points the closing segment would only retrace the first, so closing starts at
        // three.
        if (closed && n > 2) segment(points[2 * n - 2], points[2 * n - 1], points[0], points[1], 1.0f, 1.0f);
    }
    flush(ink, alpha);
}

// Lengths are measured in the units of the points, before mapping. The position p in the pattern
// carries over corners: with dash 6 and gap 4, a piece 8 long ends at p = 8, and the next piece
// starts with 2 of gap left.
void Canvas::dashes(const float* points, int n, bool closed, float dash, float gap, float phase) {
    if (points == nullptr || n < 2) return;
    const int pieces = (closed && n >= 3) ? n : n - 1;
    dash = dash > 0.0f ? dash : 0.0f;
    // The smallest gap keeps the period above zero, which fmod and the loop below need. A NaN gap
    // passes through max and is caught by the next test.
    const float period = dash + std::max(gap, 0.01f);
    if (!std::isfinite(period)) return;
    // A negative phase wraps into the period: -3 with a period of 10 becomes 7.
    float p = std::isfinite(phase) ? std::fmod(phase, period) : 0.0f;
    if (p < 0.0f) p += period;
    // Counts steps over all pieces of the call, not per piece.
    int steps = 0;
    for (int k = 0; k < pieces && count < kCanvasSegments; ++k) {
        const float ax = points[2 * k], ay = points[2 * k + 1];
        const int b = (k + 1) % n;
        const float bx = points[2 * b], by = points[2 * b + 1];
        const float L = std::hypot(bx - ax, by - ay);
        if (!(L > 0.0f) || !std::isfinite(L)) continue;
        const float ux = (bx - ax) / L, uy = (by - ay) / L;
        float c = 0.0f;
        while (c < L && count < kCanvasSegments && steps++ < kDashSteps) {
            float e;
            if (p < dash) {
                e = std::min(L - c, dash - p);
                segment(ax + ux * c, ay + uy * c, ax + ux * (c + e), ay + uy * (c + e), 1.0f, 1.0f);
            } else {
                // With dash 0 the branch above is not taken, so each period starts with a
                // zero-length segment, which is drawn as a dot.
                if (dash == 0.0f && p == 0.0f) segment(ax + ux * c, ay + uy * c, ax + ux * c, ay + uy * c, 1.0f, 1.0f);
                e = std::min(L - c, period - p);
            }
            if (!(c + e > c)) break;  // no progress left in float precision
            c += e;
            p += e;
            // Snaps a sum that rounding left just short of the period, which would otherwise add a
            // tiny extra gap step.
            if (p >= period - 0.000001f) p = 0.0f;
        }
    }
}

// Draws the queued segments and leaves count at 0 on each way out, so the next shape starts empty.
void Canvas::flush(std::uint8_t ink, float alpha) {
    if (count <= 0) {
        count = 0;
        return;
    }
    if (target == nullptr) {
        count = 0;
        return;
    }
    const int total = std::min<int>(count, kCanvasSegments);
    // Sorting lets the sweep admit segments with a single advancing index. It loses the order of
    // adding, which does not matter to a maximum.
    std::sort(segments, segments + total,
              [](const CanvasSegment& a, const CanvasSegment& b) { return a.yMin < b.yMin; });
    float bottom = segments[0].yMax;
    for (int i = 1; i < total; ++i) bottom = std::max(bottom, segments[i].yMax);
    const Clip clip = clipOf(*target);
    if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) {
        count = 0;
        return;
    }
    const int rowFrom = std::max(static_cast<int>(std::floor(segments[0].yMin)), clip.y0);
    const int rowTo = std::min(static_cast<int>(std::ceil(bottom)), clip.y1);
    const float strength = strengthOf(alpha, opacity);
    // The true reach without the rounding margin: pad decides which pixels are visited, this
    // decides how much they are covered.
    const float reachAdd = halfWidth + 0.5f;

    // What each segment needs on every row, worked out once: its length, the reciprocal of its
    // squared length and the half width of its band across a row.
    float inverses[kCanvasSegments];
    float bands[kCanvasSegments];
    for (int i = 0; i < total; ++i) {
        const CanvasSegment& s = segments[i];
        const float len2 = s.dx * s.dx + s.dy * s.dy;
        const float length = std::sqrt(len2);
        inverses[i] = len2 > 1e-12f ? 1.0f / len2 : 0.0f;
        // Half the horizontal run within pad of a sloped line, plus the rounding margin: for dx 3,
        // dy 4 and pad 1 the run is 1 * 5 / 4 = 1.25. Nearly level segments store 0, and the row
        // loop skips the band by the same 0.001 test.
        bands[i] = std::fabs(s.dy) > 0.001f ? (s.pad - halfWidth - 0.5f) + s.pad * length / std::fabs(s.dy) : 0.0f;
    }
    const float thin = thinAlpha;

    int active[kCanvasSegments];
    int activeCount = 0;
    int next = 0;
    for (int y = rowFrom; y < rowTo; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        while (next < total && segments[next].yMin <= py) active[activeCount++] = next++;
        // Compacts the active list in place, dropping segments that end above this row centre.
        int kept = 0;
        for (int i = 0; i < activeCount; ++i)
            if (!(py > segments[active[i]].yMax)) active[kept++] = active[i];
        activeCount = kept;
        if (activeCount == 0) continue;

        // Starts reversed, so a row where nothing is covered fails the test before the span.
        int touchedFrom = clip.limit, touchedTo = clip.x0;  // end exclusive
        for (int i = 0; i < activeCount; ++i) {
            const CanvasSegment& s = segments[active[i]];
            const float sx = s.x0, sdx = s.dx, sdy = s.dy;
            float left = std::min(sx, sx + sdx) - s.pad;
            float right = std::max(sx, sx + sdx) + s.pad;
            if (std::fabs(sdy) > 0.001f) {
                // m is where the line crosses the row centre. Limiting the columns to the band
                // around it spares a long diagonal from visiting its whole width on each row.
                const float m = sx + sdx * (py - s.y0) / sdy;
                const float h = bands[active[i]];
                left = std::max(left, m - h);
                right = std::min(right, m + h);
            }
            if (!(right > left)) continue;
            const int start = std::clamp(static_cast<int>(std::floor(left)), clip.x0, clip.limit);
            // The far right is compared as a float before any conversion to int. Otherwise floor
            // plus one gives the exclusive end: 7.3 becomes 8.
            const int end = right >= static_cast<float>(clip.limit)
                                ? clip.limit
                                : std::clamp(static_cast<int>(std::floor(right)) + 1, clip.x0, clip.limit);
            if (end <= start) continue;
            const float inv = inverses[active[i]];
            const float w0 = s.w0, wd = s.w1 - s.w0;
            const float dyRow = py - s.y0;
            const float along = dyRow * sdy;
            const SegmentRow row{sx, sdx, sdy, along, dyRow, inv, reachAdd, w0, wd, thin};
            if (rowCoverage(row, start, end - start, coverage + (start - clip.x0))) {
                touchedFrom = std::min(touchedFrom, start);
                touchedTo = std::max(touchedTo, end);
            }
        }
        if (touchedTo > touchedFrom) {
            if (strength > 0.0f)
                target->span(y, touchedFrom, touchedTo, coverage + (touchedFrom - clip.x0), ink, strength);
            // Clears the touched run even when the strength is 0 and nothing was drawn; leftovers
            // would show up in the next row.
            std::fill(coverage + (touchedFrom - clip.x0), coverage + (touchedTo - clip.x0), std::uint16_t{0});
        }
    }
    count = 0;
}

// Uses the segment array as working space, which is why n is limited to its size, and leaves count
// alone. Queued segments must therefore be flushed before a fill.
void Canvas::fill(const float* points, int n, std::uint8_t ink, float alpha) {
    if (points == nullptr || n < 3 || n > kCanvasSegments || !(alpha > 0.002f) || target == nullptr) return;
    float mapped[2 * kCanvasSegments];
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < n; ++i) {
        // One unusable point drops the whole polygon, since leaving out a corner would change its
        // shape.
        if (!mapPoint(points[2 * i], points[2 * i + 1], mapped[2 * i], mapped[2 * i + 1])) return;
        const float y = mapped[2 * i + 1];
        lowest = i == 0 ? y : std::min(lowest, y);
        highest = i == 0 ? y : std::max(highest, y);
    }
    int edges = 0;
    for (int i = 0; i < n; ++i) {
        // Edge i runs from the previous corner to corner i, so the first edge closes the polygon.
        // Level edges are left out: they cross no sample line, and their dy of 0 would be a
        // divisor below.
        const int a = i == 0 ? n - 1 : i - 1;
        const float ax = mapped[2 * a], ay = mapped[2 * a + 1], bx = mapped[2 * i], by = mapped[2 * i + 1];
        if (ay == by) continue;
        segments[edges++] = CanvasSegment{.x0 = ax,
                                          .y0 = ay,
                                          .dx = bx - ax,
                                          .dy = by - ay,
                                          .yMin = std::min(ay, by),
                                          .yMax = std::max(ay, by),
                                          .w0 = 0.0f,
                                          .w1 = 0.0f,
                                          .pad = 0.0f};
    }
    std::sort(segments, segments + edges,
              [](const CanvasSegment& a, const CanvasSegment& b) { return a.yMin < b.yMin; });
    const Clip clip = clipOf(*target);
    if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) return;
    const int rowFrom = std::max(static_cast<int>(std::floor(lowest)), clip.y0);
    const int rowTo = std::min(static_cast<int>(std::ceil(highest)), clip.y1);
    const float strength = strengthOf(alpha, opacity);
    const float clipLeft = static_cast<float>(clip.x0), clipRight = static_cast<float>(clip.x1);

    int active[kCanvasSegments];
    int activeCount = 0;
    int next = 0;
    float crossings[kFillCrossings];
    for (int y = rowFrom; y < rowTo; ++y) {
        // The sample lines of a row lie at 0.125, 0.375, 0.625 and 0.875. Edges join once they
        // start by the last of these and leave once they end by the first.
        const float fy = static_cast<float>(y);
        while (next < edges && segments[next].yMin <= fy + 0.875f) active[activeCount++] = next++;
        int kept = 0;
        for (int i = 0; i < activeCount; ++i)
            if (!(segments[active[i]].yMax <= fy + 0.125f)) active[kept++] = active[i];
        activeCount = kept;
        if (activeCount == 0) continue;

        int touchedFrom = clip.x1, touchedTo = clip.x0 - 1;  // inclusive
        for (int sub = 0; sub < 4; ++sub) {
            const float sy = fy + 0.125f + 0.25f * static_cast<float>(sub);
            int found = 0;
            if (activeCount <= kFillCrossings) {
                for (int i = 0; i < activeCount; ++i) {
                    const CanvasSegment& e = segments[active[i]];
                    // Including the top and excluding the bottom counts a corner shared by two
                    // descending edges once, which keeps the crossings in pairs.
                    if (e.yMin <= sy && sy < e.yMax) crossings[found++] = e.x0 + (sy - e.y0) * e.dx / e.dy;
                }
            } else {
                // With more active edges than slots, crossings are worked out from the corners in
                // polygon order, and collecting stops when the list is full.
                for (int i = 0; i < n && found < kFillCrossings; ++i) {
                    const int a = i == 0 ? n - 1 : i - 1;
                    const float ax = mapped[2 * a], ay = mapped[2 * a + 1], bx = mapped[2 * i], by = mapped[2 * i + 1];
                    if ((ay <= sy && sy < by) || (by <= sy && sy < ay))
                        crossings[found++] = ax + (sy - ay) * (bx - ax) / (by - ay);
                }
            }
            if (found == 2) {  // the common case of a simple shape, without the sort's set-up
                if (crossings[1] < crossings[0]) std::swap(crossings[0], crossings[1]);
            } else {
                std::sort(crossings, crossings + found);
            }
            // Even-odd rule: the inside lies between crossings 0 and 1, 2 and 3 and so on, so a
            // hole or an overlap of two loops stays empty.
            for (int k = 0; k + 1 < found; k += 2) {
                const float l = std::clamp(crossings[k], clipLeft, clipRight);
                const float r = std::clamp(crossings[k + 1], clipLeft, clipRight);
                // A pair wholly outside the clip collapses to one edge of it and is skipped.
                if (!(r > l)) continue;
                const int a = static_cast<int>(std::floor(l));
                // r may equal the exclusive clip edge: with x1 = 100 and r = 100 the last column
                // is 99.
                const int b = std::min(static_cast<int>(std::floor(r)), clip.x1 - 1);
                if (b - clip.x0 > kCanvasColumns - 1) continue;
                // Adds instead of taking the maximum, since each of the four sample lines brings
                // up to 1024 of a pixel's coverage.
                const auto gain = [&](int x, int amount) {
                    if (amount <= 0) return;
                    std::uint16_t& slot = coverage[x - clip.x0];
                    slot = static_cast<std::uint16_t>(std::min(slot + amount, kFullCoverage));
                };
                // Width of the span inside column x, in 1024ths. For l = 2.25 and r = 5.5, column
                // 2 gains 768, columns 3 and 4 gain 1024 each and column 5 gains 512.
                const auto part = [&](int x) {
                    const float fx = static_cast<float>(x);
                    return static_cast<int>((std::min(fx + 1.0f, r) - std::max(l, fx)) * 1024.0f + 0.5f);
                };
                gain(a, part(a));
                std::uint16_t* inner = coverage + (a + 1 - clip.x0);
                for (int i = 0, n = b - a - 1; i < n; ++i)
                    inner[i] = static_cast<std::uint16_t>(std::min(inner[i] + 1024, kFullCoverage));
                if (b > a) gain(b, part(b));
                // Columns a and b count as touched even when they gained nothing: their coverage is 0.
                touchedFrom = std::min(touchedFrom, a);
                touchedTo = std::max(touchedTo, b);
            }
        }
        // touchedTo is inclusive here, unlike in flush, hence the + 1 in the span and in the
        // clearing.
        if (touchedTo >= touchedFrom) {
            if (strength > 0.0f)
                target->span(y, touchedFrom, touchedTo + 1, coverage + (touchedFrom - clip.x0), ink, strength);
            std::fill(coverage + (touchedFrom - clip.x0), coverage + (touchedTo + 1 - clip.x0), std::uint16_t{0});
        }
    }
}

}  // namespace kelvo::display
