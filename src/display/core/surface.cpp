// The grey surface's primitives: every write clipped pixel by pixel, levels clamped to 0..15.
#include "display/core/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kelvo::display {

namespace {

// Draws rectangles, lines, circles, polygons and text into a buffer of 4-bit grey pixels, two to a
// byte with the left pixel in the high half. The shape calls take logical coordinates and, when
// scaled is set, map them by scale and offset; fillRect, set and blendPixel take device pixels and
// do the writing for the rest. The clip rectangle is shared state that limits those three. Text
// flows from valueText or sizedText, which pick a face, to fitText, which moves a pen in quarter
// pixels, and on to glyph1x or glyph2x.
constexpr double kBound = 1000000.0;  // pixels; geometry beyond is not drawn, never converted to int

inline int clampLevel(int level) { return level < 0 ? 0 : (level > 15 ? 15 : level); }

// Halves away from zero, for values already known to lie within kBound.
inline int roundPixel(double v) { return static_cast<int>(std::lround(v)); }

inline bool usable(double v) { return std::isfinite(v) && std::fabs(v) <= kBound; }

// A double kept inside the int range (NaN to lo) before converting.
inline int toInt(double v, int lo, int hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<int>(v);
}

bool isNumeric(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// trunc(size) for a size that may be anything.
int sizePixels(float size) {
    // An unusable size counts as 0, and the clamp keeps the conversion to int in range. Truncation
    // goes towards zero, so 12.9 gives 12 and -3.7 gives -3.
    if (!std::isfinite(size)) return 0;
    return static_cast<int>(std::clamp(size, -1.0e6f, 1.0e6f));
}

}  // namespace

// Works in device pixels and ignores the scale. The rectangle is half open, so its right and
// bottom edges are not drawn, and a negative width or height draws nothing.
void Surface::fillRect(int x, int y, int w, int h, int level) {
    if (pixels == nullptr || w < 0 || h < 0) return;
    const int cx0 = std::max(clipX0, 0), cy0 = std::max(clipY0, 0);
    const int cx1 = std::min(clipX1, width), cy1 = std::min(clipY1, height);
    const int x0 = static_cast<int>(std::max<long long>(x, cx0));
    const int y0 = static_cast<int>(std::max<long long>(y, cy0));
    // The sum is formed in long long because x + w can pass the int range when both are large.
    // After the cut to the clip the result fits an int again.
    const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + w, cx1));
    const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + h, cy1));
    if (x1 <= x0 || y1 <= y0) return;
    const int v = clampLevel(level);
    // Multiplying by 17 puts the level in both halves of a byte: 10 becomes 170, or 0xAA. Whole
    // bytes in the middle can then be filled two pixels at a time.
    const auto pair = static_cast<std::uint8_t>(v * 17);
    for (int row = y0; row < y1; ++row) {
        std::uint8_t* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        int from = x0;
        // An odd start is the right pixel of its byte, so only the low half is replaced and the
        // neighbour is kept. With x0 = 3 and x1 = 9, pixel 3 is written here, pixel 8 by the step
        // below, and bytes 2 and 3 cover pixels 4 to 7.
        if (from & 1) {
            line[from >> 1] = static_cast<std::uint8_t>((line[from >> 1] & 0xF0) | v);
            ++from;
        }
        int to = x1;
        if (to & 1) {
            --to;
            line[to >> 1] = static_cast<std::uint8_t>((line[to >> 1] & 0x0F) | (v << 4));
        }
        if (to > from) std::fill(line + (from >> 1), line + (to >> 1), pair);
    }
}

