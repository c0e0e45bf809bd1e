// Renaming a Track in place, without Qt: where the field goes over the track button, and applying
// the typed name as one undo step (a refused or unchanged name leaves none).
#pragma once

#include <string>

#include "app/controller_state.h"
#include "app/hint_geometry.h"

namespace kelvo::app {

// The icon area left of a track button's title at the button's height.
double trackIconArea(double buttonHeight);
// The width a track button needs at a height for a title this wide.
double trackButtonWidth(double buttonHeight, double titleWidth);

struct RenameFieldPlace {
    shell::Rect frame;    // in the row
    double baseline = 0;  // from the field's top to the text's baseline
};
// Over the track button (frame in the row), up to the mute button, at least 90 × 18; the typed
// text sits on the title's own baseline.
RenameFieldPlace trackRenameField(const shell::Rect& button, double muteX, double rowHeight, double ascender);

class RenameHost {
public:
    virtual ~RenameHost() = default;
    // A notice at the Track's row; kind 1 a refusal.
    virtual void trackHint(const std::string&, int /*track*/, int /*kind*/) = 0;
    virtual void beep() = 0;
};

// The typed name applied; false when refused (the refusal shown at the row, with a beep).
bool applyTrackRename(ControllerState& state, RenameHost& host, int track, const std::string& text);

}  // namespace kelvo::app
