// The drive family's sparks: on every note event eight partial sources throw sparks upward from
// their tubes, at a height that follows the partial's pitch and brighter the louder it sounds.
#pragma once

#include "display/motion/visual_motion.h"

namespace kelvo::display {

// Ages the sparks (kind 13 of the shared particles) and, on an event while the drive family is
// in view, emits one per audible source. a0: start age in s; w: strength base; L: lead pitch;
// k: attack softness 0..1.
void updateParticles(VisualMotion& motion, bool event, float dt, float a0, float w, float L, float k);

}  // namespace kelvo::display
