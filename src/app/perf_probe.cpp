/*
 * Keeps the process-wide samples and totals that timed stages add to, and names the sections.
 */
#include "app/perf_probe.h"

namespace kelvo::perf {

const char* sectionName(int section) {
    // Indexed by the value of `Section`, so the names must stay in the enum's order.
    static constexpr const char* kNames[kSectionCount] = {
        "frame",       "present_screen", "screen_render",  "screen_paint", "screen_upload", "screen_draw",
        "tick",        "refresh",        "submit_project", "grid_draw",    "board_draw",    "knob_draw",
        "grid_motion", "list_build",     "list_refresh",   "list_layout"};
    return section >= 0 && section < kSectionCount ? kNames[section] : "";
}

void Probe::add(Section section, double ms) {
    const auto i = static_cast<std::size_t>(section);
    samples[i].push_back(static_cast<float>(ms));
    // The total adds the double itself, not the float kept as the sample, so it doesn't gather the
    // samples' rounding.
    totals[i] += ms;
}

void Probe::clear() {
    for (auto& s : samples) s.clear();
    totals.fill(0);
}

Probe& probe() {
    static Probe record;  // made once, thread-safely, on first use
    return record;
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace kelvo::perf
