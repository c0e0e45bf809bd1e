/*
 * Hands out two paths that the build defines as macros.
 */
#include "support/build_paths.h"

namespace kelvo::test {

const char* tarvelExe() { return TARVEL_BUILT_EXE; }
const char* sourceDir() { return TARVEL_BUILT_SOURCE_DIR; }

}  // namespace kelvo::test
