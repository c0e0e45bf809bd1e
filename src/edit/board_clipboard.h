// The board's clip clipboard, giving linked Clips their own Patterns, and deleting Clips.
#pragma once

#include <cstdint>
#include <vector>

#include "edit/result.h"
#include "edit/selection.h"
#include "model/project.h"

namespace kelvo::board {

// Copied Clips with copies of the Patterns they play, so a paste works after those Patterns
// changed or were deleted, on another Track, or as independent copies. A plain value.
struct Clipboard {
    struct Piece {
        std::int32_t track = 0;    // the Clip's Track minus the lowest copied Track
        std::uint32_t start = 0;   // the Clip's start minus the earliest copied start
        std::uint32_t length = 0;  // Steps
        std::uint16_t offset = 0;
        std::int32_t source = 0;  // index into sources
        bool repeats = false;
    };
    struct Source {
        std::int32_t track = 0;          // the Track the Pattern belongs to
        std::int32_t pattern = 0;        // its id there
        std::int32_t length = 0;         // Steps
        std::uint8_t kind = 0;           // TrackKind of that Track when copied
        std::vector<PatternNote> notes;  // in arena order
    };
    std::vector<Piece> pieces;    // in Selection order
    std::vector<Source> sources;  // one per (Track, Pattern id), in order of first use
    std::uint32_t span = 0;       // latest end minus earliest start, in Steps
};

// False, and the clipboard as it was, when no key names a Clip.
bool copy(const Project& project, const workspace::Selection& selection, Clipboard& clipboard);
// The lowest copied Track lands on track and the earliest start at step, overwriting what lies
// there; linked reuses a Pattern that still exists on its own Track. Selects the pasted Clips.
edit::Result paste(Project& project, const Clipboard& clipboard, int track, std::uint32_t step, bool linked,
                   workspace::Selection& selection);
// Gives each selected Clip of a shared Pattern its own copy (the first keeps it when all are selected).
edit::Result makeUnique(Project& project, workspace::Selection& selection);
// Removes the selected Clips; their Patterns stay.
edit::Result erase(Project& project, workspace::Selection& selection);

}  // namespace kelvo::board
