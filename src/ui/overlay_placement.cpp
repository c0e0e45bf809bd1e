/*
 * Computes the panel's rectangle from its size and the anchor's, clamping along one axis.
 */
#include "ui/overlay_placement.h"

namespace kelvo::ui {

using app::shell::clampInto;
using app::shell::Rect;
using app::shell::Size;

Rect placeOverlayRect(Size panel, const Rect& anchor, const Rect& window, bool below, double anchorAt) {
    const double pw = panel.width, ph = panel.height;
    if (below) {
        const double x = clampInto(anchor.x + anchor.width / 2 - pw / 2, pw, window.x + 8, window.right() - 8);
        return {x, anchor.y - 6 - ph, pw, ph};
    }
    // With ph 300, the anchor's middle at 400 and anchorAt 40, y is 140 and the top edge 440.
    const double offset = anchorAt > 0 ? anchorAt : ph / 2;
    const double y = clampInto(anchor.y + anchor.height / 2 + offset - ph, ph, window.y + 8, window.bottom() - 8);
    return {anchor.right() + 6, y, pw, ph};
}

}  // namespace kelvo::ui
