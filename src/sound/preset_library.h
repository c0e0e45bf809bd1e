// The user's Preset library: one folder holding one ".preset" file per user Preset, read into a
// sorted list, beside the built-in factory Presets that are never written.
//
// Caller's thread only; the object keeps no lock.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sound/preset.h"

namespace kelvo::preset {

// One Preset of the library or of a listing; the Preset comes first, so a pointer to an Entry
// is also a pointer to its Preset.
struct Entry {
    Preset preset;
    std::string slug;      // a user file's stem; slug(name) for a factory Preset
    std::string path;      // a user file's full path; empty for a factory Preset
    bool factory = false;  // true only for factory Presets in a listing
};

// The built-in Presets in factory order. They live for the whole process, so the span stays
// valid; an empty function means there are none.
using FactoryList = std::function<std::span<const Preset>()>;
// The built-in Preset of a reduced name, or null: a lookup that need not read the whole list.
using FactoryFind = std::function<const Preset*(const std::string& reducedName)>;

class PresetLibrary {
public:
    // Reads nothing until reload. `factory` names the built-in Presets that win every name;
    // `find`, when given, answers lookups by name in its place.
    explicit PresetLibrary(std::string directory, FactoryList factory = {}, FactoryFind find = {});

    // ${XDG_DATA_HOME:-$HOME/.local/share}/Tarvel/Presets.
    static std::string defaultDirectory();
    // ASCII letters and digits lower-cased, every other run between them one "-"; "preset"
    // when nothing is left.
    static std::string slug(const std::string& name);

    // Re-reads the folder; a missing folder is an empty library. False only when the folder
    // cannot be listed.
    bool reload(std::string& error);

    // Names are reduced as a 24-byte name field keeps them, so case and blanks do not matter.
    const Entry* find(const std::string& name) const;
    // The factory Preset of that name, else the user's, else null.
    const Preset* resolve(const std::string& name) const;
    // Every user and factory Preset in browser order: Role, family position, user first, name.
    std::vector<Entry> listing() const;
    // The first of slug, slug-2, slug-3 … whose file does not exist yet.
    std::string freeSlug(const std::string& name) const;

    // Writes one Preset's text to `path` atomically, making the library folder when needed.
    bool writeFile(const std::string& path, const Preset& preset, std::string& error) const;
    // Stores a Preset as a user Preset; `saved` gets the library's Entry for it.
    bool save(const Preset& preset, bool replace, Entry& saved, std::string& error);
    bool rename(const std::string& from, const std::string& to, std::string& error);
    bool remove(const std::string& name, std::string& error);

    std::string directory;
    std::vector<Entry> entries;         // by name in byte order; unique, none a factory name
    std::vector<std::string> warnings;  // what the last reload skipped or doubted

    // A file larger than this is no Preset text and is skipped.
    static constexpr std::size_t kMaxFileBytes = 1 << 20;

private:
    const Preset* factoryPreset(const std::string& reducedName) const;
    std::string destinationFor(const std::string& stem) const;

    FactoryList factory_;
    FactoryFind find_;
};

}  // namespace kelvo::preset
