// The project spec builder: a JSON spec document turned into a Project, with typed errors, and
// the replaceable lookup that finds the Presets a spec names.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "files/json.h"
#include "model/project.h"
#include "sound/preset.h"

namespace kelvo::spec {

// Bounds on a spec's text as it is read. No array of a spec holds more items than a Project has
// Locks (eight on each of its Notes); the spec of the fullest Project holds well under a million
// values. A text past either is refused before it costs gigabytes.
inline constexpr json::Limits kTextLimits{.arrayItems = std::size_t(kMaxNotes) * kLocksPerNote,
                                          .values = std::size_t(1) << 21};

// The Project a spec describes, in canonical order and not validated. Throws spec::Error on the
// first problem (a few number reads throw the JSON value's plain "Expected number" error).
std::unique_ptr<Project> build(const json::Json& spec);

// A Preset name to a read-only Preset, or null when none has that name.
using PresetResolver = std::function<const preset::Preset*(const std::string& name)>;

// The process-wide resolver: factory Presets until someone assigns another callable. The
// command line replaces it once at start, before any build runs; it is not guarded against a
// build running at the same time.
PresetResolver& presetResolver();

// The older "v5" set of defaults, applied to a starting Project.
void applyV5Base(Project& project);

// The track slot becomes the default Track (melodic ANALOG), keeping its 16-byte name.
void resetTrack(Project& project, int index);

}  // namespace kelvo::spec
