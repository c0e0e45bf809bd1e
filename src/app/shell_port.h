// What the controller asks of the window's floating layers (hint bubbles and tips) without
// knowing their classes: the views' folder lies above this one and plugs them in.
#pragma once

#include <string>

namespace kelvo::app {

class ShellPort {
public:
    virtual ~ShellPort() = default;
    // Without an anchor: at the top middle of the piano roll.
    virtual void hint(const std::string& text, int kind) = 0;
    // At the control registered under the tag, or the sound panel's field of that tag.
    virtual void controlHint(const std::string& text, int tag, int kind) = 0;
    virtual void rollHint(const std::string& text, int kind) = 0;
    virtual void boardHint(const std::string& text, int kind) = 0;
    // At the track's row, or at the add-Track button when that row is not shown.
    virtual void trackHint(const std::string& text, int track, int kind) = 0;
    virtual void hideHint() = 0;
    // The text of the bubble on screen; empty when none is up.
    virtual std::string shownHint() const = 0;
    // The pointer looked at once per display frame.
    virtual void pollTip() = 0;
    // After a layout: an open overlay goes back beside the control it belongs to.
    virtual void placeOverlays() = 0;
};

}  // namespace kelvo::app
