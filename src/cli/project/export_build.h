// project export, build, diff and validate: moving a song between its file and its spec, and
// checking it; and the plain text writer.
#pragma once

#include <string>

#include "cli/core/command.h"
#include "files/json.h"
#include "model/project.h"

namespace kelvo::cli {

// Truncates or creates the file and writes the content and one "\n"; "write_failed" (4) when it
// cannot be opened or written.
void writeTextFile(const std::string& path, const std::string& content);

// True when the spec builds back to the same project bytes; otherwise false with the reason.
bool exportRebuilds(const Project& project, const json::Json& spec, std::string& reason);

json::Json runProjectExport(const Args& args);
json::Json runProjectBuild(const Args& args);
json::Json runProjectDiff(const Args& args);
json::Json runProjectValidate(const Args& args);

}  // namespace kelvo::cli
