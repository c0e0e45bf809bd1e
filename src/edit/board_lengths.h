// Clip lengths by number, fitting a Clip's Pattern to the Clip, Pattern loop lengths and
// turning repeating on or off for the selected Clips.
#pragma once

#include <cstdint>

#include "edit/result.h"
#include "edit/selection.h"
#include "model/project.h"

namespace kelvo::board {

// Every selected Clip gets length n (relative: its length plus n), stopped short by the next
// Clip ("The next clip is in the way").
edit::Result setLength(Project& project, workspace::Selection& selection, int n, bool relative);
// Moves the start (endSide false) or end of the Clip's Pattern to Song step `to`, the Clip following.
edit::Result trimPattern(Project& project, workspace::ClipKey& key, bool endSide, std::uint32_t to, bool push);
// keepPasses keeps each Clip's number of passes through the Pattern.
edit::Result setPatternLength(Project& project, int track, int pattern, int length, bool keepPasses);
// On loops the selected Clips; off writes a wrapping Clip's loop out into a Pattern of its own.
edit::Result setRepeats(Project& project, workspace::Selection& selection, bool on);

}  // namespace kelvo::board
