// The pages' pictures placed on the grey screen, the record strip and the FX mini graphs.
#pragma once

#include "display/core/state.h"

namespace kelvo::display {

struct Surface;
struct Canvas;
struct GrayTarget;

// Restores the Surface's clip rectangle when it goes out of scope.
struct SavedClip {
    Surface& surface;
    int x0, y0, x1, y1;
    explicit SavedClip(Surface& s);
    ~SavedClip();
};
// The clip becomes a picture-unit box (mapped on a scaled Surface) intersected with the clip.
void clipInside(Surface& surface, int x, int y, int w, int h);
// The Surface's own device transform: scale lineWidth, no offsets, bounds the whole Surface.
void plainTransform(Surface& surface);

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
