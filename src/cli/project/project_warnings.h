// What is questionable about a valid project: editor issues and Pads that choke each other.
#pragma once

#include "files/json.h"
#include "model/project.h"

namespace kelvo::cli {

// An array of warning sentences, possibly empty; the editor issues, folded into one, come first.
json::Json projectWarnings(const Project& project);

}  // namespace kelvo::cli