void Surface::fill(float x, float y, float w, float h, int level) {
    if (!scaled) {
        // Unscaled coordinates are whole pixels.
        if (!usable(x) || !usable(y) || !usable(w) || !usable(h)) return;
        fillRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h), level);
        return;
    }
    // Only the scaled path rejects zero sizes here, since the rounding below would otherwise widen
    // them to one pixel. The negated tests also catch NaN.
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    const double ax = static_cast<double>(x) * scale + offsetX, bx = (static_cast<double>(x) + w) * scale + offsetX;
    const double ay = static_cast<double>(y) * scale + offsetY, by = (static_cast<double>(y) + h) * scale + offsetY;
    if (!usable(ax) || !usable(bx) || !usable(ay) || !usable(by)) return;
    // Both edges are rounded from their own position and not from a rounded width, so neighbours
    // meet without a gap. At scale 1.5, unit cells at 0 and 1 cover columns 0..2 and 2..3. A thin
    // shape still gets at least one pixel.
    const int c0 = roundPixel(ax), r0 = roundPixel(ay);
    const int c1 = std::max(roundPixel(bx), c0 + 1), r1 = std::max(roundPixel(by), r0 + 1);
    fillRect(c0, r0, c1 - c0, r1 - r0, level);
}

// Replaces one device pixel and leaves the other half of its byte alone. A position outside the
// clip or the buffer is ignored.
void Surface::set(int x, int y, int level) {
    if (pixels == nullptr) return;
    if (x < std::max(clipX0, 0) || x >= std::min(clipX1, width) || y < std::max(clipY0, 0) ||
        y >= std::min(clipY1, height))
        return;
    std::uint8_t& byte = pixels[static_cast<std::ptrdiff_t>(y) * stride + (x >> 1)];
    const int v = clampLevel(level);
    byte = (x & 1) ? static_cast<std::uint8_t>((byte & 0xF0) | v) : static_cast<std::uint8_t>((byte & 0x0F) | (v << 4));
}

void Surface::blendPixel(int x, int y, int level, float coverage) {
    // The negated test turns away NaN along with zero and negative coverage, so no bad value
    // reaches the conversion to int below.
    if (pixels == nullptr || !(coverage > 0.0f)) return;
    if (x < std::max(clipX0, 0) || x >= std::min(clipX1, width) || y < std::max(clipY0, 0) ||
        y >= std::min(clipY1, height))
        return;
    const float a = coverage > 1.0f ? 1.0f : coverage;
    std::uint8_t& byte = pixels[static_cast<std::ptrdiff_t>(y) * stride + (x >> 1)];
    const int shift = (x & 1) ? 0 : 4;
    const int old = (byte >> shift) & 15;
    const int L = clampLevel(level);
    // Moves the old level towards the new one by the coverage and rounds: old 4, level 12 and
    // coverage 0.25 give 6. Drawing the same pixel twice with partial coverage therefore goes
    // further than drawing it once.
    const int v = clampLevel(static_cast<int>(a * static_cast<float>(L - old) + static_cast<float>(old) + 0.5f));
    byte = static_cast<std::uint8_t>((byte & ~(15 << shift)) | (v << shift));
}

void Surface::blend(int x, int y, int level, float coverage) {
    if (!(coverage > 0.0f)) return;
    if (!scaled) {
        blendPixel(x, y, level, coverage);
        return;
    }
    // One logical pixel becomes a block of device pixels, rounded by its edges as in fill. At
    // scale 2 with no offset, pixel (3, 4) covers columns 6 and 7 and rows 8 and 9.
    const double ax = static_cast<double>(x) * scale + offsetX, bx = (static_cast<double>(x) + 1) * scale + offsetX;
    const double ay = static_cast<double>(y) * scale + offsetY, by = (static_cast<double>(y) + 1) * scale + offsetY;
    if (!usable(ax) || !usable(bx) || !usable(ay) || !usable(by)) return;
    const int c0 = roundPixel(ax), r0 = roundPixel(ay);
    const int c1 = std::max(roundPixel(bx), c0 + 1), r1 = std::max(roundPixel(by), r0 + 1);
    // The block is cut to the clip before the loops, so a large scale costs no time outside it.
    const int cx0 = std::max({c0, clipX0, 0}), cx1 = std::min({c1, clipX1, width});
    const int cy0 = std::max({r0, clipY0, 0}), cy1 = std::min({r1, clipY1, height});
    for (int row = cy0; row < cy1; ++row)
        for (int col = cx0; col < cx1; ++col) blendPixel(col, row, level, coverage);
}

