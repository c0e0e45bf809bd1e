// The SAMPLER's waveform view: the Sample's band in its box, the four knob marks and the playheads.
#include "display/pictures/sample_view.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"
#include "display/core/rounded_rect.h"
#include "display/motion/motion.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {
namespace {

// Draws one sample picture from the shown track's settings and an array of low and high values per
// column. drawSample turns four knob values into x positions, then paints back to front: hatch,
// shaded areas, outline, waveform, markers, playheads. The waveform goes through drawSampleWave,
// which repeats one identical band under three column clips so that the inks meet without changing
// its shape. drawWaveBand bypasses the canvas strokes and writes coverage spans straight to the
// ink target, in device pixels.
constexpr float kBound = 1000000;  // pixels
// Sizes the stack arrays in drawWaveBand. A wider band is drawn in several runs, each with its own
// row range, so a tall spike in one run does not lengthen the row scan of the others.
constexpr int kRun = 256;          // columns of one band run
// The box is 456 units wide, and drawSample repeats 12, 456 and 468 as literals when it places
// knob values. Change them together or the markers drift off the waveform.
constexpr WaveBox kBox{.left = 12, .right = 468, .top = 48, .bottom = 184};

float knob(float v) { return clamp01(v); }

// Narrows the ink target's columns to a picture x range for one pass and restores them.
class ColumnClip {
public:
    // The new range is intersected with the current one, so nested clips can only narrow. Edges
    // are rounded to whole pixels, which means two passes sharing an edge neither overlap nor
    // leave a gap.
    ColumnClip(Canvas& canvas, float left, float right) : target_(canvas.target) {
        if (!target_) return;
        x0_ = target_->clipX0;
        x1_ = target_->clipX1;
        const auto device = [&](float x) {
            const double X = std::round(static_cast<double>(x) * canvas.scale + canvas.offsetX);
            // A non-finite edge becomes a far-left column: as the left edge it leaves the old
            // limit in place, as the right edge it closes the clip. The clamp keeps the value
            // within int range.
            return static_cast<int>(std::isfinite(X) ? std::clamp(X, -1.0e9, 1.0e9) : -1.0e9);
        };
        target_->clipX0 = std::max(x0_, device(left));
        // The right limit never falls below the left one, so a range outside the old clip ends up
        // empty rather than inverted.
        target_->clipX1 = std::max(target_->clipX0, std::min(x1_, device(right)));
    }
    ~ColumnClip() {
        if (!target_) return;
        target_->clipX0 = x0_;
        target_->clipX1 = x1_;
    }
    // A copy would restore the saved columns a second time, possibly after another clip had been
    // set.
    ColumnClip(const ColumnClip&) = delete;
    ColumnClip& operator=(const ColumnClip&) = delete;

private:
    InkTarget* target_;
    int x0_ = 0, x1_ = 0;
};

// Sutherland-Hodgman against one vertical limit: keeps x >= limit (keepRight) or x <= limit.
int clipSide(const float* in, int n, float* out, int capacity, float limit, bool keepRight) {
    int m = 0;
    // Points exactly on the limit count as inside, so an edge lying along it is kept whole.
    const auto inside = [&](float x) { return keepRight ? x >= limit : x <= limit; };
    for (int i = 0; i < n; ++i) {
        const float ax = in[2 * i], ay = in[2 * i + 1];
        const int j = (i + 1) % n;
        const float bx = in[2 * j], by = in[2 * j + 1];
        const bool ain = inside(ax), bin = inside(bx);
        if (ain && m < capacity) {
            out[2 * m] = ax;
            out[2 * m + 1] = ay;
            ++m;
        }
        // An edge that crosses the limit adds the crossing point. The two ends lie on different
        // sides, so bx - ax cannot be zero. With limit 100, an edge from x 90 to 110 gives t = 0.5
        // and the mean of the two y values.
        if (ain != bin && m < capacity) {
            const float t = (limit - ax) / (bx - ax);
            out[2 * m] = limit;
            out[2 * m + 1] = ay + (by - ay) * t;
            ++m;
        }
    }
    return m;
}

void line(Canvas& c, float x0, float y0, float x1, float y1, std::uint8_t ink, float width, float strength,
          float dash = 0, float gap = 0) {
    const float p[4] = {x0, y0, x1, y1};
    c.stroke(p, 2, ink, false, width, strength, dash, gap, 0);
}

// Neighbour-widened column values, so a one-column spike stays visible at any zoom.
struct Widened {
    const std::int8_t* low;
    const std::int8_t* high;
    int count;
    void at(int j, float& lo, float& hi) const {
        // Out-of-range indices repeat the edge column, which lets the interpolation in
        // drawWaveBand ask for -1 or count. The count must be at least 1.
        j = std::clamp(j, 0, count - 1);
        int a = low[j], b = high[j];
        if (j > 0) a = std::min<int>(a, low[j - 1]), b = std::max<int>(b, high[j - 1]);
        if (j + 1 < count) a = std::min<int>(a, low[j + 1]), b = std::max<int>(b, high[j + 1]);
        lo = static_cast<float>(a);
        hi = static_cast<float>(b);
    }
};

}  // namespace

