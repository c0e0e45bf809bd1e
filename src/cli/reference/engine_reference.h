// The `engines` command: the Engines with their parameter names, the factory Presets and the Pad models.
#pragma once

#include "cli/core/command.h"

namespace kelvo::cli {

// The engines document; shared with engines.md.
json::Json enginesJson();

json::Json runEngines(const Args& args);

}  // namespace kelvo::cli
