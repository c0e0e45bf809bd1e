// Which registry parameters belong to the sound of a track kind and engine (what a Preset stores).
#pragma once

#include "model/project.h"
#include "model/registry.h"

namespace kelvo::preset {

// False for project rows, mixer rows, `engine` and `track_kind`; Pad rows only on a Drums
// kit; melodic rows only off Drums; engine-bound keys only on their engine.
bool holds(const param::Info& info, TrackKind kind, SynthKind engine);

}  // namespace kelvo::preset
