/*
 * Works out the icon's place, its look, the cue's redraws and the tip's label from plain values,
 * without touching a widget.
 */
#include "ui/icon_button_model.h"

#include <algorithm>
#include <regex>

namespace kelvo::ui {

IconPlace iconPlace(double width, double height, double inset) {
    // With inset 0, a 40 by 30 button gets a side of 20 at (10, 5).
    const double side = std::min(width, height) - (inset == 0 ? 10 : 2 * inset);
    return {(width - side) / 2, (height - side) / 2, side};
}

IconButtonLook iconButtonLook(const IconButtonState& s) {
    IconButtonLook look;
    if (s.lit && s.strong) {
        look.inverted = true;
        look.hatched = s.failed;
        look.ink = IconInk::Panel;
        look.showsCue = false;
        return look;
    }
    if (s.lit) {
        // Lit, pressed and inside an overlay gives 0.35 + 0.07 = 0.42.
        look.level = (s.onSelected ? 0.44 : s.pressed ? 0.35 : 0.28) + (s.insideOverlay ? 0.07 : 0.0);
    } else if (s.pressed) {
        look.level = s.onSelected ? 0.35 : s.insideOverlay ? 0.26 : 0.19;
    }
    if (!s.enabled) {
        look.ink = IconInk::Gray;
        look.grayLevel = s.onSelected ? 0.42 : 0.25;
    } else if (s.lit) {
        look.ink = s.hasActiveInk ? IconInk::Active : IconInk::Ink;
    } else {
        look.ink = s.pressed ? IconInk::Ink : IconInk::DimInk;
    }
    return look;
}

bool setCue(RecordCue& shown, int cue, double now) {
    if (cue != shown.cue) {
        shown = {cue, now};
        return true;
    }
    // `now` must come from the same clock as `since`. Cue 0 asks for one redraw, when it replaces
    // a number.
    return cue >= 1 && now - shown.since < 0.15;
}

std::optional<std::string> tipLabel(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // "Play [Space]" becomes "Play"; brackets holding more than 16 characters stay.
    static const std::regex mark("\\s*\\[[^\\[\\]\n]{1,16}\\]");
    const std::string line = text.substr(0, text.find('\n'));
    std::string label = std::regex_replace(line, mark, "");
    if (label.empty()) return std::nullopt;
    return label;
}

}  // namespace kelvo::ui
