// The DELAY send picture.
#include "display/pictures/delay_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/pages/page_toolkit.h"
#include "display/pictures/send_stage.h"

namespace kelvo::display::visuals {

// Turns one parameter row into a train of echoes and paints it along a receding axis. The tap
// builder multiplies the level by feedback and a loss factor until a tap is too faint or too far
// out; the painter then draws the time rail, and from those taps the ticks and the echo train.
// Both floor the first value at 0.02, so the rail and the first tap share one time.
int delayTaps(const float* row, EchoTap* taps) {
    const float s = std::isfinite(row[0]) ? std::max(row[0], 0.02f) : 0.02f;
    const float fb = clampOr(row[1], 0, 0.98f, 0);
    const float p = clampOr(row[2], 0, 1, 0);
    const float loss = row[4] >= 0 ? 0.96f + 0.04f * std::min(row[4], 1.0f) : 0.96f;
    int n = 0;
    float level = 1;
    for (int k = 1; k <= kMaxTaps; ++k) {
        const float t = k * s;
        // With row[1] at 0.5 and row[4] at 0 each level is 0.48 of the last, so the seventh tap,
        // 0.0122, is kept and the eighth, 0.0059, ends the train.
        if (axisOf(t) > 0.985f || level < 0.012f) break;
        taps[n++] = {t, level, k % 2 ? -p : p};
        level *= fb * loss;
    }
    return n;
}

void drawDelay(Canvas& c, const SendFrame& f, const float* row) {
    const float s = std::isfinite(row[0]) ? std::max(row[0], 0.02f) : 0.02f;
    EchoTap taps[kMaxTaps];
    const int n = delayTaps(row, taps);

    const PinLook time = f.marks[3] >= 0 ? pinLook(f, 3) : (f.marks[4] >= 0 ? pinLook(f, 4) : pinLook(f, 3));
    railLine(c, time.ink, 0, s, 0, time.focused ? 2.0f : 1.2f, time.element, 0, 0, 0);
    strokeLine(c, 92, 192, 92, 197, time.ink, 0.8f, time.element);
    for (int j = 0; j < n; ++j) {
        const float u = axisOf(taps[j].time);
        // The axis climbs as it recedes: u = 0.5 gives x 276, y 156 and a tick 2.5 long.
        const float x = 92 + 368 * u, y = 120 + 72 * (1 - u);
        if (j == 0) strokeLine(c, x, y, x, y + 5 * (1 - u), time.ink, 0.8f, time.element);
        else strokeLine(c, x, y, x, y + 5 * (1 - u), 0, 0.8f, 0.9f);
    }

    const float duck = clampOr(row[6], 0, 1, 0);
    if (f.marks[10] >= 0 || duck > 0.005f) {
        const PinLook l = pinLook(f, 10);
        const float D = 2 + 15.5f * duck * (1 - 0.3f * newestInput(f));
        // Both notches point inwards, towards y 120.
        for (int sign = -1; sign <= 1; sign += 2) {
            const float y0 = 120 + 48.36f * sign, y1 = y0 - sign * D;
            strokeLine(c, 113.6f, y0, 117.6f, y1, l.ink, l.focused ? 1.8f : 1.0f, l.element);
            strokeLine(c, 117.6f, y1, 121.6f, y0, l.ink, l.focused ? 1.8f : 1.0f, l.element);
        }
    }

    EchoLook look;
    look.ringPlace = 5, look.pathPlace = 6, look.wowPlace = 9, look.extraA = 8, look.extraB = 7;
    look.wow = clampOr(row[5], 0, 1, 0);
    look.ripple = clampOr(row[4], 0, 1, 0);
    look.rippleBase = 0.55f + 0.45f * look.ripple;
    look.rippleHeight = 1 - clampOr(row[3], 0, 1, 0);
    look.duck = duck;
    drawEchoTrain(c, f, taps, n, look);
    drawSourceMarks(c, f, 7, 8, true, true, row[3], row[4]);
}

}  // namespace kelvo::display::visuals
