// Where a command puts a changed project: a file, after a snapshot of the one it replaces, or the
// running application as one Undo step; and the summary of what changed.
#pragma once

#include <string>
#include <vector>

#include "cli/core/command.h"
#include "files/json.h"
#include "model/project.h"
#include "platform/file_lock.h"

namespace kelvo::cli {

// The snapshot folder of a project file: ".tarvel-history" beside it.
std::string historyFolder(const std::string& path);

// The lock of a project file that a command reads, changes and writes back: taken before the
// read and held until the file is replaced, so writers running at the same time queue instead of
// losing each other's changes. Holds nothing for "@app", "" or a path without a regular file (the
// read reports those).
class ProjectLock {
public:
    explicit ProjectLock(const std::string& path);

private:
    FileLock lock_;
};

// Writes `project` to "@app" through project.apply (label and, when known, the run's revision)
// or to a file, copying an existing file into the snapshot folder first, under the file's lock.
// Returns the snapshot's path, or "" when none was kept. Throws "write_failed" (4) or the app link's errors.
std::string writeProject(const Project& project, const std::string& destination);

// Where a changed input goes: the input itself with --in-place, else --out (refused when the file
// exists and --force is not given). Usage errors for both or neither.
std::string chosenDestination(const Args& args, const std::string& input);

// Appends {applied_to, revision, undo} for "@app", else {wrote [, previous, undo]}.
json::Json addWriteResult(json::Json result, const std::string& destination, const std::string& snapshot);

// {count, truncated?, changes}: every change from `before` to `after`, at most 200 listed.
json::Json changeSummary(const Project& before, const Project& after);

}  // namespace kelvo::cli
