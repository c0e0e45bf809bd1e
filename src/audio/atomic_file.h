// Atomic replacement of a file as one step reporting which part failed, for Sample files, the
// Library index and Presets; the writing itself is the replace-by-rename writer's.
#pragma once

#include <cstddef>
#include <string>

#include "files/atomic_file.h"

namespace kelvo::sample {

struct AtomicWrite {
    enum class Step { Done, Create, Write, Replace };
    Step failed = Step::Done;
    int error = 0;         // errno of the failing step
    std::string temporary; // the template (on Create failure) or the temporary file's path
};

// Writes `size` bytes to `destination` through destination + ".tmp.XXXXXX" (mode 0600), so the
// destination is either the old file or the complete new one; the temporary is removed on failure.
// The folder is synced afterwards, best effort.
AtomicWrite writeAtomically(const std::string& destination, const void* data, std::size_t size);

}  // namespace kelvo::sample
