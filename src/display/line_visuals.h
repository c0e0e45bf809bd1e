// The SOUND page's pictures as the renderer calls them: frames, painters and track analyses.
//
// The smallest form the renderer needs: the painters draw a plain frame of the picture box and
// the output trace, the analyses give their neutral answers. The full pictures replace these
// bodies without changing the calls.
#pragma once

#include <array>
#include <cstdint>

#include "display/drums_picture.h"
#include "display/line_frame.h"
#include "display/perc_picture.h"
#include "display/pitch_bands.h"
#include "display/recording_view.h"
#include "display/sound_values.h"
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


struct Sweep {
    std::array<float, 8> values{};  // value 6 (0..1) widens the sweep family's box
};
Sweep sweep(const Track& track);


struct BellSet {
    std::uint8_t count = 0;
    std::array<std::array<std::uint8_t, 2>, 5> bells{};
};
BellSet bellSet(const Project& project, int track, const Track& shown);

struct BellBox {
    float x = 0, y = 0, width = 0, height = 0;
};
BellBox bellBox(const BellSet& set);

}  // namespace kelvo::display::visuals::line