void drawWaveBand(Canvas& canvas, const std::int8_t* low, const std::int8_t* high, int count, std::uint8_t ink,
                  float left, float right, float centreY, float halfHeight) {
    InkTarget* target = canvas.target;
    if (!target || !low || !high || count < 1 || !(left < right)) return;
    const double scale = canvas.scale;
    const double X0 = left * scale + canvas.offsetX, X1 = right * scale + canvas.offsetX;
    const double Cy = centreY * scale + canvas.offsetY, Hh = halfHeight * scale;
    // Rejects the whole band when a value is non-finite or huge, before the casts to int below,
    // which would be undefined for such values.
    for (double v : {X0, X1, Cy, Hh, scale})
        if (!std::isfinite(v) || std::fabs(v) > kBound) return;
    if (!(scale > 0) || !(X1 > X0)) return;
    const int cx0 = std::max({target->clipX0, 0, static_cast<int>(std::floor(X0))});
    const int cx1 = std::min({target->clipX1, target->width, static_cast<int>(std::ceil(X1))});
    const int cy0 = std::max(target->clipY0, 0), cy1 = std::min(target->clipY1, target->height);
    if (cx1 <= cx0 || cy1 <= cy0) return;
    const double w = (static_cast<double>(right) - left) / count;
    // The minimum band thickness in device pixels. Without it a silent stretch, where low equals
    // high, would have no height and vanish.
    const double thin = std::max(static_cast<double>(canvas.widthScale), 0.5);
    const Widened values{low, high, count};

    double tops[kRun], bottoms[kRun], across[kRun];
    std::uint16_t coverage[kRun];
    for (int runFrom = cx0; runFrom < cx1; runFrom += kRun) {
        const int runTo = std::min(cx1, runFrom + kRun);
        double rowTop = 1e300, rowBottom = -1e300;
        for (int x = runFrom; x < runTo; ++x) {
            // uL and uR are the pixel's two edges measured in columns, shifted by half so that
            // whole numbers fall on column centres.
            const double uL = ((x - canvas.offsetX) / scale - left) / w - 0.5;
            const double uR = ((x + 1 - canvas.offsetX) / scale - left) / w - 0.5;
            // First and last column the pixel touches. A pixel spanning 3.2 to 4.7 columns gives 3
            // and 4, so both are merged; one spanning exactly 3 to 4 gives 3 twice and takes the
            // interpolating branch.
            const double jA = std::floor(uL + 0.5), jB = std::ceil(uR + 0.5) - 1;
            float lo = 0, hi = 0;
            // Zoomed out, the pixel takes the lowest low and highest high of its columns, so no
            // peak is skipped between pixels.
            if (jB > jA) {
                const int a = static_cast<int>(std::clamp(jA, 0.0, count - 1.0));
                const int b = static_cast<int>(std::clamp(jB, 0.0, count - 1.0));
                values.at(a, lo, hi);
                for (int j = a + 1; j <= b; ++j) {
                    float l, h;
                    values.at(j, l, h);
                    lo = std::min(lo, l);
                    hi = std::max(hi, h);
                }
            } else {
                // Zoomed in, the value is blended between the two nearest column centres, which
                // avoids visible steps. Before the first centre and after the last, both lookups
                // return the same edge column and the band stays flat.
                const double uc = (uL + uR) / 2;
                const double j0 = std::floor(uc);
                const float t = static_cast<float>(uc - j0);
                const int a = static_cast<int>(std::clamp(j0, -1.0, static_cast<double>(count)));
                float l0, h0, l1, h1;
                values.at(a, l0, h0);
                values.at(a + 1, l1, h1);
                lo = l0 + (l1 - l0) * t;
                hi = h0 + (h1 - h0) * t;
            }
            // Device y grows downwards, so the high value gives the top. A value of 127 reaches
            // the full half height.
            double top = Cy - Hh * hi / 127, bottom = Cy - Hh * lo / 127;
            if (bottom - top < thin) {
                const double mid = (top + bottom) / 2;
                top = mid - thin / 2;
                bottom = mid + thin / 2;
            }
            const int i = x - runFrom;
            tops[i] = top;
            bottoms[i] = bottom;
            // Share of this pixel column lying between X0 and X1. It is below 1 just at the band's
            // ends, which softens them when they fall between pixels.
            across[i] = std::max(0.0, std::min<double>(x + 1, X1) - std::max<double>(x, X0));
            rowTop = std::min(rowTop, top);
            rowBottom = std::max(rowBottom, bottom);
        }
        const int y0 = std::max(cy0, static_cast<int>(std::floor(std::max(rowTop, -1.0))));
        const int y1 = std::min(cy1, static_cast<int>(std::ceil(std::min(rowBottom, static_cast<double>(cy1)))));
        for (int y = y0; y < y1; ++y) {
            bool any = false;
            for (int x = runFrom; x < runTo; ++x) {
                const int i = x - runFrom;
                // Vertical overlap of the pixel row with the band, multiplied by the horizontal
                // share to give the coverage.
                const double down = std::max(0.0, std::min<double>(y + 1, bottoms[i]) - std::max<double>(y, tops[i]));
                const double c = std::min(down, 1.0) * std::min(across[i], 1.0) * kFullCoverage;
                coverage[i] = static_cast<std::uint16_t>(std::lround(c));
                any = any || coverage[i] != 0;
            }
            if (any) target->span(y, runFrom, runTo, coverage, ink, 1);
        }
    }
}

