// The help text: the overview of every command, or one command's usage, arguments and examples.
#pragma once

#include <string>

#include "cli/core/command.h"

namespace kelvo::cli {

// The command line's version, as `version` reports it.
inline constexpr const char* kCliVersion = "0.1.0";

// With null the overview of the whole command line; else that command's help. Ends with a line feed.
std::string helpText(const Command* command);

}  // namespace kelvo::cli
