// One sound over a span described in numbers and in words that name the usual sound-design tools.
#pragma once

#include "analysis/audio.h"
#include "files/json.h"

namespace kelvo::analysis {

// {"span", "loudness_lufs", "pitch", "envelope", "spectrum", "partials"?, "stereo", "words", "about"}.
// Throws "The time span is empty or shorter than 20 ms".
json::Json character(const Audio& audio, double from, double to);

}  // namespace kelvo::analysis
