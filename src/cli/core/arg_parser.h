// The argument parser: checks a command line against a command's argument table.
#pragma once

#include <string>
#include <vector>

#include "cli/core/command.h"

namespace kelvo::cli {

// Parses the words after the command's name. Throws a usage Failure on the first problem.
// Values are not checked here: the handlers do that.
Args parseArgs(const Command& command, const std::vector<std::string>& words);

// The option's last value when it was given, else the fallback.
std::string optionValue(const Args& args, const std::string& name, const std::string& fallback);

}  // namespace kelvo::cli
