// Atomic replacement of a file.
#include "audio/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kelvo::sample {

AtomicWrite writeAtomically(const std::string& destination, const void* data, std::size_t size) {
    AtomicWrite result;
    int fd = -1;
    if (const int error = createTemporaryFor(destination, result.temporary, fd); error != 0) {
        result.failed = AtomicWrite::Step::Create;
        result.error = error;
        return result;
    }
    int writeError = writeAllTo(fd, data, size);
    // The data is flushed before the rename; otherwise a crash could leave the destination's name
    // on content that never reached the disk.
    if (writeError == 0 && ::fsync(fd) != 0) writeError = errno;
    // The descriptor is closed after a failed write too, and an error from close counts only when
    // no earlier one is held.
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) {
        ::unlink(result.temporary.c_str());
        result.failed = AtomicWrite::Step::Write;
        result.error = writeError;
        return result;
    }
    if (std::rename(result.temporary.c_str(), destination.c_str()) != 0) {
        // Saved before unlink, which may overwrite errno with its own failure.
        result.error = errno;
        ::unlink(result.temporary.c_str());
        result.failed = AtomicWrite::Step::Replace;
        return result;
    }
    syncFolderOf(destination);  // best effort: the file is in place already
    return result;
}

}  // namespace kelvo::sample
