// One melodic line as held notes, glides and unvoiced stretches.
#pragma once

#include <vector>

#include "analysis/audio.h"
#include "analysis/pitch_track.h"
#include "files/json.h"

namespace kelvo::analysis {

struct PitchSegment {
    double start = 0, end = 0;  // s from the start of the Audio
    double pitch = 0;           // MIDI with fraction; a glide's first pitch; 0 unvoiced
    double endPitch = 0;        // a glide's last pitch
    bool glide = false;
    bool voiced = false;
};

// The segments of a span's pitch frames; t0 is the span's start in seconds.
std::vector<PitchSegment> pitchSegments(const std::vector<PitchFrame>& frames, double t0);

// {"segments", "shown", "total", "voiced_fraction", "glides", "glide_median_ms", "about"} of the
// span `from`..`to`. Throws "The time span is empty or shorter than 20 ms".
json::Json pitchContour(const Audio& audio, double from, double to, double fmin, double fmax, int maxSegments);

}  // namespace kelvo::analysis
