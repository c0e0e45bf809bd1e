// The `commands` and `version` commands: the registry as JSON, and the versions and model limits.
#pragma once

#include "cli/core/command.h"

namespace kelvo::cli {

json::Json commandsJson();
json::Json runCommands(const Args& args);
json::Json runVersion(const Args& args);

}  // namespace kelvo::cli
