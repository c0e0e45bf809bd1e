// The `targets` command: what Locks, track Lanes, bus row Lanes and master Lanes can move.
#pragma once

#include "cli/core/command.h"

namespace kelvo::cli {

// The track, bus and master targets with the explanation; shared with targets.md.
json::Json targetsJson();

json::Json runTargets(const Args& args);

}  // namespace kelvo::cli
