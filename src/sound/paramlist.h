// The sound panel's parameter list: which registry parameters a Track shows.
#pragma once

#include "model/project.h"
#include "model/registry.h"

namespace kelvo::paramlist {

// Whether a Track of that kind and engine lists the parameter: never project rows, mute,
// solo, engine or track_kind; mixer rows by what they apply to; the rest as its sound holds it.
bool listed(const param::Info& info, TrackKind kind, SynthKind engine);

}  // namespace kelvo::paramlist
