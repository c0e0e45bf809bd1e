// The compare command: a render or project measured against a reference, whole and per stem.
#pragma once

#include "analysis/audio.h"
#include "analysis/compare.h"
#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

json::Json runCompare(const Args& args);

// The command's work: the inputs read, the project rendered, the whole comparison and the stems.
json::Json compareAudio(const Args& args);

// analysis::compare; its refusal becomes "invalid_audio" (3).
analysis::Comparison runComparison(const analysis::Audio& reference, const analysis::Audio& render,
                                   const analysis::CompareOptions& options);

// Passes of a project render that cover `referenceSeconds`: ceil(R / max(S, 0.1) - 0.02).
int renderPasses(double referenceSeconds, double spanSeconds);

}  // namespace kelvo::cli
