// The `examples` command: the built-in example songs by the index `project new --example` takes.
#pragma once

#include "cli/core/command.h"

namespace kelvo::cli {

json::Json runExamples(const Args& args);

}  // namespace kelvo::cli
