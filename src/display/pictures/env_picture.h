// The ENV page's picture: the envelope's shape, its four handles and the moving current point.
#pragma once

#include "display/pages/page_toolkit.h"

namespace kelvo::display::visuals {

// The envelope's stage ends along the time axis, 0..1.
struct EnvelopeShape {
    float attack = 0.001f, decay = 0.01f, release = 0.01f, sustain = 0;  // clamped values
    float fA = 0, fD = 0, fR = 0;
    float level(float u) const;
};
// From the shown Track (a DECAY Lock on the shown Step wins).
EnvelopeShape envelopeShape(const State& state);

void drawEnvelope(Canvas& canvas, const State& state, const Box& box);

// One stage of the shape as a polyline; the context is the picture's own.
struct EnvelopeContext;
void drawEnvelopeStage(EnvelopeContext& context, int stage, int steps, float u0, float u1);

}  // namespace kelvo::display::visuals
