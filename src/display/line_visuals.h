// The SOUND page's pictures as the renderer calls them: the line frame, the dispatch by kind,
// the sampler views and the output trace. Engine painters that have not landed draw the
// picture box.
#pragma once

#include <array>
#include <cstdint>

#include "display/drums_picture.h"
#include "display/line_frame.h"
#include "display/perc_picture.h"
#include "display/pitch_bands.h"
#include "display/recording_view.h"
#include "display/sound_values.h"
#include "display/sweep.h"
#include "display/tine_bells.h"
#include "display/state.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

LineFrame frame(const State& state);

void drawEngine(Canvas& canvas, const LineFrame& frame, int kind);
void drawSampler(Canvas& canvas, const State& state, const LineFrame& frame);
// A baseline from (fromX, y) to (toX, y) and the trace, each sample clamped to -1..1, times the
// amplitude, limited to plus or minus the limit.
void drawScope(Canvas& canvas, const LineFrame& frame, float fromX, float toX, float y, float amplitude,
               float limit);

}  // namespace kelvo::display::visuals::line
