// The FILTER page's picture: the filter's magnitude response, its marks and the type icons.
#pragma once

#include <cstdint>

#include "display/pages/page_toolkit.h"

namespace kelvo::display::visuals {

// Magnitude in dB (-48..24) of filter type 0 LADDER .. 4 NOTCH at frequency f for a cutoff fc.
float filterResponse(int type, float f, float fc, float resonance, float sampleRate);

struct FilterContext;
// Writes the response curve at cutoff c into the context's points (161 or 162 of them).
void responseCurve(FilterContext& context, float c);

void drawFilter(Canvas& canvas, const State& state, const Box& box);

}  // namespace kelvo::display::visuals
