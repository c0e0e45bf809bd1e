// Exclusive file locks that survive the file being replaced by rename.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace kelvo {

namespace {

// The files this process has locked: one descriptor each, closed by the last of its holders.
struct Held {
    unsigned long long device, inode;
    int descriptor;
    int holders;
};

std::mutex heldMutex;
std::vector<Held> heldFiles;

Held* findHeld(unsigned long long device, unsigned long long inode) {
    for (Held& held : heldFiles)
        if (held.device == device && held.inode == inode) return &held;
    return nullptr;
}

}  // namespace

FileLock::~FileLock() { release(); }

int FileLock::acquire(const std::string& path) {
    release();
    for (;;) {
        struct stat named {};
        if (::stat(path.c_str(), &named) != 0) return errno;
        if (!S_ISREG(named.st_mode)) return EINVAL;
        {
            const std::lock_guard lock(heldMutex);
            if (Held* held = findHeld(named.st_dev, named.st_ino)) {
                ++held->holders;
                held_ = true;
                device_ = named.st_dev;
                inode_ = named.st_ino;
                return 0;
            }
        }
        // Non-blocking open: the entry may have become a FIFO since the stat.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat opened {};
        int error = ::fstat(fd, &opened) != 0 ? errno : (S_ISREG(opened.st_mode) ? 0 : EINVAL);
        while (error == 0 && ::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) error = errno;
        if (error != 0) {
            ::close(fd);
            return error;
        }
        // The holder before us may have renamed a new file into place: then that one is the project.
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino) {
            const std::lock_guard lock(heldMutex);
            heldFiles.push_back({opened.st_dev, opened.st_ino, fd, 1});
            held_ = true;
            device_ = opened.st_dev;
            inode_ = opened.st_ino;
            return 0;
        }
        ::close(fd);
    }
}

void FileLock::release() {
    if (!held_) return;
    held_ = false;
    const std::lock_guard lock(heldMutex);
    Held* held = findHeld(device_, inode_);
    if (held == nullptr || --held->holders > 0) return;
    // Closing the only descriptor of the open file ends the flock.
    ::close(held->descriptor);
    heldFiles.erase(heldFiles.begin() + (held - heldFiles.data()));
}

}  // namespace kelvo
