// The sixteen starter Tracks, the Track a slot's sound started from, and the new song built
// from them.
#pragma once

#include <memory>

#include "model/project.h"

namespace kelvo {

// Slot 0 the default DRUMS Track, every other slot its factory sound with the slot's mix; a slot
// outside 0..15 gives a plain MELODIC Track named and marked as the nearest slot.
Track starterTrack(int slot);

// The new song: the sixteen starter Tracks, four of them active, each with one empty 16-Step
// loop. A Project is large, so it lives on the heap or in the caller's storage.
std::unique_ptr<Project> makeProject();
void makeProject(Project& project);

// starterTrack(origin) for an origin of 0..15, else the default Track of the Track's kind.
Track originTrack(const Track& track);

// How many Tracks the song needs when trimmed: past the last of Tracks 4..15 that holds content
// or differs from its starter, and at least 4.
int inferTrackCount(const Project& project);

}  // namespace kelvo
