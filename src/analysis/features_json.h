// The analysis features as one JSON object, with the per-bar timeline.
#pragma once

#include "analysis/features.h"
#include "files/json.h"

namespace kelvo::analysis {

// `bpm` sets the timeline window (one bar; 0 or less, or not a number: 2 s). `detail` adds
// "third_octave_db" and "onset_times_s".
json::Json featuresJson(const Features& features, double bpm, bool detail);

}  // namespace kelvo::analysis
