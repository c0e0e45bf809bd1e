// The spec builder's automation: track, bus and master lanes, bus names and the targets that
// lanes and Locks name.
#pragma once

#include <string>
#include <vector>

#include "files/json.h"
#include "model/project.h"

namespace kelvo::spec {

// 0, 1, 2 for "I", "II", "MASTER" in any case; anything else fails.
int readBus(const json::Json& value);

// Fills lane slot 0..163 from a lane entry.
void readLane(Project& project, int slot, const json::Json& entry, bool master, bool bus);

// The stored target code (target number + 1, 0 for none) a lane or Lock names: a name, a Macro
// name (track lanes and Locks, when `track` is given) or a number. `busIndex` is 0..2 for a bus
// lane, else -1.
int resolveTarget(const json::Json& value, bool master, bool bus, const Track* track, int busIndex);

// The 46 track target names in number order, or with `master` the 12 performance effect names.
std::vector<std::string> targetNames(bool master);

// The `lanes` and `master` sections.
void readLanes(Project& project, const json::Json& value);
void readMasterLanes(Project& project, const json::Json& value);

}  // namespace kelvo::spec
