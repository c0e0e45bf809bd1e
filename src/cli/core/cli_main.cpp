// The command-line role's entry: runs one command line.
#include "cli/core/cli_main.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/core/command.h"
#include "cli/core/failure.h"
#include "cli/core/run_state.h"
#include "cli/core/runner.h"
#include "cli/core/shared_routines.h"
#include "cli/mcp/mcp_server.h"
#include "files/spec_build.h"
#include "platform/atomic_file.h"

namespace kelvo {

int cliMain(int argc, char** argv) {
    // No registry yet: the command is found from its own entry, and the registry is made only
    // when something lists them all.
    // Specs built by the command line find the user's Presets too; the application keeps the
    // factory-only default.
    spec::presetResolver() = cli::resolveRunPreset;
    cli::initGlobals();
    // Ctrl+C, a timeout's TERM or a closed terminal must not leave a half-written temporary.
    removeTemporariesOnSignals();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    bool helpGiven = false;
    for (const std::string& arg : args) helpGiven = helpGiven || arg == "--help";
    // Any other word after the command is the runner's usage error, not a server that serves nothing.
    const bool extraWords = std::any_of(args.begin() + std::min<std::size_t>(args.size(), 2), args.end(),
                                        [](const std::string& arg) { return arg != "--compact"; });
    if (args.size() >= 2 && args[0] == "mcp" && args[1] == "serve" && !helpGiven && !extraWords) {
        cli::serveMcp();
        return cli::kExitOk;
    }

    const cli::RunResult result = cli::run(std::move(args));
    std::fwrite(result.text.data(), 1, result.text.size(), stdout);
    return result.exitCode;
}

}  // namespace kelvo
