// One VOICE mouth's outline from the knobs and its motion, and the picture's list of shapes.
#pragma once

#include <array>

#include "display/motion/line_frame.h"

namespace kelvo::display::visuals::line {

struct MouthShape {
    float x = 240;        // centre, 12..468
    float scale = 58;     // the size unit it was built with
    float halfWidth = 0;  // half the mouth's width
    float upper = 0;      // opening above the centre line
    float lower = 0;      // opening below it
    float pinch = 0.95f;  // how the opening falls off toward the corners
    float smile = 0;      // corner lift
    float upperLip = 1;   // lip thickness factors
    float lowerLip = 1;
    float chin = 0;      // chin bump below the mouth
    float presence = 0;  // 0..1.3
    float ripple = 0;    // quiver ripple amplitude
    float ripplePhase = 0;
    float opening = 0;  // 0..1.15
};

// The knobs are BREATH, VOWEL, BITE, BODY (BITE is not read). Pure.
MouthShape mouthShape(const std::array<float, 4>& macros, const LineFrame::Mouth& mouth, float vowelShift, float quiver,
                      float bend, float scale);
inline MouthShape mouthShape(const LineFrame& frame, const LineFrame::Mouth& mouth, float vowelShift, float quiver,
                             float bend, float scale) {
    return mouthShape(frame.macros, mouth, vowelShift, quiver, bend, scale);
}
// Mouth 0, then every present mouth 1..4 unless mono, all at one shared scale; returns 1..5.
int mouthShapes(const LineFrame& frame, MouthShape out[5]);

}  // namespace kelvo::display::visuals::line
