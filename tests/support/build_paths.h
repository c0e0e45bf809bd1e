#pragma once
// Where this build's programs and the source tree are. They are read from one compiled file, not
// written into every test's compile line: a test compiled in another checkout then compiles to the
// same object, so the compiler cache serves every checkout.

namespace kelvo::test {

const char* tarvelExe();  // the command line, `tarvel`
const char* sourceDir();  // the source tree's root

}  // namespace kelvo::test

#define TARVEL_EXE (::kelvo::test::tarvelExe())
#define TARVEL_SOURCE_DIR (::kelvo::test::sourceDir())
