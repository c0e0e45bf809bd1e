// The sample host.
#include "audio/sample_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/sample_file.h"

namespace kelvo {
namespace {

// Keeps the samples that a project's tracks refer to loaded in the engine, and imports new ones
// into the library. Slow work, such as reading, checking, processing and hashing, goes to a
// worker, which posts its result back to the main queue, where the host's own records are updated.
// Loaded samples wait in ready_ until sync finds a free engine slot for them. Imports wait in
// jobs_ until deliver stores them and reports back. Blocks in flight are guarded by alive_ against
// a destroyed host, and loads also by generation_ against a changed folder or engine.
constexpr double kRefreshSeconds = 1;

const sample::ProcessOptions kImport{
    .trim = true, .thresholdDb = -50, .marginSeconds = 0.01f, .fadeSeconds = 0.003f, .normalizeDb = -1, .detect = true};

// The steady clock is unaffected by changes to the system time, which could otherwise stall or
// hasten refresh.
double steadyUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// An all-zero hash means that the track has no sample chosen.
bool usesSample(const Track& t) {
    return t.kind != std::uint8_t(TrackKind::DRUMS) && t.engine == std::uint8_t(SynthKind::SAMPLER) &&
           !sample::isZero(t.sampleHash);
}

bool anyTrackUses(const Project& project, const sample::Hash& hash) {
    const int tracks = activeTrackCount(project);
    for (int t = 0; t < tracks; ++t) {
        const Track& track = project.tracks[std::size_t(t)];
        if (usesSample(track) && track.sampleHash == hash) return true;
    }
    return false;
}

// Symmetric: -1 becomes -127, not -128, so equal swings draw equally high.
std::int8_t scaled(float v) {
    const float c = std::clamp(v, -1.0f, 1.0f);
    return std::int8_t(std::round(c * 127.0f));
}

}  // namespace

// alive_ is shared so that queued blocks, which hold their own reference, can still read the flag
// once the host is gone.
SampleHost::SampleHost(std::function<double()> uptime)
    : library_(Library::defaultDirectory()),
      worker_("kelvo.samples"),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      uptime_(uptime ? std::move(uptime) : steadyUptime) {}

SampleHost::~SampleHost() { alive_->store(false); }

// Splits the samples into equal columns and keeps the extremes of each. Both start at 0, so the
// range includes the zero line.
display::SampleView SampleHost::outline(const float* samples, std::size_t n) {
    display::SampleView view;
    view.status = 2;
    view.frames = std::uint32_t(n);
    const std::size_t columns = display::kSampleViewColumns;
    for (std::size_t i = 0; i < columns; ++i) {
        const std::size_t begin = n * i / columns;
        // With fewer samples than columns, begin + 1 makes a column show at least one sample; the
        // outer limit leaves columns flat when n is 0.
        const std::size_t end = std::min(std::max(n * (i + 1) / columns, begin + 1), n);
        float low = 0, high = 0;
        for (std::size_t j = begin; j < end; ++j) {
            low = std::min(low, samples[j]);
            high = std::max(high, samples[j]);
        }
        view.low[i] = scaled(low);
        view.high[i] = scaled(high);
    }
    return view;
}

void SampleHost::open(const std::string& folder) {
    library_ = Library(folder);
    // The stamp is read before the index, so a change that lands during the reload still differs
    // at the next refresh.
    stamp_ = library_.indexStamp();
    std::string ignored;
    library_.reload(ignored);
    checked_ = uptime_();
    // Loads already under way belong to the old folder; the new number makes their results be
    // dropped. jobs_ is kept, so a pending import ends up in the newly opened library.
    generation_ += 1;
    loading_.clear();
    missing_.clear();
    ready_.clear();
    views_.clear();
}

bool SampleHost::refresh(bool force) {
    const double now = uptime_();
    if (!force && now - checked_ < kRefreshSeconds) return false;
    checked_ = now;
    const std::uint64_t stamp = library_.indexStamp();
    if (stamp == stamp_) return false;
    stamp_ = stamp;
    std::string ignored;
    library_.reload(ignored);
    // Files reported missing may have arrived with the change, so sync is allowed to ask for them
    // again.
    missing_.clear();
    return true;
}

void SampleHost::sync(SampleSlots* engine, const Project& project) {
    // A different engine has its own slots, so loads meant for the old one are forgotten. missing_
    // and views_ depend on the library, not the engine, and stay.
    if (engine != engine_) {
        engine_ = engine;
        generation_ += 1;
        loading_.clear();
        ready_.clear();
    }
    if (engine == nullptr) return;
    const int tracks = activeTrackCount(project);
    for (int t = 0; t < tracks; ++t) {
        const Track& track = project.tracks[std::size_t(t)];
        if (!usesSample(track)) continue;
        const sample::Hash& hash = track.sampleHash;
        // Skips hashes that the engine holds, that are being read or that failed before. Without
        // the last test a missing file would be read again on each call.
        if (engine->sampleSlot(hash) >= 0 || loading_.count(hash) != 0 || missing_.count(hash) != 0) continue;
        const bool waiting = std::any_of(ready_.begin(), ready_.end(), [&](const Loaded& l) { return l.hash == hash; });
        if (!waiting) request(hash);
    }
    // Runs even if nothing was requested, so loads that found no free slot earlier get another
    // try.
    place(*engine, project);
}

void SampleHost::place(SampleSlots& engine, const Project& project) {
    while (!ready_.empty()) {
        Loaded& loaded = ready_.front();
        // The project or the engine may have changed while the file was being read; such a load is
        // dropped before it takes a slot.
        if (engine.sampleSlot(loaded.hash) >= 0 || !anyTrackUses(project, loaded.hash)) {
            ready_.erase(ready_.begin());
            continue;
        }
        const auto frames = std::uint32_t(loaded.samples.size());
        bool placed = false;
        for (int slot = 0; slot < SampleSlots::kCount && !placed; ++slot) {
            if (!engine.sampleSlotFree(slot)) continue;
            float* buffer = engine.sampleData(slot, frames);
            if (buffer == nullptr) continue;
            std::copy(loaded.samples.begin(), loaded.samples.end(), buffer);
            // If publishing fails, the loop goes on to the next free slot.
            placed = engine.publishSample(slot, loaded.hash, frames);
        }
        if (!placed) {
            // Every slot busy: free those no active track needs; the loads wait for a later call.
            for (int slot = 0; slot < SampleSlots::kCount; ++slot) {
                if (!engine.sampleSlotFree(slot) && !anyTrackUses(project, engine.sampleSlotHash(slot))) {
                    engine.retireSample(slot);
                }
            }
            return;
        }
        ready_.erase(ready_.begin());
    }
}

// The hash is marked as loading before the work is queued, so the next sync does not request it
// twice. Path and generation are captured here, so the worker does not have to read library_ or
// generation_.
void SampleHost::request(const sample::Hash& hash) {
    loading_.insert(hash);
    const std::string path = library_.path(hash);
    const std::uint64_t generation = generation_;
    Alive alive = alive_;
    worker_.async([this, hash, path, generation, alive] {
        if (!alive->load()) return;
        auto loaded = std::make_shared<Loaded>();
        loaded->hash = hash;
        double rate = 0;
        std::string message;
        // The file has to carry the rate, length and content that its hash promises; an edited or
        // damaged file counts as missing.
        loaded->ok = sample::readWav(path, loaded->samples, rate, message) && rate == sample::kRate &&
                     !loaded->samples.empty() && loaded->samples.size() <= sample::kMaxFrames &&
                     sample::hashPcm(loaded->samples.data(), loaded->samples.size()) == hash;
        if (!loaded->ok) loaded->samples.clear();
        // The outline is computed here on the worker, as it visits each sample; the main queue
        // then just stores it.
        auto view = std::make_shared<display::SampleView>(
            loaded->ok ? outline(loaded->samples.data(), loaded->samples.size()) : display::SampleView{});
        dispatch::mainAsync([this, loaded, view, generation, alive] {
            if (!alive->load()) return;
            loading_.erase(loaded->hash);
            if (generation != generation_) return;
            if (!loaded->ok) {
                missing_.insert(loaded->hash);
                return;
            }
            views_[loaded->hash] = *view;
            ready_.push_back(std::move(*loaded));
        });
    });
}

// Returns null for tracks that do not play samples. The pointer refers to the host's own storage:
// none_ and current_ are overwritten by later calls, and open discards the entries of views_.
const display::SampleView* SampleHost::view(SampleSlots* engine, const Project& project, int track) {
    const Track& t = project.tracks[std::size_t(std::clamp(track, 0, kMaxTracks - 1))];
    if (t.kind == std::uint8_t(TrackKind::DRUMS) || t.engine != std::uint8_t(SynthKind::SAMPLER)) return nullptr;
    if (sample::isZero(t.sampleHash)) {
        none_ = display::SampleView{};
        return &none_;
    }
    if (engine != nullptr) {
        const auto it = views_.find(t.sampleHash);
        // An outline may exist before the engine has the sample; until a slot holds it, the track
        // is shown as loading.
        if (it != views_.end() && engine->sampleSlot(t.sampleHash) >= 0) return &it->second;
    }
    current_ = display::SampleView{};
    current_.status = missing_.count(t.sampleHash) != 0 ? 3 : 1;
    return &current_;
}

void SampleHost::add(std::vector<float>&& samples, double rate, std::string name, Done done, bool exactName) {
    auto job = std::make_shared<Job>();
    job->samples = std::move(samples);
    job->rate = rate;
    job->name = std::move(name);
    job->exactName = exactName;
    job->done = std::move(done);
    jobs_.push_back(job);
    Alive alive = alive_;
    worker_.async([this, job, alive] {
        if (!alive->load()) return;
        job->processed = sample::process(job->samples.data(), job->samples.size(), job->rate, kImport);
        // Swapping with an empty vector releases the raw input's memory, which clear() would keep
        // reserved.
        std::vector<float>().swap(job->samples);
        dispatch::mainAsync([this, job, alive] {
            if (alive->load()) deliver(job);
        });
    });
}

// Does the same work as add, but on the calling thread, so done has run when this returns. It may
// finish ahead of imports queued earlier.
void SampleHost::addNow(std::vector<float>&& samples, double rate, std::string name, Done done) {
    auto job = std::make_shared<Job>();
    job->samples = std::move(samples);
    job->rate = rate;
    job->name = std::move(name);
    job->done = std::move(done);
    jobs_.push_back(job);
    job->processed = sample::process(job->samples.data(), job->samples.size(), job->rate, kImport);
    std::vector<float>().swap(job->samples);
    deliver(job);
}

void SampleHost::deliver(const std::shared_ptr<Job>& handed) {
    const std::shared_ptr<Job> job = handed;  // `handed` may be an element of jobs_
    const auto it = std::find(jobs_.begin(), jobs_.end(), job);
    // Both flush and the block posted by add may hand over the same job; whoever comes second
    // finds it gone, so done runs once.
    if (it == jobs_.end()) return;
    // Removed before done is called, so a callback that looks at the queue again does not meet
    // this job.
    jobs_.erase(it);
    LibraryEntry entry;
    std::string message;
    bool ok = false;
    if (job->processed.samples.empty()) {
        message = "Nothing above the threshold was recorded";
    } else {
        const std::string name = job->exactName ? job->name : library_.nextName(job->name);
        ok = library_.add(job->processed, name, entry, message);
        if (ok) {
            const sample::Processed& p = job->processed;
            // The sample is in the library now, so an earlier failure no longer counts. Its data
            // goes straight to ready_, which saves reading the new file back.
            missing_.erase(entry.hash);
            views_[entry.hash] = outline(p.samples.data(), p.samples.size());
            ready_.push_back(Loaded{.hash = entry.hash, .samples = p.samples, .ok = true});
        }
    }
    if (job->done) job->done(ok, entry, message);
}

void SampleHost::flush() {
    if (jobs_.empty()) return;
    // The wait comes first because deliver reads job->processed, which the worker fills in. The
    // blocks still queued for the main queue later find their jobs gone and do nothing.
    worker_.sync({});
    while (!jobs_.empty()) deliver(std::shared_ptr<Job>(jobs_.front()));
}

}  // namespace kelvo
