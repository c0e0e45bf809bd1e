// The RIFT film strip, drawn the same way on the path and for a flying piece; only the mapping
// from a film point (position, offset across) to the screen differs.
#include "display/pictures/film_strip.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/picture_pen.h"

namespace kelvo::display::visuals::line {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr std::uint32_t kSalt = 40503;  // salt number k stands for kSalt * k
constexpr int kWavePoints = 299;

// The cell number is cut to 32 bits, so callers first wrap it with floorMod into a small
// non-negative range.
float hashAt(long long n, std::uint32_t k) { return cellHash(static_cast<std::uint32_t>(n), kSalt * k); }
// In C++ the sign of % follows the dividend, so a plain remainder would give negative cells when
// feed is smaller than the film position. For example v = -1 with m = 1320 gives -1, then 1319.
long long floorMod(long long v, long long m) { return ((v % m) + m) % m; }

struct OnPath {
    const RiftPath& path;
    float shake;
    // Without shake the point goes straight to the path. Otherwise r grows over the 44 units
    // before the blade: with shake 1, where r reaches 1, offset 14 narrows to 13.16, while at and
    // past the blade it is 14 again and the film is moved along by the full shake.
    void operator()(float s, float offset, float& x, float& y) const {
        if (shake == 0) {
            const PathPoint p = pathPoint(path, s, offset);
            x = p.x, y = p.y;
            return;
        }
        // Downstream of the blade the film jolts; the 44 units before it follow and narrow.
        const bool past = s >= path.bladeArc;
        const float r = past ? 1.0f : smooth((s - (path.bladeArc - 44)) / 44);
        const float across = past ? offset : offset * (1 - 0.06f * std::fabs(shake) * r);
        const PathPoint p = pathPoint(path, s + shake * r, across);
        x = p.x, y = p.y;
    }
};

// The film runs along (c, d) and its width along (-d, c), that direction turned a quarter. The two
// scales are separate, so a piece can grow longer without growing wider.
struct Straight {
    PieceMapping m;
    void operator()(float s, float offset, float& x, float& y) const {
        x = m.x + m.c * (s * m.stretch) - m.d * (offset * m.across);
        y = m.y + m.d * (s * m.stretch) + m.c * (offset * m.across);
    }
};

// Holds references only, so canvas, mapping and style must outlive it. drawStrip builds it with b
// more than 0.5 above a, which the divisions and the end test in across() rely on. The hashed
// patterns and the perforations repeat after 440 units of feed: 1320 / 3, 110 x 4, 11 x 40 and 80
// x 5.5.
template <class Map>
struct Film {
    Canvas& c;
    const Map& map;
    const FilmStyle& style;
    float a, b;
    double feed;
    float J;

    // The seven points across the film at s: from -14 to +14 at the end b, back at the start a.
    int across(float* out, bool torn, bool atEnd, float s) const {
        const long long n = floorMod(static_cast<long long>(std::floor(static_cast<double>(s) + 3.0 * feed)), 1320);
        for (int q = 0; q <= 6; ++q) {
            // The two ends run in opposite directions so that the body outline goes round without
            // crossing itself.
            const float offset = atEnd ? -14 + 28.0f * q / 6 : 14 - 28.0f * q / 6;
            float at = s;
            // The two corner points stay put, so a torn end still meets the straight edge lines.
            if (torn && q >= 1 && q <= 5) {
                float jag = J * (0.55f + 0.45f * hashAt(n, static_cast<std::uint32_t>(q)));
                if (q % 2 == 0) jag = -jag;
                // Tells the start from the end by position and mirrors the jag there. Its size
                // lies between 0.55 J and J, and its sign alternates with q, which makes the
                // zigzag.
                at = s < b - 0.1f ? s + jag : s - jag;
            }
            map(at, offset, out[2 * q], out[2 * q + 1]);
        }
        return 7;
    }

