// The SAMPLER's recording view.
#include "display/pictures/recording_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "display/core/canvas.h"
#include "display/core/fonts.h"
#include "display/core/line_pen.h"
#include "display/core/rounded_rect.h"
#include "display/motion/motion_core.h"

namespace kelvo::display::visuals::line {
namespace {

// Draws one frame of the recording screen and keeps nothing between frames. drawRecording formats
// the time left, sizes the pill from that text, then has ruler pick a span in seconds. Ticks and
// waveform are both scaled by that span, so a tick marks the right moment of the take. The head,
// meter and microphone are separate functions that it calls with fixed positions; y grows
// downward.
constexpr float kPi = 3.14159265358979f;
constexpr WaveBox kTake{.left = 14, .right = 432, .top = 66, .bottom = 184};
constexpr float kCentre = 125;
// Centre plus or minus 54 covers 71 to 179, exactly the room between the upper ticks (67 to 71)
// and the lower ones (179 to 183). A larger half height would run the wave into them.
constexpr float kHalf = 54;
constexpr double kRate = 48000;
// A ruler of more ticks than the box has columns shows nothing more.
constexpr int kMostTicks = 456;

void line(Canvas& c, float x0, float y0, float x1, float y1, std::uint8_t ink, float width, float strength,
          float dash = 0, float gap = 0) {
    const float p[4] = {x0, y0, x1, y1};
    c.stroke(p, 2, ink, false, width, strength, dash, gap, 0);
}

// The ruler's length and tick step, in seconds.
void ruler(const RecordView& view, double& span, double& step) {
    // A nonzero span in the view wins over the take's length; only the tick step is derived here,
    // so a span of 60 gets ticks every 15 s.
    if (view.span != 0) {
        span = view.span;
        step = span < 21 ? 5 : (span < 61 ? 15 : (span < 121 ? 30 : 60));
        return;
    }
    // Otherwise the span grows with the take. The limits are strict: 19.9 s still fits the 20 s
    // ruler, exactly 20 s moves to 60, and from 120 s on it stays at 300.
    const double d = view.frames / kRate;
    if (d < 20) span = 20, step = 5;
    else if (d < 60) span = 60, step = 15;
    else if (d < 120) span = 120, step = 30;
    else span = 300, step = 60;
}

}  // namespace

void recordTimeLabel(float secondsLeft, char (&out)[16]) {
    float s = secondsLeft;
    // This test precedes the cap, so an infinite time reads 0.0 and not 5:00.
    if (!std::isfinite(s) || s < 0) s = 0;
    s = std::min(s, 300.0f);
    if (s < 60) {
        // to_chars writes no terminator; ending the range at out + 15 keeps one byte free for it.
        const auto r = std::to_chars(out, out + 15, s, std::chars_format::fixed, 1);
        *r.ptr = '\0';
        return;
    }
    // Whole seconds are cut, not rounded: 61.9 reads 1:01.
    const int whole = static_cast<int>(s);
    std::snprintf(out, sizeof out, "%d:%02d", whole / 60, whole % 60);
}

void drawRecordHead(Canvas& canvas, const WaveBox& box, float x) {
    const float centre = kCentre;
    line(canvas, x, centre, box.right - 1, centre, 0, 1, 1, 2, 4);
    line(canvas, x, box.top + 3, x, box.bottom - 3, 5, 1.25f, 0.85f);
    visuals::dot(canvas, x, centre, 2.4f, 5, 1);
}

void drawLevelMeter(Canvas& canvas, bool clipping, float l, float r, float t, float b, float level, float threshold) {
    const float H = b - t;
    float outline[2 * kRoundedRectPoints];
    roundedRect(outline, l, t, r, b, 3);
    canvas.stroke(outline, kRoundedRectPoints, clipping ? 8 : 0, true, 1, 1, 0, 0, 0);
    for (float f : {0.8f, 0.6f, 0.4f, 0.2f}) line(canvas, l - 4, b - f * H, l - 1.5f, b - f * H, 0, 1, 1);
    // Maps -60..0 onto 0..1, so -30 fills half and the scale marks stand for about -12, -24, -36
    // and -48. A level that isn't finite shows an empty meter.
    const float k = std::isfinite(level) ? clamp01(level / 60 + 1) : 0.0f;
    const float y = (b - 2) - (H - 4) * k;
    if (y < b - 2.2f) {
        const float quad[8] = {l + 2.5f, y, r - 2.5f, y, r - 2.5f, b - 2.5f, l + 2.5f, b - 2.5f};
        canvas.fill(quad, 4, clipping ? 8 : 6, clipping ? 1.0f : 0.9f);
    }
    // At -90 or below no threshold line is drawn; between -90 and -60 it rests on the meter's
    // floor.
    if (threshold > -90) {
        const float ty = (b - 2) - (H - 4) * clamp01(threshold / 60 + 1);
        line(canvas, l - 5, ty, r + 5, ty, 8, 2, 1);
    }
}

void drawMicIcon(Canvas& canvas, float x, float y) {
    float capsule[2 * kRoundedRectPoints];
    roundedRect(capsule, x - 3, y, x + 3, y + 10, 3);
    canvas.stroke(capsule, kRoundedRectPoints, 6, true, 1.25f, 0.85f, 0, 0, 0);
    // 17.27876 is the half circle's length, 5.5 times pi, giving about one segment per 3 scaled
    // units. The cap of 190 plus 2 makes at most 192 segments, whose 193 points just fill arc. The
    // negated test also sends NaN to 4 segments.
    const float L = std::trunc(canvas.scale * 17.27876f / 3);
    const int n = !(L >= 2) ? 4 : static_cast<int>(std::min(L, 190.0f)) + 2;
    float arc[2 * 193];
    for (int i = 0; i <= n; ++i) {
        const float a = kPi * static_cast<float>(i) / static_cast<float>(n);
        arc[2 * i] = x + 5.5f * std::cos(a);
        arc[2 * i + 1] = y + 6.5f + 5.5f * std::sin(a);
    }
    canvas.stroke(arc, n + 1, 6, false, 1.25f, 0.85f, 0, 0, 0);
    line(canvas, x, y + 12, x, y + 16.5f, 6, 1.25f, 0.85f);
    line(canvas, x - 3.5f, y + 16.5f, x + 3.5f, y + 16.5f, 6, 1.25f, 0.85f);
}

void drawRecording(Canvas& canvas, const State& state, const RecordView& view) {
    char label[16];
    recordTimeLabel(view.secondsLeft, label);

    const float W = canvas.textWidth(typeface::header, label) + 34;
    const float L = 223 - W / 2;
    float pill[2 * kRoundedRectPoints];
    roundedRect(pill, L, 40, L + W, 58, 9);
    canvas.stroke(pill, kRoundedRectPoints, view.recording ? 8 : 6, true, 1.25f, view.recording ? 0.9f : 0.55f, 0, 0,
                  0);

    const float lx = L + 12, ly = 49;
    if (view.recording) {
        visuals::dot(canvas, lx, ly, 4.5f, 8, 1);
    } else {
        const float n = std::trunc(canvas.scale * 25.1328f / 3);
        // Same scheme for the full circle of radius 4: at most 189 + 3 = 192 points, the size of
        // ring. The stroke is closed, so the first point isn't repeated.
        const int m = !(n >= 9) ? 12 : static_cast<int>(std::min(n, 189.0f)) + 3;
        float ring[2 * 192];
        for (int i = 0; i < m; ++i) {
            const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(m);
            ring[2 * i] = lx + 4 * std::cos(a);
            ring[2 * i + 1] = ly + 4 * std::sin(a);
        }
        canvas.stroke(ring, m, view.armed ? 8 : 6, true, 1.5f, view.armed ? 1.0f : 0.5f, 0, 0, 0);
        if (view.armed) visuals::dot(canvas, lx, ly, 1.6f, 8, 0.6f);
    }
    canvas.text(typeface::header, label, view.recording ? 5 : 6, 0, L + 23, 44, view.recording ? 1.0f : 0.8f);

    double span = 20, step = 5;
    ruler(view, span, step);
    float box[2 * kRoundedRectPoints];
    roundedRect(box, 14.5f, 66, 431.5f, 184, 5);
    canvas.stroke(box, kRoundedRectPoints, 0, true, 1, 1, 0, 0, 0);
    int ticks = 0;
    // Both edges are left out: a span of 20 with step 5 gives ticks at x 118.5, 223 and 327.5. The
    // tick limit bounds the loop however long the span is.
    for (double u = step; u < span && ticks < kMostTicks; u += step, ++ticks) {
        const float x = static_cast<float>(14 + 418 * u / span);
        line(canvas, x, 179, x, 183, 0, 1, 1);
        line(canvas, x, 67, x, 71, 0, 1, 1);
    }

    if (view.frames > 0) {
        // The box is 456 columns wide, each 418/456 units. Ten seconds on a 20 s ruler give 228
        // columns and put the head at x 223. Rounding up shows even a very short take, and the cap
        // is applied before the cast to int.
        const double columns = std::ceil(view.frames * 456.0 / (span * kRate));
        const int c = static_cast<int>(std::min(columns, 456.0));
        const float xHead = 14 + 0.9166667f * static_cast<float>(c);
        drawWaveBand(canvas, view.low.data(), view.high.data(), c, 6, 14, xHead, kCentre, kHalf);
        if (view.recording) drawRecordHead(canvas, kTake, xHead);
        else line(canvas, xHead, kCentre, 431, kCentre, 0, 1, 1, 2, 4);
    } else if (!view.recording && state.sampleView && state.sampleView->status == 2) {
        line(canvas, 15, kCentre, 431, kCentre, 0, 1, 1);
        drawWaveBand(canvas, state.sampleView->low.data(), state.sampleView->high.data(), kSampleViewColumns, 6, 14,
                     432, kCentre, kHalf);
    } else {
        line(canvas, 15, kCentre, 431, kCentre, 0, 1, 1, view.recording ? 0.0f : 2.0f, view.recording ? 0.0f : 4.0f);
    }

    drawLevelMeter(canvas, view.clipping, 446, 460, 66, 184, view.level, view.threshold);
    drawMicIcon(canvas, 453, 42);
}

}  // namespace kelvo::display::visuals::line
