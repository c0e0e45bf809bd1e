// The issues a Project built from a spec or an older file may hold that the editors never make.
#pragma once

#include <cstddef>

#include "model/project.h"

namespace kelvo::workspace {

// Counts the issues and writes the first one's text into buffer (cut to size, always
// terminated) when buffer is given and size is above 0; without an issue the buffer is left
// as it was. Reports only; never refuses or repairs.
int buildIssues(const Project& project, char* buffer, std::size_t size);

}  // namespace kelvo::workspace
