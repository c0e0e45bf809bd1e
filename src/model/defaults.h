// Where Tracks start: the default Track of a kind, engine changes, Sample references, free names.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/project.h"

namespace kelvo {

// Track() with `kind`; a DRUMS Track also gets its own level and sends.
Track defaultTrack(TrackKind kind);

// Switches the engine and writes that engine's starting sound; a kind above 10 changes nothing.
void setSynthKind(Track& track, SynthKind kind);

// Points a SAMPLER Track at a Sample and resets the four sample engine parameters.
void assignSample(Track& track, const std::array<std::uint8_t, 32>& hash, const std::string& name, int root,
                  float tune);
void clearSample(Track& track);

// A Track name no active Track other than `except` uses (-1 excludes none), derived from base.
std::string freeTrackName(const Project& project, const std::string& base, int except);

// Whether a Track holds notes or a Lane in use; empty Patterns and Clips do not count.
bool trackHasContent(const Project& project, int track);

}  // namespace kelvo
