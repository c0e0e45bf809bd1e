// The RIFT engine's SOUND picture: a film machine with a supply reel, a printer at the gate and
// a cutter press at the blade, and the pieces of film it throws.
#pragma once

#include "display/motion/line_frame.h"
#include "display/motion/rift_path.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// The film values of one frame, derived from the line frame.
struct RiftFilm {
    float fed = 0;    // film coordinate at the gate as shown
    float end = 0;    // film coordinate of the last cut as shown
    float head = 0;   // path position of the torn front end, never short of the blade
    float feed = 0;   // fed plus the gate position
    float shake = 0;  // the cut's jolt along the path
    float glow = 0;   // of the freshly printed wave
};
RiftFilm riftFilm(const LineFrame& frame, const RiftPath& path);
// The frame-line positions and their wavelengths handed to the film (at most 110); returns the count.
int riftMarks(const LineFrame& frame, const RiftPath& path, float head, float* positions, float* waves);
// The press head's height: 87 at rest, 127 fully down.
float riftPress(const LineFrame& frame);

void drawRift(Canvas& canvas, const LineFrame& frame);
void drawReel(Canvas& canvas, const LineFrame& frame);
void drawPrinter(Canvas& canvas, const LineFrame& frame, const RiftPath& path);
void drawCutter(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
