// The built-in factory Presets: their stored texts, the list read from them once per process,
// and the lookups by name that put a factory sound or its Pins on a Track.
//
// Any thread may call these; the first call builds the list, later calls only read it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/project.h"
#include "sound/preset.h"

namespace kelvo::preset {

// One stored Preset: its file name (the name in lower case, other runs as "-", ".preset") and
// its ".preset" text.
struct FactoryText {
    const char* file;
    const char* text;
};

// Ascending by file name; the entry whose file name is null ends it.
extern const FactoryText kFactoryTexts[];

// Every text of the table that parses, in table order; warnings and refusals are dropped.
std::vector<Preset> buildFactory(const FactoryText* table);

// The factory list, built on the first call and kept until process exit.
std::span<const Preset> factory();

// Case, blanks and length as a 24-byte name field keeps them do not matter; null when none.
const Preset* findFactory(const std::string& name);

// False and the Track untouched when no factory Preset has that name.
bool applyFactory(Track& track, const std::string& name);

// Gives the Track the Pins of the factory Preset its `presetName` names, when that Preset fits
// the Track's kind and engine; false and the Track untouched otherwise.
bool pinsFromName(Track& track);

}  // namespace kelvo::preset
