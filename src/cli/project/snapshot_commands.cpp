// project history and project restore over the snapshot folder beside a project file.
#include "cli/project/snapshot_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "cli/core/arg_parser.h"
#include "cli/core/command_inputs.h"
#include "cli/core/failure.h"
#include "cli/core/project_writes.h"
#include "files/project_file.h"
#include "files/spec_diff.h"

namespace kelvo::cli {

namespace {

// Lists the snapshots kept for a project file and puts one of them back. listSnapshots scans the
// history folder, filters by name and file type, and sorts. The history command diffs the entries
// against the current project; restore takes the first one unless --snapshot gives a path. Both
// commands turn away "@app" before they treat the input as a file path.
void refuseApp(const std::string& input) {
    if (input == "@app") throw usageError("The app keeps its own history", "tarvel app undo (or Ctrl+Z in Tarvel)");
}

}  // namespace

std::vector<std::string> listSnapshots(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path folder = historyFolder(path);
    // The hyphen belongs to the prefix, so the character right after it can be tested for a digit
    // below.
    const std::string prefix = stemOf(path) + "-";
    struct stat status {};
    // No folder means no history yet, which is an empty list and not an error.
    if (::stat(folder.c_str(), &status) != 0) return {};
    struct Entry {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Entry> kept;
    std::error_code error;
    // A folder that cannot be listed, or stops being listable, lists what was read so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        // The size test comes first: it guarantees that name[prefix.size()] exists when the digit
        // check reads it.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (entry.path().extension() != ".tarvel") continue;
        // Keeps apart projects whose names share a start: for the prefix "song-", the name
        // "song-bass-2.tarvel" has 'b' here and is dropped.
        if (name[prefix.size()] < '0' || name[prefix.size()] > '9') continue;
        // Something we did not write there (a link, a folder) is no snapshot of ours.
        std::error_code entryError;
        if (!fs::is_regular_file(entry.symlink_status(entryError)) || entryError) continue;
        const fs::file_time_type time = fs::last_write_time(entry.path(), entryError);
        if (entryError) continue;
        kept.push_back({entry.path(), time});
    }
    // Equal times fall back to the file name, descending, so the order does not depend on how the
    // folder is read. Restore relies on the first entry being the newest.
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        if (a.time != b.time) return a.time > b.time;
        return a.path.filename() > b.path.filename();
    });
    std::vector<std::string> paths;
    for (const Entry& entry : kept) paths.push_back(entry.path.string());
    return paths;
}

json::Json runProjectHistory(const Args& args) {
    const std::string& input = args.positionals.at(0);
    refuseApp(input);
    const std::unique_ptr<Project> current = loadInput(input);
    json::Json snapshots = json::Json::array();
    for (const std::string& path : listSnapshots(input)) {
        json::Json entry = json::Json::object();
        entry.set("path", path);
        auto snapshot = std::make_unique<Project>();
        std::string error;
        // A snapshot that does not load is still listed with its path, just without changes_since.
        if (loadProject(path, *snapshot, error))
            entry.set("changes_since", json::Json(spec::diff(*snapshot, *current).items.size()));
        snapshots.append(std::move(entry));
    }
    json::Json result = json::Json::object();
    result.set("snapshots", std::move(snapshots));
    return result;
}

json::Json runProjectRestore(const Args& args) {
    const std::string& input = args.positionals.at(0);
    refuseApp(input);
    // From the choice of the snapshot to the write, no other writer changes the file or its history.
    const ProjectLock lock(input);
    // Read under the lock, and used only for the default choice; a path given with --snapshot is
    // taken as it stands.
    const std::vector<std::string> listed = listSnapshots(input);
    std::string chosen;
    if (const auto it = args.options.find("snapshot"); it != args.options.end()) {
        chosen = it->second;
    } else {
        if (listed.empty())
            throw fileError("not_found", "No snapshots of " + input,
                            "Snapshots are kept in .tarvel-history/ when kelvo replaces a project");
        chosen = listed.front();
    }
    const std::unique_ptr<Project> current = loadInput(input);
    const std::unique_ptr<Project> snapshot = loadInput(chosen);
    json::Json result = changeSummary(*current, *snapshot);
    result.set("restored", chosen);
    // A dry run leaves here, after both projects were loaded and compared but before anything is
    // written.
    if (args.flags.count("dry-run")) {
        result.set("dry_run", true);
        return result;
    }
    const std::string kept = writeProject(*snapshot, input);
    return addWriteResult(std::move(result), input, kept);
}

}  // namespace kelvo::cli
