// Time plans: how a time operation of the arranger maps new Song time onto old, and the
// rebuild of every automation Lane's points by such a plan.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "model/project.h"

namespace kelvo::board {

inline constexpr std::int64_t kOpenStart = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kOpenEnd = std::numeric_limits<std::int64_t>::max();

// One stretch of the new timeline; times in 1/16 Step.
struct TimePiece {
    std::int64_t from = kOpenStart;  // kOpenStart: open
    std::int64_t to = kOpenEnd;      // kOpenEnd: open
    std::int64_t shift = 0;          // new time minus old time within the stretch
    bool rest = false;               // lanes rest here
};

// Pieces in increasing order of time.
using TimePlan = std::vector<TimePiece>;

// Everything stays where it is.
inline constexpr std::array<TimePiece, 1> wholeTime{TimePiece{kOpenStart, kOpenEnd, 0, false}};

// Moves a piece by s; open ends stay open.
TimePiece moved(TimePiece piece, std::int64_t s);
// The range from..to rests; the rest stays in place.
TimePlan cutPlan(std::int64_t from, std::int64_t to);
// The pieces overlapping [a, b), cut to it and moved by s.
TimePlan restrictPlan(std::span<const TimePiece> plan, std::int64_t a, std::int64_t b, std::int64_t s);

// Rebuilds work's Lane points from old's by the plan. False with full set: more than 32768
// points; false with full clear: a point beyond the Song's end. work's points stay as they
// were on failure. Lanes of tracks inactive in old keep their points.
bool remapLanes(Project& work, const Project& old, std::span<const TimePiece> plan, bool& full);

}  // namespace kelvo::board
