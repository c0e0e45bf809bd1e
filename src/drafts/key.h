// Key detection and the reading of a Scope: key, groove and the part each Track plays.
#pragma once

#include <array>
#include <cstdint>

#include "drafts/compose_options.h"
#include "drafts/compose_plan.h"
#include "drafts/compose_scope.h"
#include "edit/scales.h"
#include "model/project.h"

namespace kelvo::compose {

// The Project's effective key.
struct ProjectKey {
    bool off = false;        // the Project's Key is Off
    bool guessed = false;    // guessed from the notes
    std::int32_t root = 0;   // 0 C .. 11 B
    std::uint8_t scale = 2;  // a Scale 1..11
};

struct Analysis {
    std::int32_t root = 0;
    std::int32_t scale = 2;  // MINOR
    float confidence = 0;
    std::uint8_t groove = 0;
    bool drums = false;
    std::int32_t length = 16;
    std::int32_t chordSteps = 16;
    std::array<Role, kMaxTracks> roles{};
    std::array<std::uint8_t, kMaxTracks> lowest{};
    std::array<std::uint8_t, kMaxTracks> highest{};
    std::array<std::uint8_t, kMaxTracks> density{};
};

// rootHint -1 free, else 0..11; scaleHint AUTO free, else 1..11.
KeyGuess guessKey(const Project& project, Timeline& timeline, std::uint16_t mask, int rootHint, Scale scaleHint);
ProjectKey projectKey(const Project& project, int track, int pattern, int origin);
Analysis analyze(const Project& project, const Scope& scope, int rootHint, Scale scaleHint);
// The groove index 0..9; drums is set when any Drums note sounds.
std::uint8_t guessGroove(const Project& project, Timeline& timeline, float tempo, bool& drums);
Role guessRole(const Project& project, Timeline& timeline, int track, std::uint8_t& lowest, std::uint8_t& highest,
               std::uint8_t& density);

}  // namespace kelvo::compose
