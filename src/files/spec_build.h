// The project spec builder: a JSON spec document turned into a Project, with typed errors.
#pragma once

#include <memory>

#include "files/json.h"
#include "model/project.h"

namespace kelvo::spec {

// The Project a spec describes, in canonical order and not validated. Throws spec::Error on the
// first problem (a few number reads throw the JSON value's plain "Expected number" error).
std::unique_ptr<Project> build(const json::Json& spec);

}  // namespace kelvo::spec
