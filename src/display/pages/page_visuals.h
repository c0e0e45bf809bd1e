// The ENV, FILTER, LFO, MIX and FX pictures as the renderer calls them.
//
// The page pictures take their region as four floats here; the send frame and the master pin
// marks are read from the Project.
#pragma once

#include <array>
#include <cstdint>

#include "display/core/state.h"
#include "display/pictures/env_picture.h"
#include "display/pictures/filter_picture.h"
#include "display/pictures/fx_frame.h"
#include "display/pictures/lfo_picture.h"
#include "display/pictures/master_picture.h"
#include "display/pictures/mix_picture.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals {

void drawEnvelope(Canvas& canvas, const State& state, float x, float y, float width, float height);
void drawFilter(Canvas& canvas, const State& state, float x, float y, float width, float height);
void drawLfo(Canvas& canvas, const State& state, float x, float y, float width, float height);
void drawMix(Canvas& canvas, const State& state, float x, float y, float width, float height);

inline constexpr std::uint8_t kNoMark = 255;

// For master, comp_amount, comp_release, saturation, limiter_ceiling, master_eq_31 .. 16k: the
// knob 0..3 each is pinned to, or 255 (the sixteenth is always 255).
std::array<std::uint8_t, 16> masterPinMarks(const Project& project);

// The renderer's form of the master picture's input; the six calls below draw the master
// picture's elements in their order.
struct MasterPicture {
    std::array<std::uint8_t, 16> marks{};
    std::int8_t focusedKnob = -1;
    std::uint8_t colourMask = 15;
    std::array<float, 15> values{};
    float peak = 0, squeeze = 0, limit = 0, phase = 0;
};
MasterPicture masterDefaults();
MasterFrame masterFrame(const MasterPicture& picture);

void drawMasterInput(Canvas& canvas, const MasterPicture& picture);
void drawMasterEq(Canvas& canvas, const MasterPicture& picture);
void drawMasterCompressor(Canvas& canvas, const MasterPicture& picture);
void drawMasterSaturation(Canvas& canvas, const MasterPicture& picture);
void drawMasterLimiter(Canvas& canvas, const MasterPicture& picture);
void drawMasterOutput(Canvas& canvas, const MasterPicture& picture);

}  // namespace kelvo::display::visuals
