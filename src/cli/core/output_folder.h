// Outputs a failed command takes back: the folders it made and the files it added, so a refused
// or failed run leaves its output path as it was.
#pragma once

#include <string>
#include <vector>

namespace kelvo::cli {

// An output folder a command fills. It is made (with any missing parents) when it is not there;
// unless the command keeps it, the end of the guard removes the outermost folder it made with
// everything in it, or, in a folder that was already there, each entry the command added.
class OutputFolder {
public:
    // Throws a "write_failed" file error (4) when the folder cannot be made or is no folder.
    explicit OutputFolder(std::string path);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` in the folder, taken back on failure when nothing is there yet.
    std::string entry(const std::string& name);
    // The command succeeded: everything stays.
    void keep() { kept_ = true; }

private:
    std::string path_;
    std::string made_;                // the outermost folder made here, or empty
    std::vector<std::string> added_;  // entries new in a folder that was there
    bool kept_ = false;
};

// A file the command may create, removed on failure when nothing was there before; an existing
// file is left to the writer, which replaces it whole or not at all.
class NewFile {
public:
    explicit NewFile(std::string path);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    void keep() { kept_ = true; }

private:
    std::string path_;
    bool wasThere_ = false;
    bool kept_ = false;
};

// Writes the bytes to `path` through a temporary sibling renamed over it, so the path holds the
// old file or the whole new one; throws "write_failed" (4) with the system's reason.
void writeWholeFile(const std::string& path, const std::string& bytes);

}  // namespace kelvo::cli
