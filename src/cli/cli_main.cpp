// Placeholder entry until the command runner lands: every command answers not_built.
#include "cli/cli_main.h"

#include <cstdio>

int kelvo::cliMain(int, char**) {
    std::puts(R"({"ok": false, "command": "", "error": {"code": "not_built", "message": "The command line is not built yet", "hint": ""}})");
    return 1;
}
