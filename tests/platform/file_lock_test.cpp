// The writers' lock: exclusive against other open files, shared within the process, and always on
// the file the path names once granted, even when the previous holder renamed a new one into place.
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "files/temp_dir.h"

namespace kelvo {
namespace file_lock_test {

using test::spit;
using test::TempDir;

// True when another open file of the path could take the lock now.
bool lockable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(FileLock, ExcludesOthersUntilTheLastHolderReleases) {
    TempDir dir;
    const std::string path = (dir.path / "p.tarvel").string();
    spit(path, "project");
    FileLock outer;
    ASSERT_EQ(outer.acquire(path), 0);
    EXPECT_TRUE(outer.held());
    EXPECT_FALSE(lockable(path));
    {
        // The command holds it from its read; the writer inside it takes it again without waiting.
        FileLock inner;
        ASSERT_EQ(inner.acquire(path), 0);
        EXPECT_FALSE(lockable(path));
    }
    EXPECT_FALSE(lockable(path));
    outer.release();
    EXPECT_FALSE(outer.held());
    EXPECT_TRUE(lockable(path));
    outer.release();                                               // not held: nothing happens
    EXPECT_EQ(dir.names(), std::vector<std::string>{"p.tarvel"});  // no lock file left
}

TEST(FileLock, RefusesWhatIsNoRegularFileWithoutBlocking) {
    TempDir dir;
    const std::string fifo = (dir.path / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path / "folder");
    std::filesystem::create_symlink(dir.path / "nowhere", dir.path / "dangling");
    FileLock lock;
    EXPECT_EQ(lock.acquire(fifo), EINVAL);
    EXPECT_EQ(lock.acquire((dir.path / "folder").string()), EINVAL);
    EXPECT_EQ(lock.acquire((dir.path / "dangling").string()), ENOENT);
    EXPECT_EQ(lock.acquire((dir.path / "missing").string()), ENOENT);
    EXPECT_FALSE(lock.held());
}

TEST(FileLock, AWaiterLocksTheFileRenamedIntoPlace) {
    TempDir dir;
    const std::string path = (dir.path / "p.tarvel").string();
    spit(path, "old");
    // Another writer holds the old file.
    const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::atomic<bool> granted = false;
    FileLock waiter;
    std::thread thread([&] {
        EXPECT_EQ(waiter.acquire(path), 0);
        granted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(granted);
    // It replaces the file and lets go: the waiter wakes on the old inode and must move on.
    spit(path + ".new", "new");
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    ::close(holder);
    thread.join();
    EXPECT_TRUE(granted);
    EXPECT_FALSE(lockable(path));
    waiter.release();
    EXPECT_TRUE(lockable(path));
}

}  // namespace file_lock_test
}  // namespace kelvo
