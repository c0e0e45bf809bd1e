// The Macro plan: a fixed-size digest of one Track's Macros that the engine plays without
// searching the registry, comparing names or allocating.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"
#include "model/registry.h"

namespace kelvo::macros {

inline constexpr int kPlanCapacity = kMaxMacros * kMaxMacroTargets;  // 256 entries and terms
inline constexpr int kPlanTrackTargets = 46;                         // track automation targets 0..45

struct Plan {
    // One distinct (parameter, Pad) that any Macro moves.
    struct Entry {
        const param::Info* info = nullptr;  // lives for the whole process
        std::uint8_t pad = 0;               // 0 for track parameters
        std::int8_t target = -1;            // track automation target 0..45, -1 for none
        std::uint16_t mask = 0;             // bit i: Macro i moves it
    };
    // One Macro target whose parameter exists.
    struct Term {
        std::uint8_t macro = 0;
        std::uint8_t entry = 0;
        float amount = 0;
        float amountDown = 0;
        float from = 0;
        float to = 1;
    };

    std::int32_t macroCount = 0;
    std::int32_t entryCount = 0;
    std::int32_t termCount = 0;
    std::array<std::uint8_t, kMaxMacros> bipolar{};
    std::array<float, kMaxMacros> value{};
    std::array<Entry, kPlanCapacity> entries{};                   // only the first entryCount are meaningful
    std::array<Term, kPlanCapacity> terms{};                      // only the first termCount are meaningful
    std::array<std::uint16_t, kPlanTrackTargets> targetMacros{};  // bit i: Macro i touches the target
};

// Fills the plan of one track; a track outside 0..15 gives the empty plan. Main thread.
void buildPlan(const Project& project, int track, Plan& plan);

}  // namespace kelvo::macros