void drawSampleWave(Canvas& canvas, const WaveBox& box, const std::int8_t* low, const std::int8_t* high, int count,
                    float left, float right, float regionLeft, float regionRight) {
    // A non-finite limit falls back to the full width. The right limit is then clamped against the
    // left one, so the three passes below stay in order; left must not exceed right.
    regionLeft = std::clamp(std::isfinite(regionLeft) ? regionLeft : left, left, right);
    regionRight = std::clamp(std::isfinite(regionRight) ? regionRight : right, regionLeft, right);
    const float centre = (box.top + box.bottom) / 2, half = (box.bottom - box.top) / 2 - 5;
    const struct {
        float from, to;
        std::uint8_t ink;
    } passes[3] = {{left, regionLeft, 0}, {regionRight, right, 0}, {regionLeft, regionRight, 6}};
    // Each pass gets the full left and right, not its own range, because those set the column
    // scale. The clip alone decides which part takes which ink.
    for (const auto& pass : passes) {
        ColumnClip clip(canvas, pass.from, pass.to);
        drawWaveBand(canvas, low, high, count, pass.ink, left, right, centre, half);
    }
}

void drawSampleMarker(Canvas& canvas, const WaveBox& box, std::uint8_t ink, float x, float strength, float direction,
                      float dash, float gap, float phase) {
    if (strength > 0.002f) {
        const float p[4] = {x, box.top - 4, x, box.bottom + 4};
        canvas.stroke(p, 2, ink, false, 1.5f, strength, dash, gap, phase);
    }
    // The two tabs extend 9 units to the side given by direction's sign, or sit centred on the
    // line when it is zero.
    const float x0 = direction > 0 ? x : (direction < 0 ? x - 9 : x - 4.5f);
    const float above[8] = {x0, box.top - 6, x0 + 9, box.top - 6, x0 + 9, box.top - 2, x0, box.top - 2};
    const float below[8] = {x0, box.bottom + 2, x0 + 9, box.bottom + 2, x0 + 9, box.bottom + 6, x0, box.bottom + 6};
    canvas.fill(above, 4, ink, strength);
    canvas.fill(below, 4, ink, strength);
}

void drawPlayhead(Canvas& canvas, const WaveBox& box, float x) {
    const float centre = (box.top + box.bottom) / 2;
    // The wide line and larger dot go first, so the narrower ones drawn over them keep a rim of
    // ink 7 that stands out against the waveform.
    line(canvas, x, box.top + 3, x, box.bottom - 3, 7, 3.5f, 0.85f);
    visuals::dot(canvas, x, centre, 3.8f, 7, 1);
    line(canvas, x, box.top + 3, x, box.bottom - 3, 5, 1.25f, 0.9f);
    visuals::dot(canvas, x, centre, 2.4f, 5, 1);
}