    void hole(float s, float offset) const {
        float p[4];
        map(s - 0.55f, offset, p[0], p[1]);
        map(s + 0.55f, offset, p[2], p[3]);
        c.stroke(p, 2, 7, false, 2.1f, 1, 0, 0, 0);
    }

    void draw(const float* positions, const float* waves, int count) const {
        const double span = static_cast<double>(b) - a;
        const int t = static_cast<int>(span / 3);
        // One step per 3 units or so, between 1 and 120: a span of 30 gives 11 steps, a span of
        // 1400 gives 120 steps of about 11.7 units. The body and edge arrays are sized for 121
        // points a side, so raise them together with this limit.
        const int N = t < 0 ? 1 : (t < 119 ? t + 1 : 120);
        const bool tornStart = (style.tornEnds & 1u) != 0, tornEnd = (style.tornEnds & 2u) != 0;

        // Body: nearly black, covering what lies under it.
        float body[2 * (2 * 121 + 14)];
        // n runs on through the four parts of one closed outline: the -14 edge from a to b, the
        // end, the +14 edge back to a, the start.
        int n = 0;
        for (int j = 0; j <= N; ++j, ++n) map(a + j * (b - a) / N, -14, body[2 * n], body[2 * n + 1]);
        n += across(body + 2 * n, tornEnd, true, b);
        for (int j = N; j >= 0; --j, ++n) map(a + j * (b - a) / N, 14, body[2 * n], body[2 * n + 1]);
        n += across(body + 2 * n, tornStart, false, a);
        c.count = 0;
        c.fill(body, n, 7, 1);
        c.fill(body, n, 6, 0.15f);

        float edge[2 * 121];
        for (float offset : {-14.0f, 14.0f}) {
            for (int j = 0; j <= N; ++j) map(a + j * (b - a) / N, offset, edge[2 * j], edge[2 * j + 1]);
            c.stroke(edge, N + 1, 6, false, 1, 0.75f, 0, 0, 0);
        }

        // across() gets the same arguments as for the body, so the bright line lies exactly on the
        // torn outline.
        if (J > 0.05f) {
            float line[14];
            if (tornEnd) {
                across(line, true, true, b);
                c.stroke(line, 7, 2, false, 1.1f, 0.95f, 0, 0, 0);
            }
            if (tornStart) {
                across(line, true, false, a);
                c.stroke(line, 7, 2, false, 1.1f, 0.95f, 0, 0, 0);
            }
        }

        // Perforations keep their places on the film as it feeds.
        for (long long k = static_cast<long long>(std::ceil((feed - b) / 5.5)),
                       last = static_cast<long long>(std::floor((feed - a) / 5.5));
             k <= last; ++k) {
            // Hole k sits at feed - 5.5 k, so the loop bounds are that formula solved for b and a.
            // With feed 100, a = 0 and b = 50, k runs from 10 to 18 and s from 45 down to 1. The
            // sum is done in double because a large feed in float would lose the fraction.
            const float s = static_cast<float>(feed - 5.5 * static_cast<double>(k));
            if (!(s >= a + 1 && s <= b - 1)) continue;
            hole(s, -11);
            hole(s, 11);
        }

        // Frame lines, and the wave printed between them.
        const float amplitude = 4.6f * (1 - 0.5f * unit(style.wear));
        const bool marked = style.markStrength > 0.02f;
        // Frame lines are never fainter than 0.6; a markStrength of 0.3 only changes the ink from
        // 6 to 4.
        const float markStrength = style.markStrength > 0.6f ? style.markStrength : 0.6f;
        float wave[2 * kWavePoints];
        int w = 0;
        // C is the previous frame line, and the huge negative value means there is none yet. Index
        // 0 therefore prints no wave and only starts the first stretch.
        float C = -1e9f;
        const float from = std::max(a, style.startArc);
        for (int i = 0; i < count; ++i) {
            const float at = positions[i];
            if (at >= from - 0.01f && at <= b + 0.01f) {
                float p[4];
                map(at, -9.4f, p[0], p[1]);
                map(at, 9.4f, p[2], p[3]);
                c.stroke(p, 2, marked ? 4 : 6, false, 1, markStrength, 0, 0, 0);
            }
            // Leaves room for the joint point below; the inner loop stops at the array end by
            // itself, so the last stretch may be cut short.
            if (C > -1e8f && w <= kWavePoints - 10) {
                // A stretch that began before the visible film is cut here, not dropped, which is
                // why C is also updated for lines out of range.
                const float v = std::max({C, a, style.startArc});
                const float u = std::min(b, at) - v;
                if (u > 0.6f) {
                    int m = static_cast<int>(u / 1.6f);
                    m = m < 1 ? 3 : (m < 38 ? m + 2 : 40);
                    const float lambda = std::max(waves ? waves[i] : at - C, 3.0f);
                    // Each later stretch first returns to the middle of the film, so that it joins
                    // the one before it there.
                    if (w > 0) map(v, 0, wave[2 * w], wave[2 * w + 1]), ++w;
                    for (int q = 0; q <= m && w < kWavePoints; ++q, ++w) {
                        const float s = v + u * q / m;
                        // The phase counts back from the frame line at `at`, so the wave is zero
                        // on that line and does not slide when the stretch is cut. With at = 50,
                        // lambda = 20 and s = 45 the sine is 1, the full amplitude.
                        map(s, amplitude * std::sin((at - s) * kTwoPi / lambda), wave[2 * w], wave[2 * w + 1]);
                    }
                }
            }
            C = at;
        }
        if (w >= 2) c.stroke(wave, w, 6, false, 1, 0.55f, 0, 0, 0);

        // The freshly printed wave glows, brightest where it leaves the printer.
        if (style.glow > 0.01f) {
            int l = 0;
            float glowing[2 * kWavePoints];
            for (int i = 0; i < w; ++i) {
                const float x = wave[2 * i];
                // The range is tested on mapped x, not on film position, and a NaN point is left
                // out.
                if (!(x >= style.glowFrom && x <= style.glowTo)) continue;
                glowing[2 * l] = x;
                glowing[2 * l + 1] = wave[2 * i + 1];
                ++l;
            }
            if (l >= 2) {
                c.count = 0;
                pen::width(c, 1.5f);
                const float g = std::min(style.glow, 1.0f);
                // Strength falls evenly from g at the first point to 0 at the last: with five
                // points 1, 0.75, 0.5, 0.25, 0 times g. l is at least 2 here, so l - 1 is not
                // zero.
                for (int m = 0; m + 1 < l; ++m)
                    c.segment(glowing[2 * m], glowing[2 * m + 1], glowing[2 * m + 2], glowing[2 * m + 3],
                              g * (1 - static_cast<float>(m) / (l - 1)), g * (1 - static_cast<float>(m + 1) / (l - 1)));
                c.flush(5, 1);
            }
        }

        const float W = unit(style.wear);
        if (!(W > 0.01f)) return;
        for (long long u = static_cast<long long>(std::floor((feed - b) / 4)),
                       last = static_cast<long long>(std::floor((feed - a) / 4));
             u <= last; ++u) {
            const long long cell = floorMod(u, 110);
            // More wear lets more cells through and keeps those already shown, since place and
            // size use other salts. At W = 0.5 a cell shows its speck when its hash is at most
            // 0.475.
            if (hashAt(cell, 11) > 0.95f * W) continue;
            const float s = static_cast<float>(feed - 4 * (static_cast<double>(u) + hashAt(cell, 12)));
            if (!(s >= a + 0.6f && s <= b - 0.6f)) continue;
            float x, y;
            map(s, (2 * hashAt(cell, 13) - 1) * 8.2f, x, y);
            visuals::dot(c, x, y, 0.45f + 0.5f * hashAt(cell, 14), 1, 0.6f + 0.4f * W);
        }
        for (long long v = static_cast<long long>(std::floor((feed - b) / 40)),
                       last = static_cast<long long>(std::floor((feed - a) / 40));
             v <= last; ++v) {
            const long long cell = floorMod(v, 11);
            if (hashAt(cell, 21) > 0.9f * W) continue;
            const double far = feed - 40 * (static_cast<double>(v) + 0.5 * hashAt(cell, 22));
            const double near = far - (10 + 28 * hashAt(cell, 23));
            // A scratch is 10 to 38 units long and is cut to the film here, so it slides in and
            // out at the ends; a rest of 1.5 units or less is dropped.
            const float hi = static_cast<float>(std::clamp(far, static_cast<double>(a), static_cast<double>(b)));
            const float lo = static_cast<float>(std::clamp(near, static_cast<double>(a), static_cast<double>(b)));
            if (!(hi - lo > 1.5f)) continue;
            const float offset = (2 * hashAt(cell, 24) - 1) * 8, drift = (hashAt(cell, 25) - 0.5f) * 0.8f;
            float p[18];
            for (int q = 0; q <= 8; ++q) map(lo + (hi - lo) * q / 8, offset + drift * q / 8, p[2 * q], p[2 * q + 1]);
            c.stroke(p, 9, 1, false, 0.75f, 0.5f + 0.4f * W, 0, 0, 0);
        }
    }
};

// A feed far beyond anything the motion keeps (it rebases long before) is held where the
// cell counts still fit.
float saneFeed(float feed) { return std::isfinite(feed) ? std::clamp(feed, -1e8f, 1e8f) : 0.0f; }

template <class Map>
void drawStrip(Canvas& c, const Map& map, const float* positions, const float* waves, int count, const FilmStyle& style,
               float a, float b, float feed) {
    // Written as a negation so that NaN ends are refused too.
    if (!(b - a > 0.5f)) return;
    const Film<Map> film{c, map, style, a, b, saneFeed(feed), 2.2f * unit(style.tear)};
    // Without positions the count becomes 0, which leaves out frame lines and wave but still draws
    // the film.
    film.draw(positions, waves, positions ? std::max(count, 0) : 0);
}

}  // namespace

