// The likeliest chord and bass note of every bar, half bar or beat on a fitted grid.
#pragma once

#include "analysis/audio.h"
#include "analysis/features.h"
#include "analysis/grid.h"
#include "files/json.h"

namespace kelvo::analysis {

// {"key", "per_bar", "rows", "about"}: `barCount` bars from `firstBar` (from 1), `perBar` 1, 2 or 4
// windows a bar; windows starting at or past the audio's end are left out.
json::Json chords(const Audio& audio, const Features& features, const Grid& grid, int firstBar, int barCount,
                  int perBar);

}  // namespace kelvo::analysis
