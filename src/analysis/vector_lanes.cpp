// The widest vector loops this machine runs, below a limit the tests may lower.
#include "analysis/vector_lanes.h"

#include <algorithm>

namespace kelvo::analysis {

std::size_t vectorLanes() {
#if defined(__x86_64__)
    static const std::size_t widest = __builtin_cpu_supports("avx512f") ? 8 : __builtin_cpu_supports("avx2") ? 4 : 2;
#else
    static const std::size_t widest = 2;
#endif
    return std::min(widest, vectorLaneLimit());
}

std::size_t& vectorLaneLimit() {
    static std::size_t limit = 8;
    return limit;
}

}  // namespace kelvo::analysis
