// The timing probes of a performance run: one process-wide record of how long each timed stage
// (the frame, the tick, the refresh, the knob draws …) took, collected only while a run measures.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace kelvo::perf {

enum class Section : std::uint8_t {
    Frame,
    PresentScreen,
    ScreenRender,
    ScreenPaint,
    ScreenUpload,
    ScreenDraw,
    Tick,
    Refresh,
    SubmitProject,
    GridDraw,
    BoardDraw,
    KnobDraw,
    GridMotion,
    ListBuild,
    ListRefresh,
    ListLayout,
};
constexpr int kSectionCount = 16;

// "frame", "present_screen" …; "" for a number outside the sections.
const char* sectionName(int section);

struct Probe {
    bool enabled = false;
    std::array<std::vector<float>, kSectionCount> samples;
    std::array<double, kSectionCount> totals{};

    void add(Section section, double ms);
    // Forgets every sample and total (a run's measuring begins).
    void clear();
};

// The one record of the process, made on first use. Stages are timed on the main thread.
Probe& probe();

using Clock = std::chrono::steady_clock;
double msBetween(Clock::time_point from, Clock::time_point to);

// Times the stage it lives in: from its making to its end, added to its section while the probe
// is enabled.
class Scope {
public:
    explicit Scope(Section section) : section_(section), start_(Clock::now()) {}
    ~Scope() {
        Probe& p = probe();
        if (p.enabled) p.add(section_, msBetween(start_, Clock::now()));
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Section section_;
    Clock::time_point start_;
};

}  // namespace kelvo::perf
