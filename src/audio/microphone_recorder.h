// The microphone recorder: one take at a time from the default input, with a pre-roll, a level
// trigger, meters and the speakers' sound cancelled out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_host.h"
#include "audio/echo_canceller.h"
#include "platform/audio_device.h"

namespace kelvo {

class AudioInput {
public:
    enum State : uint32_t { Idle = 0, Armed = 1, Recording = 2, Done = 3 };
    static constexpr uint32_t kMaxFrames = 4096;
    static constexpr uint32_t kMaxChannels = 8;

    AudioInput();
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    // Microphone permission is always granted here, so the answer comes at once on the calling thread.
    static void requestAccess(const std::function<void(bool)>& answer);

    // Opens the default input and starts feeding the pre-roll and meters; the take is sized for
    // `seconds` (1..120). Main thread.
    bool start(std::string& error, double seconds);
    void stop();
    // Whether the input device is open (from start to stop).
    bool open() const { return unit_ != nullptr; }
    // Records at once at -90 dB or below, else when the level reaches the threshold.
    void arm(float thresholdDb);
    // A new threshold while armed; the device thread reads it at its next buffer.
    void setThreshold(float thresholdDb) { threshold_.store(thresholdDb, std::memory_order_relaxed); }
    // Ends the take and returns its samples (empty unless it was recording or done).
    std::vector<float> finish();
    void cancel();

    float peakDb() const;
    bool clipping() const;
    uint32_t state() const { return state_.load(std::memory_order_acquire); }
    uint32_t frames() const { return frames_.load(std::memory_order_acquire); }
    double rate() const { return rate_; }
    double latency() const { return latency_; }
    uint32_t channels() const { return channels_; }
    std::size_t takeCapacity() const { return buffer_.size(); }
    // The take so far (its first frames() samples), for drawing while it grows.
    const float* samples() const { return buffer_.data(); }

    static void setCancelSpeakers(bool on);
    static bool cancelSpeakers();

    // The input callback. Device thread; never blocks or allocates.
    static void callback(void* context, const platform::AudioTimestamp* timestamp, uint32_t frames,
                         const float* const* channels, uint32_t channelCount);

    // Fills `out` with what the speakers played at the times of n input samples beginning at t0
    // (nanoseconds); false when nothing could be read.
    static bool readSpeakers(const AudioHost::Speakers& ring, int64_t t0, float* out, uint32_t n, double rate);

private:
    void process(const platform::AudioTimestamp* timestamp, uint32_t n, const float* const* channels, uint32_t count);
    void release();

    std::unique_ptr<platform::AudioStream> unit_;
    double rate_ = 48000;
    double latency_ = 0;
    uint32_t channels_ = 1;
    std::vector<float> buffer_;
    std::vector<float> preroll_;
    uint32_t prerollAt_ = 0;
    std::atomic<uint32_t> state_{Idle};
    std::atomic<uint32_t> frames_{0};
    std::atomic<float> threshold_{-90};
    std::atomic<float> peak_{0};
    std::atomic<uint64_t> clippedAt_{0};
    std::atomic<uint64_t> callbacks_{0};
    std::unique_ptr<dsp::EchoCanceller> echo_;
    bool cancel_ = false;
    bool listening_ = false;
    std::vector<float> mono_;
    std::vector<float> speaker_;
    int64_t heardLatencyNs_ = 0;
    double nanosPerTick_;
    std::atomic<uint64_t> heard_{0};
    std::atomic<uint64_t> drainTo_{0};
    // Set while a callback runs, so finish never copies a take that is still being written.
    std::atomic<bool> inCallback_{false};
};

}  // namespace kelvo
