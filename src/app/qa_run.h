// The timed QA run and the performance run without Qt: the once-a-second edits, the end's
// measurements and reports, their files, and the deadline that ends a run that cannot start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/controller_state.h"
#include "files/json.h"

namespace kelvo::app {

inline constexpr const char* kQAWorkload =
    "Four-track fixture playback (NIGHT TRANSIT), visible 30 Hz display, page/track/cutoff edits, queued scene "
    "switches, recovery saves every three seconds";
inline constexpr const char* kQAMetricNote =
    "Callback duration and timestamps; not acoustic latency or independently measured hardware xruns";
// A run still waiting for audio this long past its end gives up.
inline constexpr double kQAGraceSeconds = 60;

// Track 1's cutoff at second s: 400 + 3000 × (0.5 + 0.5 sin(0.3 s)) Hz.
double qaCutoff(int second);

// What one call of the run asks for.
enum class QAAction { Nothing, Started, Stepped, Finish, GiveUp };

struct QARun {
    int seconds = 0;  // the run's length; 0 when it is over
    int stage = 0;    // the last whole second handled
    double started = 0;

    // One call at `now` (the same clock as `started`). Only with an engine does the run move;
    // without one it waits, up to its length plus the grace.
    QAAction step(ControllerState& state, double now, bool hasEngine);
    // The open song's edits of second s (the screen's focus code is the caller's).
    static void edit(ControllerState& state, int second);
    static int focusCode(int second) { return (second / 3) % 2 == 1 ? 11 : -1; }
};

// Everything the report says, measured at the run's end.
struct QAMeasures {
    double seconds = 0;
    double sampleRate = 0;
    double deviceSampleRate = 0;
    std::string deviceName;
    std::uint32_t latencyFrames = 0;
    std::uint32_t safetyOffsetFrames = 0;
    std::uint32_t callbackFrames = 0;
    std::uint64_t callbacks = 0;
    std::uint64_t overruns = 0;
    std::uint64_t droppedTimings = 0;
    double maxRenderMs = 0;
    bool saveLoad = false;
    std::uint64_t engineBytes = 0;
    std::uint64_t displayBytes = 0;
    double cpuSeconds = 0;
    bool memoryValid = false;
    std::uint64_t footprintBytes = 0;
    std::uint64_t residentBytes = 0;
    std::string os;
};

// The 22 keys of "native-qa.json".
json::Json qaReport(const QAMeasures& m);

// Indented JSON, keys in their order or sorted; a line feed at the end.
std::string prettyJson(const json::Json& value, bool sortKeys);

// The operating system's name and version: PRETTY_NAME of an os-release file ("Linux" without).
std::string osVersion(const std::string& osRelease = "/etc/os-release");

struct ProcessMemory {
    bool valid = false;
    std::uint64_t footprint = 0;  // anonymous and shared memory the process holds
    std::uint64_t resident = 0;
};
ProcessMemory processMemory(const std::string& status = "/proc/self/status");

double processCpuSeconds();
double threadCpuSeconds();

// Writes the text through a temporary renamed into place; false with the reason.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace kelvo::app
