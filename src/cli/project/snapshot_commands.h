// The command line's own undo for project files: project history and project restore.
#pragma once

#include <string>
#include <vector>

#include "cli/core/command.h"
#include "files/json.h"

namespace kelvo::cli {

// The snapshots of the project file at `path` in its snapshot folder, newest first. Only regular
// files named stem-<digit>....tarvel are listed; links are never followed.
std::vector<std::string> listSnapshots(const std::string& path);

json::Json runProjectHistory(const Args& args);
json::Json runProjectRestore(const Args& args);

}  // namespace kelvo::cli
