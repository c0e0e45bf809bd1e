// The pages' pictures placed on the grey screen, the record strip and the FX mini graphs.
#pragma once

#include "display/state.h"

namespace kelvo::display {

struct Surface;
struct Canvas;
struct GrayTarget;

// A Canvas over a GrayTarget of the Surface with its current clip and transform.
void surfaceCanvas(Surface& surface, GrayTarget& target, Canvas& canvas);

void drawSoundInset(Surface& surface, const State& state);
void drawRecordStrip(Surface& surface, const State& state);
void drawPageInset(Surface& surface, const State& state);
void drawFxGraphs(Surface& surface, const State& state);
// 0..1: how strongly the Track's LFOs aim at target 3.
float lfoTargetWeight(const Track& track);

namespace visuals {

struct Box {
    float x = 0, y = 0, width = 0, height = 0;
};
// The rectangle that holds a SOUND picture's visible content, in picture units.
Box contentBox(const State& state, int kind);

}  // namespace visuals
}  // namespace kelvo::display
