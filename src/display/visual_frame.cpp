// The SOUND pictures' motion step, run once per frame for a melodic track.
#include "display/display.h"
#include "display/visual_motion_frame.h"

namespace kelvo::display {

void Display::updateVisual(const State& state, float dt, bool audible) { visualMotionFrame(*this, motion_, state, dt, audible); }

}  // namespace kelvo::display
