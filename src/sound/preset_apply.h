// Putting a Preset on a track of a song: the kind follows the Preset, Macro Lanes and Locks follow.
#pragma once

#include "model/project.h"
#include "sound/preset.h"

namespace kelvo::preset {

// Sets the track's sound from the Preset, switching it between melodic and Drums when the
// Preset's kind differs; the mix stays. False, with nothing changed, for an index above 15.
bool apply(Project& project, int track, const Preset& preset);

}  // namespace kelvo::preset
