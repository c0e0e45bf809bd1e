// How the piano roll reads to assistive technology, without Qt: the roll's own description and
// one pressable element per drawn note of the visible Steps.
#pragma once

#include <string>
#include <vector>

#include "app/roll_geometry.h"

namespace kelvo::app {

extern const char* const kRollAccessibilityLabel;

struct GridElement {
    int stepIndex = 0;  // the note's Step
    int row = 0;        // its slot 0..7
    Rect frame;         // the drawn rectangle, in view coordinates
    std::string label;  // "C4, 1.1.1, length 0.75 steps, velocity 100, recorded"
};

// From the last collected rectangles: Steps start .. min(Pattern length, start + viewCount) - 1.
std::vector<GridElement> gridElements(RollGeometry& roll);
// Pressing an element: that note alone is selected and heard.
void pressGridElement(RollOwner& owner, int step, int slot);

}  // namespace kelvo::app
