// project new and project inspect, and the project summary both answer with.
#pragma once

#include "cli/core/command.h"
#include "files/json.h"
#include "model/project.h"

namespace kelvo::cli {

// {name, bpm, swing, track_count, song_steps, song_seconds, tracks, patterns, clips, markers,
// lanes, warnings}. Opens the run's Preset library to judge whether sounds still equal their Preset.
json::Json inspectSummary(const Project& project);

json::Json runProjectNew(const Args& args);
json::Json runProjectInspect(const Args& args);

}  // namespace kelvo::cli
