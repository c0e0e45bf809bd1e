// Routines commands of every family share: the overwrite guard, the rules text, temporary folders.
#pragma once

#include <string>

#include "sound/preset.h"
#include "sound/preset_library.h"

namespace kelvo::cli {

// Returns when `force` is set or nothing exists at `output`; refuses "@app" and any existing entry
// (file, folder, link to one) with an "exists" file error.
void refuseOverwrite(const std::string& output, bool force);
// After a failed write: when refuseOverwrite found the output free and another writer has created
// it since, the same "exists" failure (the write refused to replace it).
void refuseIfTaken(const std::string& output);

// Refuses, before any work is done, an output path that is empty ("usage"), is a folder or lies in
// a folder that does not exist, or that requireRegularOutput refuses ("write_failed", 4).
void requireOutputPath(const std::string& output);

// Refuses an existing output entry that is not a regular file after links: a device such as
// /dev/full, a FIFO, a socket, a folder, or a dangling link, which the rename that puts the new
// file in place would replace rather than write through. "write_failed" "Cannot write " + output
// + ": not a regular file" (4). A free name passes.
void requireRegularOutput(const std::string& output);

// The Markdown of the rules guide, written as AGENTS.md; empty when there is none.
std::string rulesGuide();

// The run's Preset library over --library's folder or the default one, read on the first call of
// a run and kept in the run state; throws a "read_failed" file error when the folder cannot be
// read. Callers never keep it beyond the run.
preset::PresetLibrary& presetLibrary();

// The command line's Preset resolver: the user's Preset of that name, then the factory one, or
// null. Opens the run's library on first use, so it may throw presetLibrary()'s failure.
const preset::Preset* resolveRunPreset(const std::string& name);

// Removes a folder and everything in it, links not followed; every error is ignored.
void removeTree(const std::string& path);

// A private folder in the system's temporary directory, removed with its content when the holder ends.
class TempDir {
public:
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    ~TempDir() {
        if (!path_.empty()) removeTree(path_);
    }

    const std::string& path() const { return path_; }

private:
    friend TempDir makeTempDir();
    explicit TempDir(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// Makes a new folder "kelvo-cli.XXXXXX" (owner-only). Throws a "write_failed" file error when it
// cannot be made.
TempDir makeTempDir();

}  // namespace kelvo::cli
