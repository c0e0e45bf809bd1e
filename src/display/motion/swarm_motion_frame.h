// The SWARM flock's part of the visual motion frame: lobes, attractors, phases, strikes, stepping.
#pragma once

#include <cstdint>

#include "display/motion/motion.h"
#include "display/motion/swarm_motion.h"

namespace kelvo {
struct Telemetry;
}

namespace kelvo::display {

// What the visual motion frame hands the flock for one frame.
struct SwarmFrameInput {
    float dt = 0;  // s, 0..0.1
    bool audible = false;
    std::uint16_t chord = 0;  // sounding pitch classes
    int pitch = -1;           // note pitch, -1 none
    bool event = false;       // a note event filled ring slot puffNext - 1 this frame
};

// The shape of the flock from the record's springs and phases now.
visuals::line::SwarmShape swarmFrameShape(const VisualMotion& v);
// A continuing frame, after the shared springs. Main thread only; allocates nothing.
void stepSwarmFrame(MotionSnapshot& m, const Track& track, const Telemetry& telemetry, int t,
                    const SwarmFrameInput& in);
// The frame on which the SWARM picture starts to be shown; e holds the engine values 0..1.
void restartSwarmFrame(MotionSnapshot& m, const Track& track, const Telemetry& telemetry, int t, bool audible,
                       std::uint16_t chord, const float e[4]);

}  // namespace kelvo::display
