// The Qt-free rules of the icon button: where its icon goes, which look a state gets, when a
// count-in cue asks for a redraw, and the short label of a tip text.
#pragma once

#include <optional>
#include <string>

namespace kelvo::ui {

struct IconPlace {
    double x, y, side;
};
// The icon's square, centred; an inset of 0 means 5 points.
IconPlace iconPlace(double width, double height, double inset);

// The states the controller pushes and the platform's pressed and enabled states.
struct IconButtonState {
    bool lit = false, strong = false, failed = false, onSelected = false;
    bool pressed = false, enabled = true, insideOverlay = false;
    bool hasActiveInk = false;
};

enum class IconInk { Active, Ink, DimInk, Gray, Panel };

struct IconButtonLook {
    bool inverted = false;        // strong and lit: filled in the ink colour, icon in the panel colour
    bool hatched = false;         // inverted and failed
    std::optional<double> level;  // the background's surface gray, none for no background
    IconInk ink = IconInk::DimInk;
    double grayLevel = 0;  // for IconInk::Gray
    bool showsCue = true;
};
IconButtonLook iconButtonLook(const IconButtonState& state);

// The count-in cue shown over the icon and the uptime at which it last changed.
struct RecordCue {
    int cue = 0;
    double since = 0;
};
// Stores `cue` when it differs; answers whether the button should redraw (a number keeps
// redrawing for 0.15 s after it changed, so its pop-in animates, then rests).
bool setCue(RecordCue& shown, int cue, double now);

// The tip's first line without bracketed key marks such as " [Space]"; none when nothing is left.
std::optional<std::string> tipLabel(const std::string& text);

}  // namespace kelvo::ui
