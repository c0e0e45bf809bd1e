// The performance run's record and its arithmetic without Qt: frame pacing and missed frames,
// busy stretches of the main thread, audio load, the statistics of a list of samples, and the
// 25-member report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/json.h"

namespace kelvo::app {

inline constexpr std::size_t kMaxSpikes = 200;
inline constexpr double kPerfDefaultBudget = 1.0 / 120;
inline constexpr double kPerfWatchdogSeconds = 3;

struct PerfRun {
    bool enabled = false;
    std::string scenario;
    double seconds = 10;
    double began = 0;
    double warmUp = 1;
    bool measuring = false;
    double previousFrame = 0;
    double frameBudget = 0;
    std::uint64_t frames = 0;
    std::int64_t missedFrames = 0;
    std::vector<float> frameGaps;
    std::vector<float> busySlices;
    json::Json spikes = json::Json::array();
    std::uint64_t busySpikes = 0;
    double threadCpuStart = 0, processCpuStart = 0;
    std::uint64_t instructionsStart = 0, cyclesStart = 0;
    std::uint64_t driveFrame = 0;
    bool dragging = false;
    double dragX = 0, dragY = 0;  // where the scripted drag began, in window coordinates
    double lastFrame = 0;
    double listScrolledMax = 0;
    std::uint64_t renderNanos = 0, renderFrames = 0;
    std::uint64_t maxRenderNanos = 0, maxRenderFrames = 0;
    std::uint64_t audioCallbacks = 0;

    // What a frame at `now` calls for.
    enum class Frame { Drive, BeginMeasuring, Finish };
    // The frame's pacing; `frameTime` the frame's time, `budget` the interval the frame was due
    // at (the display's, or the frame timer's own rate; 0 reads as a 120 Hz display).
    Frame frame(double now, double frameTime, double budget);
    // The main loop was busy for `ms` (between waking and waiting); `sections` names the probe
    // sections that took time in it, with their totals.
    void busy(double ms, double now, const json::Json& sections);
    void audio(std::uint64_t renderNs, std::uint32_t frames);
    bool watchdogDue(double now) const { return now - lastFrame > kPerfWatchdogSeconds; }
    // The run's own time limit (its length, the warm-up and 60 s) is over: frames may come, yet
    // the run never finished.
    bool deadlineDue(double now, int limitSeconds) const { return limitSeconds > 0 && now - began > limitSeconds; }
    double budgetMs() const { return frameBudget > 0 ? frameBudget * 1000 : 8.33; }
};

// What a scenario does on one driven frame. Offsets and deltas in points; a hover's place as
// fractions of its view's width and height, from the view's bottom left (y up).
struct PerfStep {
    enum class Kind {
        None,
        KnobPress,    // the first top knob pressed at its centre
        KnobDrag,     // dragged to the press point plus (dx, dy)
        KnobRelease,  // released at the press point
        RollScroll,   // the roll scrolled by (dx, dy), precise, `began` or `ended` marked
        HoverBoard,   // the pointer moved over the board to (fx, fy)
        HoverRoll,    // the pointer moved over the roll to (fx, fy)
    };
    Kind kind = Kind::None;
    double dx = 0, dy = 0;
    double fx = 0, fy = 0;
    bool began = false, ended = false;
};

// The step of `scenario` for driven frame `n`, `elapsed` seconds after the run began, with a
// scripted drag under way or not. The parameter list's scenarios are not driven here.
PerfStep perfStep(const std::string& scenario, std::uint64_t n, double elapsed, bool dragging);

// count, per_second, total_ms, ms_per_second, p50_ms, p95_ms, p99_ms, max_ms; all 0 when empty.
json::Json sampleStats(const std::vector<float>& samples, double seconds);

struct PerfEnd {
    double seconds = 0;
    double sampleRate = 48000;
    double threadCpu = 0, processCpu = 0;
    std::uint64_t instructions = 0, cycles = 0;
    json::Json sections = json::Json::object();
    double windowWidth = 0, windowHeight = 0;
    double backingScale = 1;
};

// The 25 members of "perf.json".
json::Json perfReport(const PerfRun& run, const PerfEnd& end);
inline constexpr const char* kPerfStalled = "no display frames for 3 s: the display is asleep or the window is covered";
// A run that ended early: the scenario and what went wrong.
json::Json perfErrorReport(const std::string& scenario, const std::string& error);
// The watchdog's report.
inline json::Json perfStalledReport(const std::string& scenario) { return perfErrorReport(scenario, kPerfStalled); }

// The process's retired instructions and cycles since `open`; zeros where the system refuses.
class PerfCounters {
public:
    PerfCounters() = default;
    ~PerfCounters();
    PerfCounters(const PerfCounters&) = delete;
    PerfCounters& operator=(const PerfCounters&) = delete;
    void open();
    std::uint64_t instructions() const;
    std::uint64_t cycles() const;

private:
    int instructions_ = -1;
    int cycles_ = -1;
};

}  // namespace kelvo::app