// Sets a new clip and does not intersect it with the previous one. Unscaled, it is held to the
// buffer; scaled, to the surface's bounds as well. A negative size leaves an empty clip.
void Surface::clip(int x, int y, int w, int h) {
    if (!scaled) {
        clipX0 = std::clamp(x, 0, std::max(width, 0));
        clipY0 = std::clamp(y, 0, std::max(height, 0));
        const long long ex = w < 0 ? x : static_cast<long long>(x) + w;
        const long long ey = h < 0 ? y : static_cast<long long>(y) + h;
        // The end is never placed before the start, so a rectangle wholly outside the buffer gives
        // an empty clip and not an inverted one.
        clipX1 = static_cast<int>(std::max<long long>(std::min<long long>(ex, width), clipX0));
        clipY1 = static_cast<int>(std::max<long long>(std::min<long long>(ey, height), clipY0));
        return;
    }
    const auto low = [](double v, int bound, int size) {
        const int b = std::max(toInt(std::floor(v), -(1 << 30), 1 << 30), bound);
        return std::clamp(b, 0, std::max(size, 0));
    };
    const double fx0 = static_cast<double>(x) * scale + offsetX;
    const double fy0 = static_cast<double>(y) * scale + offsetY;
    const double fx1 = (static_cast<double>(x) + std::max(w, 0)) * scale + offsetX;
    const double fy1 = (static_cast<double>(y) + std::max(h, 0)) * scale + offsetY;
    // The low edges round down and the high edges up, so a device pixel that is only partly
    // covered stays inside. At scale 1.5, x = 1 and w = 1 span 1.5 to 3.0 and give columns 1 to 3.
    clipX0 = low(fx0, boundsX0, width);
    clipY0 = low(fy0, boundsY0, height);
    clipX1 = std::max(std::min({toInt(std::ceil(fx1), -(1 << 30), 1 << 30), boundsX1, width}), clipX0);
    clipY1 = std::max(std::min({toInt(std::ceil(fy1), -(1 << 30), 1 << 30), boundsY1, height}), clipY0);
}

void Surface::line(float x0, float y0, float x1, float y1, int level) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (scaled) {
        ax = ax * scale + offsetX, bx = bx * scale + offsetX;
        ay = ay * scale + offsetY, by = by * scale + offsetY;
        if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
    }
    // Liang-Barsky against the clip widened by one pixel on the low side, so the anti-aliased
    // neighbour of a line on the edge is drawn too.
    const double minX = std::max(clipX0, 0) - 1.0, maxX = std::min(clipX1, width);
    const double minY = std::max(clipY0, 0) - 1.0, maxY = std::min(clipY1, height);
    // Takes the one-pixel widening back off before testing, since otherwise an empty clip would
    // still look one pixel wide.
    if (maxX <= minX + 1.0 || maxY <= minY + 1.0) return;
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0.0, t1 = 1.0;
    // Tests one side of the clip. A negative p means the line enters there and can only raise t0;
    // a positive p means it leaves and can only lower t1. A line parallel to the side has p = 0
    // and stays only if it lies within. False means nothing is left to draw.
    const auto edge = [&](double p, double q) {
        if (p == 0.0) return q >= 0.0;
        const double r = q / p;
        if (p < 0.0) {
            if (r > t1) return false;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return false;
            if (r < t1) t1 = r;
        }
        return true;
    };
    if (!edge(-dx, ax - minX) || !edge(dx, maxX - ax) || !edge(-dy, ay - minY) || !edge(dy, maxY - ay)) return;
    const double Ax = ax + t0 * dx, Ay = ay + t0 * dy, Bx = ax + t1 * dx, By = ay + t1 * dy;
    const double cap = 2.0 * (static_cast<double>(width) + height);
    const int n = static_cast<int>(std::min(std::ceil(std::max(std::fabs(Bx - Ax), std::fabs(By - Ay))), cap));
    if (n <= 0) {
        set(static_cast<int>(Ax), static_cast<int>(Ay), level);
        return;
    }
    const double length = std::hypot(dx, dy);
    // A wide line is drawn as m thin ones set side by side along the normal, centred on the
    // original: offsets -0.5 and 0.5 for a width of 2, and -1, 0 and 1 for 3. The ends are already
    // in device pixels, so scaled is turned off to keep them from being mapped twice, and
    // inThickLine stops the inner calls from splitting again. Both must be restored afterwards.
    if (lineWidth > 1.01f && !inThickLine && length > 0.0 && std::isfinite(length)) {
        const int m = std::max(roundPixel(std::min<double>(lineWidth, 4096.0)), 1);
        const double nx = -dy / length, ny = dx / length;
        const bool wasScaled = scaled;
        inThickLine = true;
        scaled = false;
        for (int k = 0; k < m; ++k) {
            const double o = k - (m - 1) / 2.0;
            line(static_cast<float>(ax + nx * o), static_cast<float>(ay + ny * o), static_cast<float>(bx + nx * o),
                 static_cast<float>(by + ny * o), level);
        }
        inThickLine = false;
        scaled = wasScaled;
        return;
    }
    // Steps along the longer axis so that the line has no holes. Each step shares the level
    // between the two pixels across it: a row position of 7.25 gives row 7 a coverage of 0.75 and
    // row 8 one of 0.25.
    const bool flat = std::fabs(Bx - Ax) >= std::fabs(By - Ay);
    for (int i = 0; i <= n; ++i) {
        const double sx = Ax + (Bx - Ax) * i / n, sy = Ay + (By - Ay) * i / n;
        if (flat) {
            const int col = roundPixel(sx);
            const double fl = std::floor(sy), fr = sy - fl;
            blendPixel(col, static_cast<int>(fl), level, static_cast<float>(1.0 - fr));
            blendPixel(col, static_cast<int>(fl) + 1, level, static_cast<float>(fr));
        } else {
            const int row = roundPixel(sy);
            const double fl = std::floor(sx), fr = sx - fl;
            blendPixel(static_cast<int>(fl), row, level, static_cast<float>(1.0 - fr));
            blendPixel(static_cast<int>(fl) + 1, row, level, static_cast<float>(fr));
        }
    }
}

