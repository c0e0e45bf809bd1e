// The project grid command: a project's Patterns as Step-per-character text rows.
#pragma once

#include "cli/core/command.h"
#include "files/json.h"
#include "model/project.h"

namespace kelvo::cli {

// The Pattern's index in the arena; "unknown_pattern" (3), listing the Track's ids, when the Track
// has no such Pattern (parked front copies do not count).
int trackPattern(const Project& project, int track, int id);

// {"legend", "tracks"}: every Track (track -1) or one, each with Pattern `id` (-1: its first Clip's).
json::Json patternRows(const Project& project, int track, int id);

json::Json runProjectGrid(const Args& args);

}  // namespace kelvo::cli
