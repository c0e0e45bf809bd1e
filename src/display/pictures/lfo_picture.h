// The LFO page's picture: the wave over its cycles, rate bar, depth guides, shape icons, target emblem.
#pragma once

#include <cstdint>

#include "display/pages/page_toolkit.h"

namespace kelvo::display::visuals {

// Samples the LFO shape over phases start .. start + cycles into x, y pairs; returns the count.
int lfoWavePoints(int shape, std::uint32_t seed, float* points, int capacity, double start, double cycles, float x0,
                  float x1, float centreY, float amplitude);
void rateBar(Canvas& canvas, std::uint8_t ink, float x0, float x1, float y, float width, float alpha);
void lfoTargetEmblem(Canvas& canvas, int target, std::uint8_t ink, float cx, float cy, float alpha);

void drawLfo(Canvas& canvas, const State& state, const Box& box);

}  // namespace kelvo::display::visuals
