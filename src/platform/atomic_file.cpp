// Replace-by-rename file writing.
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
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

// The temporaries this process is writing, for the signal handler: fixed storage, so the handler
// reads only what was prepared before. A slot goes free -> filling -> live -> free.
constexpr int kLiveSlots = 64;
enum : int { kFree, kFilling, kLive };
struct LiveTemporary {
    std::atomic<int> state{kFree};
    int lockDescriptor = -1;  // a duplicate holding the flock while the caller closes its own
    char path[PATH_MAX] = {};
};
LiveTemporary liveTemporaries[kLiveSlots];

void track(const std::string& path, int descriptor) {
    if (path.size() >= PATH_MAX) return;
    for (LiveTemporary& slot : liveTemporaries) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.lockDescriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        slot.state.store(kLive);
        return;
    }
}

extern "C" void removeLiveTemporaries(int signal) {
    const int saved = errno;
    for (LiveTemporary& slot : liveTemporaries)
        if (slot.state.load() == kLive) ::unlink(slot.path);
    errno = saved;
    // The handler was reset on entry; the signal is blocked until it returns, then ends the process.
    ::raise(signal);
}

std::mutex newFilesMutex;
std::set<std::string>& newFiles() {
    static std::set<std::string> files;
    return files;
}

bool isTemporaryName(const char* name, const std::string& base) {
    const std::size_t length = std::strlen(name);
    if (length != base.size() + 11 || std::strncmp(name, base.c_str(), base.size()) != 0) return false;
    if (std::strncmp(name + base.size(), ".tmp.", 5) != 0) return false;
    for (std::size_t i = base.size() + 5; i < length; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

int removeDeadTemporaries(const std::string& destination) {
    const std::size_t slash = destination.rfind('/');
    const std::string base = slash == std::string::npos ? destination : destination.substr(slash + 1);
    if (base.empty()) return 0;
    const int folder = ::open(folderOf(destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name, base)) continue;
        const int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct stat named {};
        // Free to lock means no writer holds it: a live writer keeps its lock until the rename.
        // The name must still be the file locked, or it may be a new writer's that came after.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino && ::unlinkat(folder, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

void releaseTemporary(const std::string& temporary) {
    for (LiveTemporary& slot : liveTemporaries) {
        if (slot.state.load() != kLive || temporary != slot.path) continue;
        int expected = kLive;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
        if (slot.lockDescriptor >= 0) ::close(slot.lockDescriptor);
        slot.lockDescriptor = -1;
        slot.state.store(kFree);
        return;
    }
}

void discardTemporary(const std::string& temporary) {
    ::unlink(temporary.c_str());
    releaseTemporary(temporary);
}

void removeTemporariesOnSignals() {
    struct sigaction action {};
    action.sa_handler = removeLiveTemporaries;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal the caller's parent ignores stays ignored (nohup).
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void requireNewFile(const std::string& destination) {
    const std::lock_guard<std::mutex> lock(newFilesMutex);
    newFiles().insert(destination);
}

bool mustBeNew(const std::string& destination) {
    const std::lock_guard<std::mutex> lock(newFilesMutex);
    return newFiles().count(destination) != 0;
}

void forgetNewFiles() {
    const std::lock_guard<std::mutex> lock(newFilesMutex);
    newFiles().clear();
}

std::string writeTarget(const std::string& destination) {
    std::string path = destination;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat entry {};
        if (::lstat(path.c_str(), &entry) != 0) return destination;  // dangling: callers refuse those
        if (!S_ISLNK(entry.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return path;
        target[n] = '\0';
        const std::size_t slash = path.rfind('/');
        path =
            target[0] == '/' || slash == std::string::npos ? std::string(target) : path.substr(0, slash + 1) + target;
    }
    return destination;  // a loop: the rename replaces the link and the loop is broken
}

int placeTemporary(const std::string& temporary, const std::string& destination) {
    const bool createOnly = mustBeNew(destination);
    const std::string target = writeTarget(destination);
    if (!createOnly) return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
        // A file system without the flag: a hard link never replaces either.
        if (::link(temporary.c_str(), target.c_str()) != 0) return errno;
        ::unlink(temporary.c_str());
    }
    // The name is this writer's now: a later write of the same run replaces it as usual.
    const std::lock_guard<std::mutex> lock(newFilesMutex);
    newFiles().erase(destination);
    return 0;
}

int createTemporaryFor(const std::string& destination, std::string& temporary, int& descriptor) {
    const std::string target = writeTarget(destination);
    removeDeadTemporaries(target);
    const std::string pattern = target + ".tmp.XXXXXX";
    std::string name;
    for (int attempt = 0;; ++attempt) {
        name = pattern;
        // Close-on-exec, so children that the command line starts never inherit the descriptor.
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor < 0) {
            temporary = pattern;
            return errno;
        }
        while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Another writer's sweep may have taken it for dead between creation and the lock.
        struct stat opened {};
        struct stat named {};
        if (::fstat(descriptor, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
            opened.st_dev == named.st_dev)
            break;
        ::close(descriptor);
        if (attempt == 8) {
            temporary = pattern;
            return EEXIST;
        }
    }
    track(name, descriptor);
    temporary = std::move(name);
    // mkostemp makes the file owner-only; the result should look like any other tool's output.
    ::fchmod(descriptor, modeFor(target));  // best effort: a file system without modes keeps its own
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
    const std::string folder = folderOf(writeTarget(path));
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
    if (const int error = placeTemporary(temporary, destination); error != 0) {
        const std::string text = "Cannot replace destination: " + systemError(error);
        errno = error;  // for callers that keep the errno of a failed write
        throw std::runtime_error(text);
    }
    releaseTemporary(temporary);
}

AtomicFile::AtomicFile(std::string destinationPath) : destination_(std::move(destinationPath)) {
    std::string name;
    const int fd = openTemporaryOutput(destination_, name);
    std::FILE* stream = ::fdopen(fd, "wb");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        discardTemporary(name);
        throw std::runtime_error(systemError(error));
    }
    temporary_ = std::move(name);
    file_ = stream;
    descriptor_ = fd;
}

AtomicFile::~AtomicFile() {
    if (file_) std::fclose(file_);
    if (!temporary_.empty()) discardTemporary(temporary_);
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
        discardTemporary(result.temporary);
        result.failed = AtomicWrite::Step::Write;
        result.error = writeError;
        return result;
    }
    if (const int error = placeTemporary(result.temporary, destination); error != 0) {
        result.error = error;
        discardTemporary(result.temporary);
        result.failed = AtomicWrite::Step::Replace;
        return result;
    }
    releaseTemporary(result.temporary);
    syncFolderOf(destination);  // best effort: the file is in place already
    return result;
}

}  // namespace kelvo
