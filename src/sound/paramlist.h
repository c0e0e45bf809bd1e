// The sound panel's parameter list: which registry parameters a Track shows, and the rows of a
// Track's or a bus's list with their captions, sections and the Macros that move them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/project.h"
#include "model/registry.h"
#include "model/sound_rules.h"

namespace kelvo::paramlist {

// One row of the list; owns its strings.
struct Row {
    std::int32_t code = -1;  // knob code
    std::string label;       // caption shown
    std::string section;     // heading it stands under
    std::string key;         // registry key; a Macro row's Macro name
    std::string macros;      // names of the Track's Macros that move it, space-separated; empty for none
};

// The registry key of a knob code's parameter; empty (never null) without one.
std::string keyOf(int code);
// A Track's rows (track clamped to 0..15), by section order; a registry key stands in one row.
std::vector<Row> rows(const Project& project, int track);
// A bus's rows: 0 send I, 1 send II, 2 the Master; empty for any other bus.
std::vector<Row> busRows(const Project& project, int bus);

}  // namespace kelvo::paramlist
