// The overwrite guard, the rules text and private temporary folders.
#include "cli/core/shared_routines.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "cli/core/failure.h"
#include "cli/core/run_state.h"
#include "cli/reference/guides.h"
#include "platform/atomic_file.h"
#include "sound/factory_presets.h"

namespace kelvo::cli {

void refuseOverwrite(const std::string& output, bool force) {
    if (force) return;
    if (output == "@app")
        throw fileError("exists", "@app is the project open in Tarvel",
                        "Pass --force to apply the spec to it (one Undo step in the app)");
    // A dangling link or an entry whose status cannot be read counts as free.
    struct stat status {};
    if (::stat(output.c_str(), &status) == 0)
        throw fileError("exists", output + " exists", "Pass --force to replace it (or write to another path)");
    // Free now, but another process may take the name before the write: the write then refuses
    // to replace what it finds there.
    requireNewFile(output);
}

void refuseIfTaken(const std::string& output) {
    struct stat status {};
    if (mustBeNew(output) && ::lstat(output.c_str(), &status) == 0)
        throw fileError("exists", output + " exists", "Pass --force to replace it (or write to another path)");
}

void requireOutputPath(const std::string& output) {
    if (output.empty()) throw usageError("The output path is empty", "");
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    struct stat status {};
    if (!folder.empty() && (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)))
        throw fileError("write_failed", "Cannot write " + output + ": no folder " + folder.string(),
                        "Create the folder first");
    if (::stat(output.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw fileError("write_failed", "Cannot write " + output + ": it is a folder", "");
    requireRegularOutput(output);
    // A read-only folder would otherwise fail only after the whole render.
    std::string probe = ((folder.empty() ? std::filesystem::path(".") : folder) / ".tarvel-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) throw fileError("write_failed", "Cannot write " + output + ": " + std::strerror(errno), "");
    ::close(fd);
    ::unlink(probe.c_str());
}

void requireRegularOutput(const std::string& output) {
    struct stat entry {};
    if (output == "@app" || ::lstat(output.c_str(), &entry) != 0) return;
    struct stat target {};
    if (::stat(output.c_str(), &target) == 0 && S_ISREG(target.st_mode)) return;
    throw fileError("write_failed", "Cannot write " + output + ": not a regular file", "");
}

preset::PresetLibrary& presetLibrary() {
    if (presetLibraryCache) return *presetLibraryCache;
    const std::string folder =
        presetFolderOverride.empty() ? preset::PresetLibrary::defaultDirectory() : presetFolderOverride;
    auto library = std::make_unique<preset::PresetLibrary>(
        folder, [] { return preset::factory(); }, [](const std::string& name) { return preset::findFactory(name); });
    std::string error;
    // Only a library that was read is kept: a later call of the same run tries again and fails
    // again, instead of handing out an empty library as if the folder had been read.
    if (!library->reload(error)) throw fileError("read_failed", "Cannot read the Preset library: " + error, "");
    presetLibraryCache = std::move(library);
    return *presetLibraryCache;
}

const preset::Preset* resolveRunPreset(const std::string& name) { return presetLibrary().resolve(name); }

std::string rulesGuide() {
    const Guide* guide = findGuide("rules");
    return guide ? guide->text : "";
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

TempDir makeTempDir() {
    const std::string base = std::filesystem::temp_directory_path().string();
    std::vector<char> name(base.begin(), base.end());
    if (name.empty() || name.back() != '/') name.push_back('/');
    for (char c : std::string("kelvo-cli.XXXXXX")) name.push_back(c);
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw fileError("write_failed", "Cannot create a temporary directory", "");
    return TempDir(name.data());
}

}  // namespace kelvo::cli