void Surface::circle(int cx, int cy, int r, int level, bool filled) {
    double fx = cx, fy = cy, fr = r;
    if (scaled) {
        const double mx = cx * static_cast<double>(scale) + offsetX, my = cy * static_cast<double>(scale) + offsetY;
        if (!usable(mx) || !usable(my)) return;
        fx = roundPixel(mx);
        fy = roundPixel(my);
        const double rr = r * static_cast<double>(scale);
        fr = std::isfinite(rr) ? std::round(std::clamp(rr, -kBound, kBound)) : 0.0;
    }
    fr = std::clamp(fr, 0.0, static_cast<double>(std::max(width, height)));
    // The outline width is in device pixels and is not multiplied by the scale; screenSurface sets
    // lineWidth to match its scale. Widths below 1 count as 1.
    const double w = std::isfinite(lineWidth) ? std::max<double>(lineWidth, 1.0) : 1.0;
    const double reach = fr + std::ceil(std::min(w, 4096.0)) + 1.0;
    // Only the part of the square of reach that lies inside the clip is visited.
    const long long px0 = std::max<long long>(static_cast<long long>(fx - reach), std::max(clipX0, 0));
    const long long px1 = std::min<long long>(static_cast<long long>(fx + reach), std::min(clipX1, width) - 1LL);
    const long long py0 = std::max<long long>(static_cast<long long>(fy - reach), std::max(clipY0, 0));
    const long long py1 = std::min<long long>(static_cast<long long>(fy + reach), std::min(clipY1, height) - 1LL);
    for (long long py = py0; py <= py1; ++py) {
        for (long long px = px0; px <= px1; ++px) {
            const double d = std::hypot(static_cast<double>(px) - fx, static_cast<double>(py) - fy);
            // Coverage falls off over one pixel around the edge. For a filled radius of 5, a
            // distance of 4.5 gives 1, 5 gives 0.5 and 5.5 gives 0. An outline of width 1 gives 1
            // on the radius itself and 0.75 at a quarter pixel to either side.
            const double c = filled ? fr + 0.5 - d : w / 2 + 0.5 - std::fabs(d - fr);
            if (c > 0.0)
                blendPixel(static_cast<int>(px), static_cast<int>(py), level, static_cast<float>(std::min(c, 1.0)));
        }
    }
}

