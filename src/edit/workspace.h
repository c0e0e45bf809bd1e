// Locks and automation Lanes as the piano roll's strip, the knobs and the command line edit
// them, and the two Pattern functions the arranger and the Inspector share.
//
// Lanes are addressed by owner and index within its group: Tracks 0..15 (eight each), 16 send
// bus I, 17 send bus II, 18 the master bus (eight each), -1 the twelve master performance Lanes.
// Targets are automation target numbers; a refused edit leaves the Project as it was.
#pragma once

#include <cstdint>
#include <span>

#include "edit/result.h"
#include "edit/selection.h"
#include "model/project.h"

namespace kelvo::workspace {

// Pattern functions.
int clipIndex(const Project& project, const ClipKey& key);
// The Clips playing the Pattern follow its new length (looping ones only with follow).
edit::Result setPatternLength(Project& project, int track, int pattern, int length, bool follow);

// Locks of the note in one slot (0..7) of one Step (0..1023).
float lockValue(const Project& project, int track, int pattern, int step, int slot, int target);  // -1 for none
bool hasLocks(const Project& project, int track, int pattern, int target);
edit::Result setLock(Project& project, int track, int pattern, int step, int slot, int target, float value);
edit::Result clearLock(Project& project, int track, int pattern, int step, int slot, int target);
edit::Result clearLocks(Project& project, int track, int pattern, int target);

// Lanes.
int laneSlot(int owner, int index);                          // the global lane number
int laneFor(const Project& project, int owner, int target);  // index within the group, -1 for none
// index receives the Lane's index within its group, -1 on refusal.
edit::Result claimLane(Project& project, int owner, int target, int& index);
// A straight segment; times in Steps, values 0..1.
edit::Result drawLane(Project& project, int owner, int target, double time1, float value1, double time2, float value2);
edit::Result clearLane(Project& project, int owner, int target);
// One point at time (1/16 Step); index receives its index within the Lane, -1 on refusal.
edit::Result addPoint(Project& project, int owner, int target, std::uint32_t time, int& index, float value);
edit::Result movePoints(Project& project, int owner, int target, std::span<const int> indexes, std::int64_t timeOffset,
                        float valueOffset);
edit::Result deletePoints(Project& project, int owner, int target, std::span<const int> indexes);
// Makes the chosen points rest, or ends their rest at the target's resting value.
edit::Result setRest(Project& project, int owner, int target, std::span<const int> indexes, bool rest);
edit::Result simplifyLane(Project& project, int owner, int target, std::uint32_t from, std::uint32_t to, double xScale,
                          double yScale, double tolerance);

}  // namespace kelvo::workspace
