// The Qt-free rules of the step keys and the roll button: which Step a key edits, what it shows
// (packed into one shown key so a key redraws only when that changes), its look and its
// accessibility value, and where the roll button puts its icon and title.
#pragma once

#include <cstdint>
#include <string>

#include "model/project.h"

namespace kelvo::ui {

constexpr int firstStepKeyTag = 1100;

// The Step a key edits in the open Pattern: its place in the row on the visible bar.
int stepKeyStep(int tag, int bar);
// The key's label: the Step's number in the Pattern ("17" for the first key of bar 1).
std::string stepKeyLabel(int step);
// Note slots with a velocity, 0 to 8.
int soundingNotes(const kelvo::Step& step);

struct StepKeyShown {
    int step = 0;
    bool heldOrTarget = false;
    int notes = 0;
    bool playingHere = false;  // the transport plays and its Pattern Step is this one
    bool lit = false;
    bool focused = false;
};
// Everything the key shows in bits of its own, with one bit always set: never 0.
std::int64_t shownKey(const StepKeyShown& shown);

// A key redraws only when its shown key changed since it was drawn.
class StepKeyRedraw {
public:
    // Whether the key should redraw for `shown`.
    bool refresh(std::int64_t shown) const { return shown != drawnKey_; }
    void drawn(std::int64_t shown) { drawnKey_ = shown; }
    void invalidate() { drawnKey_ = 0; }

private:
    std::int64_t drawnKey_ = 0;
};

struct StepKeyLook {
    double background;  // surface gray level
    double frameWidth;  // 0: no frame
    bool dotInk;        // the note dot in ink (notes) or the panel colour (empty)
    bool playhead;      // the playhead bar at the bottom
    bool focusRing;
};
StepKeyLook stepKeyLook(const StepKeyShown& shown);
// "2 notes, selected, playing".
std::string stepKeyAccessibilityValue(const StepKeyShown& shown);

struct RollButtonLayout {
    double iconX, iconY, iconSide, titleX, titleY;
};
RollButtonLayout rollButtonLayout(double width, double height, double titleWidth, double titleHeight, bool hasTitle);

}  // namespace kelvo::ui
