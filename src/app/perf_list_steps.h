// The parameter list's perf scenarios without Qt: what each driven frame does to the list (a
// drag on its sixth row, typed searches, a triangle-wave scroll, a trackpad wheel, opening and
// closing it).
#pragma once

#include <cstdint>
#include <string>

namespace kelvo::app {

// "find": the sixth row's value line pressed, dragged sideways on a sine and released every
// 240 frames. Kind 0 nothing, 1 press, 2 drag to the press point plus `dx`, 3 release.
struct PerfListDrag {
    int kind = 0;
    double dx = 0;
};
PerfListDrag perfFindStep(std::uint64_t n, bool dragging);

// "type": on every fourth frame the search text (`due` set); the five words typed letter by
// letter and taken back, round and round.
std::string perfSearchText(std::uint64_t n, bool& due);

// "list": where the list is scrolled on frame `n` when `room` points are hidden below its view;
// -1 when nothing scrolls.
double perfListScroll(std::uint64_t n, double room);

// "wheel": the pixel delta of the frame's precise wheel event over the list; 0 for none.
double perfListWheel(std::uint64_t n);

// "open": whether the list opens or closes on frame `n`, `elapsed` seconds after the run began;
// `cycleStart` is the frame the toggling began, -1 before.
bool perfListToggles(std::uint64_t n, double elapsed, double warmUp, std::int64_t& cycleStart);

}  // namespace kelvo::app
