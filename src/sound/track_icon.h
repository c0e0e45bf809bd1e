// Track icons: the instrument picture of a track row, chosen from the Track's kind, engine,
// Preset Role (when known), a few sound values and the register of its notes.
#pragma once

#include "model/project.h"
#include "sound/preset_vocab.h"

namespace kelvo {

// The icon key ("synth", "drums", "violin" ...) as static text; role may be null. Pure.
const char* trackIcon(const Project& project, int track, const preset::Role* role);

}  // namespace kelvo
