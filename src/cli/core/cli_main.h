// The command-line role's entry point.
#pragma once

namespace kelvo {

// Runs one command line (or the MCP loop) and returns the process exit code.
int cliMain(int argc, char** argv);

}  // namespace kelvo
