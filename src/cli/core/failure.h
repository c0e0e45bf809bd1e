// The command line's error: a code, a hint and the exit code the process ends with.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvo::cli {

// Exit codes of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInternal = 1;  // an exception that is not a Failure reached the runner
inline constexpr int kExitUsage = 2;     // unknown command, option or guide, wrong arguments
inline constexpr int kExitInvalid = 3;   // a spec, parameter, Macro, Preset or Pattern that is wrong
inline constexpr int kExitFile = 4;      // a file missing, existing, unreadable or unwritable
inline constexpr int kExitConflict = 5;  // a write into the running app refused by a revision conflict

// Thrown by value by command routines, caught by reference by the runner.
class Failure : public std::runtime_error {
public:
    Failure(std::string code, const std::string& message, std::string hint, int exitCode)
        : std::runtime_error(message), code(std::move(code)), hint(std::move(hint)), exitCode(exitCode) {}

    std::string code;  // snake_case
    std::string hint;  // the next step; may be empty
    int exitCode;
};

// Code "usage", exit code 2.
Failure usageError(const std::string& message, const std::string& hint);
// The given code, exit code 4.
Failure fileError(const std::string& code, const std::string& message, const std::string& hint);

}  // namespace kelvo::cli
