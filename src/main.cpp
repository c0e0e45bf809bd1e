// The entry: the program's file name picks the role, `tarvel` the command line, anything else the app.
#include <cstdio>
#include <cstring>

#include "cli/core/cli_main.h"

namespace {

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0 && std::strcmp(baseName(argv[0]), "tarvel") == 0) return kelvo::cliMain(argc, argv);
    std::fputs("The desktop app is not part of this build; run the command line as `tarvel`.\n", stderr);
    return 1;
}
