// The macro commands: listing a track's Macros, and adding, renaming, removing, mapping,
// unmapping and turning them in a project file or the running application.
#pragma once

#include <functional>
#include <string>

#include "cli/core/command.h"
#include "files/json.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo::cli {

using MacroEdit = std::function<void(Project&, int)>;

// Loads the input, runs `edit` on a copy, validates, reports and writes (or not, with --dry-run).
json::Json editMacros(const Args& args, const std::string& label, const MacroEdit& edit);

// The Macro's index on the track; "unknown_macro" (3) with a did-you-mean hint otherwise.
int findMacro(const Project& project, int track, const std::string& name);

// The registry row a key names ("drive" also finds "insert_drive"); "unknown_parameter" (3).
const param::Info& macroTarget(const Project& project, int track, const std::string& key);

// "1.5" as it stands, "×2"/"x2" as log2 for times parameters; usage errors otherwise.
float parseMacroAmount(const param::Info& row, const std::string& text, const std::string& what);

json::Json runMacroList(const Args& args);
json::Json runMacroAdd(const Args& args);
json::Json runMacroRename(const Args& args);
json::Json runMacroRemove(const Args& args);
json::Json runMacroMap(const Args& args);
json::Json runMacroUnmap(const Args& args);
json::Json runMacroSet(const Args& args);

}  // namespace kelvo::cli
