// Runs a program as a child process and collects what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace kelvo::test {

struct ProcessResult {
    std::string out;    // standard output
    std::string err;    // standard error
    int exitCode = -1;  // the exit status, or 128 + the signal that ended it
};

// argv[0] is the program's path; no shell is involved. Standard input is empty.
ProcessResult runProcess(const std::vector<std::string>& argv);

// Runs the built `tarvel` with these arguments.
ProcessResult runTarvel(const std::vector<std::string>& args);

}  // namespace kelvo::test
