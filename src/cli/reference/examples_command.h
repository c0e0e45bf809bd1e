// The `examples` command: the built-in example songs by the index `project new --example` takes.
#pragma once

#include "cli/core/command.h"

namespace kelvo::cli {

// False while the example songs' tables are not part of the build.
bool examplesBuilt();

json::Json runExamples(const Args& args);

}  // namespace kelvo::cli
