// Project writes: snapshots beside the file, the application's apply, the change summary.
#include "cli/core/project_writes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cli/agent/agent_client.h"
#include "cli/core/arg_parser.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/run_state.h"
#include "cli/core/shared_routines.h"
#include "files/project_file.h"
#include "files/spec_diff.h"
#include "files/spec_write.h"
#include "platform/atomic_file.h"

namespace kelvo::cli {

namespace {

constexpr std::size_t kListedChanges = 200;

// The old file's bytes; 0 or the errno of the failure.
int readWhole(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0) break;
        bytes.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return 0;
}

std::string timeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    if (std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local) == 0) return "00000000-000000";
    return text;
}

constexpr int kSnapshotNames = 10000;  // same-second snapshots of one project before giving up

// Writes the snapshot completely beside the folder, then links it in under the first free name:
// link never replaces anything, so a name taken meanwhile (by another writer, or any entry at all)
// moves on to the next instead of failing. `path` receives the name linked.
int keepCopy(const std::string& bytes, mode_t mode, const std::filesystem::path& folder, const std::string& base,
             std::string& path) {
    std::string temporary;
    int fd = -1;
    if (const int error = createTemporaryFor((folder / base).string(), temporary, fd)) return error;
    // A copy is no more readable than the file it keeps.
    ::fchmod(fd, mode & 0777);
    int error = writeAllTo(fd, bytes.data(), bytes.size());
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    for (int n = 1; error == 0; ++n) {
        path = (folder / (n == 1 ? base + ".tarvel" : base + "-" + std::to_string(n) + ".tarvel")).string();
        if (::link(temporary.c_str(), path.c_str()) == 0) break;
        if (errno != EEXIST || n == kSnapshotNames) error = errno;
    }
    discardTemporary(temporary);
    if (error == 0) syncFolderOf(path);
    return error;
}

constexpr std::size_t kKeptSnapshots = 50;  // per project: the newest are kept, older ones go

// The order of a snapshot of `stem` (its time and number, "-N" counting from 2), or false for any
// other name: stem-YYYYMMDD-HHMMSS.tarvel or stem-YYYYMMDD-HHMMSS-N.tarvel.
bool snapshotOrder(const std::string& name, const std::string& stem, std::string& time, long& number) {
    const auto digits = [&](std::size_t from, std::size_t to) {
        if (from >= to || to > name.size()) return false;
        for (std::size_t i = from; i < to; ++i)
            if (name[i] < '0' || name[i] > '9') return false;
        return true;
    };
    const std::size_t at = stem.size() + 1;
    if (name.size() < at + 15 + 7 || name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '-') return false;
    if (!digits(at, at + 8) || name[at + 8] != '-' || !digits(at + 9, at + 15)) return false;
    if (name.compare(name.size() - 7, 7, ".tarvel") != 0) return false;
    time = name.substr(at, 15);
    const std::size_t end = name.size() - 7;
    if (end == at + 15) {
        number = 1;
        return true;
    }
    if (name[at + 15] != '-' || !digits(at + 16, end) || end - at - 16 > 9) return false;
    number = std::stol(name.substr(at + 16, end - at - 16));
    return true;
}

// Removes the snapshots of `stem` beyond the newest kKeptSnapshots, so the history stays bounded.
void pruneSnapshots(const std::filesystem::path& folder, const std::string& stem) {
    struct Kept {
        std::string time;
        long number;
        std::filesystem::path path;
    };
    std::vector<Kept> kept;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        Kept entry;
        if (!snapshotOrder(it->path().filename().string(), stem, entry.time, entry.number)) continue;
        std::error_code entryError;
        if (!std::filesystem::is_regular_file(it->symlink_status(entryError)) || entryError) continue;
        entry.path = it->path();
        kept.push_back(std::move(entry));
    }
    if (kept.size() <= kKeptSnapshots) return;
    std::sort(kept.begin(), kept.end(),
              [](const Kept& a, const Kept& b) { return a.time != b.time ? a.time > b.time : a.number > b.number; });
    for (std::size_t i = kKeptSnapshots; i < kept.size(); ++i) ::unlink(kept[i].path.c_str());
}

