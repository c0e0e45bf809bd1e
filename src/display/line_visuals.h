// The SOUND page's pictures as the renderer calls them: the line frame, the dispatch by kind,
// the sampler views and the output trace. Engine painters that have not landed draw the
// picture box; the Drums frame and pads are still in their least form.
#pragma once

#include <array>
#include <cstdint>

#include "display/line_frame.h"
#include "display/pitch_bands.h"
#include "display/sound_values.h"
#include "display/sweep.h"
#include "display/tine_bells.h"
#include "display/state.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// Input of the Drums picture.
struct DrumFrame {
    std::int32_t pad = 0;
    std::array<float, 8> levels{};              // per Pad 0..1
    std::array<float, kTraceLength> trace{};
};

LineFrame frame(const State& state);
DrumFrame drumFrame(const State& state);

void drawPads(Canvas& canvas, const DrumFrame& frame);
void drawEngine(Canvas& canvas, const LineFrame& frame, int kind);
void drawSampler(Canvas& canvas, const State& state, const LineFrame& frame);
void drawRecording(Canvas& canvas, const State& state, const RecordView& view);
void drawSample(Canvas& canvas, const State& state, const LineFrame& frame);
// A baseline from (fromX, y) to (toX, y) and the trace, each sample clamped to -1..1, times the
// amplitude, limited to plus or minus the limit.
void drawScope(Canvas& canvas, const LineFrame& frame, float fromX, float toX, float y, float amplitude,
               float limit);
void drawDrumScope(Canvas& canvas, const DrumFrame& frame, float fromX, float toX, float y, float amplitude,
                   float limit);

}  // namespace kelvo::display::visuals::line
