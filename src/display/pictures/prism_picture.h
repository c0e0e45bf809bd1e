// The plain ANALOG families (plain, slow attack, long decay): the prism scene of pitch ladder,
// oscillator body, harmonic ruler, lens and wave emblem, with one ray per harmonic.
#pragma once

#include "display/motion/line_frame.h"
#include "display/pictures/eye_specks.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// What the engine values make of the body and the oscillators, once per frame.
struct PlainShape {
    float taper = 0;         // 0 trapezoid .. 1 triangle
    float pulse = 0;         // even harmonics fade and the body grows teeth
    float freeRatio = 0.5f;  // oscillator B's ratio when not synced
    float syncHarmonic = 1;  // the harmonic a synced oscillator B lifts
    float tiltAngle = 0;     // detune bar swing, radians
    float stereo = 0;
};

PlainShape plainShape(const LineFrame& frame);
// Peaks at `level` about 0.08 s after the strike and dies within 3 s.
float strikeEnvelope(float age, float level);
// The filter's pass and overshoot at a harmonic's frequency ratio D to the cutoff.
struct FilterPass {
    float pass = 0, overshoot = 0;
};
FilterPass filterPass(std::uint8_t filterType, float resonance, float ratio);
// The oscillator's harmonic weights 1..8 (index 0 the fundamental).
void harmonicSpectrum(const LineFrame& frame, float out[8]);

// The body, its teeth, the lens and the emblem at breathing b0 (body) and b1 (lens); returns
// where they lie for the ruler, the specks and the rays.
PrismShape drawPlainBodies(Canvas& canvas, const LineFrame& frame, const PlainShape& shape, const PrismLayout& layout,
                           float b0, float b1);
void drawHarmonicRuler(Canvas& canvas, const LineFrame& frame, const PlainShape& shape, const PrismLayout& layout,
                       const PrismShape& geometry);
// One pitch row's rays from its end (x0, y0): oscillator A at levelA, then B at levelB.
void drawHarmonicRays(Canvas& canvas, const LineFrame& frame, const PlainShape& shape, const PrismLayout& layout,
                      const PrismShape& geometry, float x0, float y0, float pitch, float levelA, float levelB,
                      float phaseOffset);
void drawPlainFamilies(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
