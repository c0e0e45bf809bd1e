// The stable sort the arena code uses, and the sort keys of the arenas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "model/project.h"

namespace kelvo {

// Combined order of stored notes: track, Pattern id, step, slot.
inline std::uint64_t noteKey(int track, int pattern, int step, int slot) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(track)) << 48) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pattern) & 0xFFFF) << 32) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(step) & 0xFFFF) << 16) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(slot) & 0xFFFF));
}
inline std::uint64_t noteKey(const PatternNote& n) { return noteKey(n.track, n.pattern, n.step, n.slot); }

// Stable sort that allocates nothing for small runs (the common case after one edit) and skips
// runs that are already in order; larger runs use the library's merge sort, which takes a
// temporary buffer and falls back to an in-place merge when memory is short.
template <class It, class Less>
void stableSortRun(It first, It last, Less less) {
    if (std::is_sorted(first, last, less)) return;
    if (std::distance(first, last) <= 128) {
        for (It i = std::next(first); i != last; ++i) {
            auto value = *i;
            It j = i;
            while (j != first && less(value, *std::prev(j))) {
                *j = *std::prev(j);
                --j;
            }
            *j = value;
        }
        return;
    }
    std::stable_sort(first, last, less);
}

}  // namespace kelvo
