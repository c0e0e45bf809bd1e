// Replace-by-rename file writing.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace kelvo {

namespace {

// The process umask; /proc has it without the set-and-restore that races with other threads.
mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return mode_t(mask & 0777);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A replaced file keeps its permissions; a new one gets what open(…, 0666) would give it.
mode_t modeFor(const std::string& destination) {
    struct stat status {};
    if (::stat(destination.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return status.st_mode & 0777;
    return 0666 & ~currentUmask();
}

}  // namespace

int createTemporaryFor(const std::string& destination, std::string& temporary, int& descriptor) {
    const std::string pattern = destination + ".tmp.XXXXXX";
    std::string name = pattern;
    // Close-on-exec, so children that the command line starts never inherit the descriptor.
    descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        temporary = pattern;
        return errno;
    }
    temporary = std::move(name);
    // mkostemp makes the file owner-only; the result should look like any other tool's output.
    ::fchmod(descriptor, modeFor(destination));  // best effort: a file system without modes keeps its own
    return 0;
}

int writeAllTo(int descriptor, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        bytes += n;
        size -= std::size_t(n);
    }
    return 0;
}

int syncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (synced != 0 && error != EINVAL && error != ENOTSUP) return error;
    return 0;
}

std::string systemError(int error) { return std::error_code(error, std::generic_category()).message(); }

int openTemporaryOutput(const std::string& destination, std::string& temporary) {
    if (destination.empty() || destination.find('\0') != std::string::npos)
        throw std::runtime_error("Invalid destination path");
    int fd = -1;
    if (const int error = createTemporaryFor(destination, temporary, fd); error != 0) {
        temporary.clear();
        throw std::runtime_error("Cannot create temporary output: " + systemError(error));
    }
    return fd;
}

void replaceWithTemporary(const std::string& temporary, const std::string& destination) {
    if (std::rename(temporary.c_str(), destination.c_str()) != 0)
        throw std::runtime_error("Cannot replace destination: " + systemError(errno));
}

AtomicFile::AtomicFile(std::string destinationPath) : destination_(std::move(destinationPath)) {
    std::string name;
    const int fd = openTemporaryOutput(destination_, name);
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        throw std::runtime_error(systemError(error));
    }
    temporary_ = std::move(name);
    file_ = stream;
    descriptor_ = fd;
}

AtomicFile::~AtomicFile() {
    if (file_) std::fclose(file_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFile::commit() {
    if (!file_) throw std::runtime_error("Output close failed");  // committed already
    // A block write that stored less leaves the stream's error flag; never publish a cut file.
    if (std::ferror(file_)) throw std::runtime_error("Output write failed");
    if (std::fflush(file_) != 0 || ::fsync(descriptor_) != 0) throw std::runtime_error("Output flush failed");
    std::FILE* stream = file_;
    file_ = nullptr;
    descriptor_ = -1;
    // fclose releases the stream even when it fails, so it is never closed twice.
    if (std::fclose(stream) != 0) throw std::runtime_error("Output close failed");
    replaceWithTemporary(temporary_, destination_);
    temporary_.clear();
    if (syncFolderOf(destination_) != 0) throw std::runtime_error("Directory flush failed after replacement");
}

void appendU32(std::vector<std::uint8_t>& buffer, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) buffer.push_back(static_cast<std::uint8_t>(value >> shift));
}

AtomicWrite writeAtomically(const std::string& destination, const void* data, std::size_t size) {
    AtomicWrite result;
    int fd = -1;
    if (const int error = createTemporaryFor(destination, result.temporary, fd); error != 0) {
        result.failed = AtomicWrite::Step::Create;
        result.error = error;
        return result;
    }
    int writeError = writeAllTo(fd, data, size);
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
    syncFolderOf(destination);  // best effort: the file is in place already
    return result;
}

}  // namespace kelvo
