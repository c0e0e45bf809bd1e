// Comparing a Draft with its original, laying a Draft over another Project, and the roll's seeds.
#pragma once

#include <bitset>
#include <cstdint>

#include "drafts/compose_scope.h"
#include "model/project.h"

namespace kelvo::compose {

// Notes named Step × 8 + slot.
using NoteSet = std::bitset<kMaxPatternLength * kSlotsPerStep>;

struct DraftDiff {
    NoteSet added;    // in the Draft, numbered as there
    NoteSet removed;  // in the original, numbered as there
};

DraftDiff draftDiff(const Project& original, const Project& draft, int track, int pattern);
// Lays the Draft's Steps of the Scope over a copy of the base, written into result (a third
// Project); false and nothing changed when result is one of the others or the Scope does not resolve.
bool transplant(const Project& draft, const Project& base, Project& result, const Scope& scope);
// The CHANGE a new idea starts with.
float niceAmount(const Project& project, const Scope& scope);
// The seed of the next rolled idea; never the seed given.
std::uint32_t nextSeed(std::uint32_t seed);

}  // namespace kelvo::compose
