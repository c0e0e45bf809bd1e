// The sweep family's rocket: launched by each note, flying under thrust to the swept height,
// coasting, parachuting back over the pad, with exhaust, blast debris and a trail.
#pragma once

#include "display/motion/visual_motion.h"

namespace kelvo::display {

inline constexpr float kPadX = 196;
inline constexpr float kPadRest = 130.7f;  // the resting centre's y

struct RocketInput {
    float dt = 0;
    bool gate = false;
    bool launch = false;
    float thrust = 0;
    float velocity = 0;
    float envelope = 0;
    float pitch = -1;  // the swept note; -1 none
    float low = 48, high = 84;
    float arc = 0;
    float fall = 0;
    float scatter = 0;
    float trailLevel = 0;
    float noise = 0;
    float beat = 0;
    float punch = 0;
};

// The centre's y the rocket climbs to for a pitch in the range.
float rocketTarget(float pitch, float low, float high);
void flyRocket(VisualMotion::Rocket& rocket, const RocketInput& input);
void emitPuff(VisualMotion::Rocket& rocket, const RocketInput& input, float speed, float spread);

}  // namespace kelvo::display
