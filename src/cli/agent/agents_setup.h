// `agents init` (the rules into a music folder) and `agents doctor` (one row per setup check).
#pragma once

#include <string>

#include "cli/core/command.h"

namespace kelvo::cli {

json::Json runAgentsInit(const Args& args);
json::Json runAgentsDoctor(const Args& args);

// Appends {name, ok, detail[, fix]}; a failed check that counts clears the verdict.
void addCheck(bool& verdict, json::Json& checks, const std::string& name, bool passed, const std::string& detail,
              const std::string& fix, bool counts);

}  // namespace kelvo::cli
