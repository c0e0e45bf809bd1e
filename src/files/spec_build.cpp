// The project spec builder (not written yet).
#include "files/spec_build.h"

#include "files/spec_error.h"

namespace kelvo::spec {

std::unique_ptr<Project> build(const json::Json&) {
    throw Error("not_built", "Building a Project from a spec is not written yet", "");
}

}  // namespace kelvo::spec
