// Replace-by-rename file writing.
#include "files/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kelvo {
namespace {

// Builds new content in a temporary file beside the destination and swaps it in with one rename.
// The constructor makes the file, callers write through its stream, and commit flushes, syncs,
// closes, renames and syncs the folder, in that order. A filled temporary_ marks a file still to
// be removed, which the destructor does when commit did not get past the rename. appendU32 is a
// separate helper that lays out integers byte by byte.
std::string systemText(int error) { return std::strerror(error); }

std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

AtomicFile::AtomicFile(std::string destinationPath) : destination_(std::move(destinationPath)) {
    if (destination_.empty() || destination_.find('\0') != std::string::npos)
        throw std::runtime_error("Invalid destination path");
    std::string name = destination_ + ".tmp.XXXXXX";
    // Close-on-exec, so children that the command line starts never inherit the descriptor.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot create temporary output: " + systemText(errno));
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        // close and unlink may change errno, so it is kept first. The destructor does not run for
        // a constructor that throws, so both are undone here.
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        throw std::runtime_error(systemText(error));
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
    // fsync sees only what the kernel holds, so stdio's buffer goes down first.
    if (std::fflush(file_) != 0 || ::fsync(descriptor_) != 0) throw std::runtime_error("Output flush failed");
    std::FILE* stream = file_;
    file_ = nullptr;
    descriptor_ = -1;
    // fclose releases the stream even when it fails, so it is never closed twice.
    if (std::fclose(stream) != 0) throw std::runtime_error("Output close failed");
    if (std::rename(temporary_.c_str(), destination_.c_str()) != 0)
        throw std::runtime_error("Cannot replace destination: " + systemText(errno));
    temporary_.clear();
    const int folder = ::open(parentFolder(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    const int synced = ::fsync(folder);
    const int error = errno;
    ::close(folder);
    // Some file systems cannot sync a folder and answer EINVAL or ENOTSUP, which is let pass. For
    // other errors commit throws with the new content already in place.
    if (synced != 0 && error != EINVAL && error != ENOTSUP)
        throw std::runtime_error("Directory flush failed after replacement");
}

void appendU32(std::vector<std::uint8_t>& buffer, std::uint32_t value) {
    // 0x01020304 is appended as 04 03 02 01, whatever the machine's byte order.
    for (int shift = 0; shift < 32; shift += 8) buffer.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace kelvo