// Depends on nothing but its arguments, so a cell looks the same in every frame. The unsigned
// products wrap by definition, and 16 bits over 65536 give at most 65535 / 65536, never 1.
float cellHash(std::uint32_t n, std::uint32_t salt) {
    std::uint32_t h = n * 0x9E3779B1u ^ salt;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65536.0f;
}

void drawFilm(Canvas& c, const PathMapping& mapping, const float* positions, const float* waves, int count,
              const FilmStyle& style, float a, float b, float feed) {
    if (!mapping.path || mapping.path->count < 1) return;
    const RiftPath& path = *mapping.path;
    // Only the film that can show is drawn, however far the torn front has run past the blade.
    const float lo = std::max(a, path.lengths[0] - kFilmBeyondStart);
    // A path with lengths from 0 to 600 shows film from -80 to 620 at most. This also bounds the
    // loops over holes, dust and scratches.
    const float hi = std::min(b, path.lengths[path.count - 1] + kFilmBeyondEnd);
    const float shake = std::isfinite(mapping.shake) ? mapping.shake : 0.0f;
    drawStrip(c, OnPath{path, shake}, positions, waves, count, style, lo, hi, feed);
}

void drawPiece(Canvas& c, const PieceMapping& mapping, const float* positions, const float* waves, int count,
               const FilmStyle& style, float a, float b, float feed) {
    // The start is kept and the far end is cut.
    drawStrip(c, Straight{mapping}, positions, waves, count, style, a, std::min(b, a + kPieceLongest), feed);
}

}  // namespace kelvo::display::visuals::line
