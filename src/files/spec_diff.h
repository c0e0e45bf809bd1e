// Differences between two Projects as a list of changes named by spec paths, with old and new
// values in the spec's own forms.
#pragma once

#include <string>

#include "files/json.h"
#include "model/project.h"

namespace kelvo::spec {

// Change records {path, from, to [, shown]}, {path, removed} or {path, added}, in a fixed order:
// name, registry values, tracks, Patterns and notes, Clips, lanes, Markers, bus Pins.
json::Json diff(const Project& before, const Project& after);

// Appends {path, from, to}.
void addChange(json::Json& changes, std::string path, json::Json from, json::Json to);

// "patterns[track T, id I]"
std::string patternPath(int track, int id);

}  // namespace kelvo::spec
