// Render-against-reference comparison: alignment, loudness matching, scores, issues and the result JSON.
#pragma once

#include <string>

#include "analysis/audio.h"
#include "files/json.h"

namespace kelvo::analysis {

struct CompareOptions {
    double offset = 0;      // s, applied to the render when not automatic; positive delays it
    bool automatic = true;  // find the offset from the two recordings
    double bpm = 0;         // tempo of the music; 0 or less means none
    bool detail = false;    // add both analyses and the third-octave differences
    std::string png;        // path of the comparison picture; empty means none
    bool perBar = false;    // add the per-bar, per-band table
    double downbeat = -1;   // s, bar 1 of the reference for that table; negative: fitted
};

struct Comparison {
    json::Json json;     // the compare result
    double overall = 0;  // the overall score before rounding, 0..100
};

// The first argument is the recording to match, the second the attempt. Throws a runtime error
// ("The reference is shorter than 0.5 s", or the message of an analysis, picture or grid step).
Comparison compare(const Audio& reference, const Audio& render, const CompareOptions& options);

}  // namespace kelvo::analysis
