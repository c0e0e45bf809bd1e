// The project spec writer: a Project as one JSON document, whole or only where it differs from a
// new song, with the value forms every entry shares.
#pragma once

#include <bit>
#include <cstdint>

#include "files/json.h"
#include "model/project.h"
#include "model/registry.h"

namespace kelvo::spec {

// The document of a Project. With all false only what differs from a new song with all sixteen
// Tracks active and no arrangement; with all true every project, track, Pad and bus value.
// Patterns, Clips, Lanes and Markers are written in full either way. Never fails on a valid Project.
json::Json write(const Project& project, bool all);

// "I", "II", "MASTER" for bus 0, 1, 2; "" for any other number.
const char* busKey(int bus);

// One entry {at, name} per Marker, in arena order.
json::Json markersJson(const Project& project);

// A registry value as the spec writes it: its option name on an option row holding a valid
// option index, else a number marked as a 32-bit float.
json::Json paramJson(const param::Info& row, float value);

// Values are compared bit for bit: +0 and -0 differ, and NaN equals only the same NaN.
inline bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

}  // namespace kelvo::spec
