// Reading a track's `macros` array from a project spec.
#pragma once

#include "files/json.h"
#include "model/project.h"

namespace kelvo::spec {

// Replaces the Macros of track slot `track` (0..15) by those of a `macros` value (null or an
// array of {name, polarity, value, targets}). Throws spec::Error on the first problem, or the
// plain "Expected number" runtime error for a non-numeric number field; the Macros read before
// the problem stay.
void readMacros(Project& project, int track, const json::Json& value);

}  // namespace kelvo::spec
