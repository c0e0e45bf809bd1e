// The SWARM engine's SOUND picture: the flock of birds above a ground line.
#pragma once

#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// The flock where the motion put it, or at rest when the frame carries no simulated birds.
void drawSwarm(Canvas& canvas, const LineFrame& frame);
// One bird at (x, y) as a dot, or a streak whose tail reaches back to (x - dx, y - dy).
void drawBird(Canvas& canvas, std::uint8_t ink, float x, float y, float dx, float dy, float radius, float alpha);

}  // namespace kelvo::display::visuals::line
