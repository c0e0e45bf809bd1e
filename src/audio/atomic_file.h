// Atomic replacement of a file (temporary beside it, sync, rename, sync the folder), for Sample
// files and the Library index.
#pragma once

#include <cstddef>
#include <string>

namespace kelvo::sample {

struct AtomicWrite {
    enum class Step { Done, Create, Write, Replace };
    Step failed = Step::Done;
    int error = 0;         // errno of the failing step
    std::string temporary; // the template (on Create failure) or the temporary file's path
};

// Writes `size` bytes to `destination` through destination + ".tmp.XXXXXX" (mode 0600), so the
// destination is either the old file or the complete new one; the temporary is removed on failure.
AtomicWrite writeAtomically(const std::string& destination, const void* data, std::size_t size);

// The system's text for an errno value; unlike strerror, safe on any thread.
std::string systemError(int error);

// Syncs a folder so a rename inside it survives a crash; errors are ignored (best effort).
void syncFolderOf(const std::string& path);

}  // namespace kelvo::sample
