/*
 * Keeps the books of a performance run and turns them into its report. Frames move the run from
 * warm-up to measuring to its finish; busy slices and audio callbacks count only between those
 * points. The step function is pure: scenario, frame number and time decide what is driven. At the
 * end the report combines the run's record with closing readings, taking differences from the
 * start values for CPU time and hardware counters. The counters are optional and read as zero
 * where they can't be opened.
 */
#include "app/perf_run.h"

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/controller_state.h"

namespace kelvo::app {

PerfRun::Frame PerfRun::frame(double now, double frameTime, double budget) {
    // Set on each frame, warm-up included, since the watchdog measures its silence from here.
    lastFrame = now;
    const double elapsed = now - began;
    Frame result = Frame::Drive;
    if (!measuring && elapsed >= warmUp) {
        measuring = true;
        // Zero marks that there is no earlier frame, so the first measured frame counts but yields
        // no gap.
        previousFrame = 0;
        result = Frame::BeginMeasuring;
    }
    if (measuring) {
        const double now = budget > 0 ? budget : kPerfDefaultBudget;
        // A gap that began at one rate and ended at the other (the loop resting or waking) is
        // measured against the longer interval: the change of rate is not a missed frame.
        const double against = std::max(now, frameBudget);
        // Overwritten only after `against` has read the previous interval. On waking from 10 Hz to
        // 120 Hz, a 100 ms gap is thus one slot of 100 ms, not twelve of 8.33 ms.
        frameBudget = now;
        if (previousFrame > 0 && against > 0) {
            const double gap = frameTime - previousFrame;
            frameGaps.push_back(float(gap * 1000));
            // At 120 Hz a 25 ms gap is 3 slots, so 2 frames were missed; 12 ms is 1.44 slots,
            // rounds to 1 and counts as none.
            const double slots = std::round(gap / against);
            if (slots > 1) missedFrames += std::int64_t(slots) - 1;
        }
        previousFrame = frameTime;
        ++frames;
    }
    // Takes precedence over `BeginMeasuring` when one very late frame passes both limits, and
    // leaves `driveFrame` as it was.
    if (elapsed >= warmUp + seconds) return Frame::Finish;
    ++driveFrame;
    return result;
}

void PerfRun::busy(double ms, double now, const json::Json& sections) {
    if (!measuring) return;
    busySlices.push_back(float(ms));
    if (ms <= budgetMs()) return;
    // Counts each slice over the budget, also once the detailed list is full at `kMaxSpikes`,
    // which bounds the report's size.
    ++busySpikes;
    if (spikes.items.size() >= kMaxSpikes) return;
    json::Json spike = json::Json::object();
    // Seconds from the planned end of the warm-up: a run begun at 10 with a warm-up of 1 puts a
    // spike at 13.5 at 2.5.
    spike.set("at_s", now - began - warmUp);
    spike.set("ms", ms);
    spike.set("sections", sections);
    spikes.append(std::move(spike));
}

void PerfRun::audio(std::uint64_t renderNs, std::uint32_t count) {
    if (!measuring) return;
    renderNanos += renderNs;
    renderFrames += count;
    ++audioCallbacks;
    // The frame count is kept together with the longest time, so the report can set that callback
    // against its own period. On a tie the earlier one stays.
    if (renderNs > maxRenderNanos) {
        maxRenderNanos = renderNs;
        maxRenderFrames = count;
    }
}

PerfStep perfStep(const std::string& scenario, std::uint64_t n, double elapsed, bool dragging) {
    constexpr double kTwoPi = 6.283185307179586;
    PerfStep step;
    // Second 1 gives 0, the knob; second 3 gives 1, the scroll; second 5 gives 2, the knob again.
    // `n` isn't reset at a switch, so a phase can start in the middle of its 240-frame cycle.
    std::string name = scenario;
    // "all" turns the knob for two seconds, then scrolls the roll for two, and so on.
    if (name == "all") name = std::uint64_t(std::max(elapsed, 0.0) / 2) % 2 == 1 ? "scroll" : "knob";
    if (name == "knob") {
        const std::uint64_t i = n % 240;
        if (i == 0) {
            step.kind = PerfStep::Kind::KnobPress;
        } else if (i <= 220 && dragging) {
            step.kind = PerfStep::Kind::KnobDrag;
            step.dy = 60 * std::sin(kTwoPi * double(i) / 220);
        } else if (i == 221 && dragging) {
            step.kind = PerfStep::Kind::KnobRelease;
        }
    } else if (name == "scroll") {
        const std::uint64_t i = n % 240;
        if (i < 200) {
            step.kind = PerfStep::Kind::RollScroll;
            // Deltas, not positions: (6, 0) on frame 0, (0, 4) on frame 50. Over the 200 frames
            // they add up to nearly zero, so the scripted path closes on itself.
            step.dx = 6 * std::cos(kTwoPi * double(i) / 200);
            step.dy = 4 * std::sin(kTwoPi * double(i) / 200);
            step.began = i == 0;
        } else if (i == 200) {
            step.kind = PerfStep::Kind::RollScroll;
            // An end with zero deltas closes the gesture; the remaining 39 frames of the cycle
            // rest.
            step.ended = true;
        }
    } else if (name == "hover") {
        const std::uint64_t i = n % 480;
        const double j = double(i % 240);
        step.kind = i < 240 ? PerfStep::Kind::HoverBoard : PerfStep::Kind::HoverRoll;
        // Crosses from 0.05 to 0.95 of the width in 240 frames while `fy` makes four waves between
        // 0.05 and 0.95, so the pointer stays off the view's edges.
        step.fx = j / 239 * 0.9 + 0.05;
        step.fy = std::sin(kTwoPi * j / 60) * 0.45 + 0.5;
    }
    return step;
}

json::Json sampleStats(const std::vector<float>& samples, double seconds) {
    // Sorted as a copy, so the caller's samples keep the order they were taken in.
    std::vector<float> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    double total = 0;
    for (float v : sorted) total += v;
    auto at = [&](double q) {
        if (n == 0) return 0.0;
        // Nearest rank, without interpolation: of 10 samples p50 is index 5 and p95 is int(9.05) =
        // 9, the largest.
        const std::size_t i = std::min(n - 1, std::size_t((double(n) - 1) * q + 0.5));
        return double(sorted[i]);
    };
    const bool some = n > 0 && seconds > 0;
    json::Json r = json::Json::object();
    r.set("count", n);
    r.set("per_second", some ? double(n) / seconds : 0.0);
    r.set("total_ms", total);
    r.set("ms_per_second", some ? total / seconds : 0.0);
    r.set("p50_ms", at(0.5));
    r.set("p95_ms", at(0.95));
    r.set("p99_ms", at(0.99));
    r.set("max_ms", n ? double(sorted.back()) : 0.0);
    return r;
}

json::Json perfReport(const PerfRun& run, const PerfEnd& end) {
    const double s = end.seconds;
    const double hz = run.frameBudget > 0 ? 1 / run.frameBudget : 0;
    // The budget of the last measured frame judges all slices here, whereas `busy` judged each by
    // the budget of its moment; the two counts can differ if the rate changed.
    const double b = run.budgetMs();
    std::uint64_t over = 0, overTwo = 0;
    for (float ms : run.busySlices) {
        over += ms > b;
        // Slices over two budgets are in `over` as well.
        overTwo += ms > 2 * b;
    }
    const double per = s > 0 ? 100 / s : 0;
    const double frameSum = double(run.frames) + double(run.missedFrames);
    json::Json r = json::Json::object();
    r.set("scenario", validUtf8(run.scenario.data(), run.scenario.size()) ? run.scenario : std::string("?"));
    r.set("seconds", s);
    r.set("display_hz", hz);
    r.set("frames", run.frames);
    r.set("expected_frames", std::round(s * hz));
    r.set("missed_frames", run.missedFrames);
    // Share of the frames that were due: 570 shown and 30 missed make 5 percent.
    r.set("missed_percent", frameSum < 1 ? 0.0 : double(run.missedFrames) * 100 / frameSum);
    r.set("frame_gap_ms", sampleStats(run.frameGaps, s));
    r.set("busy_slices", sampleStats(run.busySlices, s));
    r.set("busy_over_budget", over);
    r.set("busy_over_two_budgets", overTwo);
    r.set("frame_budget_ms", b);
    // Render time against the length of the audio rendered: 50 ms spent on 48000 frames at 48000
    // Hz, one second of sound, is 5 percent.
    r.set("audio_render_percent",
          run.renderFrames == 0 || end.sampleRate <= 0
              ? 0.0
              : double(run.renderNanos) * 100 / (double(run.renderFrames) / end.sampleRate * 1e9));
    r.set("audio_max_callback_ms", double(run.maxRenderNanos) / 1e6);
    r.set("audio_max_callback_period_ms",
          end.sampleRate > 0 ? double(run.maxRenderFrames) / end.sampleRate * 1000 : 0.0);
    r.set("audio_callbacks", run.audioCallbacks);
    r.set("main_thread_cpu_percent", (end.threadCpu - run.threadCpuStart) * per);
    // CPU seconds per second of run, so several busy threads can take this above 100.
    r.set("process_cpu_percent", (end.processCpu - run.processCpuStart) * per);
    auto rate = [s](std::uint64_t now, std::uint64_t start) {
        // A reading below its start gives 0, as the unsigned difference would wrap to a huge
        // number.
        return s > 0 && now >= start ? double(now - start) / 1e9 / s : 0.0;
    };
    r.set("process_ginstructions_per_second", rate(end.instructions, run.instructionsStart));
    r.set("process_gcycles_per_second", rate(end.cycles, run.cyclesStart));
    r.set("sections", end.sections);
    r.set("spikes", run.spikes);
    r.set("list_scrolled_max", run.listScrolledMax);
    auto number = [](double v) {
        std::string t = json::numberText(false, v);
        return t;
    };
    r.set("window_points", "{" + number(end.windowWidth) + ", " + number(end.windowHeight) + "}");
    r.set("backing_scale", end.backingScale);
    return r;
}

json::Json perfErrorReport(const std::string& scenario, const std::string& error) {
    json::Json r = json::Json::object();
    r.set("scenario", validUtf8(scenario.data(), scenario.size()) ? scenario : std::string("?"));
    r.set("error", error);
    return r;
}

namespace {

int openCounter(std::uint64_t config) {
    perf_event_attr attr;
    // The kernel reads the whole structure, so fields not set below must be zero; `size` tells it
    // which layout it gets.
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = config;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    // This thread and the threads it starts from now on (the render thread after a restart).
    attr.inherit = 1;
    // Process 0 and CPU -1 mean the calling thread on whichever CPU it runs, so `open` counts the
    // thread that calls it. A refusal becomes -1, which `readCounter` reads as 0.
    const long fd = syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0);
    return fd < 0 ? -1 : int(fd);
}

std::uint64_t readCounter(int fd) {
    if (fd < 0) return 0;
    std::uint64_t value = 0;
    return ::read(fd, &value, sizeof value) == ssize_t(sizeof value) ? value : 0;
}

}  // namespace

PerfCounters::~PerfCounters() {
    if (instructions_ >= 0) ::close(instructions_);
    if (cycles_ >= 0) ::close(cycles_);
}

void PerfCounters::open() {
    // Calling again keeps a counter that is open and retries one that was refused.
    if (instructions_ < 0) instructions_ = openCounter(PERF_COUNT_HW_INSTRUCTIONS);
    if (cycles_ < 0) cycles_ = openCounter(PERF_COUNT_HW_CPU_CYCLES);
}

std::uint64_t PerfCounters::instructions() const { return readCounter(instructions_); }
std::uint64_t PerfCounters::cycles() const { return readCounter(cycles_); }

}  // namespace kelvo::app
