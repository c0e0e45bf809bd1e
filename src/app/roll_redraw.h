// What decides the piano roll's redraws: the content key of everything its picture shows, the
// render key that adds the drawing scale and look, the lane key of the band strip, when the roll
// is busy enough to redraw every frame, and where the playhead stands. Plain C++.
#pragma once

#include <cstdint>

#include "app/roll_gestures.h"

namespace kelvo::app {

inline constexpr std::uint64_t kKeySeed = 0x9e3779b97f4a7c15ull;

std::uint64_t rollLaneKey(RollGeometry& roll);
// The inputs the content and render keys share, mixed into key.
void addRollContent(RollGestures& roll, std::uint64_t& key, bool firstResponder);
std::uint64_t rollContentKey(RollGestures& roll, bool firstResponder);
std::uint64_t rollRenderKey(RollGestures& roll, bool firstResponder, double scale, bool light);
// Rows scroll unless the Track is Drums, the rows are folded or notes are being moved or resized.
bool rollScrollsRows(RollGeometry& roll);
// A running motion or gesture, a Draft mode, fresh notes or recording while playing.
bool rollBusy(RollGeometry& roll, bool motionRunning);

// The playhead in roll Steps, -1 for none; dim when it shows a parked Step without step entry or
// another Clip of the open Pattern playing.
struct PlayheadStep {
    double step = -1;
    bool dim = false;
};
PlayheadStep playheadStep(RollGeometry& roll);
// After geometry: the playhead's x in the view, -1 when it is outside the view or there is none.
double playheadX(RollGeometry& roll);
// The playhead line, 1.5 points wide from y 2 to the chord lane's bottom; empty when hidden.
Rect playheadLine(RollGeometry& roll);

}  // namespace kelvo::app
