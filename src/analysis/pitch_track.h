// The pitch of one voice every 10 ms (YIN), and that line cut into Notes on a grid's Steps.
#pragma once

#include <vector>

#include "analysis/audio.h"
#include "analysis/features.h"
#include "analysis/grid.h"
#include "analysis/hits.h"

namespace kelvo::analysis {

// Frame f covers the analysis window that starts at f * 0.01 s.
struct PitchFrame {
    float hz = 0;  // 0 when silent or without a clear pitch
    float db = 0;  // level of the filtered, decimated window
};

// Pitch between fmin and fmax Hz, one frame every 10 ms.
std::vector<PitchFrame> trackPitch(const Audio& audio, double fmin, double fmax);

// Notes cut at silences, confirmed pitch jumps and re-attacks, placed on the Steps of `bars` bars
// from `fromBar` (from 1).
std::vector<StepNote> monoNotes(const std::vector<PitchFrame>& frames, const Features& features, const Grid& grid,
                                int fromBar, int bars);

}  // namespace kelvo::analysis
