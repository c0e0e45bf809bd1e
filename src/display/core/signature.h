// The picture signature: one 64-bit number that changes whenever the drawn screen would.
#pragma once

#include <cstdint>

#include "display/core/state.h"

namespace kelvo::display {

// Reads a prepared State (its motion set); mixes exactly what the pages draw, after the clamps
// and gates the drawing applies. Reads only.
std::uint64_t pictureSignature(const State& state);

// Whether the FX page's sound counts as heard (its own rule, not soundAudible's).
bool fxAudible(const State& state);

}  // namespace kelvo::display
