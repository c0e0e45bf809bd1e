// The SOUND page's picture dispatch by kind, the sampler views and the output trace.
#include "display/pictures/line_visuals.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/motion/motion.h"
#include "display/pictures/arcade_picture.h"
#include "display/pictures/discharge_picture.h"
#include "display/pictures/drive_picture.h"
#include "display/pictures/engine_pictures.h"
#include "display/pictures/organ_picture.h"
#include "display/pictures/pile_driver_picture.h"
#include "display/pictures/pinball_picture.h"
#include "display/pictures/prism_picture.h"
#include "display/pictures/pump_jack_picture.h"
#include "display/pictures/rocket_picture.h"
#include "display/pictures/sample_view.h"
#include "display/pictures/wavetable_picture.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {
namespace {

// Pen of a line of width w: half width from the width rule, alpha for thin lines.
void linePen(Canvas& c, float width) {
    const float w = std::isfinite(width * c.widthScale) && width * c.widthScale > 0 ? width * c.widthScale : 0.0f;
    // A line thinner than one pixel keeps a half width of 0.5 and is made fainter instead: width 1
    // at a scale of 0.6 gives a half width of 0.5 and an alpha of 0.6. A non-finite or negative
    // width ends up with alpha 0.
    c.halfWidth = w < 1 ? 0.5f : w / 2;
    c.thinAlpha = std::min(w, 1.0f);
}

void trace(Canvas& c, const float* samples, float left, float right, float baseline, float gain, float limit) {
    c.count = 0;
    linePen(c, 1);
    c.segment(left, baseline, right, baseline, 1, 1);
    // The baseline is flushed by itself because the trace has another ink, width and strength. It
    // is also what remains when there are no samples.
    c.flush(0, 1);
    if (!samples) return;
    float x[kTraceLength], y[kTraceLength];
    for (int i = 0; i < kTraceLength; ++i) {
        const float s = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        x[i] = left + i * (right - left) / (kTraceLength - 1);
        // With a gain of 20 and a limit of 12, a sample of 0.5 rises 10 while 0.8 is held at 12. A
        // non-finite sample has already become 0 and sits on the baseline.
        y[i] = baseline - std::clamp(s * gain, -limit, limit);
    }
    c.count = 0;
    linePen(c, 1.25f);
    for (int i = 0; i + 1 < kTraceLength; ++i) c.segment(x[i], y[i], x[i + 1], y[i + 1], 1, 1);
    c.flush(6, 0.7f);
}

using FamilyPainter = void (*)(Canvas&, const LineFrame&);

// The painter of ANALOG family i (0..9).
FamilyPainter familyPainter(int family) {
    switch (family) {
        // These three share a painter that isn't told the family number; drawEngine() calls it
        // once for each of them that has weight.
        case 0:
        case 2:
        case 3: return drawPlainFamilies;
        case 1: return drawPluckFamily;
        case 4: return drawBassFamily;
        case 5: return drawPinballFamily;
        case 6: return drawSweepFamily;
        case 7: return drawDischargeFamily;
        case 8: return drawDriveFamily;
        default: return drawArcadeFamily;
    }
}

}  // namespace

void drawEngine(Canvas& canvas, const LineFrame& f, int kind) {
    // The engine pictures get the first chance at a kind. What they decline goes to the three
    // painters below, and the kinds left after that are drawn as a blend of the ten families.
    if (drawEnginePicture(canvas, f, kind)) return;
    if (kind == 3) return drawOrgan(canvas, f);
    if (kind == 4) return drawWavetable(canvas, f);
    if (kind == 9) return drawPerc(canvas, f);
    for (int i = 0; i < 10; ++i) {
        const float w = f.families[i];
        if (w < 0.001f) continue;
        // A weight that is NaN gets past the test above, since the comparison is false, and is
        // drawn at full opacity like a weight over 1.
        canvas.opacity = std::isfinite(w) && w <= 1 ? w : 1.0f;
        familyPainter(i)(canvas, f);
    }
    // The last family's opacity would otherwise carry over to later drawing.
    canvas.opacity = 1;
}

void drawSampler(Canvas& canvas, const State& state, const LineFrame& f) {
    // An active recording takes the place of the sample view.
    if (state.recordView && state.recordView->active) drawRecording(canvas, state, *state.recordView);
    else drawSample(canvas, state, f);
}

void drawScope(Canvas& canvas, const LineFrame& f, float fromX, float toX, float y, float amplitude, float limit) {
    trace(canvas, f.trace, fromX, toX, y, amplitude, limit);
}

}  // namespace kelvo::display::visuals::line
