/*
 * Works out from a frame number what a run does to the list, so the same frame gives the same
 * drag, text or scroll on each run. The one value carried between calls is the toggling's start
 * frame, which the caller keeps.
 */
#include "app/perf_list_steps.h"

#include <algorithm>
#include <cmath>

namespace kelvo::app {

PerfListDrag perfFindStep(std::uint64_t n, bool dragging) {
    PerfListDrag step;
    const std::uint64_t i = n % 240;
    if (i == 0) {
        step.kind = 1;
    } else if (i <= 220 && dragging) {
        step.kind = 2;
        // One full sine over 220 frames: frame 55 is 40 to the right, frame 220 is back at the
        // press point, ready for the release.
        step.dx = 40 * std::sin(6.283185307179586 * double(i) / 220);
    } else if (i == 221 && dragging) {
        step.kind = 3;
    }
    return step;
}

std::string perfSearchText(std::uint64_t n, bool& due) {
    due = n % 4 == 0;
    if (!due) return {};
    static constexpr const char* kWords[] = {"cutoff", "warm", "resonanse", "tail space", "lfo rate"};
    std::uint64_t cycle = 0;
    for (const char* w : kWords) cycle += 2 * std::string(w).size() + 1;
    std::uint64_t k = (n / 4) % cycle;
    for (const char* w : kWords) {
        const std::string word = w;
        const std::uint64_t length = word.size();
        // A word of length 4 takes steps 0 to 8: step 3 gives three letters, step 5 gives 8 - 5 =
        // 3 again, step 8 none.
        if (k <= 2 * length) return word.substr(0, k <= length ? k : 2 * length - k);
        k -= 2 * length + 1;
    }
    return {};
}

double perfListScroll(std::uint64_t n, double room) {
    if (!(room > 0)) return -1;
    // With room 10 the period is 8 frames: 0, 3, 6, 9, 10 (12 capped), 9, 6, 3.
    const std::uint64_t p = 2 * std::uint64_t(room / 3) + 2;
    const std::uint64_t j = n % p;
    const double at = 3 * double(j <= p / 2 ? j : p - j);
    return std::min(at, room);
}

double perfListWheel(std::uint64_t n) {
    const std::uint64_t i = n % 240;
    if (i % 120 > 99) return 0;
    return i < 120 ? -9 : 9;
}

bool perfListToggles(std::uint64_t n, double elapsed, double warmUp, std::int64_t& cycleStart) {
    if (elapsed < warmUp + 2.5) return false;
    if (cycleStart < 0) {
        cycleStart = std::int64_t(n);
        return true;
    }
    return (std::int64_t(n) - cycleStart) % 30 == 0;
}

}  // namespace kelvo::app
