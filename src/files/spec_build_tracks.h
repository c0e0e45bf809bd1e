// The spec builder's sound side: the project parameters, track entries with their Presets, and
// Pad entries, every parameter read by registry key in its unit or as an option name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/json.h"
#include "model/project.h"
#include "model/registry.h"
#include "sound/preset.h"

namespace kelvo::spec {

// ASCII letters upper-cased byte by byte (the C locale's rule); other bytes unchanged.
std::string upperAscii(std::string_view text);

// The double as a 32-bit float; beyond the float range it becomes an infinity of its sign
// (never a conversion the language leaves undefined).
float floatOf(double value);

// "project", "track" or "pad".
const char* scopeWord(param::Scope scope);

// A parameter object of project scope (track and pad 0) or Pad scope read into the Project.
void readParams(Project& project, const json::Json& value, param::Scope scope, int track, int pad);

// The registry row of a key in a scope; a track key also finds its "insert_" row. Throws
// unknown_parameter for a key of no row or of another scope.
const param::Info& findParameter(const std::string& key, param::Scope scope);

// A number (to a 32-bit float), an option name or a boolean, without a range check.
float readOption(const param::Info& row, const json::Json& value);
// readOption within the row's range (and whole on integer and option rows).
float readParameter(const param::Info& row, const json::Json& value);

// The Preset a JSON string names, through the process-wide resolver.
const preset::Preset* resolvePreset(const json::Json& value);

// The keys of every registry row of the scope, in registry order.
std::vector<std::string> scopeKeys(param::Scope scope);

// One element of `tracks`; `v5` tells whether the spec's base is "v5".
void readTrack(Project& project, const json::Json& entry, bool v5);
// One element of `pads`.
void readPad(Project& project, const json::Json& entry);

}  // namespace kelvo::spec
