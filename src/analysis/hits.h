// Onset strengths per sixteenth Step, their text rows, and drums learnt from the track itself.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/features.h"
#include "analysis/grid.h"
#include "files/json.h"

namespace kelvo::analysis {

struct StepHits {
    // Per Step from bar 1 (Step k of bar n at (n - 1) * 16 + k): low, mid, high (or kick, snare, hat), 0..1.
    std::vector<std::array<float, 3>> steps;
    std::int32_t bars = 0;
};

// A Note placed on a Step of a span.
struct StepNote {
    std::int32_t step = 0;      // from the span's first Step
    std::int32_t pitch = 0;     // MIDI pitch, or the Pad on a Drums track
    std::int32_t velocity = 0;  // 1..127
    std::int32_t length = 0;    // 1/256 Step
    bool operator==(const StepNote&) const = default;
};

StepHits stepHits(const Features& features, const Grid& grid);

// {"legend", "bars"}: per bar, 16 characters a band in groups of four ("X" > 0.6, "x" > 0.3, ".").
json::Json stepGridJson(const StepHits& hits, int fromBar, int bars);

// Kick, snare and hat activations per Step from templates learnt on the track (priors when a
// template finds no Step of its own).
StepHits drumActivations(const Features& features, const Grid& grid);

// Local peaks of the activations at or above the threshold, as Notes on the three Pads.
std::vector<StepNote> drumHits(const StepHits& activations, int fromBar, int bars, int kickPad, int snarePad,
                               int hatPad, double threshold);

}  // namespace kelvo::analysis
