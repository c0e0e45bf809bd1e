/*
 * Pure functions turn a key's tag and the visible bar into a Step, and a StepKeyShown snapshot
 * into a redraw key, a look and an accessibility value. A new field that changes the drawing must
 * go into shownKey as well as stepKeyLook, or the change would not trigger a redraw.
 */
#include "ui/step_key_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvo::ui {

int stepKeyStep(int tag, int bar) { return tag - firstStepKeyTag + bar * 16; }

std::string stepKeyLabel(int step) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", step + 1);
    return text;
}

int soundingNotes(const kelvo::Step& step) {
    return int(std::count_if(step.notes.begin(), step.notes.end(), [](const Note& n) { return n.velocity != 0; }));
}

std::int64_t shownKey(const StepKeyShown& s) {
    // Bits 0 to 9 hold the Step, 10 to 13 the notes (8 needs four bits), 14 to 17 the flags. Bit
    // 40 lies clear of them all.
    std::int64_t key = std::int64_t(1) << 40;  // always set
    key |= std::int64_t(s.step & 0x3FF);
    key |= std::int64_t(std::clamp(s.notes, 0, 8)) << 10;
    key |= std::int64_t(s.heldOrTarget) << 14;
    key |= std::int64_t(s.playingHere) << 15;
    key |= std::int64_t(s.lit) << 16;
    key |= std::int64_t(s.focused) << 17;
    return key;
}

StepKeyLook stepKeyLook(const StepKeyShown& s) {
    StepKeyLook look{};
    look.background = s.heldOrTarget ? 0.22 : s.notes == 0 ? 0.115 : 0.16;
    look.frameWidth = s.heldOrTarget ? 1.5 : s.lit ? 1.0 : 0.0;
    look.dotInk = s.notes > 0;
    look.playhead = s.playingHere;
    look.focusRing = s.focused && !s.heldOrTarget && !s.lit;
    return look;
}

std::string stepKeyAccessibilityValue(const StepKeyShown& s) {
    return std::to_string(s.notes) + (s.notes == 1 ? " note" : " notes") +
           (s.lit || s.heldOrTarget ? ", selected" : "") + (s.playingHere ? ", playing" : "");
}

// Icon, gap and title are centred as one block: 100 by 30 with a 40 wide title gives a 14 wide
// icon at x (100 - 14 - 6 - 40) / 2 = 20 and the title at 40.
RollButtonLayout rollButtonLayout(double width, double height, double titleWidth, double titleHeight, bool hasTitle) {
    const double m = std::min(height - 10, 14.0);
    const double g = hasTitle ? 6 : 0;
    const double x = std::round((width - m - g - (hasTitle ? titleWidth : 0)) / 2);
    return {x, std::round((height - m) / 2), m, x + m + g, std::round((height - titleHeight) / 2)};
}

}  // namespace kelvo::ui
