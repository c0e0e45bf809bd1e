// The FX page's master chain picture: EQ strings, compressor lens and springs, strands, saturation, limiter.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals {

inline constexpr int kMasterValues = 15;

// The input of the six master painters, in picture units of the 480 x 240 picture.
struct MasterFrame {
    // 0 master, 1 comp amount, 2 comp release (0..1), 3 saturation, 4 ceiling 0.5..1, 5..14 EQ dB.
    std::array<float, kMasterValues> values{0.85f, 0.35f, 0.533f, 0.12f, 0.95f};
    float peak = 0, squeeze = 0, limit = 0, phase = 0;
    std::array<std::uint8_t, kMasterValues> marks{255, 0, 1, 2, 3, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    std::uint8_t focus = 255;
    std::uint8_t colourMask = 15;
};

// The knob each of the fifteen master values sits on (255 none); the defaults without a Project
// or without the master row's own pins.
std::array<std::uint8_t, kMasterValues> masterMarks(const Project* project);

void drawMasterRelease(Canvas& canvas, const MasterFrame& frame);
void drawMasterEq(Canvas& canvas, const MasterFrame& frame);
void drawMasterStrands(Canvas& canvas, const MasterFrame& frame);
void drawMasterSaturation(Canvas& canvas, const MasterFrame& frame);
void drawMasterLens(Canvas& canvas, const MasterFrame& frame);
void drawMasterCeiling(Canvas& canvas, const MasterFrame& frame);
// All six in their order.
void drawMaster(Canvas& canvas, const MasterFrame& frame);

}  // namespace kelvo::display::visuals