void drawSample(Canvas& canvas, const State& state, const LineFrame& frame) {
    const Track& track = shownTrack(state);
    const bool loop = track.sampleMode == 1;
    // A missing view counts as status 0. Status 2 therefore implies a view exists, which the
    // waveform call below relies on.
    const int status = state.sampleView ? state.sampleView->status : 0;
    const float e = status == 2 ? 1.0f : 0.4f;
    const float start = knob(frame.macros[0]), loopAt = knob(frame.macros[1]);
    const float fade = knob(frame.macros[2]), end = knob(frame.macros[3]);

    const float h = std::fabs(end - start);
    // End may lie before start. h holds the length and m the direction, so the same formulas serve
    // both orders.
    const float m = end < start ? -1.0f : 1.0f;
    // The loop knob is a fraction of the way from start to end. Start 0.2, end 0.8 and loop 0.5
    // give 0.5, hence x 240; swapping start and end gives the same point.
    const float xLoop = 12 + 456 * clamp01(start + h * loopAt * m);
    const float xStart = 12 + 456 * start, xEnd = 12 + 456 * end;
    const bool looped = loopAt > 0.0005f;
    // With a loop, the fade is also limited by the stretch before the loop point. Start 0.2, end
    // 0.8, loop 0.25 and fade 1 offer 0.225, but that stretch is 0.15, so F is 0.15 and the fade
    // begins at 0.65. Without a loop the same knobs give 0.3.
    const float F = loop && looped ? std::min({0.5f * fade * h * (1 - loopAt), 0.5f * h * (1 - loopAt), loopAt * h})
                                   : 0.5f * fade * h;
    const float xFade = 12 + 456 * clamp01(end - m * F);
    const bool fadeShown = std::fabs(xEnd - xFade) > 0.05f;

    if (status == 3) {
        ColumnClip clip(canvas, 13, 467);
        // Each line rises 132 over 132, a 45 degree slope. Starting at -120 fills the left side
        // too, and the clip trims what leaves the box.
        for (float x0 = -120; x0 < 468; x0 += 14) line(canvas, x0, 182, x0 + 132, 50, 8, 1, 0.32f);
    }

    float outline[2 * kRoundedRectPoints];
    roundedRect(outline, 12.5f, 48, 467.5f, 184, 5);
    if (looped) {
        float right[2 * 62], both[2 * 62];
        // Two cuts of the rounded outline leave the part between start and loop point, so the
        // shading follows the corners. The min and max make it work in either direction.
        const int a = clipSide(outline, kRoundedRectPoints, right, 62, std::min(xLoop, xStart), true);
        const int b = clipSide(right, a, both, 62, std::max(xLoop, xStart), false);
        canvas.fill(both, b, 0, e * (loop ? 1.0f : 0.45f));
    }
    if (fadeShown) {
        // The slanted side runs from the top at the fade's beginning to the bottom at the end. The
        // line drawn later over the waveform follows the same slope.
        const float wedge[6] = {xFade, 49, xEnd, 49, xEnd, 183};
        canvas.fill(wedge, 3, 3, 0.24f * e);
    }

    if (status == 1) {
        canvas.stroke(outline, kRoundedRectPoints, 0, true, 1, 0.8f, 4, 4, 0);
        line(canvas, 13, 116, 467, 116, 0, 1, 0.8f, 2, 4);
    } else {
        if (status == 3) {
            canvas.stroke(outline, kRoundedRectPoints, 8, true, 1, 0.7f, 0, 0, 0);
        } else {
            canvas.stroke(outline, kRoundedRectPoints, 0, true, 1, 1, 0, 0, 0);
            line(canvas, 13, 116, 467, 116, 0, 1, 1);
        }
        if (status == 2)
            drawSampleWave(canvas, kBox, state.sampleView->low.data(), state.sampleView->high.data(),
                           kSampleViewColumns, 12, 468, std::min(xStart, xEnd), std::max(xStart, xEnd));
    }

    // Markers keep at least 0.6 strength, so the knob positions stay readable while the rest is
    // dimmed to 0.4.
    const float s = std::max(e, 0.6f);
    if (fadeShown && s * 0.95f > 0.002f) line(canvas, xFade, 49, xEnd, 183, 3, 1.25f, 0.95f * s);
    if (looped)
        drawSampleMarker(canvas, kBox, 2, xLoop, loop ? s : 0.5f * s, 0, loop ? 0.0f : 3.0f, loop ? 0.0f : 3.0f, 0);
    // Start and end get opposite directions, so their tabs point towards each other even when end
    // lies before start.
    drawSampleMarker(canvas, kBox, 1, xStart, s, m, 0, 0, 0);
    drawSampleMarker(canvas, kBox, 4, xEnd, s, -m, 0, 0, 0);

    if (status == 2 && state.telemetry && soundAudible(state)) {
        const int t = clampTrack(state.track);
        // Positions are fractions of the full box width, not of the start to end region. Entries
        // that are non-finite or outside 0 to 1 are skipped.
        for (float p : state.telemetry->samplePlayheads[t])
            if (std::isfinite(p) && p >= 0 && p <= 1) drawPlayhead(canvas, kBox, 12 + 456 * p);
    }
}

}  // namespace kelvo::display::visuals::line
