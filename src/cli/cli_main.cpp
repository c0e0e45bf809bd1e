// The command-line role's entry: fills the registry, then runs one command line.
#include "cli/cli_main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/failure.h"
#include "cli/mcp_server.h"
#include "cli/run_state.h"
#include "cli/runner.h"
#include "cli/shared_routines.h"
#include "files/spec_build.h"

namespace kelvo {

int cliMain(int argc, char** argv) {
    cli::registerCommands();
    // Specs built by the command line find the user's Presets too; the application keeps the
    // factory-only default.
    spec::presetResolver() = cli::resolveRunPreset;
    cli::initGlobals();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    bool helpGiven = false;
    for (const std::string& arg : args) helpGiven = helpGiven || arg == "--help";
    if (args.size() >= 2 && args[0] == "mcp" && args[1] == "serve" && !helpGiven) {
        cli::serveMcp();
        return cli::kExitOk;
    }

    const cli::RunResult result = cli::run(std::move(args));
    std::fwrite(result.text.data(), 1, result.text.size(), stdout);
    return result.exitCode;
}

}  // namespace kelvo
