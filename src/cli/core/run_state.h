// The run state: the few process-wide values the commands of one run share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sound/preset_library.h"

namespace kelvo::cli {

// A revision of the application's project is known for the next write into it.
inline bool ifRevisionGiven = false;
// That revision; read only while ifRevisionGiven is true, so a run never sees an earlier run's.
inline std::uint64_t ifRevision = 0;
// The label sent with a write into the running application.
inline std::string appEditLabel;
// The Preset folder given with --library.
inline std::string presetFolderOverride;
// The run's Preset library, opened on first use (presetLibrary()); empty until then.
inline std::unique_ptr<preset::PresetLibrary> presetLibraryCache;

// The starting values, set once when the process starts.
void initGlobals();

// The start of every run: everything but ifRevision goes back to its starting value.
void resetRunState();

}  // namespace kelvo::cli
