// The sample host: loads the Samples a Project's SAMPLER tracks name into the engine's slots in
// the background and turns recorded or imported audio into Library Samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/library.h"
#include "audio/sample.h"
#include "audio/sample_view.h"
#include "engine/sample_slots.h"
#include "model/project.h"
#include "platform/dispatch.h"

namespace kelvo {

// Every public operation runs on the main thread; results of the worker queue come back through
// the main queue, which alone changes the host's state.
class SampleHost {
public:
    using Done = std::function<void(bool ok, const LibraryEntry& entry, const std::string& message)>;

    struct Loaded {
        sample::Hash hash{};
        std::vector<float> samples;  // 48 kHz mono
        bool ok = false;             // the file was usable
    };

    struct Job {
        std::vector<float> samples;  // the audio handed in; freed once processed
        double rate = 0;
        std::string name;
        bool exactName = false;  // store under name as given, not the next numbered name
        sample::Processed processed;
        Done done;
    };

    // `uptime` gives seconds of a monotonic clock (the steady clock unless a test drives it).
    explicit SampleHost(std::function<double()> uptime = {});
    ~SampleHost();
    SampleHost(const SampleHost&) = delete;
    SampleHost& operator=(const SampleHost&) = delete;

    Library& library() { return library_; }

    void open(const std::string& folder);
    // At most once a second unless forced: rereads the Library when its index changed.
    bool refresh(bool force);
    void sync(SampleSlots* engine, const Project& project);
    void place(SampleSlots& engine, const Project& project);
    void request(const sample::Hash& hash);
    // Valid until the next view or open.
    const display::SampleView* view(SampleSlots* engine, const Project& project, int track);
    void add(std::vector<float>&& samples, double rate, std::string name, Done done, bool exactName = false);
    void addNow(std::vector<float>&& samples, double rate, std::string name, Done done);
    void deliver(const std::shared_ptr<Job>& job);
    void flush();

    static display::SampleView outline(const float* samples, std::size_t count);

private:
    using Alive = std::shared_ptr<std::atomic<bool>>;

    Library library_;
    dispatch::SerialQueue worker_;
    SampleSlots* engine_ = nullptr;
    std::uint64_t generation_ = 0;
    std::set<sample::Hash> loading_;
    std::set<sample::Hash> missing_;
    std::vector<Loaded> ready_;
    std::vector<std::shared_ptr<Job>> jobs_;
    std::uint64_t stamp_ = 0;
    double checked_ = 0;
    std::map<sample::Hash, display::SampleView> views_;
    display::SampleView none_{};
    display::SampleView current_{};
    Alive alive_;
    std::function<double()> uptime_;
};

}  // namespace kelvo
