// The command runner: one command line in, the text to print and the exit code out.
#pragma once

#include <string>
#include <vector>

namespace kelvo::cli {

struct RunResult {
    std::string text;  // an envelope with its line feed, a help text or a guide
    int exitCode = 0;
};

// Runs the words after the command word. Every failure becomes an error envelope; nothing of
// the standard exception family escapes. Re-entrant in sequence: each run resets the run state.
RunResult run(std::vector<std::string> args);

}  // namespace kelvo::cli