// A snapshot of the file at `destination`; its path.
std::string snapshotOf(const std::string& destination) {
    const std::filesystem::path folder = historyFolder(destination);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        throw fileError("write_failed", "Cannot create " + folder.string(), "");
    std::string bytes;
    std::string path;
    struct stat status {};
    int failure = ::stat(destination.c_str(), &status) == 0 ? readWhole(destination, bytes) : errno;
    if (failure == 0) failure = keepCopy(bytes, status.st_mode, folder, stemOf(destination) + "-" + timeStamp(), path);
    if (failure != 0)
        throw fileError("write_failed", "Cannot keep a snapshot of " + destination + ": " + systemError(failure), "");
    pruneSnapshots(folder, stemOf(destination));
    return path;
}

}  // namespace

ProjectLock::ProjectLock(const std::string& path) {
    if (path.empty() || path == "@app") return;
    lock_.acquire(path);  // nothing to lock is no failure: the read or the write reports the path
}

std::string historyFolder(const std::string& path) {
    return (std::filesystem::path(path).parent_path() / ".tarvel-history").string();
}

std::string writeProject(const Project& project, const std::string& destination) {
    if (destination == "@app") {
        json::Json params = json::Json::object();
        params.set("spec", spec::write(project, false));
        params.set("label", appEditLabel);
        if (ifRevisionGiven) params.set("if_revision", json::Json(ifRevision));
        const json::Json reply = callApp("project.apply", params);
        if (reply.isObject() && reply.find("revision") == nullptr)
            throw Failure("bad_reply", "Tarvel applied the change but sent no revision", "tarvel app status",
                          kExitInternal);
        ifRevision = replyRevision(reply, "project.apply");
        ifRevisionGiven = true;
        return "";
    }
    // Held across the snapshot and the rename: a writer that read the file earlier holds it already.
    const ProjectLock lock(destination);
    std::string snapshot;
    struct stat entry {};
    if (::lstat(destination.c_str(), &entry) == 0) {
        // A folder or FIFO is no project to keep (reading a FIFO for the snapshot would block), and
        // the rename would replace a device node or a dangling link instead of writing through it.
        if (!isRegularFile(destination))
            throw fileError("write_failed", "Cannot save " + destination + ": not a regular file", "");
        // A new file that another writer created meanwhile is refused at the rename: no snapshot.
        if (!mustBeNew(destination)) snapshot = snapshotOf(destination);
    }
    std::string error;
    if (!saveProject(project, destination, error)) {
        refuseIfTaken(destination);
        throw fileError("write_failed", "Cannot save " + destination + ": " + error, "");
    }
    return snapshot;
}

json::Json addWriteResult(json::Json result, const std::string& destination, const std::string& snapshot) {
    if (destination == "@app") {
        result.set("applied_to", "the project open in Tarvel");
        result.set("revision", json::Json(ifRevision));
        result.set("undo", "tarvel app undo (or Ctrl+Z in Tarvel)");
        return result;
    }
    result.set("wrote", destination);
    if (!snapshot.empty()) {
        result.set("previous", snapshot);
        result.set("undo", "tarvel project restore " + destination);
    }
    return result;
}

json::Json changeSummary(const Project& before, const Project& after) {
    json::Json changes = spec::diff(before, after);
    json::Json summary = json::Json::object();
    summary.set("count", json::Json(changes.items.size()));
    if (changes.items.size() > kListedChanges) {
        changes.items.resize(kListedChanges);
        summary.set("truncated", true);
    }
    summary.set("changes", std::move(changes));
    return summary;
}

std::string chosenDestination(const Args& args, const std::string& input) {
    if (args.flags.count("in-place")) {
        if (args.options.count("out")) throw usageError("--in-place or --out, not both", "");
        return input;
    }
    if (args.options.count("out") == 0)
        throw usageError("Choose where to write: --out FILE, or --in-place to overwrite the input",
                         "--dry-run shows the change without writing");
    const std::string destination = optionValue(args, "out", "");
    refuseOverwrite(destination, args.flags.count("force") != 0);
    return destination;
}

}  // namespace kelvo::cli
