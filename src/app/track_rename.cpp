/*
 * Places the rename field between a track button's icon area and the mute button, then applies the
 * typed name between beginEdit and endEdit. changed() is called only when the rename was accepted
 * and altered something, and endEdit runs on every path.
 */
#include "app/track_rename.h"

#include <algorithm>
#include <cmath>

#include "sound/track_ops.h"

namespace kelvo::app {

double trackIconArea(double buttonHeight) {
    const double q = buttonHeight * 0.6;
    // Takes 0.6 of the height, held to 16..26, plus 16: a button 30 high gives 34, one 24 high
    // gives 32.
    return q < 16 ? 32 : std::round(std::min(q, 26.0)) + 16;
}

double trackButtonWidth(double buttonHeight, double titleWidth) {
    return trackIconArea(buttonHeight) + titleWidth + 10;
}

RenameFieldPlace trackRenameField(const shell::Rect& button, double muteX, double rowHeight, double ascender) {
    const double x = button.x + trackIconArea(button.height) - 6;
    const double width = std::max(muteX - 8 - x, 90.0);
    const double height = std::max(button.height - 4, 18.0);
    const double y = std::round((rowHeight - height) / 2);
    return {{x, y, width, height}, button.y + (button.height - 15) / 2 + ascender - y};
}

bool applyTrackRename(ControllerState& state, RenameHost& host, int track, const std::string& text) {
    state.beginEdit();
    const edit::Result result = workspace::renameTrack(state.project, track, text);
    if (!result.ok) {
        host.trackHint(result.message, track, 1);
        host.beep();
    } else if (result.changed) {
        state.changed();
    }
    state.endEdit();
    return result.ok;
}

}  // namespace kelvo::app