void Surface::fillPolygon(const float* points, int count, int level) {
    // The work arrays hold 32 points, which sets the upper limit. One unusable point drops the
    // whole polygon, so it is never drawn with a corner missing.
    if (points == nullptr || count < 3 || count > 32) return;
    double xs[32], ys[32];
    for (int i = 0; i < count; ++i) {
        double x = points[2 * i], y = points[2 * i + 1];
        if (scaled) x = x * scale + offsetX, y = y * scale + offsetY;
        if (!usable(x) || !usable(y)) return;
        xs[i] = x;
        ys[i] = y;
    }
    const double lowest = *std::min_element(ys, ys + count), highest = *std::max_element(ys, ys + count);
    const int cx0 = std::max(clipX0, 0), cx1 = std::min(clipX1, width);
    if (cx1 <= cx0) return;
    const int rowFrom = std::max(static_cast<int>(std::floor(lowest)), std::max(clipY0, 0));
    const int rowTo = std::min(static_cast<int>(std::ceil(highest)), std::min(clipY1, height));
    const int v = clampLevel(level);
    double crossings[32];
    for (int j = rowFrom; j < rowTo; ++j) {
        const double y = j + 0.5;
        int found = 0;
        for (int k = 0; k < count; ++k) {
            const int a = k == 0 ? count - 1 : k - 1;
            const double ya = ys[a], yb = ys[k];
            if (ya == yb) continue;
            const double lo = std::min(ya, yb), hi = std::max(ya, yb);
            // The lower end of an edge's range counts and the upper one does not. A corner that
            // lies exactly on a row centre, between an edge above and one below, is then counted
            // once, which keeps the crossings in pairs. Level edges were skipped before the
            // division by their height.
            if (y < lo || y >= hi) continue;
            crossings[found++] = xs[a] + (y - ya) * (xs[k] - xs[a]) / (yb - ya);
        }
        std::sort(crossings, crossings + found);
        // Sorted crossings are taken in pairs, and the span between each two is inside. An area
        // enclosed twice by a self-crossing outline is therefore left open.
        for (int p = 0; p + 1 < found; p += 2) {
            double a = std::clamp(crossings[p], static_cast<double>(cx0), static_cast<double>(cx1));
            const double b = std::clamp(crossings[p + 1], static_cast<double>(cx0), static_cast<double>(cx1));
            if (!(b > a)) continue;
            const double fa = std::floor(a), fb = std::floor(b);
            // A span from 2.25 to 5.5 gives pixel 2 a coverage of 0.75, fills 3 and 4 solid and
            // leaves 0.5 for pixel 5 below. When both ends fall in one pixel, only the last call
            // runs, with the span's own width.
            if (fa != fb) {
                blendPixel(static_cast<int>(fa), j, v, static_cast<float>(fa + 1.0 - a));
                const int from = static_cast<int>(fa) + 1, to = static_cast<int>(fb);
                if (to > from) fillRect(from, j, to - from, 1, v);
                a = fb;
            }
            blendPixel(static_cast<int>(fb), j, v, static_cast<float>(b - a));
        }
    }
}

void Surface::glyph1x(const Face& face, int column, int baseline, unsigned char c, int level) {
    const Glyph& g = face.glyphs[glyphIndex(c)];
    for (int j = 0; j < g.height; ++j) {
        for (int i = 0; i < g.width; ++i) {
            // Glyph offsets count pixels and not bytes, and rows follow each other without
            // padding. A glyph 5 wide has row 1, column 2 at offset + 7; an even n is the high
            // half of its byte.
            const std::uint32_t n = g.offset + static_cast<std::uint32_t>(j * g.width + i);
            const int nibble = (face.coverage[n >> 1] >> ((n & 1) ? 0 : 4)) & 15;
            if (nibble == 0) continue;
            const long long px = static_cast<long long>(column) + i + g.xOffset,
                            py = static_cast<long long>(baseline) + j - g.top;
            if (px < -(1LL << 30) || px > (1LL << 30) || py < -(1LL << 30) || py > (1LL << 30)) continue;
            blend(static_cast<int>(px), static_cast<int>(py), level, static_cast<float>(nibble) / 15.0f);
        }
    }
}

