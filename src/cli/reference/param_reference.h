// The `params` command: one JSON description per registry row, filtered by scope, group, key and kind.
#pragma once

#include "cli/core/command.h"
#include "model/registry.h"

namespace kelvo::cli {

// The description of one row, its default read from a new song; shared with params.md.
json::Json paramJson(const param::Info& row);

json::Json runParams(const Args& args);

}  // namespace kelvo::cli
