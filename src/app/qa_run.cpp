/*
 * Drives a timed soak of the app and gathers what its report needs. `step` is called repeatedly
 * with the current time: it starts playback once there is an engine, makes at most one edit per
 * elapsed second and says when to finish or give up. The rest reads process figures from the
 * system, lays the measures out as indented JSON and writes files atomically. Readings that fail
 * come back as zeros or a plain fallback rather than stopping the run.
 */
#include "app/qa_run.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace kelvo::app {

// Swings between 400 and 3400 around 1900, the value at second 0. It depends on the second alone,
// so an edit can be computed again and compared.
double qaCutoff(int second) { return (std::sin(0.3 * second) * 0.5 + 0.5) * 3000 + 400; }

void QARun::edit(ControllerState& s, int second) {
    // The selected track moves on every seven seconds: 0 to 6 give track 0, 7 gives 1, 28 is back
    // at 0. The cutoff edit goes to the first track whichever is selected.
    s.track = (second / 7) % 4;
    s.project.tracks[0].cutoff = float(qaCutoff(second));
    ++s.editRevision;
    s.dirty = true;
    s.pendingSubmit = true;
}

QAAction QARun::step(ControllerState& s, double now, bool hasEngine) {
    if (seconds <= 0) return QAAction::Nothing;
    const double d = now - started;
    // The clock runs from `started` even while there is no engine, so waiting for one uses up the
    // run's time; the grace period comes on top before giving up.
    if (!hasEngine) return d >= seconds + kQAGraceSeconds ? QAAction::GiveUp : QAAction::Nothing;
    QAAction action = QAAction::Nothing;
    if (stage == 0) {
        // Starting at 1 makes the first edit fall at second 2, as the edit needs a whole second
        // greater than `stage`.
        stage = 1;
        s.playing = true;
        action = QAAction::Started;
    }
    if (d >= seconds) return QAAction::Finish;
    const int whole = int(std::trunc(d));
    // A late call doesn't catch up: after second 2, a call at 5.1 makes the single edit of second
    // 5.
    if (whole > stage) {
        stage = whole;
        edit(s, whole);
        action = QAAction::Stepped;
    }
    return action;
}

json::Json qaReport(const QAMeasures& m) {
    json::Json r = json::Json::object();
    r.set("seconds", m.seconds);
    r.set("sample_rate", m.sampleRate);
    r.set("device_sample_rate", m.deviceSampleRate);
    r.set("device_name", validUtf8(m.deviceName.data(), m.deviceName.size()) ? m.deviceName : std::string("?"));
    r.set("device_latency_frames", m.latencyFrames);
    r.set("device_safety_offset_frames", m.safetyOffsetFrames);
    r.set("callback_frames", m.callbackFrames);
    r.set("callbacks", m.callbacks);
    r.set("callback_overruns", m.overruns);
    r.set("timing_samples_dropped", m.droppedTimings);
    r.set("max_render_ms", m.maxRenderMs);
    r.set("save_load", m.saveLoad);
    r.set("engine_owned_bytes", m.engineBytes);
    r.set("display_owned_bytes", m.displayBytes);
    r.set("process_cpu_seconds", m.cpuSeconds);
    // Relative to one core: 3 CPU seconds in a 60-second run are 5 percent, and several threads
    // can pass 100.
    r.set("average_cpu_percent_one_core", m.seconds > 0 ? m.cpuSeconds * 100 / m.seconds : 0.0);
    r.set("memory_sample_valid", m.memoryValid);
    r.set("physical_footprint_bytes", m.footprintBytes);
    r.set("resident_bytes", m.residentBytes);
    r.set("os", m.os);
    r.set("workload", kQAWorkload);
    r.set("metric_note", kQAMetricNote);
    return r;
}

namespace {

// `depth` is the level of the value itself: members are indented one level further and the closing
// bracket returns to it. The opening bracket gets no padding because it follows a key, or padding
// the caller has written.
void writePretty(std::string& out, const json::Json& v, int depth, bool sortKeys) {
    const std::string pad(std::size_t(depth + 1) * 2, ' ');
    const std::string close(std::size_t(depth) * 2, ' ');
    if (v.isObject()) {
        if (v.members.empty()) return void(out += "{}");
        // Sorting pointers leaves the const value untouched and copies no subtree. The sort is
        // stable, so members with equal keys keep their order.
        std::vector<const std::pair<std::string, json::Json>*> members;
        for (const auto& m : v.members) members.push_back(&m);
        if (sortKeys)
            std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->first < b->first; });
        out += "{\n";
        for (std::size_t i = 0; i < members.size(); ++i) {
            out += pad;
            json::writeString(out, members[i]->first);
            out += ": ";
            writePretty(out, members[i]->second, depth + 1, sortKeys);
            out += i + 1 < members.size() ? ",\n" : "\n";
        }
        out += close + "}";
    } else if (v.isArray()) {
        if (v.items.empty()) return void(out += "[]");
        out += "[\n";
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            out += pad;
            writePretty(out, v.items[i], depth + 1, sortKeys);
            out += i + 1 < v.items.size() ? ",\n" : "\n";
        }
        out += close + "]";
    } else {
        json::write(out, v);
    }
}

}  // namespace

std::string prettyJson(const json::Json& value, bool sortKeys) {
    std::string out;
    writePretty(out, value, 0, sortKeys);
    out += '\n';
    return out;
}

std::string osVersion(const std::string& osRelease) {
    std::ifstream in(osRelease);
    std::string line;
    while (std::getline(in, line)) {
        // `rfind` from position 0 matches only at the line's start; the prefix is 12 characters
        // long, hence the `substr` below.
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string value = line.substr(12);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // An empty or invalid value doesn't end the search. With no usable line, or a file that
        // can't be opened, the answer is "Linux".
        if (!value.empty() && validUtf8(value.data(), value.size())) return value;
    }
    return "Linux";
}

ProcessMemory processMemory(const std::string& status) {
    ProcessMemory m;
    std::ifstream in(status);
    std::string line;
    std::uint64_t anon = 0, shmem = 0;
    bool rss = false, anonSeen = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kb = 0;
        // Skips lines whose second field isn't a number. "VmRSS: 1000 kB" parses as key and 1000,
        // which becomes 1024000 bytes.
        if (!(fields >> key >> kb)) continue;
        if (key == "VmRSS:") {
            m.resident = kb * 1024;
            rss = true;
        } else if (key == "RssAnon:") {
            anon = kb * 1024;
            anonSeen = true;
        } else if (key == "RssShmem:") {
            shmem = kb * 1024;
        }
    }
    m.valid = rss && anonSeen;
    // Anonymous plus shared memory, leaving out file-backed pages. A missing "RssShmem:" counts as
    // 0, but without either of the other two lines the whole sample is invalid and zeroed.
    m.footprint = m.valid ? anon + shmem : 0;
    if (!m.valid) m.resident = 0;
    return m;
}

double processCpuSeconds() {
    // User and system time of all the process's threads, a running total: a span needs the
    // difference of two readings.
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec t{};
    // Counts the calling thread only, so both readings of a span must come from the same thread.
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    const AtomicWrite result = writeAtomically(path, bytes.data(), bytes.size());
    if (result.failed == AtomicWrite::Step::Done) return true;
    // `error` is written on failure alone; on success it keeps what the caller had in it.
    error = systemError(result.error);
    return false;
}

}  // namespace kelvo::app
