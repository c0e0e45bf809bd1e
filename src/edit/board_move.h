// Moving and copying the selected Clips on the board: drop previews, the drop itself, and the
// span clearing and Pattern copying the other board edits share.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "edit/result.h"
#include "edit/selection.h"
#include "model/project.h"

namespace kelvo::board {

// Drop mode bits: 0 and 1 clear moves; either set copies. Bit 1 set or both clear keeps a Clip
// landing on its own Track on its Pattern (linked); bit 0 alone gives every landed Clip a new
// Pattern copy. Bit 2 inserts, pushing the Clips in the way aside instead of overwriting them.
inline constexpr std::uint32_t kDropCopy = 1;
inline constexpr std::uint32_t kDropLinked = 2;
inline constexpr std::uint32_t kDropInsert = 4;

// One stretch a drop would overwrite.
struct Cut {
    std::int32_t track = 0;
    std::uint32_t from = 0;  // first overwritten Step
    std::uint32_t to = 0;    // Step after the last overwritten one
};

// One Clip an inserting drop would move.
struct Shift {
    std::int32_t track = 0;
    std::uint32_t start = 0;  // the Clip's start before the drop
    std::int64_t by = 0;      // Steps; negative to the left
};

// Why the selected Clips cannot land trackOffset Tracks away (static text), or null.
const char* moveRefusal(const Project& project, const workspace::Selection& selection, int trackOffset);
std::vector<Cut> overwritten(const Project& project, const workspace::Selection& selection, int trackOffset,
                             std::int64_t stepOffset, std::uint32_t mode);
// The step offset an inserting drop uses so that nothing is pushed before Step 0.
std::int64_t insertStep(const Project& project, const workspace::Selection& selection, int trackOffset,
                        std::int64_t stepOffset, std::uint32_t mode);
std::vector<Shift> pushed(const Project& project, const workspace::Selection& selection, int trackOffset,
                          std::int64_t stepOffset, std::uint32_t mode);
// Performs the drop; on success the landed Clips are selected.
edit::Result move(Project& project, workspace::Selection& selection, int trackOffset, std::int64_t stepOffset,
                  std::uint32_t mode);

// The selected Clips as they would land (a negative start lands at 0).
std::vector<Clip> landed(const Project& project, const workspace::Selection& selection, int trackOffset,
                         std::int64_t stepOffset);
// The Shifts of an inserting drop of the landed Clips, ignoring the Clips of leftOut (may be
// null). correction receives the Steps the drop must move right so no Clip starts before 0.
std::vector<Shift> pushPlan(const Project& project, const std::vector<Clip>& landed,
                            const workspace::Selection* leftOut, std::int64_t& correction);
// Writes the landed Clips, clearing or pushing what is in the way; null or the refusal text.
// May leave the Project half changed on refusal: callers work on a copy.
const char* place(Project& project, const std::vector<Clip>& landed, bool insert);
// The Selection becomes the Clips' keys, sanitized.
void selectClips(const Project& project, workspace::Selection& selection, const std::vector<Clip>& clips);
// Removes, shortens or splits the Track's Clips so nothing plays in [from, to); what remains
// plays what it played before. False, and nothing changed, when a split finds the arena full.
bool clearSpan(Project& project, int track, std::uint32_t from, std::uint32_t to);
// A new Pattern on toTrack holding the Pattern's notes; its id, or -1.
int copyPatternTo(Project& project, int fromTrack, int pattern, int toTrack);
// A new Pattern holding the notes (sorted by Step and slot), their Locks following the
// destination's sound when they come from another Track; its id, or -1 and nothing changed.
int addPatternWithNotes(Project& project, int track, int length, std::span<const PatternNote> notes);
// Takes the Clips at the arena indexes out, keeping the rest in order; freed slots become empty.
// Unlike kelvo::removeClips it keeps unplayed Patterns, which a later step may still use.
void dropClips(Project& project, std::vector<int> indexes);

}  // namespace kelvo::board