void Surface::glyph2x(const Face& face, int baseline, unsigned char c, int level, float x) {
    const Face* big = face2x(face);
    // Without scaling, below 1.5, or with no double-size face, the plain glyph is drawn at the
    // nearest whole column, and blend enlarges it if a scale is set.
    if (!scaled || !(scale >= 1.5f) || big == nullptr) {
        glyph1x(face, toInt(std::floor(x + 0.5), -(1 << 30), 1 << 30), baseline, c, level);
        return;
    }
    const double X = static_cast<double>(x) * scale + offsetX, Y = static_cast<double>(baseline) * scale + offsetY;
    if (!usable(X) || !usable(Y)) return;
    const Glyph& g = big->glyphs[glyphIndex(c)];
    // The device size of one pixel of the double-size glyph: 1 at scale 2 and 1.5 at scale 3. At
    // exactly 1 the pixels are copied one to one, and otherwise each becomes a block with rounded
    // edges.
    const double cell = scale / 2.0;
    const bool exact = std::fabs(cell - 1.0) < 0.001;
    scaled = false;
    for (int j = 0; j < g.height; ++j) {
        for (int i = 0; i < g.width; ++i) {
            const std::uint32_t n = g.offset + static_cast<std::uint32_t>(j * g.width + i);
            const int nibble = (big->coverage[n >> 1] >> ((n & 1) ? 0 : 4)) & 15;
            if (nibble == 0) continue;
            const float a = static_cast<float>(nibble) / 15.0f;
            if (exact) {
                blendPixel(roundPixel(X) + i + g.xOffset, roundPixel(Y) + j - g.top, level, a);
                continue;
            }
            const int c0 = roundPixel(X + cell * (i + g.xOffset)),
                      c1 = std::max(roundPixel(X + cell * (i + g.xOffset + 1)), c0 + 1);
            const int r0 = roundPixel(Y + cell * (j - g.top)),
                      r1 = std::max(roundPixel(Y + cell * (j - g.top + 1)), r0 + 1);
            for (int row = r0; row < r1; ++row)
                for (int col = c0; col < c1; ++col) blendPixel(col, row, level, a);
        }
    }
    scaled = true;
}

void Surface::fitText(const Face& face, int x, int y, std::string_view text, int level, int maxWidth) {
    const long long baseline = static_cast<long long>(y) + face.size;
    if (baseline < -(1LL << 30) || baseline > (1LL << 30)) return;
    const int total = textWidth(face, text);
    // The width of the two closing dots in whole pixels, rounded from quarter pixels: an advance
    // of 10 gives 22 / 4 = 5.
    const int dots = (2 * advanceOf(face, '.') + 2) / 4;
    const bool twice = scaled && scale >= 1.5f && face2x(face) != nullptr;
    long long pen = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const int a = advanceOf(face, c);
        // Text that is too wide stops before the first character that would leave no room for the
        // dots. With maxWidth 40 and dots 5, characters are drawn while their end stays within 35.
        // The dots then go where the pen stands.
        if (total > maxWidth && (pen + a) / 4 + dots > maxWidth) {
            const long long at = static_cast<long long>(x) + (pen + 2) / 4;
            if (at <= (1LL << 30)) fitText(face, static_cast<int>(at), y, "..", level, dots);
            return;
        }
        if (!noText) {
            const long long column = static_cast<long long>(x) + (pen + 2) / 4;
            if (column > (1LL << 30)) return;  // the rest lies beyond any buffer
            // The larger glyph gets the pen's quarter-pixel position unrounded, as the finer
            // device grid can use it; the plain one gets a whole column.
            if (twice) glyph2x(face, static_cast<int>(baseline), c, level, static_cast<float>(x + pen / 4.0));
            else glyph1x(face, static_cast<int>(column), static_cast<int>(baseline), c, level);
        }
        pen += a;
    }
}

