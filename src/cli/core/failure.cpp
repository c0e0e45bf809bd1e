// The makers of the command line's usage and file errors.
#include "cli/core/failure.h"

namespace kelvo::cli {

Failure usageError(const std::string& message, const std::string& hint) {
    return Failure("usage", message, hint, kExitUsage);
}

Failure fileError(const std::string& code, const std::string& message, const std::string& hint) {
    return Failure(code, message, hint, kExitFile);
}

}  // namespace kelvo::cli
