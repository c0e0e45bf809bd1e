// session record: one attempt at a stage checked (the brief) or measured (compare) and recorded.
#pragma once

#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

// Records the attempt in plan.json, history and progress.md and answers the verdict with the next
// step. Nothing is written unless every check and the measurement succeed.
json::Json sessionRecord(const Args& args);

json::Json runSessionRecord(const Args& args);

}  // namespace kelvo::cli
