// Where an overlay panel goes beside or below its anchor, free of Qt. The rule reads in y-up
// terms (the main window's frame and the anchor in one space, y growing upwards).
#pragma once

#include "app/hint_geometry.h"

namespace kelvo::ui {

// Below: centred under the anchor, 6 points under it, kept 8 points inside the window
// horizontally. Beside: 6 points right of it, the anchor's middle `anchorAt` under the panel's
// top (centred for 0), kept 8 points inside the window vertically.
app::shell::Rect placeOverlayRect(app::shell::Size panel, const app::shell::Rect& anchor,
                                  const app::shell::Rect& window, bool below, double anchorAt);

}  // namespace kelvo::ui
