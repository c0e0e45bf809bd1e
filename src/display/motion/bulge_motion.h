// The plain families' oil scene: bulges that travel up their band's pipe to arrive in the tank
// as their note plays, the tank's swell, flash and fill, and the crank turning with the beat.
#pragma once

#include "display/core/state.h"
#include "display/motion/visual_motion.h"

namespace kelvo {
struct Telemetry;
struct Track;
}  // namespace kelvo

namespace kelvo::display {

// Seconds a bulge takes from the bottom of its band's pipe into the tank.
float travelTime(int bandCount, int band, float m4, float longness);
// The slot a new bulge takes: a free one, else the one whose life ends soonest.
VisualMotion::Bulge& claimBulge(VisualMotion& v, float release);
// One frame of the scene; pitch and velocity matter only on a note start.
void updateBulges(VisualMotion& v, const State& state, const Telemetry& telemetry, const Track& track, bool audible,
                  bool noteStart, float dt, float pitch, float velocity);

}  // namespace kelvo::display
