// The sample Library: a folder with index.tsv and one WAV file per Sample, named by its identity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/sample.h"
#include "engine/sample_slots.h"
#include "model/project.h"

namespace kelvo {

struct LibraryEntry {
    sample::Hash hash{};     // never all zero
    std::string name;        // no tab, line feed or carriage return
    std::int32_t root = 60;  // MIDI note 0..127
    float tune = 0;          // cents, two decimals
    bool pitched = false;    // root and tune came from pitch detection
    std::int64_t added = 0;  // seconds since 1970
};

// One owner thread at a time. The index is shared with other processes (the app and the command
// line): every rewrite and append holds an exclusive flock on the folder and works from the index
// as it is on disk, so no process drops a line another one added.
class Library {
public:
    explicit Library(std::string directory);

    // ${XDG_DATA_HOME:-$HOME/.local/share}/Tarvel/Samples
    static std::string defaultDirectory();

    const std::string& directory() const { return directory_; }
    const std::vector<LibraryEntry>& entries() const { return entries_; }

    bool reload(std::string& message);
    const LibraryEntry* find(const sample::Hash& hash) const;
    // Changes whenever index.tsv's size or modification time does; 0 when it cannot be read.
    std::uint64_t indexStamp() const;
    std::string path(const sample::Hash& hash) const;
    std::string nextName(const std::string& base) const;
    bool add(const sample::Processed& processed, const std::string& name, LibraryEntry& entry, std::string& message);
    bool rename(const sample::Hash& hash, const std::string& name, std::string& message);
    // Reads only the folder name and the files, never the entries.
    bool load(const sample::Hash& hash, std::vector<float>& samples, std::string& message) const;
    void loadInto(SampleSlots& slots, const Project& project, std::vector<sample::Hash>* missing) const;

private:
    std::string indexPath() const;

    std::string directory_;
    std::vector<LibraryEntry> entries_;
};

}  // namespace kelvo
