// Start-of-process and start-of-run values of the run state.
#include "cli/core/run_state.h"

#include "platform/atomic_file.h"

namespace kelvo::cli {

void initGlobals() {
    ifRevisionGiven = false;
    ifRevision = 0;
    appEditLabel.clear();
    presetFolderOverride.clear();
    presetLibraryCache.reset();
}

void resetRunState() {
    ifRevisionGiven = false;
    forgetNewFiles();
    appEditLabel.clear();
    presetFolderOverride.clear();
    presetLibraryCache.reset();
}

}  // namespace kelvo::cli
