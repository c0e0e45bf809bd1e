// Output folders and files that a failed command removes again.
#include "cli/core/output_folder.h"

#include <filesystem>
#include <system_error>

#include "cli/core/failure.h"
#include "cli/core/shared_routines.h"
#include "platform/atomic_file.h"

namespace kelvo::cli {

namespace fs = std::filesystem;

namespace {

// A dangling link, or an entry whose status cannot be read, counts as something there: it is not
// ours to remove.
bool anythingAt(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

}  // namespace

OutputFolder::OutputFolder(std::string path) : path_(std::move(path)) {
    if (path_.empty()) throw fileError("write_failed", "Cannot create an output folder with no name", "");
    // The outermost missing folder on the way: removing it takes back every folder made below it.
    fs::path missing;
    for (fs::path at = fs::path(path_).lexically_normal(); !at.empty() && !anythingAt(at); at = at.parent_path()) {
        missing = at;
        if (at == at.parent_path()) break;
    }
    std::error_code error;
    fs::create_directories(path_, error);
    if (!missing.empty() && anythingAt(missing)) made_ = missing.string();
    if (error || !fs::is_directory(path_, error)) {
        if (!made_.empty()) removeTree(made_);
        made_.clear();
        throw fileError("write_failed", "Cannot create " + path_, "");
    }
}

OutputFolder::~OutputFolder() {
    if (kept_) return;
    if (!made_.empty()) {
        removeTree(made_);
        return;
    }
    for (auto it = added_.rbegin(); it != added_.rend(); ++it) removeTree(*it);
}

std::string OutputFolder::entry(const std::string& name) {
    const std::string path = (fs::path(path_) / name).string();
    if (made_.empty() && !anythingAt(path)) added_.push_back(path);
    return path;
}

NewFile::NewFile(std::string path) : path_(std::move(path)), wasThere_(anythingAt(path_)) {}

NewFile::~NewFile() {
    if (kept_ || wasThere_) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
    // The rename would put a file in place of a device, a FIFO or a dangling link; a link to a
    // file keeps pointing at it, and its target is replaced.
    requireRegularOutput(path);
    std::string target = path;
    std::error_code error;
    if (fs::is_symlink(path, error)) {
        target = fs::canonical(path, error).string();
        if (error) throw fileError("write_failed", "Cannot write " + path + ": not a regular file", "");
    }
    const AtomicWrite w = writeAtomically(target, bytes.data(), bytes.size());
    if (w.failed != AtomicWrite::Step::Done)
        throw fileError("write_failed", "Cannot write " + path + ": " + systemError(w.error), "");
}

}  // namespace kelvo::cli
