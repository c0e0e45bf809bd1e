// `agents install`: the PATH link, the two skill folders and the MCP registrations, plus the
// routines the doctor shares (home folder, this program, PATH search, child processes).
#pragma once

#include <string>
#include <vector>

#include "cli/core/command.h"

namespace kelvo::cli {

// Outcome of one child process: exit code 0..255, or -1 when it ended by a signal, ran past its
// time limit or could not start. Output holds standard output and error together.
struct ShellResult {
    int status = -1;
    std::string output;
};

inline constexpr int kChildTimeLimitMs = 60000;

// Starts `argv` (found on PATH) without a shell; standard input is /dev/null, both output
// streams go to one pipe. Killed after `timeLimitMs`.
ShellResult runProgram(const std::vector<std::string>& argv, int timeLimitMs = kChildTimeLimitMs);

// The marker every skill folder written here holds: "tarvel 0.1.0" and a line feed.
std::string skillMarker();

// --home (a non-empty absolute path), else HOME; a usage error when neither is there.
std::string homeFolder(const Args& args);

// This program's real path (/proc/self/exe); empty when it cannot be named.
std::string selfPath();

// The first executable `name` on PATH as joined from its entry (what `command -v` prints), or "".
std::string searchPath(const std::string& name);

// The real path of searchPath(name), or "".
std::string findOnPath(const std::string& name);

// The text as one single-quoted shell word (shown to people; nothing here runs a shell).
std::string shellQuote(const std::string& text);

// Appends {action, detail}.
void addAction(json::Json& actions, const std::string& action, const std::string& detail);

json::Json installAgents(const Args& args);
json::Json runAgentsInstall(const Args& args);

}  // namespace kelvo::cli
