// Atomic replacement of a file.
#include "audio/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace kelvo::sample {

AtomicWrite writeAtomically(const std::string& destination, const void* data, std::size_t size) {
    AtomicWrite result;
    result.temporary = destination + ".tmp.XXXXXX";
    std::vector<char> name(result.temporary.begin(), result.temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        result.failed = AtomicWrite::Step::Create;
        result.error = errno;
        return result;
    }
    result.temporary = name.data();

    const char* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    int writeError = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeError = n < 0 ? errno : EIO;
            break;
        }
        written += std::size_t(n);
    }
    if (writeError == 0 && ::fsync(fd) != 0) writeError = errno;
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) {
        ::unlink(result.temporary.c_str());
        result.failed = AtomicWrite::Step::Write;
        result.error = writeError;
        return result;
    }
    if (std::rename(result.temporary.c_str(), destination.c_str()) != 0) {
        result.error = errno;
        ::unlink(result.temporary.c_str());
        result.failed = AtomicWrite::Step::Replace;
        return result;
    }
    syncFolderOf(destination);
    return result;
}

std::string systemError(int error) { return std::error_code(error, std::generic_category()).message(); }

void syncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace kelvo::sample
