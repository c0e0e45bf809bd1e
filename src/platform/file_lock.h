// An exclusive lock on a file that writers replace by rename, held from its read to its replacement.
#pragma once

#include <string>

namespace kelvo {

// flock on the file itself: no lock file is left behind. A writer that renames a new file over the
// path leaves waiters holding the old inode, so a lock counts only once the path still names the
// locked file. A second lock of a file this process holds already shares it (flock on a second
// descriptor would wait for ourselves). Advisory: only writers that lock are kept apart.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits until the regular file at `path` is locked. 0 on success; the errno otherwise, and
    // EINVAL when the path names no regular file (a FIFO is never opened for reading here).
    int acquire(const std::string& path);
    // Lets the next writer in; releasing a lock not held does nothing.
    void release();
    bool held() const { return held_; }

private:
    bool held_ = false;
    unsigned long long device_ = 0, inode_ = 0;
};

}  // namespace kelvo
