// Whether a Project is a song the rest of the system may trust.
#pragma once

#include <string>

#include "model/project.h"

namespace kelvo {

// True, with message cleared, when every invariant of the value holds; otherwise false with the
// first failed check's text. Never changes the Project and never throws.
bool validateProject(const Project& project, std::string& message);

}  // namespace kelvo
