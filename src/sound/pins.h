// Pins: the short ordered list of parameters a sound or a bus puts in front. A Track or bus
// without Pins of its own shows the defaults of its kind or effect type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/project.h"
#include "model/sendfx_names.h"
#include "model/sound_rules.h"

namespace kelvo::pins {

using Keys = std::vector<std::string>;

Keys defaultKeys(TrackKind kind);
// One of the Track's Macros, or valid for the Track's kind and engine.
bool valid(const Track& track, std::string_view key);

// The effective list: defaults, or the own Pins that still apply (parameter keys, Macro names).
Keys keys(const Track& track);
// Own Pins from keys; keys that cannot be pinned are skipped, repeats and keys past 32 dropped.
void setKeys(Track& track, const Keys& keys);
// Back to the kind's defaults.
void clear(Track& track);
bool pinned(const Track& track, std::string_view key);
bool pin(Track& track, std::string_view key);
bool unpin(Track& track, std::string_view key);
bool move(Track& track, int from, int to);

// Buses: 0 send I, 1 send II, 2 master.
Keys busDefaultKeys(const Project& project, int bus);
bool validBus(const Project& project, int bus, std::string_view key);
Keys busKeys(const Project& project, int bus);
void setBusKeys(Project& project, int bus, const Keys& keys);
void clearBus(Project& project, int bus);
bool pinnedBus(const Project& project, int bus, std::string_view key);
bool pinBus(Project& project, int bus, std::string_view key);
bool unpinBus(Project& project, int bus, std::string_view key);
bool moveBus(Project& project, int bus, int from, int to);

// Changes a send's type; its Pins go back to the new type's defaults. False for bus 2, a type
// above OFF, or the type it already has.
bool setBusType(Project& project, int bus, FxType type);
// Loads a factory send preset; a change of type resets the Pins, a load of the same type keeps
// them. True when anything changed.
bool loadBusPreset(Project& project, int bus, FxType type, int index);

}  // namespace kelvo::pins
