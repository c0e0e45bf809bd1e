// The SOUND pictures' motion for one display frame of a melodic track.
#pragma once

#include "display/motion.h"
#include "display/state.h"

namespace kelvo::display {

class Display;

// Advances m.visual by one frame of dt seconds (0..0.1; 0 after a reset) for the State's shown
// Track: follows the shown picture kind, restarting the record when it changes. display runs
// the motions it owns (the TINE bells). Main thread only; allocates nothing.
void visualMotionFrame(Display& display, MotionSnapshot& m, const State& state, float dt, bool audible);

}  // namespace kelvo::display
