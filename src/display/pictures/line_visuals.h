// The SOUND page's pictures as the renderer calls them: the line frame, the dispatch by kind,
// the sampler views and the output trace. Engine painters that have not landed draw the
// picture box.
#pragma once

#include <array>
#include <cstdint>

#include "display/core/state.h"
#include "display/motion/line_frame.h"
#include "display/motion/pitch_bands.h"
#include "display/motion/sound_values.h"
#include "display/motion/sweep.h"
#include "display/motion/tine_bells.h"
#include "display/pictures/drums_picture.h"
#include "display/pictures/perc_picture.h"
#include "display/pictures/recording_view.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

LineFrame frame(const State& state);

void drawEngine(Canvas& canvas, const LineFrame& frame, int kind);
void drawSampler(Canvas& canvas, const State& state, const LineFrame& frame);
// A baseline from (fromX, y) to (toX, y) and the trace, each sample clamped to -1..1, times the
// amplitude, limited to plus or minus the limit.
void drawScope(Canvas& canvas, const LineFrame& frame, float fromX, float toX, float y, float amplitude, float limit);

}  // namespace kelvo::display::visuals::line
