// What the Song board's gesture previews show, free of Qt: the drag readout of a trim or a
// loop-grip drag, the push arrows of a room-making move and where a Clip move would land.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/board_geometry.h"

namespace kelvo::app {

// Steps as bars, beats and steps: 35 gives "2 bars 3 steps", 0 gives "0 steps".
std::string readoutValue(long long steps);

struct DragReadout {
    std::string label;   // "Length" or "Loop"
    std::string value;   // readoutValue of the length shown
    std::string suffix;  // the hint that Alt makes the Clip repeat, or empty
    double step = 0;     // Song step the pill is centred on
    int track = 0;
    // The text the probes read: label, one blank, value and suffix.
    std::string text() const { return label + " " + value + suffix; }
};

// The readout of a trim (gestures 3, 4) or loop-grip drag (5) whose Clip still exists; none else.
std::optional<DragReadout> dragReadout(const BoardGeometry& board);

// The pill around the readout's text: centred over the dragged place but kept inside the
// content, above the row or, when that would leave the rows area, below it.
shell::Rect readoutPill(const BoardGeometry& board, const DragReadout& readout, double textWidth);

// The pushes that get an arrow: per Track and direction the Clip nearest the drop (the leftmost
// of those pushed right, the rightmost of those pushed left), by Track, left before right.
std::vector<board::Shift> pushArrows(const std::vector<board::Shift>& push);

// Where a Clip move would land the selection's first Clip; -1 when none is known.
double landingStep(const BoardGesture& gesture);

}  // namespace kelvo::app
