// The FX page's send picture: its input frame, the pin marks and look, and the type cross-fade.
#pragma once

#include <array>
#include <cstdint>

#include "display/core/state.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals {

inline constexpr int kSendMarks = 55;
inline constexpr int kSendTypes = 7;  // DELAY .. CHORUS and OFF
inline constexpr int kSendValues = 10;
inline constexpr int kChainPlace = 54;
inline constexpr int kReturnPlace = 1;

struct SendFrame {
    std::int32_t bus = 0;   // 0 send I, 1 send II
    std::uint8_t type = 6;  // FxType 0..5, 6 OFF
    std::array<float, kSendTypes> weight{};
    std::array<std::array<float, kSendValues>, kSendTypes> values{};
    float ret = 0.8f;
    float chain = 0;
    float wet = 0;
    float live = 0;
    float flow = 0, waver = 0, tape = 0, braid = 0, sparkle = 0, coil = 0;
    const float* history = nullptr;  // 256 input levels, a ring; may be null
    std::uint8_t head = 0;
    std::array<std::int8_t, kSendMarks> marks{};  // knob order 0..3 per pin place, -1 none
    std::uint8_t focus = 255;                     // focused knob 0..3, 255 none
    std::uint8_t colourMask = 15;
};

// The look of the element of one pin place.
struct PinLook {
    std::uint8_t ink = 6;
    float mark = 0;     // mark strength
    float element = 0;  // element strength
    bool focused = false;
};
PinLook pinLook(const SendFrame& frame, int place);

std::array<std::int8_t, kSendMarks> sendPinMarks(const Project* project, int bus, int type);
void sendFrame(SendFrame& out, const State& state);
SendFrame sendFrame(const State& state);

void drawSendEffect(Canvas& canvas, const SendFrame& frame);

}  // namespace kelvo::display::visuals
