// Routines commands of every family share: the overwrite guard, the rules text, temporary folders.
#pragma once

#include <string>

namespace kelvo::cli {

// Returns when `force` is set or nothing exists at `output`; refuses "@app" and any existing entry
// (file, folder, link to one) with an "exists" file error.
void refuseOverwrite(const std::string& output, bool force);

// The Markdown of the rules guide, written as AGENTS.md; empty when there is none.
std::string rulesGuide();

// Removes a folder and everything in it, links not followed; every error is ignored.
void removeTree(const std::string& path);

// A private folder in the system's temporary directory, removed with its content when the holder ends.
class TempDir {
public:
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    ~TempDir() { if (!path_.empty()) removeTree(path_); }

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