// Splits a value into number and unit so that the number can be large: "-12.5 dB" gives "-12.5"
// and "dB". Text that does not start with a numeric character goes to sizedText whole.
void Surface::valueText(int x, int y, std::string_view text, int width, int level, float size) {
    if (text.empty() || !isNumeric(text.front())) {
        sizedText(x, y, text, width, level, size);
        return;
    }
    std::size_t headLength = 0;
    while (headLength < text.size() && headLength < 31 && isNumeric(text[headLength])) ++headLength;
    const std::string_view head = text.substr(0, headLength);
    // The rest of the numeric run past 31 characters stays with the unit.
    std::size_t unitStart = headLength;
    while (unitStart < text.size() && text[unitStart] == ' ') ++unitStart;
    const std::string_view unit = text.substr(unitStart);
    const int unitWidth = textWidth(typeface::small, unit);
    // Keeps space for the unit and a gap, but never less than 1 pixel. The number's face is chosen
    // against this room.
    const int room = std::max(unitWidth > 0 ? width - unitWidth - 4 : width, 1);
    const float pick = std::isfinite(size) ? size + 0.5f : 0.0f;
    const auto fits = [&](const Face& f) { return textWidth(f, head) <= room; };
    const Face* face = &typeface::small;
    // Takes the largest face that both the size asks for and the room allows, and steps down one
    // by one. The small face is taken without a test, since fitText shortens what still does not
    // fit.
    if (pick >= 26.0f && fits(typeface::large)) face = &typeface::large;
    else if (pick >= 16.0f && fits(typeface::value)) face = &typeface::value;
    else if (pick >= 10.0f && fits(typeface::header)) face = &typeface::header;
    // Number and unit are both placed from this one baseline, so they line up even when their
    // faces differ in size.
    const long long baseline = static_cast<long long>(y) + sizePixels(size);
    if (baseline < -(1LL << 30) || baseline > (1LL << 30)) return;
    fitText(*face, x, static_cast<int>(baseline - face->size), head, level, width);
    if (unitWidth > 0) {
        const int headWidth = textWidth(*face, head);
        const long long ux = static_cast<long long>(x) + headWidth + 3;
        if (ux > (1LL << 30)) return;
        // The unit starts 3 pixels after the number and is held to level 10 at most, while a lower
        // level is kept. Its limit is what the number left of the width.
        fitText(typeface::small, static_cast<int>(ux), static_cast<int>(baseline - 8), unit, std::min(level, 10),
                width - headWidth - 3);
    }
}

// Chooses a face as valueText does, but measures the whole text against the full width. The bottom
// of the face rests on y plus the truncated size, so a smaller face moves down and not up.
void Surface::sizedText(int x, int y, std::string_view text, int width, int level, float size) {
    const float pick = std::isfinite(size) ? size + 0.5f : 0.0f;
    const Face* face = &typeface::small;
    if (pick >= 26.0f && textWidth(typeface::large, text) <= width) face = &typeface::large;
    else if (pick >= 16.0f && textWidth(typeface::value, text) <= width) face = &typeface::value;
    else if (pick >= 10.0f && textWidth(typeface::header, text) <= width) face = &typeface::header;
    const long long top = static_cast<long long>(y) + sizePixels(size) - face->size;
    if (top < -(1LL << 30) || top > (1LL << 30)) return;
    fitText(*face, x, static_cast<int>(top), text, level, width);
}

Surface screenSurface(std::uint8_t* pixels, int scale) {
    // Any scale other than 2 counts as 1. The caller's buffer must hold stride times height bytes,
    // which for the 480 x 240 screen is 57600 at scale 1 and 230400 at scale 2.
    const int k = scale == 2 ? 2 : 1;
    Surface s;
    s.pixels = pixels;
    s.width = kScreenWidth * k;
    s.height = kScreenHeight * k;
    s.stride = kScreenWidth * k / 2;
    // Clip and bounds both start as the whole buffer. A later scaled clip stays within the bounds,
    // which clip itself does not change.
    s.clipX1 = s.boundsX1 = s.width;
    s.clipY1 = s.boundsY1 = s.height;
    s.scaled = k != 1;
    s.scale = static_cast<float>(k);
    s.lineWidth = static_cast<float>(k);
    return s;
}

}  // namespace kelvo::display
