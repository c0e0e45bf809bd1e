// The outside programs the listening commands use when installed: finding them, their install
// hint, running one without a shell, and the stem separator with its stems read back.
#pragma once

#include <string>
#include <vector>

#include "files/json.h"

namespace kelvo::cli {

// The tool's executable: on PATH first, else tools folder/NAME/bin/NAME when executable; "" when
// neither holds it. The tools folder is KELVO_TOOLS when set and not empty, else
// "$HOME/.tarvel-tools" ("./.tarvel-tools" without HOME).
std::string toolsFolder(const std::string& tool);

// How to install the tool, with the size note S: "Ask the user before installing (S). ..."
std::string installHint(const std::string& tool, const std::string& sizeNote);

// The argument vector as a shell command line, each word single-quoted: shown to people only.
std::string commandLineText(const std::vector<std::string>& argv);

struct ToolRun {
    int status = -1;     // the exit status; -1 when it could not start, was killed or timed out
    std::string output;  // standard output and standard error together (the last 64 KiB)
};

// Runs argv[0] (a path) with that argument vector and no shell, standard input from /dev/null,
// inside a private temporary folder removed afterwards; killed after `timeoutSeconds`.
ToolRun runTool(const std::vector<std::string>& argv, double timeoutSeconds);

// The last 600 characters of a tool's output (all of it when shorter).
std::string outputTail(const std::string& output);

// Runs Demucs on `input` into `outFolder` and returns the stem list [{name, wav, lufs, silent?}]
// in path order. "tool_missing" (4) when it is not installed, "separation_failed" (1) when it
// fails. `commandLine`, when given, receives the command line before the run.
json::Json runDemucs(const std::string& input, const std::string& outFolder, const std::string& model, int shifts,
                     const std::string& device, std::string* commandLine);

}  // namespace kelvo::cli
