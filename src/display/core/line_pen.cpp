// The pictures' round dot.
#include "display/core/line_pen.h"

#include <cmath>

#include "display/core/canvas.h"

namespace kelvo::display::visuals {

// Sets the canvas's pen for one dot and flushes it, overwriting count, halfWidth and thinAlpha. A
// scaled radius of 0.25 gives thinAlpha 0.5; it reaches 1 just where the wide pen takes over.
void dot(Canvas& canvas, float x, float y, float radius, std::uint8_t ink, float strength) {
    if (!(strength > 0.002f)) return;
    const float r = radius * canvas.widthScale;
    if (!(r > 0) || !std::isfinite(r)) return;
    canvas.count = 0;
    if (r < 0.5f) {
        canvas.halfWidth = 0;
        canvas.thinAlpha = 2 * r;
    } else {
        canvas.halfWidth = r;
        canvas.thinAlpha = 1;
    }
    canvas.segment(x, y, x, y, 1, 1);
    canvas.flush(ink, strength);
}

}  // namespace kelvo::display::visuals
