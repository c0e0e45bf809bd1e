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
    double lastFrame = 0;
    double listScrolledMax = 0;
    std::uint64_t renderNanos = 0, renderFrames = 0;
    std::uint64_t maxRenderNanos = 0, maxRenderFrames = 0;
    std::uint64_t audioCallbacks = 0;

    // What a frame at `now` calls for.
    enum class Frame { Drive, BeginMeasuring, Finish };
    // The frame's pacing; `frameTime` the frame's time, `budget` the display's interval (0 when
    // the frame comes from a timer, which paces as a 120 Hz display would).
    Frame frame(double now, double frameTime, double budget);
    // The main loop was busy for `ms` (between waking and waiting); `sections` names the probe
    // sections that took time in it, with their totals.
    void busy(double ms, double now, const json::Json& sections);
    void audio(std::uint64_t renderNs, std::uint32_t frames);
    bool watchdogDue(double now) const { return now - lastFrame > kPerfWatchdogSeconds; }
    double budgetMs() const { return frameBudget > 0 ? frameBudget * 1000 : 8.33; }
};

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
// The watchdog's report: the scenario and what went wrong.
json::Json perfStalledReport(const std::string& scenario);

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
