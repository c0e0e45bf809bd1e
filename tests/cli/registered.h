// Fills the command registry once per test program, as the command-line entry does.
#pragma once

#include "cli/core/command.h"

namespace kelvo::test {

inline void ensureRegistered() {
    static const bool done = (cli::registerCommands(), true);
    (void)done;
}

}  // namespace kelvo::test
