// The handles that can be dragged on the SAMPLER's waveform picture and the recording strip.
#pragma once

#include <cstdint>

namespace kelvo::display {

enum class ScreenGrip : std::uint8_t { None = 0, Start = 1, Loop = 2, Fade = 3, End = 4, Threshold = 5 };

}  // namespace kelvo::display
