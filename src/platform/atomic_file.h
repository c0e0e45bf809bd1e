// Replace-by-rename file writing: the destination holds the old content or the complete new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvo {

// The steps every replace-by-rename writer takes. Each returns 0 or the errno of its failure, so
// callers can word their own messages.

// Makes destination + ".tmp.XXXXXX" beside its write target (see writeTarget), locked and tracked
// (see below) (close-on-exec, made by mkostemp), with the mode of
// the regular file it replaces, or 0666 less the umask when there is none.
// `temporary` receives its path, or the template when creation fails.
int createTemporaryFor(const std::string& destination, std::string& temporary, int& descriptor);
// Writes all of the bytes at the descriptor's position; a write that stores nothing is EIO.
int writeAllTo(int descriptor, const void* data, std::size_t size);
// Syncs a folder holding `path`, so a rename inside it survives a crash. A folder that cannot be
// opened, or a file system that cannot sync folders, counts as done.
int syncFolderOf(const std::string& path);

// Live temporaries: every writer here holds an exclusive flock on its temporary until it is renamed
// or removed, so another writer can tell a dead one's leftovers from a live one's file.

// Removes destination + ".tmp.XXXXXX" files beside the destination (the regular files of this user)
// whose writer is gone: nobody holds their lock. Returns how many it removed.
int removeDeadTemporaries(const std::string& destination);
// Stops tracking a temporary that was renamed into place; discardTemporary also removes it.
void releaseTemporary(const std::string& temporary);
void discardTemporary(const std::string& temporary);
// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the live temporaries and then let
// the signal end the process as it would have. The handler only unlinks paths stored beforehand.
void removeTemporariesOnSignals();

// Marks a destination that was absent when the command checked it: replacing it is refused
// (EEXIST) instead, so of two writers racing for a new name exactly one wins.
void requireNewFile(const std::string& destination);
bool mustBeNew(const std::string& destination);
// Clears the marks (a new run of commands in the same process checks again).
void forgetNewFiles();
// Where a write to `destination` goes: the end of its chain of symbolic links (the path itself
// when it is none, or when the chain ends nowhere), so a write through a link changes the file it
// points to, as editors do.
std::string writeTarget(const std::string& destination);
// Renames the temporary onto the destination's write target; without replacing anything when the
// destination must be new. 0 or the errno.
int placeTemporary(const std::string& temporary, const std::string& destination);

// The outcome of writeAtomically: which step failed, if any.
struct AtomicWrite {
    enum class Step { Done, Create, Write, Replace };
    Step failed = Step::Done;
    int error = 0;          // errno of the failing step
    std::string temporary;  // the template (on Create failure) or the temporary file's path
};

// Writes `size` bytes to `destination` through destination + ".tmp.XXXXXX" (mode as above), so the
// destination is either the old file or the complete new one; the temporary is removed on failure.
// The folder is synced afterwards, best effort.
AtomicWrite writeAtomically(const std::string& destination, const void* data, std::size_t size);

// The system's text for an errno value; unlike strerror, safe on any thread.
std::string systemError(int error);

// Throws "Invalid destination path" or "Cannot create temporary output: " + the system's text;
// returns the descriptor and sets `temporary`.
int openTemporaryOutput(const std::string& destination, std::string& temporary);
// Renames the temporary over the destination; throws "Cannot replace destination: " + the
// system's text.
void replaceWithTemporary(const std::string& temporary, const std::string& destination);

// Writes to destination + ".tmp.XXXXXX" beside it (mode as above, made by mkstemp) and moves that
// over the destination on commit. One object belongs to one thread.
class AtomicFile {
public:
    // Creates the temporary file and opens its stream; throws a runtime error with the user's text.
    explicit AtomicFile(std::string destinationPath);
    // Closes the stream if still open and removes the temporary file unless it was moved into place.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The stream to write the content to; the caller checks each write. Null after commit.
    std::FILE* file() const { return file_; }
    const std::string& destination() const { return destination_; }
    // Empty once the file has been moved into place.
    const std::string& temporary() const { return temporary_; }

    // Flushes and syncs, closes, renames over the destination, then syncs the folder; throws. A
    // stream whose error flag is set (a write stored less) fails with "Output write failed".
    void commit();

private:
    std::string destination_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    int descriptor_ = -1;  // the stream's descriptor, for fsync
};

// Appends the value as four bytes, least significant first.
void appendU32(std::vector<std::uint8_t>& buffer, std::uint32_t value);

}  // namespace kelvo
