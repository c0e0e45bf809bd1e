// Send effects: the 36 factory presets of the six kinds, loading them onto a bus, telling which
// preset a bus came from and whether its values have left it.
#pragma once

#include "model/project.h"
#include "model/sendfx_names.h"

namespace kelvo::sendfx {

// One factory preset. Only the values record of its own kind is meaningful; its `preset`
// byte is 0.
struct Preset {
    const char* name = "";
    const char* description = "";
    const char* styles = "";  // style words separated by single spaces; empty for none
    FxType type = FxType::OFF;
    DelayValues delay{};
    TapeValues tape{};
    HallValues hall{};
    PlateValues plate{};
    ShimmerValues shimmer{};
    ChorusValues chorus{};
};

// The factory preset, or null for OFF and an index outside 0..presetCount-1.
const Preset* preset(FxType type, int index);

// Sets bus 0 or 1 to the type and copies the preset's values over that kind's record
// (OFF takes only index 0 and changes the type alone). False and no change when refused.
bool load(Project& project, int bus, FxType type, int index);

// The preset index recorded in the bus's current kind (bus above 0 is send II); -1 for OFF
// or an index out of range.
int presetOf(const Project& project, int bus);

// Whether the current kind's values differ from the preset recorded in it; the return level,
// the preset byte and a synced delay's time are not compared.
bool changed(const Project& project, int bus);

}  // namespace kelvo::sendfx
