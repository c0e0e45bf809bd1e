// The transcribe command: up to four bars of a recording as Notes of one Track, in a spec fragment.
#pragma once

#include <vector>

#include "analysis/hits.h"
#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

json::Json runTranscribe(const Args& args);

// The command's work: the mode, the grid, the notes found, the fragment, its preview and --out.
json::Json transcribe(const Args& args);

// {project: {bpm}, tracks, patterns: [{track, id: 0, length, notes}], clips: [{track, at: 0, pattern: 0}]}.
json::Json transcriptionSpec(int track, bool drums, double bpm, int bars, const std::vector<analysis::StepNote>& notes);

}  // namespace kelvo::cli
