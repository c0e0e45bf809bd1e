// The `docs` command: writes the four generated Markdown references into a folder.
#pragma once

#include "cli/core/command.h"

namespace kelvo::cli {

json::Json runDocs(const Args& args);

}  // namespace kelvo::cli
