// Recovery copies and the files around them: the copy written on its own queue, the choice of the
// song at launch, keeping a copy aside instead of overwriting it, the private QA folder and the
// single-instance lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "app/launch_options.h"
#include "platform/dispatch.h"

namespace kelvo::app {

// Renames `path` to a free name beside it ("Recovery.tarvel" → "Recovery.<tag>.tarvel", then
// "Recovery.<tag>-2.tarvel", …), never replacing a file. The new path, or empty with `error`.
std::string keepAside(const std::string& path, const std::string& tag, std::string& error);

// A new folder only this user can enter (mkdtemp, mode 0700) under $TMPDIR or /tmp, its name
// `prefix` and six random characters. Empty with `error` on failure.
std::string makePrivateTemporaryFolder(const std::string& prefix, std::string& error);

// Creates the folder and its missing parents; true when it exists afterwards.
bool makeFolders(const std::string& path);
bool fileExists(const std::string& path);

// An flock held for the life of the object, so two app processes never share a recovery file.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // false with `error` when another process holds it or the file cannot be opened.
    bool acquire(const std::string& path, std::string& error, bool& heldElsewhere);
    void release();

private:
    int fd_ = -1;
};

// The song's own file beside its recovery copy: the recovery path with ".file" added, holding the
// path as text; none while the song has no file.
std::string recoverySongFilePath(const std::string& recoveryPath);
// Writes a recovery copy of the song and the name of the song's file (empty: none) beside it. The
// old name goes first, so a copy never names a file it was not made from.
bool saveRecovery(const Project& song, const std::string& songFile, const std::string& recoveryPath,
                  std::string& error);

// What the launch chose: the song, where recovery copies go, and what to tell the user.
struct LaunchChoice {
    bool recovered = false;  // the recovery copy was reopened (and then maybe kept aside)
    std::string keptAside;   // where an unreadable or superseded recovery copy now is
    std::vector<std::string> hints;
    std::string openError;  // the launch project's loader message, for "Cannot open project"
};

// Chooses the song to open: a QA run's fixture, else the recovery copy with the song's file, marked
// unsaved unless it reads as that file does; then a project named at launch, which wins. A recovery copy that cannot be read, or that the launch
// project replaces, is kept aside first, since the next recovery copy would overwrite it.
// Sets state.recoveryPath for a QA run and creates its output folder.
LaunchChoice chooseLaunchProject(ControllerState& state, LaunchOptions& options, const std::string& launchProjectPath);

// Writes recovery copies on a serial queue from a copy of the song; results arrive on the main queue.
class RecoveryWriter {
public:
    RecoveryWriter();
    ~RecoveryWriter();
    // Copies the song document (the live song, or while a Draft is open the song under it) and
    // queues its write; `recoveryRevision` takes the edit revision.
    void queue(ControllerState& state, const Project& document);
    void queue(ControllerState& state) { queue(state, state.project); }
    // Waits until every queued write is done.
    void wait();
    // How many writes finished (for tests).
    std::uint64_t written() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    dispatch::SerialQueue queue_;
};

// A finished write, on the main thread: a failure lets the tick try again; a new error is hinted once.
void recoverySaved(ControllerState& state, const std::string& error, std::uint64_t revision);

}  // namespace kelvo::app
