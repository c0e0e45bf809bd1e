// The sound side of the project spec: track and Pad entries written against each track's closest
// starting sound, Macro entries with their targets, Pin lists and the sample reference.
#pragma once

#include "files/json.h"
#include "model/project.h"

namespace kelvo::spec {

// {hash, name} of the Track's Sample; null when its hash is all zero.
json::Json sampleJson(const Track& track);
// One entry {name, polarity, value, targets} per Macro; targets without a registry row are left out.
json::Json macrosJson(const Track& track);
// The Track's own Pins as registry keys (Macro names for Macro Pins); null without own Pins.
json::Json pinsJson(const Track& track);
// The same for bus 0, 1, 2.
json::Json busPinsJson(const Project& project, int bus);

// How far track slot `track` of `a` is from the same slot of `b`: one point per differing track
// value and (Pad value, Pad), and one each for name, origin, Preset name, Pins, sample and Macros.
int trackDifferences(const Project& a, const Project& b, int track);

// Chooses track slot `track`'s baseline (stored into that slot of `work`, a copy of `base`), then
// appends its track entry to `tracks` when it holds more than `index`, and its Pad entries to `pads`.
void writeTrack(const Project& project, const Project& base, Project& work, int track, bool all, json::Json& tracks,
                json::Json& pads);

}  // namespace kelvo::spec
