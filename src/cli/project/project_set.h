// project set: registry values and Macro knobs from KEY=VALUE assignments, on one working copy.
#pragma once

#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

// Applies every assignment to a copy of the input, validates it once, and reports, or writes to
// --out or the input (--in-place). Throws the command line's error; nothing is written then.
json::Json applyAssignments(const Args& args);

json::Json runProjectSet(const Args& args);

}  // namespace kelvo::cli
