// Render minus reference level per bar and analysis band, on the reference's bar grid.
#pragma once

#include "analysis/features.h"
#include "files/json.h"

namespace kelvo::analysis {

// Both Features loudness-matched; reads only frameMelDb. Bar b starts at downbeat + (b - 1) x
// barSeconds. A bar that is not finite or shorter than one 10 ms frame, or a downbeat that is not
// finite, gives no rows.
json::Json bandsPerBar(const Features& reference, const Features& render, double downbeat, double barSeconds);

}  // namespace kelvo::analysis
