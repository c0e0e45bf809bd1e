// The separate command: a mix split into stems by the outside separator.
#pragma once

#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

json::Json runSeparate(const Args& args);

}  // namespace kelvo::cli
