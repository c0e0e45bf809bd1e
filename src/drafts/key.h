// The composer's key analysis: the key of a Project, set by the user or heard in its notes.
#pragma once

#include <cstdint>

#include "edit/scales.h"
#include "model/project.h"

namespace kelvo::compose {

// The stretch of a Project the analysis reads. Kind 3: one Pattern of one track over its
// length, heard with what the other tracks of the mask play at the same Song Steps.
struct Scope {
    std::uint8_t kind = 0;
    std::int32_t track = 0;
    std::int32_t pattern = 0;
    std::int32_t at = 0;          // Song Step of the Pattern's Step 0 (a Clip's start minus its offset)
    std::uint16_t mask = 0;       // bit t: track t is heard
    std::int32_t first = 0;       // selection block: unused by kind 3
    std::int32_t last = -1;
};

struct Key {
    std::int32_t root = 0;  // 0 C .. 11 B
    Scale scale = Scale::MINOR;
};

// The analysed key of a Scope (root 0 and MINOR when it holds nothing to analyse); `forced`
// other than AUTO keeps that Scale and only looks for the root.
Key analyze(const Project& project, const Scope& scope, int hint, Scale forced);

// The Project's key: a set key as it stands, OFF as C MINOR, AUTO analysed over one Pattern.
Key projectKey(const Project& project, int track, int pattern, int step);

}  // namespace kelvo::compose
